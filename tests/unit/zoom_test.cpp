// The scaler and the map view's parts against SDL_gfx's zoomSurface and SDL's own blits: random
// pixels, every zoom factor of the cycle and the thumbnail's, sizes that reach every edge.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SDL_rotozoom.h>
#include <gtest/gtest.h>

#include "base/state.h"
#include "corpus.h"
#include "map/geometry.h"
#include "map/map.h"
#include "picture/bmp.h"
#include "picture/picture.h"
#include "support/fixture.h"
#include "support/page_pixels.h"

namespace {

std::mt19937 random_bits(20251218);

using owned_surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

owned_surface own(SDL_Surface *s) { return owned_surface(s, SDL_FreeSurface); }

// A 24-bit picture as SDL loads a bitmap: blue first, rows padded to 4 bytes, every byte random.
owned_surface noise_bitmap(int w, int h)
{
    owned_surface s = own(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00,
                                               0x0000FF, 0));
    if (s) {
        auto *p = static_cast<Uint8 *>(s->pixels);
        for (int i = 0; i < s->pitch * h; i++)
            p[i] = static_cast<Uint8>(random_bits());
    }
    return s;
}

// A bitmap file of 1, 4, 8, 16 or 32 bits a pixel, bottom row first, random pixels or indices
// into a palette of random colours, 16 bits as 5-5-5 or 5-6-5; the last row's padding of a 1- or
// 4-bit file is left out, as a file may.
std::string noise_file(int w, int h, int bits, bool masks_565 = false)
{
    unsigned long entries = bits <= 8 ? 1ul << bits : 0;
    unsigned long stride = (static_cast<unsigned long>(w) * static_cast<unsigned long>(bits) + 31) / 32 * 4;
    badbmp::bmp_fields f;
    f.width = w;
    f.height = h;
    f.bits = static_cast<std::uint32_t>(bits);
    if (masks_565) {
        f.compression = 3;  // bit fields
        f.masks[0] = 0xF800;
        f.masks[1] = 0x07E0;
        f.masks[2] = 0x001F;
    }
    f.palette_entries = 0;  // random colours, among the rows' bytes
    f.data_offset = static_cast<std::int64_t>(54 + 4 * entries + (masks_565 ? 12 : 0));
    std::string b;
    for (unsigned long i = 0; i < 4 * entries; i++)
        b.push_back(static_cast<char>(random_bits()));
    for (unsigned long i = 0; i < stride * static_cast<unsigned long>(h); i++)
        b.push_back(static_cast<char>(random_bits()));
    if (bits < 8)
        b.resize(b.size() - (stride - (static_cast<unsigned long>(w) * static_cast<unsigned long>(bits) + 7) / 8));
    f.rows = b;
    return badbmp::build(f);
}

// The map's 32-bit copy as SDL's blit makes it from any picture, red in the low byte.
owned_surface copy_32(SDL_Surface *picture)
{
    owned_surface s = own(SDL_CreateRGBSurface(0, picture->w, picture->h, 32, 0x000000FF,
                                               0x0000FF00, 0x00FF0000, 0xFF000000));
    if (s) {
        SDL_SetAlpha(s.get(), 0, 255);
        SDL_UpperBlit(picture, nullptr, s.get(), nullptr);
    }
    return s;
}

owned_surface zoom_by_sdl_gfx(SDL_Surface *picture, float factor)
{
    double f = static_cast<double>(factor);
    return own(zoomSurface(picture, f, f, SMOOTHING_ON));
}

Uint32 word_at(const SDL_Surface *s, int x, int y)
{
    return reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(s->pixels) +
                                            y * s->pitch)[x];
}

// Every factor a whole cycle of zoom steps passes through, down to the lowest.
std::vector<float> cycle_factors()
{
    std::vector<float> out;
    for (float f = zoom_next(1.0f, 0.0f); f != 1.0f; f = zoom_next(f, 0.0f))
        out.push_back(f);
    return out;
}

struct size_case { int w, h; };

// One and two pixels (a step divided by zero, no neighbour to mix), odd widths whose rows are
// padded, the screen's size and one more, a wide and a tall strip.
const size_case sizes[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 5}, {7, 3}, {17, 13}, {33, 1},
                           {101, 37}, {480, 272}, {481, 273}, {1203, 9}, {5, 611}};

std::string differences(const SDL_Surface *ours, const SDL_Surface *theirs)
{
    std::ostringstream o;
    if (ours->w != theirs->w || ours->h != theirs->h) {
        o << ours->w << " x " << ours->h << " instead of " << theirs->w << " x " << theirs->h;
        return o.str();
    }
    int n = 0;
    for (int y = 0; y < ours->h; y++)
        for (int x = 0; x < ours->w; x++)
            if (word_at(ours, x, y) != word_at(theirs, x, y) && n++ == 0)
                o << "first at (" << x << ", " << y << "): " << std::hex << word_at(ours, x, y)
                  << " instead of " << word_at(theirs, x, y) << std::dec << "; ";
    if (n)
        o << n << " pixels differ";
    return o.str();
}

TEST(Zoom, WholePicturesAreZoomSurfacesOwn)
{
    // The thumbnail's factors too: thumb_factor of each size.
    for (const size_case &c : sizes) {
        owned_surface bitmap = noise_bitmap(c.w, c.h);
        owned_surface copy = copy_32(bitmap.get());
        std::vector<float> factors = cycle_factors();
        factors.push_back(thumb_factor(c.w, c.h));
        for (float f : factors) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " +
                         std::to_string(f));
            owned_surface theirs = zoom_by_sdl_gfx(copy.get(), f);
            ASSERT_NE(theirs, nullptr);
            for (SDL_Surface *from : {bitmap.get(), copy.get()}) {
                owned_surface ours = own(zoom_picture(from, f));
                ASSERT_NE(ours, nullptr);
                EXPECT_EQ(differences(ours.get(), theirs.get()), "")
                    << from->format->BitsPerPixel << " bits";
                EXPECT_EQ(ours->flags & SDL_SRCALPHA, 0u);
                EXPECT_EQ(ours->format->Rmask, 0x000000FFu);
                EXPECT_EQ(ours->format->Amask, 0xFF000000u);
            }
        }
    }
}

TEST(Zoom, PalettePicturesAreScaledAsTheir32BitCopies)
{
    // 1-, 4- and 8-bit pictures as the viewer loads them, against zoomSurface on SDL's 32-bit
    // copy of SDL's own picture of the file.
    std::string dir = fixture::temp_dir();
    for (int bits : {1, 4, 8})
        for (const size_case &c : {size_case{37, 23}, size_case{481, 273}, size_case{5, 611}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(c.w) + " x " +
                         std::to_string(c.h));
            std::string path = dir + "p.bmp";
            fixture::write_file(path, noise_file(c.w, c.h, bits));
            bmp_header seen = {};
            owned_surface ours_picture = own(load_picture(path.c_str(), 32767, 32767, &seen));
            owned_surface sdl_picture = own(SDL_LoadBMP(path.c_str()));
            ASSERT_NE(ours_picture, nullptr);
            ASSERT_NE(sdl_picture, nullptr);
            ASSERT_EQ(ours_picture->format->BitsPerPixel, bits);
            owned_surface copy = copy_32(sdl_picture.get());
            std::vector<float> factors = cycle_factors();
            factors.push_back(thumb_factor(c.w, c.h));
            for (float f : factors) {
                owned_surface ours = own(zoom_picture(ours_picture.get(), f));
                owned_surface theirs = zoom_by_sdl_gfx(copy.get(), f);
                ASSERT_NE(ours, nullptr);
                ASSERT_NE(theirs, nullptr);
                EXPECT_EQ(differences(ours.get(), theirs.get()), "") << f;
            }
        }
    fixture::remove_tree(dir);
}

TEST(Zoom, Every16BitValueReadsAsSdlsBlitTo32Bits)
{
    // All 65536 values of each 16-bit layout: the channels the scaler reads are SDL's 32-bit
    // copy's, and the view's 5-6-5 value is that copy's conversion.
    struct layout { Uint32 r, g, b; };
    for (layout l : {layout{0x7C00, 0x03E0, 0x001F}, layout{0xF800, 0x07E0, 0x001F},
                     layout{0x001F, 0x07E0, 0xF800}, layout{0x0F00, 0x00F0, 0x000F},
                     layout{0xFF00, 0x00F0, 0x000F}}) {
        SCOPED_TRACE(std::to_string(l.r) + " " + std::to_string(l.g) + " " + std::to_string(l.b));
        owned_surface values = own(SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 16, l.r, l.g, l.b, 0));
        ASSERT_NE(values, nullptr);
        for (int v = 0; v < 65536; v++)
            static_cast<Uint16 *>(values->pixels)[v / 256 * (values->pitch / 2) + v % 256] =
                static_cast<Uint16>(v);
        owned_surface copy = copy_32(values.get());
        pixel_rows rows;
        ASSERT_TRUE(pixel_rows_of(values.get(), &rows));
        ASSERT_EQ(rows.index_bits, 16);
        Uint16 unused[256];
        const Uint16 *table = screen_table(values.get(), unused);
        int wrong = 0;
        for (int v = 0; v < 65536; v++) {
            const Uint8 *c = static_cast<const Uint8 *>(copy->pixels) + v / 256 * copy->pitch + 4 * (v % 256);
            const std::uint8_t *e = rows.palette + 4 * v;
            if (e[0] != c[0] || e[1] != c[1] || e[2] != c[2] || table[v] != rgb_to_565(c[0], c[1], c[2]))
                wrong++;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Zoom, RandomAlphaIsMixedAsZoomSurfaceMixesIt)
{
    // A 32-bit copy whose fourth byte is noise: zoomSurface smooths it like the colours.
    owned_surface copy = own(SDL_CreateRGBSurface(0, 37, 23, 32, 0x000000FF, 0x0000FF00,
                                                  0x00FF0000, 0xFF000000));
    ASSERT_NE(copy, nullptr);
    SDL_SetAlpha(copy.get(), 0, 255);
    auto *p = static_cast<Uint8 *>(copy->pixels);
    for (int i = 0; i < copy->pitch * copy->h; i++)
        p[i] = static_cast<Uint8>(random_bits());
    for (float f : cycle_factors()) {
        owned_surface ours = own(zoom_picture(copy.get(), f));
        owned_surface theirs = zoom_by_sdl_gfx(copy.get(), f);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(differences(ours.get(), theirs.get()), "") << f;
    }
}

TEST(Zoom, AnyPartIn565IsTheWholeScalingConverted)
{
    std::vector<std::uint16_t> part;
    for (const size_case &c : sizes) {
        owned_surface bitmap = noise_bitmap(c.w, c.h);
        owned_surface copy = copy_32(bitmap.get());
        for (float f : cycle_factors()) {
            owned_surface theirs = zoom_by_sdl_gfx(copy.get(), f);
            ASSERT_NE(theirs, nullptr);
            const int w = theirs->w, h = theirs->h;
            for (SDL_Surface *from : {bitmap.get(), copy.get()}) {
                pixel_rows rows;
                ASSERT_TRUE(pixel_rows_of(from, &rows));
                zoom_axis ax = zoom_axis_of(c.w, w), ay = zoom_axis_of(c.h, h);
                // The whole, then parts at random places, the last row and column among them.
                std::vector<area> parts = {{0, 0, w, h}, {w - 1, 0, 1, h}, {0, h - 1, w, 1}};
                for (int k = 0; k < 6; k++) {
                    int x = static_cast<int>(random_bits() % static_cast<unsigned>(w));
                    int y = static_cast<int>(random_bits() % static_cast<unsigned>(h));
                    parts.push_back({x, y, 1 + static_cast<int>(random_bits() % (w - x)),
                                     1 + static_cast<int>(random_bits() % (h - y))});
                }
                for (const area &a : parts) {
                    part.assign(static_cast<std::size_t>(a.w * a.h), 0);
                    zoom_to_565(rows, ax, ay, a.x, a.y, a.w, a.h, part.data(), a.w);
                    int wrong = 0;
                    for (int y = 0; y < a.h; y++)
                        for (int x = 0; x < a.w; x++)
                            wrong += part[static_cast<std::size_t>(y * a.w + x)] !=
                                     rgba_to_565(word_at(theirs.get(), a.x + x, a.y + y));
                    ASSERT_EQ(wrong, 0) << c.w << " x " << c.h << " at " << f << ", "
                                        << from->format->BitsPerPixel << " bits, part {" << a.x
                                        << ", " << a.y << ", " << a.w << ", " << a.h << "}";
                }
            }
        }
    }
}

// The parts in 5-6-5 of pictures as the viewer keeps them, every depth and byte order the view
// reads, against zoomSurface on SDL's 32-bit copy: the last columns and rows, read a byte at a
// time, and the columns whose neighbours share a byte of indices among them.
TEST(Zoom, AnyPartOfEveryDepthIsTheWholeScalingConverted)
{
    struct depth_case {
        int bits;
        bool masks_565;
        Uint32 r, g, b;  // 32 bits made directly: these masks (none: a file of that depth)
    };
    const depth_case depths[] = {{1, false, 0, 0, 0},  {4, false, 0, 0, 0},
                                 {8, false, 0, 0, 0},  {16, false, 0, 0, 0},
                                 {16, true, 0, 0, 0},  {24, false, 0, 0, 0},
                                 {32, false, 0, 0, 0},  // blue first, as SDL reads the file
                                 {32, false, 0x0000FF00, 0x00FF0000, 0xFF000000}};
    const size_case parts_sizes[] = {{1, 1}, {2, 2}, {3, 5}, {9, 4}, {37, 23}, {481, 273}, {5, 611}};
    std::string dir = fixture::temp_dir();
    std::vector<std::uint16_t> part;
    for (const depth_case &d : depths)
        for (const size_case &c : parts_sizes) {
            SCOPED_TRACE(std::to_string(d.bits) + " bits" + (d.masks_565 ? ", 5-6-5" : "") +
                         (d.r ? ", red second" : "") + ", " + std::to_string(c.w) + " x " +
                         std::to_string(c.h));
            owned_surface ours_picture = own(nullptr), sdl_picture = own(nullptr);
            if (d.r) {
                ours_picture = own(SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, 32, d.r, d.g, d.b, 0));
                ASSERT_NE(ours_picture, nullptr);
                auto *p = static_cast<Uint8 *>(ours_picture->pixels);
                for (int i = 0; i < ours_picture->pitch * c.h; i++)
                    p[i] = static_cast<Uint8>(random_bits());
            } else {
                std::string path = dir + "p.bmp";
                fixture::write_file(path, noise_file(c.w, c.h, d.bits, d.masks_565));
                bmp_header seen = {};
                ours_picture = own(load_picture(path.c_str(), 32767, 32767, &seen));
                sdl_picture = own(SDL_LoadBMP(path.c_str()));
                ASSERT_NE(sdl_picture, nullptr);
            }
            ASSERT_NE(ours_picture, nullptr);
            pixel_rows rows;
            ASSERT_TRUE(pixel_rows_of(ours_picture.get(), &rows));
            owned_surface copy = copy_32(sdl_picture ? sdl_picture.get() : ours_picture.get());
            ASSERT_NE(copy, nullptr);
            for (float f : cycle_factors()) {
                owned_surface theirs = zoom_by_sdl_gfx(copy.get(), f);
                ASSERT_NE(theirs, nullptr);
                const int w = theirs->w, h = theirs->h;
                zoom_axis ax = zoom_axis_of(c.w, w), ay = zoom_axis_of(c.h, h);
                std::vector<area> parts = {{0, 0, w, h}, {w - 1, 0, 1, h}, {0, h - 1, w, 1}};
                for (int k = 0; k < 3; k++) {
                    int x = static_cast<int>(random_bits() % static_cast<unsigned>(w));
                    int y = static_cast<int>(random_bits() % static_cast<unsigned>(h));
                    parts.push_back({x, y, 1 + static_cast<int>(random_bits() % (w - x)),
                                     1 + static_cast<int>(random_bits() % (h - y))});
                }
                for (const area &a : parts) {
                    part.assign(static_cast<std::size_t>(a.w * a.h), 0);
                    zoom_to_565(rows, ax, ay, a.x, a.y, a.w, a.h, part.data(), a.w);
                    int wrong = 0;
                    for (int y = 0; y < a.h; y++)
                        for (int x = 0; x < a.w; x++)
                            wrong += part[static_cast<std::size_t>(y * a.w + x)] !=
                                     rgba_to_565(word_at(theirs.get(), a.x + x, a.y + y));
                    ASSERT_EQ(wrong, 0) << "at " << f << ", part {" << a.x << ", " << a.y << ", "
                                        << a.w << ", " << a.h << "}";
                }
            }
        }
    fixture::remove_tree(dir);
}

TEST(Zoom, RowsOfIndicesWiderThanOnePassAreScaledWhole)
{
    // The columns of a part read the pixels they need in passes of a bounded width: a few scaled
    // columns of a very wide row of 1- or 4-bit indices each need a pass of their own. The
    // reference is the plain form of the same arithmetic (zoom_to_rgba, checked against
    // zoomSurface above), since SDL holds no surface this wide at 32 bits. (Positions are 16.16
    // in an int, as zoomSurface's: no picture reaches 32768 pixels.)
    const int w = 32000, h = 3;
    std::vector<std::uint8_t> palette(4 * 16);
    for (auto &b : palette)
        b = static_cast<std::uint8_t>(random_bits());
    for (int bits : {1, 4}) {
        std::ptrdiff_t pitch = (w * bits + 31) / 32 * 4;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch * h));
        for (auto &b : pixels)
            b = static_cast<std::uint8_t>(random_bits());
        pixel_rows rows = {pixels.data(), pitch, 0, 0, 1, 2, -1, bits, palette.data()};
        for (int to : {2, 3, 40, 900}) {
            SCOPED_TRACE(std::to_string(bits) + " bits to " + std::to_string(to) + " columns");
            zoom_axis ax = zoom_axis_of(w, to), ay = zoom_axis_of(h, 2);
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(4 * to * 2));
            zoom_to_rgba(rows, ax, ay, to, 2, rgba.data(), 4 * to);
            std::vector<std::uint16_t> part(static_cast<std::size_t>(to * 2));
            zoom_to_565(rows, ax, ay, 0, 0, to, 2, part.data(), to);
            int wrong = 0;
            for (int i = 0; i < to * 2; i++) {
                const std::uint8_t *c = &rgba[static_cast<std::size_t>(4 * i)];
                wrong += part[static_cast<std::size_t>(i)] != rgb_to_565(c[0], c[1], c[2]);
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(Zoom, StepsAndMixingOfOneAxis)
{
    struct c { int from, to; long long step; int last; };
    const c cases[] = {
        {2400, 2160, 72821, 2399},   // 65536 * 2399 / 2159, truncated
        {1000, 100, 661317, 999},
        {1, 1, 0, 0},
        {5, 1, 0, 4},                // one scaled pixel reads position 0 only
        {1, 3, 0, 0},
    };
    for (const auto &t : cases) {
        zoom_axis a = zoom_axis_of(t.from, t.to);
        EXPECT_EQ(a.step, t.step) << t.from << " to " << t.to;
        EXPECT_EQ(a.last, t.last);
        EXPECT_EQ(zoom_position(a, 0), 0);
        EXPECT_LE(zoom_position(a, t.to), (t.from << 16) - 1) << "never past the last pixel";
    }
    // Each row first, kept in 8 bits, then down; a fraction of 0 reads the first neighbour.
    EXPECT_EQ(zoom_mix(10, 200, 30, 40, 0, 0), 10);
    EXPECT_EQ(zoom_mix(0, 255, 0, 255, 32768, 0), 127);
    EXPECT_EQ(zoom_mix(255, 0, 255, 0, 1, 0), 254);  // a negative difference rounds down
    EXPECT_EQ(zoom_mix(0, 255, 0, 255, 1, 0), 0);
    EXPECT_EQ(zoom_mix(0, 0, 255, 255, 0, 65535), 254);
}

// The map view against the old way of drawing it: the whole map scaled by zoomSurface from the
// 32-bit copy, blitted by SDL under the viewport. The view keeps a part between redraws; a
// sequence of pans, jumps and zoom steps must never show a pixel of an earlier part.
class MapViewPartsTest : public fixture::map_test {
protected:
    // The screen's pixels outside the labels and the thumbnail, against the reference.
    std::string against(const SDL_Surface *whole)
    {
        owned_surface ref = own(SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 16,
                                                     0xF800, 0x07E0, 0x001F, 0));
        SDL_FillRect(ref.get(), nullptr, 0);
        SDL_Rect view = subway_rect;
        SDL_UpperBlit(const_cast<SDL_Surface *>(whole), &view, ref.get(), nullptr);
        int wrong = 0, fx = -1, fy = -1;
        for (int y = mapNameRect.h + 1; y < screen->h; y++)
            for (int x = 0; x < screen->w; x++) {
                if (x >= thumb_rect.x - 1 && y <= thumb_rect.h + 1)
                    continue;
                const SDL_Rect &m = red_rect;  // off the thumbnail when the view is off the map
                bool on_row = (y == m.y || y == m.y + m.h) && x >= m.x && x <= m.x + m.w;
                bool on_column = (x == m.x || x == m.x + m.w) && y >= m.y && y <= m.y + m.h;
                if (on_row || on_column)
                    continue;
                if (pixel(x, y) != fixture::pixel_of(ref.get(), x, y) && wrong++ == 0) {
                    fx = x;
                    fy = y;
                }
            }
        if (!wrong)
            return "";
        std::ostringstream o;
        o << wrong << " pixels differ, the first at (" << fx << ", " << fy << "), view {"
          << subway_rect.x << ", " << subway_rect.y << "} at " << map_ratio;
        return o.str();
    }
};

TEST_F(MapViewPartsTest, PansJumpsAndZoomStepsShowTheWholeScalingsPixels)
{
    // Maps of every depth, all read as loaded. The reference is SDL's own picture of the file,
    // through its blit to 32 bits.
    struct map_case { int w, h, bits; bool masks_565; };
    for (map_case c : {map_case{1203, 877, 24, false}, map_case{700, 301, 24, false},
                       map_case{333, 999, 24, false}, map_case{645, 411, 8, false},
                       map_case{645, 411, 4, false}, map_case{701, 300, 4, false},
                       map_case{645, 411, 1, false}, map_case{483, 301, 1, false},
                       map_case{500, 290, 32, false}, map_case{501, 290, 16, false},
                       map_case{500, 291, 16, true}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits" + (c.masks_565 ? ", 5-6-5" : ""));
        fixture::write_file(folder + "subway.bmp", "");  // makes the folder
        if (c.bits == 24)
            fixture::write_file(folder + "subway.bmp",
                                fixture::bmp_bytes(c.w, c.h, [](int, int) {
                                    return static_cast<std::uint32_t>(random_bits());
                                }));
        else
            fixture::write_file(folder + "subway.bmp", noise_file(c.w, c.h, c.bits, c.masks_565));
        owned_surface bitmap = own(SDL_LoadBMP((folder + "subway.bmp").c_str()));
        ASSERT_NE(bitmap, nullptr);
        owned_surface copy = copy_32(bitmap.get());
        map_ratio = 1.0f;
        load();
        ASSERT_NE(subway_map, nullptr);
        ASSERT_EQ(subway_map_original->format->BitsPerPixel, c.bits) << "kept as loaded";
        float f = 1.0f;
        for (int step = 0; step < 4; step++) {
            // The 100 % picture as SDL blits it; a scaling as zoomSurface makes it.
            owned_surface whole =
                f == 1.0f ? copy_32(bitmap.get()) : zoom_by_sdl_gfx(copy.get(), f);
            ASSERT_NE(whole, nullptr);
            SDL_SetAlpha(whole.get(), 0, 255);
            ASSERT_EQ(subway_map_w, whole->w);
            ASSERT_EQ(subway_map_h, whole->h);
            const int mx = whole->w - 480, my = whole->h - 272;
            const int moves[][2] = {{0, 0}, {20, 0}, {20, 0}, {0, 20}, {-20, -20}, {-20, 0},
                                    {-1, 7}, {300, 100}, {-481, 0}, {0, -273}, {13, -5}};
            int x = subway_rect.x, y = subway_rect.y;
            for (const auto &m : moves) {
                x += m[0];
                y += m[1];
                subway_rect.x = static_cast<Sint16>(x);
                subway_rect.y = static_cast<Sint16>(y);
                drawMap();
                ASSERT_EQ(against(whole.get()), "") << c.w << " x " << c.h;
            }
            // The corners and beyond them, as a thumbnail tap or a small map gives them.
            const int places[][2] = {{0, 0}, {mx, 0}, {0, my}, {mx, my}, {mx + 5, my + 9},
                                     {-40, -36}, {mx / 2, my / 2}, {mx / 2 + 3, my / 2 - 2}};
            for (const auto &p : places) {
                subway_rect.x = static_cast<Sint16>(p[0]);
                subway_rect.y = static_cast<Sint16>(p[1]);
                drawMap();
                ASSERT_EQ(against(whole.get()), "") << c.w << " x " << c.h;
            }
            f = zoom_next(f, 0.0f);
            map_ratio = f;
            subway_map = scale_map(f);
            ASSERT_NE(subway_map, nullptr);
        }
        free_map();
        subway_map_original = nullptr;
    }
}

}  // namespace
