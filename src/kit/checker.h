// The parts of check_folder, one file per subject: check.cpp (catalogue, settings, font),
// check_map.cpp (pictures, stations, taps), check_pages.cpp (information files, page pictures).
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

// "W x H", as messages give a picture's size.


// Characters the font lacks, per file: where each is first used and how often.
struct glyph_uses {
    struct use {
        int line = 0;
        int count = 0;
    };
    std::map<std::uint32_t, use> missing;
};

struct checker {
    const check_options &options;
    check_report &report;
    TTF_Font *font = nullptr;       // the data folder's font, when it opens
    int row_h = 0;                  // the title label's height, also a menu row's
    std::set<std::string> pages_seen;  // information files checked already

    void add(const std::string &path, int line, level l, const std::string &message);
    void add(const kit_file &file, int line, level l, const std::string &message)
    {
        add(file.shown, line, l, message);
    }

    // A path the viewer would take out of the folder, which check does not open.
    void outside(const kit_file &where, int line, const kit_file &what, const file_bytes &state)
    {
        add(where, line, level::error,
            "the viewer would read outside the data folder: " + display_text(what.shown) +
                (state.resolved.empty() ? "" : " leads to " + display_text(state.resolved)));
    }

    // Notes the characters of utf8 that the font has no glyph for.
    void note_glyphs(const std::string &utf8, int line, glyph_uses *uses) const;
    // One warning per character the font lacks in a file.
    void report_glyphs(const std::string &path, const glyph_uses &uses);

    // A file not read as one (outside the folder, not a file, too large, unreadable): adds the
    // finding at where and line and returns true; false for a regular or a missing file, which
    // callers tell in their own words. subject names the file, otherwise says what the viewer
    // does without it.
    bool unread(const kit_file &where, int line, const kit_file &what, const file_bytes &state,
                std::size_t limit, level l, const std::string &subject,
                const std::string &otherwise);

    void check_map(const catalogue_map &m);
    void check_page_pictures();
    // The information file of a station; list_line is the station's line in its list.
    void check_page(const catalogue_map &m, const station_list &list, const station_entry &e);
};
