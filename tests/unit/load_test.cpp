// load_map's lines and state, the placeholder, and the station list reader.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/state.h"
#include "map/bmp.h"
#include "map/map.h"
#include "support/fixture.h"

namespace {

// The 54 bytes of a bitmap header, with no pixels behind it.
std::string bmp_header_bytes(int w, int h, int bits)
{
    std::string b(54, '\0');
    auto put = [&](int at, long v, int n) {
        for (int i = 0; i < n; i++)
            b[at + i] = static_cast<char>((static_cast<unsigned long>(v) >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, 54, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    return b;
}

using LoadMapTest = fixture::map_test;
using lines = std::vector<std::string>;

TEST_F(LoadMapTest, MapWithThumbnailAtFullSize)
{
    fixture::write_bmp(folder + "subway.bmp", 2400, 1000);
    fixture::write_bmp(folder + "thumb.bmp", 120, 50);
    EXPECT_EQ(load(), (lines{"Okay?", "Okay!", "Okay!", folder + "thumb.bmp", "480 272",
                             "2400 1000", "120 50", "960 364 480 272", "360 0 120 50",
                             "st_number=0"}));
    EXPECT_EQ(subway_map_original->w, 2400);
    EXPECT_EQ(subway_map_original->format->BitsPerPixel, 32);
    EXPECT_EQ(subway_map_original->format->Rmask, 0x000000FFu);
    EXPECT_EQ(subway_map_original->format->Amask, 0xFF000000u);
    EXPECT_FLOAT_EQ(map_ratio_limit, 0.272f);
    EXPECT_EQ(thumb->format->BitsPerPixel, 24) << "a thumbnail file is kept as loaded";
}

TEST_F(LoadMapTest, SavedZoomScalesButTheLimitStays)
{
    fixture::write_bmp(folder + "subway.bmp", 2400, 1000);
    fixture::write_bmp(folder + "thumb.bmp", 120, 50);
    map_ratio = 0.5f;
    lines out = load();
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[5], "1200 500");
    EXPECT_EQ(out[7], "360 114 480 272");
    EXPECT_FLOAT_EQ(map_ratio_limit, 0.272f);
    EXPECT_EQ(subway_map_original->w, 2400) << "the 100 % picture stays";
}

TEST_F(LoadMapTest, MissingThumbnailIsMadeFromTheMap)
{
    fixture::write_bmp(folder + "subway.bmp", 2400, 1000);
    EXPECT_EQ(load(), (lines{"Okay?", "Okay!", "Okay!", folder + "thumb.bmp",
                             "Unable to load thumb.bmp", "480 272", "2400 1000", "120 50",
                             "960 364 480 272", "360 0 120 50", "st_number=0"}));
    EXPECT_EQ(thumb->format->BitsPerPixel, 32);
}

TEST_F(LoadMapTest, PicturesSmallerThanTheScreenGetNegativeOffsets)
{
    struct c { int w, h; const char *rect; float limit; };
    const c cases[] = {
        {400, 200, "-40 -36 480 272", 1.36f},
        {401, 200, "-39 -36 480 272", 272.0f / 200.0f},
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

TEST_F(LoadMapTest, TheCopiesAreBlittedWithoutTheirAlpha)
{
    fixture::write_bmp(folder + "subway.bmp", 600, 300, 0x102030);
    map_ratio = 0.8f;
    load();
    for (SDL_Surface *s : {subway_map_original, subway_map, thumb}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->flags & SDL_SRCALPHA, 0u);
        EXPECT_EQ(s->format->Amask, 0xFF000000u) << "the pixels keep their alpha byte";
    }
    const auto *p = static_cast<const Uint8 *>(subway_map_original->pixels);
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x30);
    EXPECT_EQ(p[3], 0xFF);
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

    const unsigned char core[26] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
                                    12,  0,   0, 0, 0x40, 0x01, 0xC8, 0, 1, 0, 24, 0};
    ASSERT_TRUE(parse_bmp_header(core, sizeof core, &h));
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 200);
    EXPECT_EQ(h.bits, 24);

    struct c { bmp_header h; bool fits; };
    const c cases[] = {
        {{21844, 10, 24}, true},  {{21845, 10, 24}, false},  // 3 bytes a pixel, rows of 65535+
        {{16383, 10, 32}, true},  {{16384, 10, 32}, false},
        {{32766, 10, 16}, true},  {{32767, 10, 16}, false},  // 65536 wraps a 16-bit pitch
        {{32767, 10, 8}, true},   {{32768, 10, 8}, false},
        {{10, 32767, 24}, true},  {{10, -32767, 24}, true},  {{10, 32768, 24}, false},
        {{0, 10, 24}, false},     {{10, 0, 24}, false},      {{-1, 10, 24}, false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(bmp_fits(t.h, 32767, 32767), t.fits) << t.h.width << "x" << t.h.height;
}

}  // namespace
