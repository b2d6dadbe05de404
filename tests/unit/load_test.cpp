// load_map's lines and state, the placeholder, and the station list reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/state.h"
#include "map/map.h"
#include "picture/bmp.h"
#include "picture/picture.h"
#include "corpus.h"
#include "support/fixture.h"

namespace {

// The 54 bytes of a bitmap header, with no pixels behind it.
std::string bmp_header_bytes(int w, int h, int bits)
{
    badbmp::bmp_fields s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<std::uint32_t>(bits);
    s.palette_entries = 0;
    s.rows = "";
    return badbmp::build(s);
}

// A bitmap with a 40-byte header (12 for the OS/2 one), its rows at offset, followed by the
// bytes of tail: masks and rows as the case needs them.
std::string crafted_bmp(int info_size, int w, int h, int bits, unsigned compression, long offset,
                        const std::string &tail)
{
    badbmp::bmp_fields s;
    s.info_size = static_cast<std::uint32_t>(info_size);
    s.width = w;
    s.height = h;
    s.bits = static_cast<std::uint32_t>(bits);
    s.compression = compression;
    s.palette_entries = 0;
    s.data_offset = offset;
    s.rows = tail;
    return badbmp::build(s);
}

std::string le32(unsigned long v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

using LoadMapTest = fixture::map_test;
using lines = std::vector<std::string>;

struct load_case {
    const char *name;
    int w, h;                               // subway.bmp
    bool with_thumb;                        // a 120 x 50 thumb.bmp
    float ratio;                            // map_ratio at loading
    float limit;
    int thumb_bits;                         // 24 as loaded from the file, 32 when made
    std::vector<std::string> out;           // the lines, with THUMB for thumb.bmp's path
};

TEST_F(LoadMapTest, LinesPicturesAndLimitOfAMap)
{
    const std::string THUMB = "THUMB";
    const load_case cases[] = {
        {"thumbnail file at full size", 2400, 1000, true, 1.0f, 0.272f, 24,
         {"Okay?", "Okay!", "Okay!", THUMB, "480 272", "2400 1000", "120 50", "960 364 480 272",
          "360 0 120 50", "st_number=0"}},
        {"a saved zoom scales, the limit stays", 2400, 1000, true, 0.5f, 0.272f, 24,
         {"Okay?", "Okay!", "Okay!", THUMB, "480 272", "1200 500", "120 50", "360 114 480 272",
          "360 0 120 50", "st_number=0"}},
        {"a missing thumbnail is made from the map", 2400, 1000, false, 1.0f, 0.272f, 32,
         {"Okay?", "Okay!", "Okay!", THUMB, "Unable to load thumb.bmp", "480 272", "2400 1000",
          "120 50", "960 364 480 272", "360 0 120 50", "st_number=0"}},
        // The 32-bit copy's rows reach 65,532 bytes at 16,383 pixels; short pictures keep
        // the memory small.
        {"16,383 pixels wide", 16383, 2, true, 1.0f, 136.0f, 24,
         {"Okay?", "Okay!", "Okay!", THUMB, "480 272", "16383 2", "120 50", "7951 -135 480 272",
          "360 0 120 50", "st_number=0"}},
        {"13,108 pixels wide", 13108, 2, true, 1.0f, 136.0f, 24,
         {"Okay?", "Okay!", "Okay!", THUMB, "480 272", "13108 2", "120 50", "6314 -135 480 272",
          "360 0 120 50", "st_number=0"}},
        {"32,767 pixels high", 2, 32767, true, 1.0f, 240.0f, 24,
         {"Okay?", "Okay!", "Okay!", THUMB, "480 272", "2 32767", "120 50",
          "-239 16247 480 272", "360 0 120 50", "st_number=0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::write_bmp(folder + "subway.bmp", c.w, c.h);
        if (c.with_thumb)
            fixture::write_bmp(folder + "thumb.bmp", 120, 50);
        else
            std::remove((folder + "thumb.bmp").c_str());
        map_ratio = c.ratio;
        lines wanted = c.out;
        for (auto &l : wanted)
            if (l == THUMB)
                l = folder + "thumb.bmp";
        EXPECT_EQ(load(), wanted);
        ASSERT_NE(subway_map_original, nullptr);
        EXPECT_EQ(subway_map_original->w, c.w) << "the 100 % picture stays";
        EXPECT_EQ(subway_map_original->h, c.h);
        EXPECT_EQ(subway_map_original->format->BitsPerPixel, 24) << "kept as loaded";
        EXPECT_EQ(subway_map_w, c.ratio == 1.0f ? c.w : c.w / 2);
        ASSERT_NE(subway_map, nullptr);
        EXPECT_EQ(subway_map->w, 480) << "the view's part is one screen, whatever the map";
        EXPECT_EQ(subway_map->h, 272);
        EXPECT_FLOAT_EQ(map_ratio_limit, c.limit);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->format->BitsPerPixel, c.thumb_bits)
            << "a thumbnail file is kept as loaded";
        free_map();
        subway_map_original = nullptr;
    }
}

TEST_F(LoadMapTest, ATopDownPictureLoadsAsTallAsABottomUpOne)
{
    // Rows of 2 pixels, 8 bytes with their padding; the first row in the file is the top.
    std::string rows(8 * 32767, '\0');
    rows.replace(0, 6, std::string("\x30\x20\x10\x30\x20\x10", 6));
    fixture::write_file(folder + "subway.bmp", crafted_bmp(40, 2, -32767, 24, 0, 54, rows));
    fixture::write_bmp(folder + "thumb.bmp", 120, 50);
    lines out = load();
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[2], "Okay!");
    EXPECT_EQ(out[5], "2 32767");
    ASSERT_NE(subway_map_original, nullptr);
    const auto *top = static_cast<const Uint8 *>(subway_map_original->pixels);
    const auto *next = top + subway_map_original->pitch;
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2]}), (std::vector<int>{0x30, 0x20, 0x10}));
    EXPECT_EQ((std::vector<int>{next[0], next[1], next[2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(LoadMapTest, PicturesSmallerThanTheScreenGetNegativeOffsets)
{
    struct c { int w, h; const char *rect; float limit; };
    const c cases[] = {
        {400, 200, "-40 -36 480 272", 1.36f},
        {401, 200, "-39 -36 480 272", 1.36f},
    };
    for (const auto &t : cases) {
        fixture::write_bmp(folder + "subway.bmp", t.w, t.h);
        lines out = load();
        ASSERT_GE(out.size(), 10u);
        EXPECT_EQ(out[8], t.rect);
        EXPECT_EQ(map_ratio_limit, t.limit);
        free_map();
        subway_map_original = nullptr;
    }
}

TEST_F(LoadMapTest, EachDepthIsKeptOrCopiedAndThumbnailsLoseTheirAlpha)
{
    // Pictures of every depth are kept as loaded, the palette ones at their own depth; only a
    // 32-bit layout whose channels are not whole bytes is copied to the layout the scaler reads,
    // red in the low byte. The thumbnail made from any is blitted without its alpha.
    const std::string palette = std::string(256 * 4, '\0');
    struct c { const char *name; std::string bytes; int bits; };
    const c cases[] = {
        {"24 bits", "", 24},
        {"8 bits", crafted_bmp(40, 1, 1, 8, 0, 54 + 1024, palette + std::string(4, '\0')), 8},
        {"4 bits", crafted_bmp(40, 3, 2, 4, 0, 54 + 64, palette.substr(0, 64) + std::string(8, '\0')), 4},
        {"1 bit", crafted_bmp(40, 9, 1, 1, 0, 54 + 8, palette.substr(0, 8) + std::string(4, '\0')), 1},
        {"8 bits under the old header",
         crafted_bmp(12, 1, 1, 8, 0, 26 + 768, palette.substr(0, 768) + std::string(4, '\0')), 8},
        {"16 bits", crafted_bmp(40, 2, 1, 16, 0, 54, std::string("\x1F\x00\x1F\x00", 4)), 16},
        {"32 bits", crafted_bmp(40, 1, 1, 32, 0, 54, std::string("\x30\x20\x10\x00", 4)), 32},
        {"32 bits of 10-bit fields: the copy",
         crafted_bmp(40, 1, 1, 32, 3, 54 + 12,
                     std::string("\x00\x00\xF0\x3F\x00\xFC\x0F\x00\xFF\x03\x00\x00", 12) +
                         std::string("\x30\x20\x10\x00", 4)),
         -32},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        if (t.bytes.empty())
            fixture::write_bmp(folder + "subway.bmp", 600, 300, 0x102030);
        else
            fixture::write_file(folder + "subway.bmp", t.bytes);
        map_ratio = 0.8f;
        load();
        ASSERT_NE(subway_map_original, nullptr);
        // -32: the 32-bit copy, red in the low byte.
        EXPECT_EQ(subway_map_original->format->BitsPerPixel, t.bits < 0 ? -t.bits : t.bits);
        if (t.bits < 0) {
            EXPECT_EQ(subway_map_original->format->Rmask, 0x000000FFu);
            EXPECT_EQ(subway_map_original->format->Amask, 0xFF000000u);
            EXPECT_EQ(subway_map_original->flags & SDL_SRCALPHA, 0u);
        }
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->flags & SDL_SRCALPHA, 0u);
        EXPECT_EQ(thumb->format->Amask, 0xFF000000u) << "the pixels keep their alpha byte";
        if (t.bytes.empty()) {
            const auto *p = static_cast<const Uint8 *>(thumb->pixels);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{0x10, 0x20, 0x30, 0xFF}));
        }
        free_map();
        subway_map_original = nullptr;
    }
}

// A map that cannot be shown becomes a plain picture of the screen's size.
void expect_placeholder()
{
    ASSERT_NE(subway_map_original, nullptr);
    EXPECT_EQ(subway_map_original->w, 480);
    EXPECT_EQ(subway_map_original->h, 272);
    ASSERT_NE(subway_map, nullptr);
    ASSERT_NE(thumb, nullptr);
    EXPECT_LE(thumb->w, 120);
    EXPECT_LE(thumb->h, 65);
    EXPECT_EQ(map_ratio_limit, 1.0f);
    // Both are the placeholder's grey in every pixel, at 32 bits with red in the low byte.
    const Uint32 grey = (PLACEHOLDER_RGB >> 16 & 0xFF) | (PLACEHOLDER_RGB & 0xFF00) |
                        (PLACEHOLDER_RGB & 0xFF) << 16;
    ASSERT_NE(grey, 0u);
    for (SDL_Surface *s : {subway_map_original, thumb}) {
        ASSERT_EQ(s->format->BitsPerPixel, 32);
        int other = 0;
        for (int y = 0; y < s->h; y++) {
            const auto *row = reinterpret_cast<const Uint32 *>(
                static_cast<const Uint8 *>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; x++)
                other += (row[x] & 0xFFFFFFu) != grey;
        }
        EXPECT_EQ(other, 0) << s->w << " x " << s->h;
    }
}

TEST_F(LoadMapTest, MissingOrBrokenMapPicturesGiveThePlaceholder)
{
    struct c { const char *name; std::string bytes; };
    const c cases[] = {
        {"missing", ""},
        {"not a bitmap", "GIF89a this is not a bitmap at all"},
        {"header only", bmp_header_bytes(100, 100, 24)},
        {"zero width", bmp_header_bytes(0, 100, 24)},
        {"zero height", bmp_header_bytes(100, 0, 24)},
        {"negative width", bmp_header_bytes(-5, 100, 24)},
    };
    for (const auto &t : cases) {
        if (*t.name != 'm')
            fixture::write_file(folder + "subway.bmp", t.bytes);
        lines out = load();
        ASSERT_GE(out.size(), 4u) << t.name;
        EXPECT_EQ((lines{out[0], out[1], out[2], out[3]}),
                  (lines{"Okay?", "Okay!", "Unable to load subway.bmp", "Okay!"}))
            << t.name;
        EXPECT_EQ(out.back(), "st_number=0");
        expect_placeholder();
        free_map();
        subway_map_original = nullptr;
    }
}

TEST_F(LoadMapTest, AMapWithoutPictureAfterAnotherMapGetsThePlaceholderToo)
{
    // As in the menu: free_map, then load_map of a map whose picture is missing.
    fixture::write_bmp(folder + "subway.bmp", 900, 700);
    load();
    free_map();
    std::remove((folder + "subway.bmp").c_str());
    lines out = load();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[2], "Unable to load subway.bmp");
    expect_placeholder();
}

TEST_F(LoadMapTest, PicturesTheViewCannotAddressSayTheirSize)
{
    struct c { int w, h; const char *line; };
    const c cases[] = {
        {40000, 10, "subway.bmp is too large: 40000 x 10"},
        {10, 40000, "subway.bmp is too large: 10 x 40000"},
        {10, -40000, "subway.bmp is too large: 10 x -40000"},
        {16384, 10, "subway.bmp is too large: 16384 x 10"},  // its 32-bit rows pass 65535 bytes
        {2, 32768, "subway.bmp is too large: 2 x 32768"},
        {2, -32768, "subway.bmp is too large: 2 x -32768"},
    };
    for (const auto &t : cases) {
        fixture::write_file(folder + "subway.bmp", bmp_header_bytes(t.w, t.h, 24));
        lines out = load();
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[2], "Unable to load subway.bmp");
        EXPECT_EQ(out[3], t.line);
        expect_placeholder();
        free_map();
        subway_map_original = nullptr;
    }
}

TEST_F(LoadMapTest, AnUnusablePrefixOpensNothing)
{
    // Files in the current folder must not be picked up by an entry with no usable prefix.
    fixture::write_bmp(root + "subway.bmp", 900, 900);
    fixture::write_file(root + "stationlist.txt", "a 1 1 a.txt\n");
    path_unusable[0] = true;
    paths[0][0] = '\0';
    lines out = load();
    EXPECT_EQ(out[2], "Unable to load subway.bmp");
    EXPECT_EQ(out[4], "thumb.bmp");
    EXPECT_EQ(out[5], "Unable to load thumb.bmp");
    EXPECT_EQ(out.back(), "st_number=0");
    expect_placeholder();
}

TEST_F(LoadMapTest, StationListIsReadAndPrinted)
{
    fixture::write_bmp(folder + "subway.bmp", 600, 300);
    std::string seoul = fixture::euckr("서울역");
    fixture::write_file(folder + "stationlist.txt",
                        seoul + " 100 200 " + seoul + ".txt\nb -5 +7\n b.txt c 1 2 c.txt\n");
    lines out = load();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ((lines(out.end() - 4, out.end())),
              (lines{seoul + " 100 200 " + folder + seoul + ".txt", "b -5 7 " + folder + "b.txt",
                     "c 1 2 " + folder + "c.txt", "st_number=3"}));
    EXPECT_EQ(st_number, 3);
    EXPECT_EQ(st_x[1], -5);
    EXPECT_EQ(st_y[1], 7);
    EXPECT_EQ(std::string(st_file[0]), folder + seoul + ".txt");
}

class StationListTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::reset_state(); }

    lines read(const std::string &bytes, const char *prefix = "/m/")
    {
        std::FILE *f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        testing::internal::CaptureStdout();
        read_station_list(f, prefix);
        std::fclose(f);
        return fixture::lines_of(testing::internal::GetCapturedStdout());
    }
};

TEST_F(StationListTest, KeepsTheFirst256Records)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "s" + std::to_string(i) + " " + std::to_string(i) + " 1 f.txt\n";
    lines out = read(text);
    EXPECT_EQ(st_number, 256);
    EXPECT_EQ(out.size(), 256u);
    EXPECT_EQ(out.back(), "s255 255 1 /m/f.txt");
    EXPECT_EQ(st_x[255], 255);
}

TEST_F(StationListTest, EmptyListHasNoStation)
{
    EXPECT_TRUE(read("").empty());
    EXPECT_EQ(st_number, 0);
    read("  \n\n ");
    EXPECT_EQ(st_number, 0);
}

TEST_F(StationListTest, BadRecordsAreSkippedWithALine)
{
    std::string long_field(256, 'n');
    std::string fits(255, 'n');
    lines out = read("a 1 2 a.txt\n" +
                     long_field + " 1 2 x.txt\n" +       // record 2: name too long
                     "b 1 2 " + long_field + "\n" +      // record 3: file too long
                     "c x 2 c.txt d 3 4 d.txt\n" +       // record 4: no number, rest of line gone
                     "e 5 y e.txt\n" +                   // record 5
                     "f 12abc f.txt\n" +                 // record 6: y is "abc"
                     "g 7 8 g.txt\n" + fits + " 9 9 h.txt\n" +
                     "tail 3");                          // no file field at the end: dropped
    EXPECT_EQ(out, (lines{"a 1 2 /m/a.txt",
                          "stationlist.txt: record 2 has a field longer than 255 bytes, skipped",
                          "stationlist.txt: record 3 has a field longer than 255 bytes, skipped",
                          "stationlist.txt: record 4 has no position, skipped",
                          "stationlist.txt: record 5 has no position, skipped",
                          "stationlist.txt: record 6 has no position, skipped",
                          "g 7 8 /m/g.txt", fits + " 9 9 /m/h.txt"}));
    EXPECT_EQ(st_number, 3);
    EXPECT_STREQ(st_name[1], "g");
}

TEST_F(StationListTest, PrefixAndFileTogetherMustFitAPath)
{
    std::string prefix(240, 'p');
    std::string file_fits(15, 'f');
    std::string file_too_long(16, 'f');
    lines out = read("a 1 1 " + file_fits + "\nb 1 1 " + file_too_long + "\n", prefix.c_str());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "a 1 1 " + prefix + file_fits);
    EXPECT_EQ(out[1], "stationlist.txt: record 2 makes a path longer than 255 bytes, skipped");
    EXPECT_EQ(st_number, 1);
}

TEST(BmpHeader, ReadsBothHeaderKindsAndChecksWhatSdlCanHold)
{
    bmp_header h;
    std::string b = bmp_header_bytes(300, -200, 8);
    ASSERT_TRUE(parse_bmp_header(reinterpret_cast<const unsigned char *>(b.data()), b.size(), &h));
    EXPECT_EQ(h.width, 300);
    EXPECT_EQ(h.height, -200);
    EXPECT_EQ(h.bits, 8);
    EXPECT_FALSE(parse_bmp_header(reinterpret_cast<const unsigned char *>(b.data()), 20, &h));
    EXPECT_FALSE(parse_bmp_header(reinterpret_cast<const unsigned char *>("BA"), 2, &h));

    badbmp::bmp_fields os2;
    os2.info_size = 12;
    os2.width = 320;
    os2.height = 200;
    os2.rows = "";
    const std::string core = badbmp::build(os2);
    ASSERT_EQ(core.size(), 26u);
    ASSERT_TRUE(parse_bmp_header(reinterpret_cast<const unsigned char *>(core.data()), core.size(), &h));
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 200);
    EXPECT_EQ(h.bits, 24);

    struct c { bmp_header h; bool fits; };
    const c cases[] = {
        {{21844, 10, 24}, true},  {{21845, 10, 24}, false},  // 3 bytes a pixel, rows of 65535+
        {{16383, 10, 32}, true},  {{16384, 10, 32}, false},
        {{32766, 10, 16}, true},  {{32767, 10, 16}, false},  // 65536 wraps a 16-bit pitch
        {{32767, 10, 8}, true},   {{32768, 10, 8}, false},
        {{32766, 10, 9}, true},   {{32767, 10, 9}, false},   // 9 bits are held in 2 bytes
        {{21844, 10, 17}, true},  {{21845, 10, 17}, false},  // 17 in 3
        {{10, 32767, 24}, true},  {{10, -32767, 24}, true},  {{10, 32768, 24}, false},
        {{0, 10, 24}, false},     {{10, 0, 24}, false},      {{-1, 10, 24}, false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(bmp_fits(t.h, 32767, 32767), t.fits) << t.h.width << "x" << t.h.height;
}

using LoadPictureTest = fixture::screen_test;

// What SDL's reader is given must hold every byte it reads: its three masks for 15, 16 and
// 32 bits unless the rows follow the header directly, and every row. Complete pictures of a
// few bytes must still load.
TEST_F(LoadPictureTest, TinyPicturesLoadAndCutOnesAreRefused)
{
    const std::string masks_565 = le32(0xF800) + le32(0x07E0) + le32(0x001F);
    const std::string masks_888 = le32(0xFF0000) + le32(0x00FF00) + le32(0x0000FF);
    const std::string pixel32("\x30\x20\x10\x00", 4);  // blue, green, red: 0x102030
    const std::string pixel16("\x1F\x00", 2);
    const std::string pad16("\x00\x00", 2);
    struct picture_case {
        const char *name;
        std::string bytes;
        bool loads;
    };
    const picture_case cases[] = {
        {"16 bits, 1 x 1, rows right after the header", crafted_bmp(40, 1, 1, 16, 0, 54,
                                                                    pixel16 + pad16),
         true},
        {"16 bits, 2 x 1", crafted_bmp(40, 2, 1, 16, 0, 54, pixel16 + pixel16), true},
        {"32 bits, 1 x 1", crafted_bmp(40, 1, 1, 32, 0, 54, pixel32), true},
        {"32 bits, 1 x 2", crafted_bmp(40, 1, 2, 32, 0, 54, pixel32 + pixel32), true},
        {"OS/2 header, 32 bits, 1 x 1", crafted_bmp(12, 1, 1, 32, 0, 26, pixel32), true},
        {"16 bits with bit fields", crafted_bmp(40, 1, 1, 16, 3, 66,
                                                masks_565 + pixel16 + pad16),
         true},
        {"32 bits with masks before the rows", crafted_bmp(40, 1, 1, 32, 0, 66,
                                                           masks_888 + pixel32),
         true},
        {"32 bits, masks cut", crafted_bmp(40, 1, 1, 32, 0, 66, masks_888.substr(0, 6)), false},
        {"16 bits, bit fields cut", crafted_bmp(40, 1, 1, 16, 3, 66, masks_565.substr(0, 8)),
         false},
        // Rows that start inside the header still make SDL read the masks after it.
        {"32 bits, rows inside the header, masks cut",
         crafted_bmp(40, 1, 1, 32, 0, 20, pixel32), false},
        {"16 bits, rows inside the header, masks cut",
         crafted_bmp(40, 1, 1, 16, 0, 30, pixel16 + pad16), false},
        {"32 bits, second row cut", crafted_bmp(40, 1, 2, 32, 0, 54, pixel32), false},
        {"16 bits, last row cut", crafted_bmp(40, 2, 2, 16, 0, 54, pixel16 + pixel16 + "\x1F"),
         false},
        // SDL holds 9 bits in two bytes a pixel: rows of 65,536 bytes would wrap its pitch.
        {"9 bits, 32,767 wide", crafted_bmp(40, 32767, 1, 9, 0, 54, std::string(65536, '\0')),
         false},
        {"9 bits, 4 x 1", crafted_bmp(40, 4, 1, 9, 0, 54, std::string(8, '\0')), true},
        {"9 bits, 4 x 1, row cut", crafted_bmp(40, 4, 1, 9, 0, 54, std::string(4, '\0')),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root + "picture.bmp";
        fixture::write_file(path, c.bytes);
        bmp_header seen = {};
        SDL_ClearError();
        // The limits of a thumbnail or a page picture.
        SDL_Surface *s = load_picture(path.c_str(), 32767, 32767, &seen);
        EXPECT_EQ(s != nullptr, c.loads);
        if (!c.loads) {
            EXPECT_STREQ(SDL_GetError(), "") << "refused before SDL's reader saw it";
        }
        if (s && seen.bits == 32) {
            Uint8 r, g, b;
            SDL_GetRGB(*static_cast<const Uint32 *>(s->pixels), s->format, &r, &g, &b);
            EXPECT_EQ(r, 0x10);
            EXPECT_EQ(g, 0x20);
            EXPECT_EQ(b, 0x30);
        }
        if (s)
            SDL_FreeSurface(s);
    }
}

}  // namespace
