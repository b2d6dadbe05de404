// check: the information files of the stations and the four pictures of the page.
#include <cstring>
#include <memory>

#include "base/state.h"
#include "info/lines.h"
#include "kit/check_pages.h"
#include "kit/facts.h"
#include "kit/glyphs.h"
#include "text/text.h"

namespace {

// The first line of a kind in a file, and how many more lines there are of it.
struct first_of {
    int line = 0;
    int more = 0;
    std::string detail;

    void note(int at, const std::string &what)
    {
        if (line == 0) {
            line = at;
            detail = what;
        } else if (at != last) {
            more++;
        }
        last = at;
    }
    std::string and_more() const
    {
        return more ? " (and " + count_of(more, "more line", "more lines") + ")" : "";
    }

private:
    int last = 0;
};

// The text of an entry as the page draws it: without its line end.
std::string drawn_text(const char *entry)
{
    std::string text = entry;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

void check_page(checker &c, const catalogue_map &m, const station_list &list,
                const station_entry &e)
{
    std::string name = quoted(e.file);
    kit_file page;
    std::string utf8;
    switch (page_file_of(m, e, c.options.root, c.options.device_root, &page, &utf8)) {
    case page_name::not_euckr:
        add(c, list.file, e.line, level::error,
            "the file name " + name + " is not valid EUC-KR: the viewer never opens the page of " +
                quoted(e.name));
        return;
    case page_name::cut:
        add(c, list.file, e.line, level::error,
            "the file name " + name +
                " holds a code that KS X 1001 leaves empty: the viewer never opens the page of " +
                quoted(e.name));
        return;
    case page_name::unmapped:
        return;
    case page_name::ok:
        break;
    }
    file_bytes look = look_within(c.options.root, page.local);
    if (look.state == file_state::missing) {
        add(c, list.file, e.line, level::warning,
            "the information file " + name + " is missing: the viewer looks for " + page.shown +
                ", and a tap on " + quoted(e.name) + " does nothing");
        return;
    }
    if (!c.pages_seen.insert(page.local).second)
        return;
    // The page reads no more than its table holds, which PAGE_BOUND is beyond.
    file_bytes read = read_start_within(c.options.root, page.local, PAGE_BOUND);
    if (unread(c, list.file, e.line, page, read, PAGE_BOUND, level::warning,
               "the information file " + name, "a tap on " + quoted(e.name) + " shows no text"))
        return;
    file_ptr f = memory_stream(read.data);
    c.report.pages++;
    static std::unique_ptr<RUNDATA[]> table(new RUNDATA[INFO_LINES]);
    static std::unique_ptr<info_origin> origin(new info_origin);
    std::memset(table.get(), 0, sizeof(RUNDATA) * INFO_LINES);
    int count = f ? read_info_lines(f.get(), table.get(), INFO_LINES, origin.get()) : 1;
    if (!f)
        origin->rest_unread = false;

    int entries = count - 1;
    if (entries == 0 || drawn_text(table[0].szFileName).empty())
        add(c, page, 1, level::warning, "the title line is empty: the page shows no title");

    first_of invalid, long_title, long_line, wide;
    glyph_uses glyphs;
    for (int i = 0; i < entries; i++) {
        int line = origin->line[i];
        std::string text = drawn_text(table[i].szFileName);
        std::size_t good = converted_prefix(text);
        if (good < text.size())
            invalid.note(line, "from byte " + std::to_string(good + 1));
        if (i > 0 && origin->line[i - 1] == line) {
            std::size_t bytes = 0;
            for (int j = i - 1; j >= 0 && origin->line[j] == line; j--)
                bytes += std::strlen(table[j].szFileName);
            for (int j = i; j < entries && origin->line[j] == line; j++)
                bytes += drawn_text(table[j].szFileName).size();
            // The title's rest is drawn as the first body line, in the body's style.
            (line == origin->line[0] ? long_title : long_line).note(line, std::to_string(bytes));
        }
        if (c.font) {
            std::string shown = viewer_utf8(text);
            int w, h;
            rendered_size(c.font, shown, i == 0 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL, &w, &h);
            if (w > TEXT_W)
                wide.note(line, std::to_string(w));
            note_glyphs(c, shown, line, &glyphs);
        }
    }
    if (invalid.line)
        add(c, page, invalid.line, level::error,
            "the line is not valid EUC-KR " + invalid.detail +
                ": the page shows only what comes before" + invalid.and_more());
    if (long_title.line)
        add(c, page, long_title.line, level::warning,
            "the title is " + long_title.detail + " bytes, over " +
                std::to_string(INFO_LINE_SIZE - 1) +
                ": the page shows the rest at the top of the body, not in bold");
    if (long_line.line)
        add(c, page, long_line.line, level::warning,
            "the line is " + long_line.detail + " bytes, over " +
                std::to_string(INFO_LINE_SIZE - 1) + ": the page shows the rest on the next row" +
                long_line.and_more());
    if (wide.line)
        add(c, page, wide.line, level::warning,
            "the line is " + wide.detail + " pixels wide, over the page's " +
                std::to_string(TEXT_W) + "-pixel text column: it runs under the scroll bar" +
                wide.and_more());
    if (origin->rest_unread) {
        const char *last = table[entries - 1].szFileName;
        std::size_t n = std::strlen(last);
        int line = origin->line[entries - 1] + (n > 0 && last[n - 1] == '\n' ? 1 : 0);
        add(c, page, line, level::warning,
            "the file is longer than the " + std::to_string(INFO_LINES - 1) +
                " rows the page holds: the viewer never shows it from here on");
    }
    report_glyphs(c, page.shown, glyphs);
}

void check_page_pictures(checker &c)
{
    const page_picture &back = page_pictures[0], &exit_icon = page_pictures[1];
    for (const page_picture &p : page_pictures) {
        kit_file file = root_file(c.options.root, under_root(p.path));
        picture_probe picture = probe_picture(c.options.root, file.local, MAP_SIDE_MAX, MAP_SIDE_MAX);
        if (unread(c, file, 0, file, picture.state, 0, level::warning, "the picture", p.without))
            continue;
        if (!picture.found) {
            add(c, file, 0, level::warning, std::string("the picture is missing: ") + p.without);
            continue;
        }
        if (!picture.loaded) {
            std::string why = picture.verdict == bmp_verdict::ok
                                  ? "SDL cannot load it (" + picture.sdl_error + ")"
                                  : "the viewer's bitmap check refuses it";
            add(c, file, 0, level::warning,
                "the picture cannot be loaded, " + why + ": " + p.without);
            continue;
        }
        std::string size = size_of(picture.w, picture.h);
        std::string corner = point_of(EXIT_X, EXIT_Y);
        if (&p == &back) {
            if (picture.w < SCREEN_W || picture.h < SCREEN_H)
                add(c, file, 0, level::warning,
                    "the background is " + size + ", smaller than the screen: the map shows "
                                                  "through beside and below it");
            else if (picture.w > SCREEN_W || picture.h > SCREEN_H)
                add(c, file, 0, level::warning,
                    "the background is " + size + ", larger than the screen: only its top-left " +
                        size_of(SCREEN_W, SCREEN_H) + " shows");
        } else if (&p == &exit_icon) {
            if (EXIT_X + picture.w > SCREEN_W)
                add(c, file, 0, level::warning,
                    "the exit icon is " + size + ": at " + corner +
                        " it runs past the screen's right edge");
            bool takes_arrow = false;
            for (int y = ARROW_UP_Y; y <= ARROW_UP_Y + ARROW_SIZE; y++)
                takes_arrow |= classify_info_tap(SCROLL_X, y, EXIT_X, EXIT_Y, picture.h, 0, 0) ==
                               info_tap::leave;
            if (takes_arrow)
                add(c, file, 0, level::warning,
                    "the exit icon is " + size + ": its tap area reaches down over the scroll-up "
                                                 "arrow, whose taps then leave the page");
        } else if (picture.w != ARROW_SIZE || picture.h != ARROW_SIZE) {
            add(c, file, 0, level::warning,
                "the arrow is " + size + ", not the " + size_of(ARROW_SIZE, ARROW_SIZE) +
                    " of its place in the scroll bar");
        }
    }
}
