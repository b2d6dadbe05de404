// Lines made from kept glyphs against SDL_ttf's own: the placing arithmetic and whole pictures.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "support/fixture.h"
#include "text/glyph_cache.h"
#include "text/text.h"

namespace {

// A glyph of the arithmetic's tables: its box, advance and coverage rows.
struct shape_case_glyph {
    int minx, maxx, miny, maxy, advance;
    int width, rows;
    std::vector<unsigned char> alpha;
};

struct compose_case {
    const char *name;
    std::vector<shape_case_glyph> glyphs;
    std::vector<int> kerning;
    int overhang, ascent, font_height;
    line_size size;
    std::vector<unsigned char> alpha;  // the picture's coverage, row after row
};

// Small lines whose every pixel is known: where boxes overlap the coverages are ORed (SDL_ttf
// does not add them), a glyph reaching left of the line's start writes the end of the row
// before, rows above the top or below the bottom are dropped.
TEST(ComposeLine, PlacesGlyphsAsSdlTtfDoes)
{
    const compose_case cases[] = {
        {"one glyph", {{0, 2, 0, 1, 2, 2, 1, {0x10, 0x20}}}, {0}, 0, 1, 1, {2, 1}, {0x10, 0x20}},
        {"boxes overlapping are ORed",
         {{0, 2, 0, 1, 1, 2, 1, {0x0F, 0x30}}, {0, 2, 0, 1, 2, 2, 1, {0x41, 0x80}}},
         {0, 0}, 0, 1, 1, {3, 1}, {0x0F, 0x30 | 0x41, 0x80}},
        {"a first glyph left of its origin moves the line right",
         {{-1, 1, 0, 1, 1, 2, 1, {0x11, 0x22}}, {0, 1, 0, 1, 1, 1, 1, {0x33}}},
         {0, 0}, 0, 1, 1, {3, 1}, {0x11, 0x22, 0x33}},
        {"a later glyph left of its origin overlaps",
         {{0, 1, 0, 1, 2, 1, 1, {0x01}}, {-1, 1, 0, 1, 1, 2, 1, {0x02, 0x04}}},
         {0, 0}, 0, 1, 1, {3, 1}, {0x01, 0x02, 0x04}},
        {"kerning moves the second glyph",
         {{0, 1, 0, 1, 1, 1, 1, {0x01}}, {0, 1, 0, 1, 1, 1, 1, {0x02}}},
         {0, 2}, 0, 1, 1, {4, 1}, {0x01, 0, 0, 0x02}},
        {"a picture wider than its box is cut",
         {{0, 1, 0, 1, 1, 3, 1, {0x05, 0x06, 0x07}}, {0, 1, 0, 1, 1, 1, 1, {0x08}}},
         {0, 0}, 0, 1, 1, {2, 1}, {0x05, 0x08}},
        {"a glyph right of its origin",
         {{1, 3, -1, 1, 1, 2, 2, {0x01, 0x02, 0x03, 0x04}}},
         {0}, 0, 1, 2, {3, 2}, {0, 0x01, 0x02, 0, 0x03, 0x04}},
        {"a later glyph left of the line's start writes into the row before",
         {{0, 1, 0, 1, 0, 1, 1, {0x01}},
          {-2, 1, -1, 1, 1, 3, 2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}}},
         {0, 0}, 0, 1, 2, {3, 2}, {0x30 | 0x01, 0x40, 0x50, 0x60, 0, 0}},
        {"rows above the top are dropped",
         {{0, 1, 0, 2, 1, 1, 3, {0x01, 0x02, 0x03}}}, {0}, 0, 1, 2, {1, 2}, {0x02, 0x03}},
        {"rows below the bottom are dropped",
         {{0, 1, 0, 1, 1, 1, 3, {0x01, 0x02, 0x03}}}, {0}, 0, 1, 2, {1, 2}, {0x01, 0x02}},
        {"a glyph below the descent makes the line taller",
         {{0, 1, -2, 1, 1, 1, 3, {0x01, 0x02, 0x03}}}, {0}, 0, 1, 2, {1, 3}, {0x01, 0x02, 0x03}},
        {"bold's overhang follows each glyph",
         {{0, 2, 0, 1, 1, 2, 1, {0x01, 0x02}}, {0, 2, 0, 1, 1, 2, 1, {0x04, 0x08}}},
         {0, 0}, 1, 1, 1, {5, 1}, {0x01, 0x02, 0x04, 0x08, 0}},
        {"a line of empty glyphs has the advance's width",
         {{0, 0, 0, 0, 3, 0, 0, {}}}, {0}, 0, 1, 1, {3, 1}, {0, 0, 0}},
        {"no glyph: no width", {}, {}, 0, 5, 7, {0, 7}, {}},
    };
    for (const auto &c : cases) {
        std::vector<glyph_shape> shapes;
        for (const auto &g : c.glyphs)
            shapes.push_back({g.minx, g.maxx, g.miny, g.maxy, g.advance, 0, g.width, g.rows,
                              g.alpha.data()});
        std::vector<const glyph_shape *> line;
        for (const auto &s : shapes)
            line.push_back(&s);
        const int n = static_cast<int>(line.size());
        line_size size =
            measure_line(line.data(), c.kerning.data(), n, c.overhang, c.ascent, c.font_height);
        EXPECT_EQ(size.w, c.size.w) << c.name;
        EXPECT_EQ(size.h, c.size.h) << c.name;
        if (size.w != c.size.w || size.h != c.size.h)
            continue;
        std::vector<unsigned char> alpha(static_cast<std::size_t>(size.w * size.h) + 1, 0xEE);
        compose_line(alpha.data(), size.w, size, line.data(), c.kerning.data(), n, c.overhang,
                     c.ascent);
        EXPECT_EQ(alpha.back(), 0xEE) << c.name << ": nothing past the picture";
        alpha.pop_back();
        EXPECT_EQ(alpha, c.alpha) << c.name;
    }
}

// The picture SDL_ttf makes, byte for byte, in every field a blit reads.
void expect_same_line(SDL_Surface *ours, SDL_Surface *sdls, const std::string &what)
{
    ASSERT_EQ(ours == nullptr, sdls == nullptr) << what;
    if (!ours)
        return;
    ASSERT_EQ(ours->w, sdls->w) << what;
    ASSERT_EQ(ours->h, sdls->h) << what;
    ASSERT_EQ(ours->pitch, sdls->pitch) << what;
    EXPECT_EQ(ours->flags, sdls->flags) << what;
    EXPECT_EQ(ours->format->Amask, sdls->format->Amask) << what;
    EXPECT_EQ(ours->format->alpha, sdls->format->alpha) << what;
    EXPECT_EQ(std::memcmp(ours->pixels, sdls->pixels, static_cast<std::size_t>(ours->pitch) * ours->h),
              0)
        << what;
}

// Renders text both ways in style and compares; each way leaves the font in that style.
void expect_as_sdl_ttf(TTF_Font *font, const std::string &utf8, SDL_Color colour, int style,
                       const std::string &what)
{
    SDL_Surface *ours = render_line(font, utf8.c_str(), colour, style);
    const int left = TTF_GetFontStyle(font);
    TTF_SetFontStyle(font, style);
    EXPECT_EQ(left, TTF_GetFontStyle(font)) << what << ": the font left in the style";
    SDL_Surface *sdls = TTF_RenderUTF8_Blended(font, utf8.c_str(), colour);
    expect_same_line(ours, sdls, what + " [" + utf8 + "]");
    SDL_FreeSurface(ours);
    SDL_FreeSurface(sdls);
}

// Lines of Hangul syllables of KS X 1001, the page's digits, punctuation and Latin letters,
// spaces among them, as the viewer gets them from EUC-KR.
std::vector<std::string> random_lines(unsigned seed, int count)
{
    std::mt19937 random(seed);
    const std::string others = " 0123456789:,.()[]-/AWjfgyTVQ";
    std::vector<std::string> lines;
    for (int i = 0; i < count; i++) {
        std::string euckr;
        int n = 1 + static_cast<int>(random() % 30);
        for (int k = 0; k < n; k++) {
            if (random() % 3 == 0) {
                euckr += others[random() % others.size()];
            } else {
                // A small set of syllables, so that lines share their glyphs as a page's do.
                int syllable = static_cast<int>(random() % 40) * 37 % 2350;
                euckr += static_cast<char>(0xB0 + syllable / 94);
                euckr += static_cast<char>(0xA1 + syllable % 94);
            }
        }
        lines.push_back(euckr_to_utf(euckr.c_str()));
    }
    return lines;
}

const char *const fixed_lines[] = {
    "서울역 (Seoul Station)", "3번 출구: 숭례문, 시청 방면", "첫차 05:30, 막차 24:00",
    "[안내 1]", "수도권전철", "100%", "50%", "WWWWWWWW", "fj Tj AV VA yy", "가", "i", " ", "  가  ",
    "Line 2 - 시청역 (City Hall)", "",
};

struct font_case {
    const char *file;  // empty: the viewer's font
    int points;
};

// The viewer's font at its size and at the sizes the page's tests open, and fonts with kerning,
// glyphs left of their origin and faces bold or oblique by themselves.
TEST(RenderLine, MakesWhatSdlTtfMakesOverManyLines)
{
    ASSERT_EQ(TTF_Init(), 0);
    const font_case fonts[] = {
        {"", FONT_POINTS}, {"", 9}, {"", 20},
        {"/usr/share/fonts/truetype/baekmuk/batang.ttf", FONT_POINTS},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FONT_POINTS},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 17},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", FONT_POINTS},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", FONT_POINTS},
    };
    const SDL_Color colours[] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {200, 100, 50, 0}};
    std::vector<std::string> lines(std::begin(fixed_lines), std::end(fixed_lines));
    for (const std::string &l : random_lines(23, 150))
        lines.push_back(l);
    for (const auto &f : fonts) {
        std::string file = *f.file ? f.file : fixture::font_file();
        TTF_Font *font = open_font(file.c_str(), f.points);
        ASSERT_NE(font, nullptr) << file;
        std::string what = file + " at " + std::to_string(f.points);
        // Each line in both styles, and again, as a page's lines and its bold title follow each
        // other; the colours in turn.
        for (std::size_t i = 0; i < lines.size(); i++) {
            const SDL_Color colour = colours[i % 3];
            expect_as_sdl_ttf(font, lines[i], colour, TTF_STYLE_NORMAL, what + " normal");
            expect_as_sdl_ttf(font, lines[i], colour, TTF_STYLE_BOLD, what + " bold");
            expect_as_sdl_ttf(font, lines[i], colour, TTF_STYLE_NORMAL, what + " normal again");
        }
        TTF_CloseFont(font);
    }
}

// Settings the lines made here do not follow are left to SDL_ttf, and a change of setting or of
// font is not answered from glyphs kept under the old one.
TEST(RenderLine, FollowsTheFontsSettingsAndChanges)
{
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font *font = open_font(fixture::font_file().c_str(), FONT_POINTS);
    ASSERT_NE(font, nullptr);
    const SDL_Color black = {0, 0, 0, 0};
    const std::string line = "첫차 05:30, 막차 (Last)";
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_NORMAL, "before any change");
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_ITALIC, "italic");
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_UNDERLINE, "underlined");
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_BOLD | TTF_STYLE_ITALIC, "bold italic");
    TTF_SetFontHinting(font, TTF_HINTING_NONE);
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_NORMAL, "without hinting");
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    TTF_SetFontOutline(font, 1);
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_NORMAL, "outlined");
    TTF_SetFontOutline(font, 0);
    expect_as_sdl_ttf(font, line, black, TTF_STYLE_NORMAL, "outline off");
    TTF_CloseFont(font);

    // Another size, very likely where the last font was: its own glyphs.
    for (int points : {FONT_POINTS + 1, FONT_POINTS}) {
        font = open_font(fixture::font_file().c_str(), points);
        ASSERT_NE(font, nullptr);
        expect_as_sdl_ttf(font, line, black, TTF_STYLE_NORMAL, std::to_string(points) + " points");
        expect_as_sdl_ttf(font, line, black, TTF_STYLE_BOLD, std::to_string(points) + " bold");
        TTF_CloseFont(font);
    }

    // Lines that are not whole UTF-8 or hold a byte-order mark, and empty ones.
    font = open_font(fixture::font_file().c_str(), FONT_POINTS);
    ASSERT_NE(font, nullptr);
    for (const char *odd : {"", "\xEA\xB0", "a\xEF\xBB\xBF" "b", "a\xEF\xBF\xBE" "b"})
        expect_as_sdl_ttf(font, odd, black, TTF_STYLE_NORMAL, "odd bytes");
    TTF_CloseFont(font);
}

// Each glyph is loaded from the font once in each style, however often and in whatever lines it
// is drawn; glyphs loaded ahead are not loaded again when their line is drawn.
TEST(RenderLine, LoadsEachGlyphOnce)
{
    ASSERT_EQ(TTF_Init(), 0);
    // A size no other test opens: none of its glyphs is held yet.
    TTF_Font *font = open_font(fixture::font_file().c_str(), FONT_POINTS + 3);
    ASSERT_NE(font, nullptr);
    const SDL_Color black = {0, 0, 0, 0};
    struct step {
        const char *text;
        int style;
        bool ahead;  // loaded, not drawn
        long loads;  // glyphs loaded by it
    };
    const step steps[] = {
        {"가가 가", TTF_STYLE_NORMAL, false, 2},  {"가가 가", TTF_STYLE_NORMAL, false, 0},
        {"가 나", TTF_STYLE_NORMAL, false, 1},    {"가 나", TTF_STYLE_BOLD, false, 3},
        {"나가", TTF_STYLE_BOLD, false, 0},       {"다라", TTF_STYLE_BOLD, true, 2},
        {"라다 가", TTF_STYLE_BOLD, false, 0},    {"라다", TTF_STYLE_NORMAL, false, 2},
    };
    for (const auto &s : steps) {
        std::string utf8 = euckr_to_utf(fixture::euckr(s.text).c_str());
        long before = glyphs_loaded();
        if (s.ahead) {
            load_glyphs(font, utf8.c_str(), s.style);
        } else {
            SDL_Surface *line = render_line(font, utf8.c_str(), black, s.style);
            EXPECT_NE(line, nullptr) << s.text;
            SDL_FreeSurface(line);
        }
        EXPECT_EQ(glyphs_loaded() - before, s.loads) << s.text << " in style " << s.style;
    }
    TTF_CloseFont(font);
}

// Pictures too large for the kept glyphs' room: a line that fills it empties the tables and is
// made again; one that does not fit in them at all is made by SDL_ttf.
TEST(RenderLine, LinesBeyondTheRoomForGlyphs)
{
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font *font = open_font(fixture::font_file().c_str(), 160);
    ASSERT_NE(font, nullptr);
    const SDL_Color blue = {0, 0, 255, 0};
    const std::string few = fixture::euckr("가나다라"), more = fixture::euckr("마바사아");
    const std::string many = fixture::euckr("가나다라마바사아자차카타파하");
    for (const std::string &euckr : {few, more, few, many, more, few}) {
        std::string utf8 = euckr_to_utf(euckr.c_str());
        expect_as_sdl_ttf(font, utf8, blue, TTF_STYLE_NORMAL, "160 points");
        expect_as_sdl_ttf(font, utf8, blue, TTF_STYLE_BOLD, "160 points bold");
    }
    TTF_CloseFont(font);
}

}  // namespace
