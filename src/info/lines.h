// The information page's line table and the arithmetic of its scroll bar, free of SDL.
#pragma once

#include <cstdio>

#include "base/config.h"

struct RUNDATA {
    unsigned char bFolder;                  // cleared with the table, otherwise unused
    char szFileName[INFO_LINE_SIZE];        // one line as read, line feed included
};

// Where the entries of a table came from, for the data kit's reports.
struct info_origin {
    int line[INFO_LINES];                   // 1-based line of the file each entry is from
    bool rest_unread;                       // the table filled up before the file ended
};

// Reads f's lines into the cleared table, one entry each; a line longer than an entry
// goes on in the next, never splitting a two-byte character. Returns one more than the
// entries filled, so that the entry after the last line stays cleared. With origin, also
// notes where each entry came from (capacity at most INFO_LINES).
int read_info_lines(std::FILE *f, RUNDATA *table, int capacity, info_origin *origin = nullptr);

// The position after a move: at most count - 11, then at least 1.
int clamp_position(int position, int count);

struct scroll_thumb {
    int top;                                // first row of the thumb's outline
    int height;                             // rows of the outline
};

// The thumb stands to the track as 12 rows to count; count must be above 12.
scroll_thumb thumb_geometry(int count, int position);

enum class info_tap { leave, line_up, line_down, page_up, page_down, stay, ignore };

// What a tap at (x, y) does, given the exit tap area and the thumb's inner body.
info_tap classify_info_tap(int x, int y, int exit_x, int exit_y, int exit_h, int body_y,
                           int body_h);
