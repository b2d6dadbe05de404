// What draw paints: one table of the colours expected at the known places of a drawn map (the
// river, the lines, the stations, the legend's box, swatches and samples) and of the exit icon,
// and the legend's sample labels on the picture, inside the legend and clear of each other.
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/draw/source.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Draws two small hand-written maps and the exit icon, then reads single pixels back and compares
// them with expected colours. For each test the fixture starts SDL and SDL_ttf and opens the
// fonts; source() turns a text into a map by way of a file, and draw_map paints it. Places on the
// map are fixed pixels that follow from the grid of 20, so a station at 10 10 has its centre at
// (200, 200). Places in the legend come from legend_places_of, which must get the same map and
// fonts as draw_map.
const char *const network = R"(name 시험
title 시험 노선도
note 시험용 자료입니다.
size 800 600
grid 20
thumb no
files ascii
legend 26 14
line a 가선 #0052A4 남색 end more
line b 나선 #00A84D 초록색 loop
station 가역 10 10 n
station 나역 20 10 n
station 다역 30 10 n
station 라역 20 20 s
station 마역 10 20 s
path a 가역 나역 다역
path b 나역 라역 마역
river 10 1,27 39,27
)";

// The same with the shortest texts a legend can have: its box is as narrow as it gets.
const char *const narrow = R"(name 시험
title 도
size 800 600
grid 20
thumb no
files ascii
legend 26 14
line a 가 #0052A4 청 end more
line b 나 #00A84D 녹 loop
station 가역 10 10 n
station 나역 20 10 n
station 다역 30 10 n
station 라역 20 20 s
station 마역 10 20 s
path a 가역 나역 다역
path b 나역 라역 마역
river 10 1,27 39,27
)";

// Reads four bytes per pixel, so the surface must have a 32-bit format. Nothing here checks x and
// y: the caller keeps them inside the picture.
rgb pixel_of(SDL_Surface *s, int x, int y)
{
    Uint32 p = *reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(s->pixels) +
                                                 y * s->pitch + x * 4);
    rgb c;
    SDL_GetRGB(p, s->format, &c.r, &c.g, &c.b);
    return c;
}

// The largest difference in one channel, not a sum: RIVER against WHITE differs by 47, 26 and 9,
// which gives 47. Equal colours give 0.
int distance(rgb a, rgb b)
{
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    return std::max(d, std::abs(a.b - b.b));
}

struct place {
    std::string what;
    int x, y;
    rgb colour;
    int tolerance;  // per channel: edges are smoothed, flat parts exact
};

// A place outside the picture ends the helper before pixel_of can read past the pixels; a wrong
// colour is only noted, so one run shows each wrong place. The ASSERT leaves this helper alone,
// and the calling test goes on.
void expect_places(SDL_Surface *picture, const std::vector<place> &places)
{
    for (const place &p : places) {
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < picture->w && p.y < picture->h) << p.what;
        rgb got = pixel_of(picture, p.x, p.y);
        EXPECT_LE(distance(got, p.colour), p.tolerance)
            << p.what << " at (" << p.x << ", " << p.y << "): " << int(got.r) << "," << int(got.g)
            << "," << int(got.b);
    }
}

// Shared edges count as inside, so a box is inside itself.
bool inside(const picture_box &in, const picture_box &b)
{
    return b.x >= in.x && b.y >= in.y && b.x + b.w <= in.x + in.w && b.y + b.h <= in.y + in.h;
}

// Right and bottom edges are exclusive, so boxes that only touch do not meet: with one at x 0, 10
// wide, and the next at x 10, the test 10 < 0 + 10 fails.
bool meet(const picture_box &a, const picture_box &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class render : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(TTF_Init(), 0);
        // Fonts can be opened only after TTF_Init has succeeded.
        faces = open_fonts(KIT_FONT_FILE);
    }
    void TearDown() override
    {
        // Emptied here because the member itself outlives TearDown, and a font must not be closed
        // after TTF_Quit.
        faces = fonts();
        TTF_Quit();
        SDL_Quit();
    }
    map_source source(const char *text)
    {
        fs::path dir = fixture::fresh_folder("render");
        fixture::write_file(dir / "map.txt", text);
        return read_map(dir / "map.txt", "t");
    }
    fonts faces;
};

const rgb BACKGROUND = MAP_BACKGROUND;
// Written out here, unlike BACKGROUND, so a change of these colours in the drawing must be
// repeated by hand. LINE_A and LINE_B repeat the #0052A4 and #00A84D of the map texts.
const rgb RIVER = {208, 229, 246};
const rgb WHITE = {255, 255, 255};
const rgb LINE_A = {0x00, 0x52, 0xA4};
const rgb LINE_B = {0x00, 0xA8, 0x4D};
const rgb TRANSFER_RING = {45, 45, 45};
const rgb LEGEND_EDGE = {170, 170, 165};
const rgb SAMPLE_RING = {120, 120, 120};

TEST_F(render, EachKnownPlaceHasItsColour)
{
    for (const char *text : {network, narrow}) {
        SCOPED_TRACE(text == network ? "the small network" : "its narrowest legend");
        map_source m = source(text);
        drawn_map d = draw_map(m, faces);
        ASSERT_TRUE(d.picture);
        legend_places L = legend_places_of(m, faces);
        const picture_box &b = L.at;
        // The legend's middle row, used to cross both its side edges and the margins just within
        // them.
        int mid = b.y + b.h / 2;
        // The river is 10 wide around grid row 27, which is y 540: row 536 is still inside it and
        // 547 is past it. Line a is sampled at (300, 200), halfway between stations at x 200 and
        // 400, clear of their rings.
        std::vector<place> places = {
            {"the background", 100, 580, BACKGROUND, 0},
            {"the river's middle", 100, 540, RIVER, 0},
            {"the river's edge row, inside", 100, 536, RIVER, 0},
            {"just past the river", 100, 547, BACKGROUND, 0},
            {"line a between two stations", 300, 200, LINE_A, 0},
            {"line b between two stations", 400, 300, LINE_B, 0},
            {"a one-line station's inside", 200, 200, WHITE, 0},
            {"its ring, in its line's colour", 206, 200, LINE_A, 0},
            {"a transfer station's inside", 400, 200, WHITE, 0},
            {"its dark ring", 408, 200, TRANSFER_RING, 0},
            {"the legend's edge", b.x, mid, LEGEND_EDGE, 0},
            {"the legend's right edge", b.x + b.w - 1, mid, LEGEND_EDGE, 0},
            {"the legend's inside, left margin", b.x + 6, mid, WHITE, 0},
            {"the legend's inside, right margin", b.x + b.w - 6, mid, WHITE, 0},
            {"outside the legend", b.x - 3, mid, BACKGROUND, 0},
            {"the one-line sample's inside", L.sample_x[0], L.sample_y, WHITE, 0},
            {"its ring", L.sample_x[0] + L.sample_r[0] - 1, L.sample_y, SAMPLE_RING, 0},
            {"the transfer sample's inside", L.sample_x[1], L.sample_y, WHITE, 0},
            {"its ring", L.sample_x[1] + L.sample_r[1] - 1, L.sample_y, TRANSFER_RING, 0},
        };
        const rgb swatch[2] = {LINE_A, LINE_B};
        // Checked first because the loop below indexes line_y by line.
        ASSERT_EQ(L.line_y.size(), 2u);
        for (int k = 0; k < 2; k++)
            places.push_back({"the swatch of line " + std::to_string(k),
                              L.swatch_x + L.swatch_w / 2, L.line_y[static_cast<std::size_t>(k)],
                              swatch[k], 0});
        expect_places(d.picture.get(), places);

        // The samples' labels: in the legend's white inside, on the picture, clear of each other
        // and of the other sample, and written.
        picture_box inner = {b.x + 1, b.y + 1, b.w - 2, b.h - 2};
        picture_box whole = {0, 0, m.width, m.height};
        picture_box symbol[2];
        // A circle of radius r covers its centre pixel and r more on either side, hence 2r + 1: a
        // radius of 5 gives a box 11 wide.
        for (int k = 0; k < 2; k++)
            symbol[k] = {L.sample_x[k] - L.sample_r[k], L.sample_y - L.sample_r[k],
                         2 * L.sample_r[k] + 1, 2 * L.sample_r[k] + 1};
        for (int k = 0; k < 2; k++) {
            const picture_box &label = L.sample_label[k];
            SCOPED_TRACE("the label of sample " + std::to_string(k));
            EXPECT_GT(label.w, 0);
            EXPECT_TRUE(inside(inner, label) && inside(whole, label))
                << label.x << "," << label.y << " " << label.w << "x" << label.h << " in "
                << b.x << "," << b.y << " " << b.w << "x" << b.h;
            EXPECT_FALSE(meet(label, symbol[0]) || meet(label, symbol[1]));
            EXPECT_FALSE(meet(label, L.sample_label[1 - k]));
            // Counts pixels more than 128 from white in some channel, so the faint edges of
            // smoothed letters do not count. A label that was placed but never painted would leave
            // this at 0.
            int ink = 0;
            for (int y = label.y; y < label.y + label.h; y++)
                for (int x = label.x; x < label.x + label.w; x++)
                    ink += distance(pixel_of(d.picture.get(), x, y), WHITE) > 128 ? 1 : 0;
            EXPECT_GT(ink, 10) << "the label is written";
        }
    }
}

TEST_F(render, TheExitIconIsACrossOfTwoStrokes)
{
    scratch_surface icon = exit_icon();
    ASSERT_TRUE(icon);
    // The places below are fixed for an icon of this width. The height is guarded only by the
    // bounds check in expect_places.
    ASSERT_EQ(icon->w, 20);
    const rgb RED = {206, 48, 48}, MARK = WHITE, BAND = {224, 234, 246};
    // The strokes cross near (10, 10) and are sampled two pixels off it, with some tolerance for
    // smoothing; the red is sampled six pixels off, where it must be exact. BAND and RED are 198
    // apart, so the corner's tolerance of 40 still tells a rounded corner from a square red one.
    expect_places(icon.get(), {
                                  {"the first stroke, high", 8, 8, MARK, 24},
                                  {"the first stroke, low", 12, 12, MARK, 24},
                                  {"the second stroke, high", 12, 8, MARK, 24},
                                  {"the second stroke, low", 8, 12, MARK, 24},
                                  {"between the strokes, left", 4, 10, RED, 0},
                                  {"between the strokes, top", 10, 4, RED, 0},
                                  {"between the strokes, right", 16, 10, RED, 0},
                                  {"between the strokes, bottom", 10, 16, RED, 0},
                                  {"the rounded corner", 0, 0, BAND, 40},
                              });
}

}  // namespace
