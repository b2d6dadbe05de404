// The viewer's own conversions against SDL's: random pixels, every offset and clip of the map
// view's blits (the map, its scalings, thumbnails made or loaded), the page pictures' conversion,
// and the view's one screen of the scaled map.
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/state.h"
#include "map/map.h"
#include "picture/blit.h"
#include "picture/picture.h"
#include "support/fixture.h"
#include "support/page_pixels.h"

namespace {

std::mt19937 random_bits(20240611);

// Every byte random, the alpha byte too: without SDL_SRCALPHA it must not matter.
SDL_Surface *noise_surface(int w, int h, int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, r, g, b, a);
    if (!s)
        return nullptr;
    auto *p = static_cast<Uint8 *>(s->pixels);
    for (int i = 0; i < s->pitch * h; i++)
        p[i] = static_cast<Uint8>(random_bits());
    return s;
}

// The map's layout: red in the low byte, blitted without its alpha, as load_map makes it.
SDL_Surface *noise_map(int w, int h)
{
    SDL_Surface *s = noise_surface(w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (s)
        SDL_SetAlpha(s, 0, 255);
    return s;
}

std::string rect_text(const SDL_Rect *r)
{
    if (!r)
        return "none";
    std::ostringstream o;
    o << "{" << r->x << ", " << r->y << ", " << r->w << ", " << r->h << "}";
    return o.str();
}

class MapBlitTest : public fixture::screen_test {
protected:
    void SetUp() override
    {
        fixture::screen_test::SetUp();
        const SDL_PixelFormat *f = screen->format;
        ASSERT_EQ(f->BitsPerPixel, 16);
        reference = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 16, f->Rmask,
                                         f->Gmask, f->Bmask, 0);
        ASSERT_NE(reference, nullptr);
        ASSERT_EQ(reference->pitch, screen->pitch);
        background.resize(static_cast<std::size_t>(screen->pitch * screen->h));
        for (auto &byte : background)
            byte = static_cast<Uint8>(random_bits());
    }
    void TearDown() override
    {
        for (SDL_Surface *s : owned)
            SDL_FreeSurface(s);
        SDL_FreeSurface(reference);
        fixture::screen_test::TearDown();
    }

    SDL_Surface *own(SDL_Surface *s)
    {
        EXPECT_NE(s, nullptr);
        owned.push_back(s);
        return s;
    }

    // blit_to_screen onto the screen and SDL_UpperBlit onto a screen-format surface, both over
    // the same noise: "" when the pixels and the written-back rectangles are the same.
    std::string against_sdl(SDL_Surface *picture, const SDL_Rect *source, const SDL_Rect *target)
    {
        std::memcpy(screen->pixels, background.data(), background.size());
        std::memcpy(reference->pixels, background.data(), background.size());
        SDL_Rect s1 = source ? *source : SDL_Rect{}, s2 = s1;
        SDL_Rect t1 = target ? *target : SDL_Rect{}, t2 = t1;
        blit_to_screen(picture, source ? &s1 : nullptr, target ? &t1 : nullptr);
        SDL_UpperBlit(picture, source ? &s2 : nullptr, reference, target ? &t2 : nullptr);
        std::ostringstream o;
        if (std::memcmp(screen->pixels, reference->pixels, background.size()) != 0) {
            int n = 0, fx = -1, fy = -1;
            for (int y = 0; y < screen->h; y++)
                for (int x = 0; x < screen->w; x++)
                    if (fixture::pixel_of(screen, x, y) != fixture::pixel_of(reference, x, y) &&
                        n++ == 0) {
                        fx = x;
                        fy = y;
                    }
            o << n << " pixels differ, the first at (" << fx << ", " << fy << "); ";
        }
        if (target && std::memcmp(&t1, &t2, sizeof t1) != 0)
            o << "target " << rect_text(&t1) << " instead of " << rect_text(&t2) << "; ";
        if (source && std::memcmp(&s1, &s2, sizeof s1) != 0)
            o << "source changed to " << rect_text(&s1) << "; ";
        if (o.str().empty())
            return "";
        return o.str() + "picture " + std::to_string(picture->w) + " x " +
               std::to_string(picture->h) + ", source " + rect_text(source) + ", target " +
               rect_text(target);
    }

    SDL_Surface *reference = nullptr;
    std::vector<Uint8> background;
    std::vector<SDL_Surface *> owned;
};

TEST_F(MapBlitTest, TheMapsPixelsAreSDLsConversion)
{
    // A map of 2400 x 1000 and one of its scalings, seen at their corners and middles.
    for (SDL_Surface *map : {own(noise_map(2400, 1000)), own(noise_map(1943, 810))}) {
        const int xs[] = {0, 1, 7, 960, map->w - 481, map->w - 480};
        const int ys[] = {0, 1, 5, 364, map->h - 273, map->h - 272};
        for (int x : xs)
            for (int y : ys) {
                SDL_Rect view = {static_cast<Sint16>(x), static_cast<Sint16>(y), 480, 272};
                ASSERT_EQ(against_sdl(map, &view, nullptr), "");
            }
    }
}

TEST_F(MapBlitTest, EveryOffsetOfAMapSmallerThanTheScreen)
{
    // The view's offsets are negative around a small map and run past its right and bottom edges.
    SDL_Surface *map = own(noise_map(37, 23));
    for (int x = -50; x <= 42; x++)
        for (int y = -30; y <= 28; y++) {
            SDL_Rect view = {static_cast<Sint16>(x), static_cast<Sint16>(y), 480, 272};
            ASSERT_EQ(against_sdl(map, &view, nullptr), "");
        }
}

TEST_F(MapBlitTest, OffsetsAroundTheEdgesOfMapsWiderOrTallerThanTheScreen)
{
    for (SDL_Surface *map : {own(noise_map(700, 400)), own(noise_map(401, 900)),
                             own(noise_map(2000, 150))}) {
        const int w = map->w, h = map->h;
        const int xs[] = {-481, -480, -479, -241, -40, -39, -1, 0, 1, w / 2 - 240, w - 481,
                          w - 480, w - 479, w - 1, w, w + 1};
        const int ys[] = {-273, -272, -271, -137, -36, -1, 0, 1, h / 2 - 136, h - 273, h - 272,
                          h - 271, h - 1, h, h + 1};
        for (int x : xs)
            for (int y : ys) {
                SDL_Rect view = {static_cast<Sint16>(x), static_cast<Sint16>(y), 480, 272};
                ASSERT_EQ(against_sdl(map, &view, nullptr), "");
            }
    }
}

TEST_F(MapBlitTest, SourceRectanglesOfAnySizeAndExtremeOffsets)
{
    SDL_Surface *map = own(noise_map(600, 300));
    const Uint16 sizes[] = {0, 1, 2, 9, 240, 479, 480, 481, 600, 65535};
    const Sint16 offsets[] = {-32768, -600, -17, 0, 3, 299, 599, 600, 32767};
    for (Uint16 w : sizes)
        for (Uint16 h : sizes)
            for (Sint16 x : offsets)
                for (Sint16 y : {Sint16{-9}, Sint16{0}, Sint16{150}, Sint16{32767}}) {
                    SDL_Rect view = {x, y, w, h};
                    ASSERT_EQ(against_sdl(map, &view, nullptr), "");
                }
}

// A "thumb.bmp" as SDL loads it: 24 bits, rows padded to 4 bytes.
SDL_Surface *noise_bitmap(int w, int h)
{
    return noise_surface(w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
}

TEST_F(MapBlitTest, EveryPlaceOfAThumbnailAndTheRectangleWrittenBack)
{
    // A thumbnail, made from the map or loaded, is blitted whole at thumb_rect, which gets the
    // clipped area.
    for (SDL_Surface *t : {own(noise_map(120, 50)), own(noise_map(65, 65)), own(noise_map(1, 1)),
                           own(noise_bitmap(120, 50)), own(noise_bitmap(37, 13))}) {
        for (int x = 330; x <= 482; x++)
            for (int y : {-66, -65, -64, -30, -1, 0, 1, 200, 221, 222, 223, 271, 272}) {
                SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
                ASSERT_EQ(against_sdl(t, nullptr, &at), "");
            }
        for (int x : {-200, -121, -120, -119, -1, 0, 1, 32767, -32768})
            for (int y = -70; y <= 5; y++) {
                SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 7, 7};
                ASSERT_EQ(against_sdl(t, nullptr, &at), "");
            }
    }
    // Both rectangles at once, as SDL_UpperBlit allows.
    for (SDL_Surface *map : {own(noise_map(300, 200)), own(noise_bitmap(301, 199))})
        for (int x = -310; x <= 310; x += 31)
            for (int y = -210; y <= 210; y += 21) {
                SDL_Rect from = {static_cast<Sint16>(x), static_cast<Sint16>(y), 250, 150};
                SDL_Rect at = {static_cast<Sint16>(-y), static_cast<Sint16>(x / 2), 0, 0};
                ASSERT_EQ(against_sdl(map, &from, &at), "");
            }
}

TEST_F(MapBlitTest, OtherPicturesAreLeftToSDL)
{
    // With alpha the blit blends with the screen, with a colour key it skips pixels, and other
    // layouts convert otherwise: a wrong fast path would show here.
    SDL_Surface *blended = own(noise_surface(120, 50, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                             0xFF000000));
    ASSERT_NE(blended->flags & SDL_SRCALPHA, 0u);
    SDL_Surface *keyed = own(noise_map(120, 50));
    SDL_SetColorKey(keyed, SDL_SRCCOLORKEY, static_cast<const Uint32 *>(keyed->pixels)[3]);
    SDL_Surface *keyed_bitmap = own(noise_bitmap(120, 50));
    SDL_SetColorKey(keyed_bitmap, SDL_SRCCOLORKEY, 0x808080);
    SDL_Surface *rgb24 = own(noise_surface(120, 50, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0));
    SDL_Surface *argb = own(noise_surface(120, 50, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
    SDL_Surface *rgb16 = own(noise_surface(120, 50, 16, 0xF800, 0x07E0, 0x001F, 0));
    for (SDL_Surface *t : {blended, keyed, keyed_bitmap, rgb24, argb, rgb16})
        for (int x : {-10, 0, 360, 400}) {
            SDL_Rect at = {static_cast<Sint16>(x), 3, 0, 0};
            EXPECT_EQ(against_sdl(t, nullptr, &at), "");
        }
}

TEST(BlitRules, OnePixelKeepsTheTopBitsOfEachChannel)
{
    struct c { Uint32 pixel; Uint16 want; };
    const c cases[] = {
        {0x00000000, 0x0000}, {0xFFFFFFFF, 0xFFFF}, {0xFF0000FF, 0xF800}, {0x0000FF00, 0x07E0},
        {0x00FF0000, 0x001F}, {0x00000007, 0x0000}, {0x00000008, 0x0800}, {0x00000300, 0x0000},
        {0x00000400, 0x0020}, {0x00070000, 0x0000}, {0x00080000, 0x0001}, {0x12345678, 0x7AA6},
    };
    for (const auto &t : cases)
        EXPECT_EQ(rgba_to_565(t.pixel), t.want) << std::hex << t.pixel;
}

TEST(BlitRules, ClippingAsSDLStoresTheCornerIn16Bits)
{
    const area screen_area = {0, 0, 480, 272};
    struct c { int pw, ph; bool whole; area src; int dx, dy; blit_span want; };
    const c cases[] = {
        {2400, 1000, false, {960, 364, 480, 272}, 0, 0, {960, 364, 0, 0, 480, 272}},
        {400, 200, false, {-40, -36, 480, 272}, 0, 0, {0, 0, 40, 36, 400, 200}},
        {2400, 1000, false, {2000, 900, 480, 272}, 0, 0, {2000, 900, 0, 0, 400, 100}},
        {120, 50, true, {}, 360, 0, {0, 0, 360, 0, 120, 50}},
        {120, 50, true, {}, 400, -20, {0, 20, 400, 0, 80, 30}},
        {120, 50, true, {}, 480, 0, {0, 0, 480, 0, 0, 0}},
        {120, 50, true, {}, 32767, 0, {0, 0, 32767, 0, 0, 0}},
        // The corner moves right by the source's negative offset, wraps in 16 bits to -32759,
        // and is clipped back to the screen's edge with nothing left to copy.
        {600, 300, false, {-10, 0, 480, 272}, 32767, 0, {32759, 0, 0, 0, 0, 0}},
    };
    for (const auto &t : cases) {
        blit_span s = clip_blit(t.pw, t.ph, t.whole ? nullptr : &t.src, t.dx, t.dy, screen_area);
        EXPECT_EQ(s.src_x, t.want.src_x);
        EXPECT_EQ(s.src_y, t.want.src_y);
        EXPECT_EQ(s.dst_x, t.want.dst_x);
        EXPECT_EQ(s.dst_y, t.want.dst_y);
        EXPECT_EQ(s.w, t.want.w);
        EXPECT_EQ(s.h, t.want.h);
    }
}

TEST_F(MapBlitTest, ThirtyTwoBitRowsConvertAsSDLConvertsThem)
{
    // Blue first and red first, widths below, at and past the blocks the loops convert at once.
    struct layout { Uint32 r, g, b; bool blue_first; };
    for (layout l : {layout{0x00FF0000, 0x0000FF00, 0x000000FF, true},
                     layout{0x000000FF, 0x0000FF00, 0x00FF0000, false}})
        for (int w : {1, 7, 8, 9, 17, 37, 480}) {
            SDL_Surface *picture = own(noise_surface(w, 5, 32, l.r, l.g, l.b, 0));
            SDL_Surface *sdl = own(SDL_ConvertSurface(picture, screen->format, SDL_SWSURFACE));
            std::vector<Uint16> ours(static_cast<std::size_t>(w * 5));
            const auto *rows = static_cast<const std::uint32_t *>(picture->pixels);
            if (l.blue_first)
                bgrx_rows_to_565(rows, picture->pitch / 4, ours.data(), w, w, 5);
            else
                rgba_rows_to_565(rows, picture->pitch / 4, ours.data(), w, w, 5);
            int wrong = 0;
            for (int y = 0; y < 5; y++)
                for (int x = 0; x < w; x++)
                    wrong += ours[static_cast<std::size_t>(y * w + x)] != fixture::pixel_of(sdl, x, y);
            EXPECT_EQ(wrong, 0) << w << " pixels a row, " << (l.blue_first ? "blue" : "red")
                                << " first";
        }
}

TEST_F(MapBlitTest, PagePicturesConvertAsSDLConvertsThem)
{
    for (int w : {1, 3, 37, 480}) {
        SDL_Surface *picture = own(noise_surface(w, 17, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0));
        SDL_Surface *sdl = own(SDL_ConvertSurface(picture, screen->format, SDL_SWSURFACE));
        std::vector<Uint16> ours(static_cast<std::size_t>(w * 17));
        bgr_rows_to_565(static_cast<const Uint8 *>(picture->pixels), picture->pitch, ours.data(),
                        w, w, 17);
        int wrong = 0;
        for (int y = 0; y < 17; y++)
            for (int x = 0; x < w; x++)
                wrong += ours[static_cast<std::size_t>(y * w + x)] != fixture::pixel_of(sdl, x, y);
        EXPECT_EQ(wrong, 0) << w << " pixels a row";
    }
}

class ViewPartTest : public fixture::map_test {};

TEST_F(ViewPartTest, TheViewHoldsOneScreenOfTheScaledMapAtEveryZoom)
{
    // No picture of the map's size beside the one loaded: the scaled size is a number, its
    // pixels a screen-sized part in 5-6-5, made with the map and kept through every zoom step.
    fixture::write_pattern_bmp(folder + "subway.bmp", 900, 500);
    map_ratio = 1.0f;
    load();
    ASSERT_NE(subway_map, nullptr);
    struct c { float ratio; int w, h; };
    const c cases[] = {{1.0f, 900, 500}, {0.9f, 810, 450}, {0.7f, 630, 350}, {1.0f, 900, 500}};
    const SDL_Surface *made = subway_map;
    for (const auto &t : cases) {
        subway_rect.x = 7;  // a part held somewhere
        drawMap();
        ASSERT_NE(subway_map_part.w, 0);
        subway_map = scale_map(t.ratio);
        ASSERT_EQ(subway_map, made);
        EXPECT_EQ(subway_map_w, t.w);
        EXPECT_EQ(subway_map_h, t.h);
        EXPECT_EQ(subway_map->w, 480);
        EXPECT_EQ(subway_map->h, 272);
        EXPECT_EQ(subway_map->format->BitsPerPixel, 16);
        EXPECT_EQ(subway_map->format->Rmask, 0xF800u);
        EXPECT_EQ(subway_map_part.w, 0) << "a new part holds nothing yet";
    }
}

}  // namespace
