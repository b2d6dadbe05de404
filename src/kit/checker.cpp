// check: adding findings, and the findings about files not read, shared by every subject.
#include "kit/checker.h"

#include "kit/glyphs.h"

void add(checker &c, const std::string &path, int line, level l, const std::string &message)
{
    finding f;
    f.path = path;
    f.line = line;
    f.severity = l;
    f.message = message;
    c.report.findings.push_back(f);
}

void outside(checker &c, const kit_file &where, int line, const kit_file &what,
             const file_bytes &state)
{
    add(c, where, line, level::error,
        "the viewer would read outside the data folder: " + display_text(what.shown) +
            (state.resolved.empty() ? "" : " leads to " + display_text(state.resolved)));
}

bool unread(checker &c, const kit_file &where, int line, const kit_file &what,
            const file_bytes &state, std::size_t limit, level l, const std::string &subject,
            const std::string &otherwise)
{
    switch (state.state) {
    case file_state::regular:
    case file_state::missing:
        return false;
    case file_state::outside:
        outside(c, where, line, what, state);
        return true;
    case file_state::not_a_file:
        // The viewer's fopen of a FIFO never returns: whatever the file, that is an error.
        if (state.kind == "a FIFO")
            add(c, where, line, level::error,
                subject + " " + state_text(state, limit) + ": the viewer waits for ever opening it");
        else
            add(c, where, line, l, subject + " " + state_text(state, limit) + ": " + otherwise);
        return true;
    case file_state::too_large:
        // Past its bound a file is the kit's to refuse, whatever the viewer would make of it.
        add(c, where, line, level::error, subject + " " + state_text(state, limit) + ": it is not checked");
        return true;
    case file_state::unreadable:
        add(c, where, line, l, subject + " " + state_text(state, limit) + ": " + otherwise);
        return true;
    }
    return false;
}

void note_glyphs(const checker &c, const std::string &utf8, int line, glyph_uses *uses)
{
    for (std::uint32_t ch : code_points(utf8)) {
        if (font_has_glyph(c.font, ch))
            continue;
        glyph_uses::use &u = uses->missing[ch];
        if (u.count++ == 0)
            u.line = line;
    }
}

void report_glyphs(checker &c, const std::string &path, const glyph_uses &uses)
{
    for (const auto &entry : uses.missing) {
        std::string message = "the font has no glyph for " + describe_character(entry.first) +
                              ": a box is drawn for it";
        if (entry.second.count > 1)
            message += " (used " + std::to_string(entry.second.count) + " times in this file)";
        add(c, path, entry.second.line, level::warning, message);
    }
}
