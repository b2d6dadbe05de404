// EUC-KR checks, conversion into the shared buffer, the font's reading and DrawText.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/state.h"
#include "support/fixture.h"
#include "text/text.h"

namespace {

struct prefix_case {
    const char *name;
    // Held as std::string rather than as a pointer so that a case can carry a NUL byte: the last
    // case is built with an explicit length of 3, and the length is passed along with the data.
    std::string bytes;
    std::size_t valid;
};

TEST(EuckrValidPrefix, StopsAtTheFirstByteOutsideTheCharacterSet)
{
    // The literals are split, as in "AB\xFF" "CD", because a hex escape swallows the hex digits
    // after it, and C and D are hex digits. The expected value counts bytes, not characters: one
    // pair and one ASCII letter give 3.
    const prefix_case cases[] = {
        {"ascii", "Line 2", 6},
        {"one syllable", "\xB0\xA1", 2},
        {"syllable then ascii", "\xB0\xA1" "A", 3},
        {"0xFF in the middle", "AB\xFF" "CD", 2},
        {"lone lead byte at the end", "AB\xB0", 2},
        {"lead then ascii", "\xB0" "A", 0},
        {"CP949 extension", "A\x81\x41", 1},
        {"0xA0 lead", "\xA0\xA1", 0},
        {"0xFE pair", "\xFE\xFE", 2},
        {"C1 control byte", "x\x85", 1},
        {"0x01 is ASCII", "a\x01" "b", 3},
        {"0x01 first", "\x01" "ab", 3},
        {"0x7F is ASCII", "a\x7F" "b", 3},
        {"0x80 is not", "a\x80" "b", 1},
        {"0xA1 pair", "\xA1\xA1", 2},
        {"0xA0 trail", "\xB0\xA0", 0},
        {"0xFF trail", "\xB0\xFF", 0},
        {"NUL ends the text", std::string("a\0b", 3), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(euckr_valid_prefix(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
}

struct cut_case {
    const char *name;
    std::string bytes;
    // The limit in bytes; kept falls one below it when the limit lands between the two bytes of a
    // pair.
    std::size_t max;
    std::size_t kept;
};

TEST(EuckrCut, NeverSplitsATwoByteCharacter)
{
    // With a limit of 5, two pairs take 4 bytes and the third would end at 6, so 4 are kept. A
    // high byte with no partner is kept as a single byte here, while euckr_valid_prefix stops in
    // front of it.
    const cut_case cases[] = {
        {"short enough", "abc", 79, 3},
        {"ascii cut", "abcdef", 4, 4},
        {"pair fits exactly", "a\xB0\xA1", 3, 3},
        {"pair would be split", "a\xB0\xA1", 2, 1},
        {"pairs only", "\xB0\xA1\xB0\xA1\xB0\xA1", 5, 4},
        {"lone high byte counts as one", "ab\xB0", 3, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(euckr_cut(c.bytes.data(), c.bytes.size(), c.max), c.kept) << c.name;
}

struct convert_case {
    const char *name;
    std::string in;
    std::string out;
};

TEST(EuckrToUtf, ConvertsTheValidPrefix)
{
    // Text can grow in conversion: the 2 bytes B0 A1 become the 3 bytes EA B0 80. Bytes after the
    // valid prefix are dropped without a replacement character, even when they are plain ASCII, as
    // the CD after 0xFF is.
    const convert_case cases[] = {
        {"ascii passes byte for byte", "100%", "100%"},
        {"U+AC00", "\xB0\xA1", "\xEA\xB0\x80"},
        {"empty", "", ""},
        {"invalid byte ends it", "AB\xFF" "CD", "AB"},
        {"incomplete last character", "AB\xB0", "AB"},
        {"CP949 extension is not EUC-KR", "A\x81\x41" "B", "A"},
        {"Korean station name", fixture::euckr("서울역"), "서울역"},
        {"control bytes are ASCII", "a\x01" "b\x1F" "c", "a\x01" "b\x1F" "c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string(euckr_to_utf(c.in.c_str())), c.out) << c.name;
}

TEST(EuckrToUtf, ReturnsTheSharedBufferAndOverwritesItInPlace)
{
    // The result is a pointer into utf8_buffer, so it holds its text only until the next
    // conversion; a caller that needs it longer has to copy it.
    char *first = euckr_to_utf("first text");
    EXPECT_EQ(first, utf8_buffer);
    // "2nd" puts its terminator at index 3, while index 4 held the last letter of "first". A zero
    // at index 4 therefore shows that more than the terminator was written.
    char *second = euckr_to_utf("2nd");
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "2nd");
    // The longer first result is cleared, not left behind the new terminator.
    EXPECT_EQ(utf8_buffer[4], '\0');
}

// True when s is well-formed UTF-8.
bool valid_utf8(const std::string &s)
{
    // An empty string passes, since the loop never runs. Each round starts on a lead byte and
    // jumps over the whole sequence it announces.
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 110 means 2 bytes, 1110 means 3 and 11110
        // means 4. A continuation byte in lead position matches none of them and yields 0, which
        // fails below.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // Tested before the inner loop, which would otherwise index past the end when the last
        // sequence is cut short. This is how a character split by the buffer limit is found.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

TEST(EuckrToUtf, LongTextStopsAtAWholeCharacterWithin511Bytes)
{
    std::string hangul;
    for (int i = 0; i < 300; i++)
        hangul += "\xB0\xA1";  // 600 bytes in, 900 bytes of UTF-8 if it all fitted
    // Copied into a string at once, because the conversions further down overwrite the shared
    // buffer.
    std::string out = euckr_to_utf(hangul.c_str());
    EXPECT_EQ(out.size(), 510u);  // 170 characters of 3 bytes; a 171st would need 513
    EXPECT_TRUE(valid_utf8(out));

    std::string ascii(700, 'a');
    EXPECT_EQ(std::string(euckr_to_utf(ascii.c_str())).size(), 511u);
    EXPECT_EQ(utf8_buffer[511], '\0');

    // The leading ASCII byte shifts the pairs so that whole characters end exactly on the limit of
    // 511, where the run without it had to stop at 510.
    std::string mixed = "a";
    for (int i = 0; i < 200; i++)
        mixed += "\xB0\xA1";
    out = euckr_to_utf(mixed.c_str());
    EXPECT_EQ(out.size(), 511u);  // 1 + 170 x 3
    EXPECT_TRUE(valid_utf8(out));
}

using DrawTextTest = fixture::screen_test;

TEST_F(DrawTextTest, DrawsAtTheCornerAndLeavesTheStyleSet)
{
    const std::uint16_t white = 0xFFFF;
    fill_screen(white);
    // Only x and y place the text. The width and height are not a clip area: the blit replaces
    // them with what it drew.
    SDL_Rect at = {100, 50, 440, 20};
    DrawText(screen, defaultFont, &at, Black, fixture::euckr("노선 안내").c_str(), TTF_STYLE_BOLD);
    // The numbers after the colour are corners, not a size: columns 100 up to 480, rows 50 up to
    // 70.
    EXPECT_GT(count_changed(white, 100, 50, 480, 70), 20);
    EXPECT_EQ(count_changed(white, 0, 0, 100, 272), 0) << "nothing left of the corner";
    EXPECT_EQ(count_changed(white, 0, 0, 480, 50), 0) << "nothing above the corner";
    EXPECT_EQ(TTF_GetFontStyle(defaultFont), TTF_STYLE_BOLD);
    // The blit stores the area it drew: as high as the font's line.
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 50);
    EXPECT_EQ(at.h, TTF_FontHeight(defaultFont));
}

TEST_F(DrawTextTest, EmptyOrInvalidTextDrawsNothing)
{
    const std::uint16_t white = 0xFFFF;
    fill_screen(white);
    SDL_Rect at = {16, 6, 440, 20};
    DrawText(screen, defaultFont, &at, Black, "", TTF_STYLE_NORMAL);
    // 0xFF cannot start a character, so the valid prefix is empty and this call ends up like the
    // one with the empty string.
    DrawText(screen, defaultFont, &at, Black, "\xFF\xFF", TTF_STYLE_NORMAL);
    EXPECT_EQ(count_changed(white, 0, 0, 480, 272), 0);
    EXPECT_EQ(at.w, 440);  // untouched when nothing was drawn
}

TEST_F(DrawTextTest, TextPastTheEdgesIsCutAndTheRectangleSaysSo)
{
    // The screen is 480 x 272, so 10 columns and 10 rows remain from this corner. Starting from a
    // size of 0 shows that the 10s come from the blit.
    SDL_Rect at = {470, 262, 0, 0};
    DrawText(screen, defaultFont, &at, Black, "WWWWWWWW", TTF_STYLE_NORMAL);
    EXPECT_EQ(at.w, 10);
    EXPECT_EQ(at.h, 10);
}

// The same picture, byte for byte, or both none.
void expect_same_picture(SDL_Surface *a, SDL_Surface *b, const std::string &what)
{
    // A failed ASSERT leaves only this helper, so the caller still goes on to free both surfaces.
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a)
        return;
    ASSERT_EQ(a->w, b->w) << what;
    ASSERT_EQ(a->h, b->h) << what;
    // Equal pitches are needed for the comparison below, which runs over whole rows including
    // their padding.
    ASSERT_EQ(a->pitch, b->pitch) << what;
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * a->h), 0)
        << what;
}

const char *const font_texts[] = {"노선 안내", "Line 2 - 시청역 (City Hall)", "[환승] 1호선, 2호선",
                                  "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                  "가", "i"};

// Every text in both styles from both fonts, rendered in turn as the page renders its lines.
void expect_same_rendering(TTF_Font *ours, TTF_Font *sdls, const std::string &what)
{
    // Normal style comes round again after bold because a font keeps its style between calls;
    // glyphs left over from the bold round would show up here.
    for (int style : {TTF_STYLE_NORMAL, TTF_STYLE_BOLD, TTF_STYLE_NORMAL}) {
        for (const char *text : font_texts) {
            // Kept in a variable so that the pointer from c_str() stays valid through both
            // renderings.
            std::string euckr = fixture::euckr(text);
            SDL_Surface *a = RenderText(ours, Black, euckr.c_str(), static_cast<Uint8>(style));
            SDL_Surface *b = RenderText(sdls, Black, euckr.c_str(), static_cast<Uint8>(style));
            expect_same_picture(a, b, what + ": " + text);
            SDL_FreeSurface(a);
            SDL_FreeSurface(b);
        }
    }
}

TEST_F(DrawTextTest, TheFontReadByPositionDrawsWhatSdlTtfDraws)
{
    TTF_Font *ours = open_font(fixture::font_file().c_str(), FONT_POINTS);
    ASSERT_NE(ours, nullptr);
    for (int points : {FONT_POINTS, 20}) {
        TTF_Font *sdls = TTF_OpenFont(fixture::font_file().c_str(), points);
        // At FONT_POINTS this is the same font as ours, not a second one, so the loop must not
        // close it; ours is closed once after the loop. At the other size two fonts from the same
        // file are open together.
        TTF_Font *same_size = points == FONT_POINTS ? ours : open_font(fixture::font_file().c_str(), points);
        ASSERT_NE(sdls, nullptr);
        ASSERT_NE(same_size, nullptr);
        EXPECT_EQ(TTF_FontHeight(same_size), TTF_FontHeight(sdls));
        EXPECT_EQ(TTF_FontAscent(same_size), TTF_FontAscent(sdls));
        expect_same_rendering(same_size, sdls, std::to_string(points) + " points");
        if (same_size != ours)
            TTF_CloseFont(same_size);
        TTF_CloseFont(sdls);
    }
    TTF_CloseFont(ours);
}

TEST_F(DrawTextTest, AFontFileMissingCutOrWrongFailsAsSdlTtfFails)
{
    const std::string font = fixture::read_file(fixture::font_file());
    // The fixed cuts reach up to 200000 bytes, so the font must be well above that for them to
    // shorten it.
    ASSERT_GT(font.size(), 1000000u);
    struct font_case {
        const char *name;
        std::size_t bytes;  // of the font kept
    };
    const font_case cases[] = {
        {"empty", 0},
        {"cut in the table directory", 40},
        {"cut in the tables", 5000},
        {"cut before the glyphs", 200000},
        {"cut in the glyphs", font.size() / 2},
        {"all but the last byte", font.size() - 1},
    };
    for (const auto &c : cases) {
        // The cases share one path, so both fonts are closed before the next round rewrites the
        // file.
        std::string path = root + "cut.ttf";
        fixture::write_file(path, font.substr(0, c.bytes));
        TTF_Font *ours = open_font(path.c_str(), FONT_POINTS);
        TTF_Font *sdls = TTF_OpenFont(path.c_str(), FONT_POINTS);
        // SDL_ttf decides which cuts still open; no outcome is written down here. Where both open,
        // the pictures must match too, and a text that neither can render counts as a match.
        EXPECT_EQ(ours == nullptr, sdls == nullptr) << c.name;
        if (ours && sdls)
            expect_same_rendering(ours, sdls, c.name);
        if (ours)
            TTF_CloseFont(ours);
        if (sdls)
            TTF_CloseFont(sdls);
    }
    EXPECT_EQ(open_font((root + "none.ttf").c_str(), FONT_POINTS), nullptr);
    // Read straight after the failed open, before another SDL call can replace the message.
    EXPECT_NE(std::string(SDL_GetError()).find("none.ttf"), std::string::npos);
    EXPECT_EQ(open_font(root.c_str(), FONT_POINTS), nullptr) << "a folder";
}

}  // namespace
