// Map pictures as the kit writes them: 8 bits with a palette where they have at most 256
// colours, else 24, the pixels the viewer's reader gets back the same either way.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "base/surface.h"
#include "kit/device/model.h"
#include "kit/device/palette.h"
#include "kit/device/writer.h"
#include "picture/bmp.h"
#include "picture/picture.h"
#include "support.h"
#include "support/fixture.h"

namespace {

// Tests how a map picture is reduced to a palette and written, on both sides of the 256-colour
// limit. The first test gives palette_of bare pixel arrays and compares the palette and indices it
// fills in. The second draws surfaces from colour functions, turns them into file bytes with
// map_bmp_bytes, and brings them back through parse_bmp_header and load_picture. rgb_of reduces
// what came back to plain 24-bit colour, so one colour function serves to draw a picture and to
// check it at either depth.
struct palette_case {
    const char *what;
    std::vector<std::uint32_t> pixels;
    int w, h, pitch;
    bool fits;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
};

TEST(MapPalette, ColoursInAscendingOrderEachPixelItsIndexAndNoMoreThan256)
{
    // One colour more than a byte can index. The first 256 of them make the case that just fits,
    // so the two boundary cases differ by a single colour.
    std::vector<std::uint32_t> many(257);
    for (std::uint32_t i = 0; i < 257; i++)
        many[i] = i * 0x000103u;  // ascending, within 24 bits
    std::vector<std::uint32_t> full(many.begin(), many.begin() + 256);
    // The full palette is already ascending, so each pixel's index equals its position.
    std::vector<std::uint8_t> in_order(256);
    for (int i = 0; i < 256; i++)
        in_order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const std::vector<palette_case> cases = {
        {"one colour", {0x123456, 0x123456, 0x123456, 0x123456}, 2, 2, 2, true, {0x123456}, {0, 0, 0, 0}},
        {"indices by ascending colour, not by first sight", {0x30, 0x10, 0x30, 0x20}, 4, 1, 4, true,
         {0x10, 0x20, 0x30}, {2, 0, 2, 1}},
        {"the top byte is no part of a colour", {0xFF000030, 0x00000030, 0x7F000010}, 3, 1, 3, true,
         {0x10, 0x30}, {1, 1, 0}},
        {"what lies past a row's end is left out", {0x1, 0x2, 0xABCDEF, 0x2, 0x1, 0xFEDCBA}, 2, 2, 3, true,
         {0x1, 0x2}, {0, 1, 1, 0}},
        {"256 colours fill the palette", full, 16, 16, 16, true, full, in_order},
        {"257 colours do not fit", many, 257, 1, 257, false, {}, {}},
    };
    for (const palette_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a stale entry: palette_of must replace what the vector held, and must leave
        // it empty when the colours do not fit.
        std::vector<std::uint32_t> palette = {0xDEAD};
        std::vector<std::uint8_t> indices;
        EXPECT_EQ(palette_of(c.pixels.data(), c.w, c.h, c.pitch, &palette, &indices), c.fits);
        EXPECT_EQ(palette, c.palette);
        if (c.fits) {
            EXPECT_EQ(indices, c.indices);
        }
    }
}

// The colour of a pixel of a surface of any depth SDL or the viewer's reader makes.
std::uint32_t rgb_of(SDL_Surface *s, int x, int y)
{
    // Rows are stepped by pitch, which counts bytes and may include padding: 13 pixels of 8 bits
    // take 16 bytes in a BMP row.
    const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    switch (s->format->BytesPerPixel) {
    case 1: v = p[0]; break;
    case 3: v = static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16); break;
    case 4: v = *reinterpret_cast<const Uint32 *>(p); break;
    default: ADD_FAILURE() << "depth " << int(s->format->BitsPerPixel); return 0;
    }
    Uint8 r, g, b;
    // For an 8-bit surface v is a palette index, which SDL looks up in the format's palette; for
    // the deeper ones it is the packed colour.
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

struct depth_case {
    const char *what;
    int w, h;
    std::uint32_t (*colour)(int x, int y);
    int bits, colours;
};

TEST(MapBitmap, AtMost256ColoursAreWrittenIn8BitsAndReadBackAsTheyWere)
{
    // The 256-colour case paints blocks of 4 x 2 pixels: at (4, 2) the number is 17, so 0x111111
    // with its green inverted gives 0x11EE11. The 257-colour case has them all in row 0, up to 256
    // x 0x000101 = 0x010100; the other rows repeat its first colour.
    const std::vector<depth_case> cases = {
        {"flat, rows not a multiple of four bytes", 13, 7, [](int, int) { return 0x3366CCu; }, 8, 1},
        {"two colours", 40, 30, [](int x, int) { return x % 4 ? 0xFFFFFFu : 0u; }, 8, 2},
        {"256 colours", 64, 32,
         [](int x, int y) { return static_cast<std::uint32_t>((y / 2) * 16 + x / 4) * 0x010101u ^ 0x00FF00u; }, 8, 256},
        {"257 colours", 257, 3,
         [](int x, int y) { return y == 0 ? static_cast<std::uint32_t>(x) * 0x000101u : 0u; }, 24, 0},
        {"a photo's colours", 50, 40,
         [](int x, int y) { return static_cast<std::uint32_t>(x * 5) << 16 | static_cast<std::uint32_t>(y * 6) << 8 | 77u; },
         24, 0},
    };
    std::filesystem::path dir = fixture::fresh_folder("map-bitmaps");
    for (const depth_case &c : cases) {
        SCOPED_TRACE(c.what);
        scratch_surface picture = new_surface(c.w, c.h);
        ASSERT_TRUE(picture);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                static_cast<Uint32 *>(picture->pixels)[y * picture->pitch / 4 + x] = c.colour(x, y);
        // Starting values that no case expects, so a result left unset fails, also where 0 colours
        // is the right answer.
        int bits = 0, colours = -1;
        std::string bytes = map_bmp_bytes(picture.get(), &bits, &colours);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(colours, c.colours);
        bmp_header h;
        ASSERT_TRUE(parse_bmp_header(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &h));
        EXPECT_EQ(h.bits, c.bits);
        EXPECT_GE(static_cast<long long>(bytes.size()), bmp_bytes_needed(h));
        // The case's index in the vector names its file; this needs c to be a reference, not a
        // copy.
        std::filesystem::path file = dir / (std::to_string(&c - cases.data()) + ".bmp");
        fixture::write_file(file.string(), bytes);
        // through the viewer's own reader, pixel for pixel
        bmp_header seen;
        scratch_surface back(load_picture(file.c_str(), 32767, 32767, &seen));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->w, c.w);
        ASSERT_EQ(back->h, c.h);
        EXPECT_EQ(back->format->BitsPerPixel, c.bits);
        // Mismatches are counted, so a wrong picture gives one failure instead of one for each
        // pixel.
        int differ = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                differ += rgb_of(back.get(), x, y) != c.colour(x, y);
        EXPECT_EQ(differ, 0);
        if (c.bits == 8) {
            // The 1100 bytes leave room for a full palette of 256 x 4 = 1024 bytes and the
            // headers, which outweigh the pixels in the 13 x 7 case.
            EXPECT_LT(bytes.size(), bmp_bytes(picture.get()).size() / 2 + 1100) << "a third of the 24-bit rows";
        } else {
            EXPECT_EQ(bytes, bmp_bytes(picture.get())) << "as before";
        }
    }
}

}  // namespace
