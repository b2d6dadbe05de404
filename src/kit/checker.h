// The parts of check_folder, one file per subject, each calling only those after it:
// check.cpp (catalogue, settings, font) -> check_map.cpp (pictures, stations, taps) ->
// check_pages.cpp (information files, page pictures) -> checker.cpp (adding findings).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <SDL_ttf.h>

#include "kit/check.h"
#include "kit/folder.h"
#include "kit/glyphs.h"

// EUC-KR text in quotes, as messages show it (bytes the viewer cannot convert escaped).
inline std::string quoted(const std::string &euckr) { return "\"" + display_text(euckr) + "\""; }


// Characters the font lacks, per file: where each is first used and how often.
struct glyph_uses {
    struct use {
        int line = 0;
        int count = 0;
    };
    std::map<std::uint32_t, use> missing;
};

// What one run of check_folder shares between the subject files.
struct checker {
    const check_options &options;
    check_report &report;
    TTF_Font *font = nullptr;       // the data folder's font, when it opens
    int row_h = 0;                  // the title label's height, also a menu row's
    std::set<std::string> pages_seen;  // information files checked already
};

// The findings every subject adds, in checker.cpp.
void add(checker &c, const std::string &path, int line, level l, const std::string &message);
inline void add(checker &c, const kit_file &file, int line, level l, const std::string &message)
{
    add(c, file.shown, line, l, message);
}

// A path the viewer would take out of the folder, which check does not open.
void outside(checker &c, const kit_file &where, int line, const kit_file &what,
             const file_bytes &state);

// Notes the characters of utf8 that the font has no glyph for.
void note_glyphs(const checker &c, const std::string &utf8, int line, glyph_uses *uses);
// One warning per character the font lacks in a file.
void report_glyphs(checker &c, const std::string &path, const glyph_uses &uses);

// A file not read as one (outside the folder, not a file, too large, unreadable): adds the
// finding at where and line and returns true; false for a regular or a missing file, which
// callers tell in their own words. subject names the file, otherwise says what the viewer
// does without it.
bool unread(checker &c, const kit_file &where, int line, const kit_file &what,
            const file_bytes &state, std::size_t limit, level l, const std::string &subject,
            const std::string &otherwise);
