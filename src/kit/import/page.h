// A station's page: its UTF-8 source read line by line, then laid out for the viewer: EUC-KR,
// wrapped to the page's text column in the real font and never over an entry's 127 bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/config.h"
#include "kit/base/config.h"
#include "kit/import/csv.h"

struct page_line {
    int line = 0;
    std::string text;                   // UTF-8, without its line end; tabs made blanks
};

struct page_source {
    std::vector<page_line> lines;       // the title first
    std::vector<source_error> errors;
};

// Splits a page file into lines: a byte order mark and carriage returns before line feeds
// dropped, tabs made blanks; invalid UTF-8 and control characters are faults.
page_source read_page_source(const std::string &bytes);

// Width in pixels of UTF-8 text as the page draws it.
using text_measure = std::function<int(const std::string &)>;

struct page_layout {
    text_measure body;                  // a body line, in the normal face
    text_measure title;                 // the title, in bold
    int width = TEXT_W;                 // the text column
    std::size_t line_bytes = INFO_LINE_SIZE - 1;  // EUC-KR bytes of one entry
    int lines = INFO_LINES - 1;         // lines the page can show
};

// EUC-KR bytes of strict UTF-8 text whose every character has an EUC-KR form.
std::size_t euckr_bytes(const std::string &utf8);

// utf8 cut into lines of at most max_width pixels and max_bytes EUC-KR bytes, at blanks where
// a word fits, else between characters. The blanks at a cut are dropped; a piece after a cut
// that would begin with "[" gets a blank in front, so that it does not turn into a heading.
// max_width must hold a blank and any one character, as the page's column does.
// *word_cuts, when given, gets the number of cuts made inside a word for want of a blank.
std::vector<std::string> wrap_line(const std::string &utf8, const text_measure &width,
                                   int max_width, std::size_t max_bytes, int *word_cuts = nullptr);

// A source line that was cut to fit.
struct wrapped_line {
    int line = 0;                       // in the page file
    int pieces = 0;                     // lines it became
    int word_cuts = 0;                  // of its cuts, those inside a word
};

struct page_text {
    std::string bytes;                  // EUC-KR lines, each ended by a line feed; none on faults
    std::vector<source_error> errors;
    int lines = 0;                      // lines in bytes
    int wrapped = 0;                    // source lines that were cut
    std::vector<wrapped_line> wraps;    // each of them
    std::vector<int> origins;           // per line of bytes, its line in the page file
};

// The page file's bytes for the viewer, or the faults that keep it from being made.
page_text lay_out_page(const page_source &source, const page_layout &layout);
