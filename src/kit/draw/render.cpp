// Map pictures: network drawn at twice the size and shrunk, labels set at full size on top.
#include "kit/draw/render.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <SDL_gfxPrimitives.h>
#include <SDL_rotozoom.h>

#include "kit/base/config.h"
#include "kit/bounded.h"
#include "kit/draw/bundles.h"
#include "kit/base/text.h"

// Shrinking the network gives smooth edges; setting the labels afterwards keeps their hinting.
namespace {

// Draws a whole map and reports what would make it hard to read. line_paths turns stops and legs
// into polylines, moving shared legs apart; draw_map paints rivers, lines, symbols and the
// legend's box on an enlarged surface, shrinks it, and then sets the text. Labels and legend are
// laid out in final picture pixels, so the same rectangles serve both drawing and overlap checks.
// Findings go into warnings and do not stop the drawing. Fonts come from a cache of file bytes
// that must outlive them.
constexpr int SS = 2;                   // supersampling factor of the network
// Bundled lines stand LINE_WIDTH + 1 apart, 8 pixels from centre to centre, which leaves one pixel
// between them.
constexpr int LINE_WIDTH = 7;           // pixels of a line in the picture
constexpr int STATION_R = 7;            // outer radius of a one-line station
constexpr int STATION_RING = 2;
constexpr int TRANSFER_R = 9;           // outer radius of a transfer station
constexpr int TRANSFER_RING = 2;
constexpr int LABEL_GAP = 4;            // between a symbol's edge and its label
constexpr int LEGEND_PAD = 14;
constexpr int SWATCH_W = 44;
constexpr rgb WHITE = {255, 255, 255};
constexpr rgb TRANSFER_INK = {45, 45, 45};
constexpr rgb LABEL_INK = {25, 25, 25};
constexpr rgb NOTE_INK = {95, 95, 95};
constexpr rgb LEGEND_EDGE = {170, 170, 165};
constexpr rgb SAMPLE_RING = {120, 120, 120};
constexpr rgb RIVER_WATER = {208, 229, 246};

// Holds either picture pixels or enlarged ones; nothing marks which, so the caller multiplies by
// SS before drawing on the big surface.
struct fpoint {
    double x, y;
};

// x + w and y + h are the first column and row outside the box.
struct box {
    int x, y, w, h;
};

// One straight stretch of a line's centre, kept for the overlap checks; line indexes the map's
// lines.
struct piece {
    fpoint a, b;                        // picture pixels
    int line;
};

// at encloses all the rows and is what the checks test, while row_x and row_y, one entry per row,
// are what the drawing uses.
struct placed_label {
    box at;
    int station;
    std::vector<int> row_x;             // left edge of each row
    std::vector<int> row_y;
};

// The legend's two samples and their labels.
const char *const SAMPLE_TEXT[2] = {"역", "환승역"};
constexpr int SAMPLE_GAP = 8;           // between a sample symbol and its label, and the pair

// The result must fit 16 bits: on the doubled surface that holds up to picture pixel 16383, drawn
// at 32766.
Sint16 s16(double v) { return static_cast<Sint16>(std::lround(v)); }

void fill_circle(SDL_Surface *s, double x, double y, double r, rgb c)
{
    if (filledCircleRGBA(s, s16(x), s16(y), s16(r), c.r, c.g, c.b, 255) != 0)
        throw std::runtime_error("filledCircleRGBA failed");
}

// width is in enlarged pixels and must not pass 255, the most a Uint8 holds. A single point gives
// just a round dot, and an empty list draws nothing.
void thick_polyline(SDL_Surface *s, const std::vector<fpoint> &pts, int width, rgb c)
{
    for (std::size_t i = 0; i + 1 < pts.size(); i++)
        if (thickLineRGBA(s, s16(pts[i].x), s16(pts[i].y), s16(pts[i + 1].x), s16(pts[i + 1].y),
                          static_cast<Uint8>(width), c.r, c.g, c.b, 255) != 0)
            throw std::runtime_error("thickLineRGBA failed");
    // round joins, so that bends have no notches
    for (const fpoint &p : pts)
        fill_circle(s, p.x, p.y, width / 2.0, c);
}

// The library takes the last column and row inside the shape, hence the -1: a box at 0 with width
// 10 covers 0 to 9.
void rounded_box(SDL_Surface *s, box b, int radius, rgb c)
{
    if (roundedBoxRGBA(s, s16(b.x), s16(b.y), s16(b.x + b.w - 1), s16(b.y + b.h - 1),
                       s16(radius), c.r, c.g, c.b, 255) != 0)
        throw std::runtime_error("roundedBoxRGBA failed");
}

// Boxes that merely touch do not meet: one at x 0 with width 10 leaves column 10 free for the
// next.
bool boxes_meet(const box &a, const box &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Liang-Barsky clipping: does segment a-b enter the rectangle x0..x1, y0..y1?
bool segment_meets(fpoint a, fpoint b, double x0, double y0, double x1, double y1)
{
    // t0 to t1 is the share of the segment not yet cut away, from 0 at a to 1 at b; each edge of
    // the rectangle can only narrow it.
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](double p, double q) {
        // The segment runs parallel to this edge, so it is wholly on one side, and the sign of q
        // tells which.
        if (p == 0)
            return q >= 0;
        double r = q / p;
        // A negative p means the segment is coming in across this edge and raises t0; a positive
        // one means it is going out and lowers t1. It misses once the entry would lie after the
        // exit.
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    // From (0,5) to (10,5) against x 4 to 6 and y 0 to 10, the left edge sets t0 to 0.4, the right
    // one t1 to 0.6, and the flat y tests pass: it meets. Touching an edge counts as meeting.
    return clip(-dx, a.x - x0) && clip(dx, x1 - a.x) && clip(-dy, a.y - y0) && clip(dy, y1 - a.y);
}

double distance_to_segment(fpoint p, fpoint a, fpoint b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // The clamp keeps the nearest point between the ends instead of on the endless line through
    // them; a segment of no length is measured from a, which also avoids dividing by zero.
    double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

fpoint centre(const map_source &m, int station)
{
    const struct station &s = m.stations[station];
    return {static_cast<double>(station_px(m, s)), static_cast<double>(station_py(m, s))};
}

// Every drawn piece of every line in picture pixels. Lines that share a leg along the same
// bends are drawn side by side, each moved across by its place in the bundle.
std::vector<std::vector<fpoint>> line_paths(const map_source &m, std::vector<piece> &pieces)
{
    std::vector<std::vector<leg_place>> places = bundle_places(m);
    std::vector<std::vector<fpoint>> paths;
    for (std::size_t li = 0; li < m.lines.size(); li++) {
        const line &l = m.lines[li];
        for (std::size_t i = 0; i < l.legs.size(); i++) {
            // The remainder closes a loop: with 5 stops, leg 4 runs from the last stop back to
            // stop 0.
            int a = l.stops[i], b = l.stops[(i + 1) % l.stops.size()];
            std::vector<fpoint> pts{centre(m, a)};
            for (grid_point g : l.legs[i])
                pts.push_back({static_cast<double>(pixel(g.x, m.grid)),
                               static_cast<double>(pixel(g.y, m.grid))});
            pts.push_back(centre(m, b));
            const leg_place &at = places[li][i];
            if (at.size > 1) {
                // Across is measured from the lower station index so that all lines of a
                // bundle agree on its sides.
                double place = at.place - (at.size - 1) / 2.0;
                // Places are centred on the leg: two lines have -0.5 and 0.5, moved by -4 and 4
                // pixels, and three have -1, 0 and 1, moved by -8, 0 and 8.
                std::vector<shift_point> course;
                for (const fpoint &f : pts)
                    course.push_back({f.x, f.y});
                if (a > b)
                    std::reverse(course.begin(), course.end());
                course = shifted_polyline(course, place * (LINE_WIDTH + 1));
                // Turned back to the line's own direction, so that the points again run from stop
                // a to stop b.
                if (a > b)
                    std::reverse(course.begin(), course.end());
                // Relies on shifted_polyline giving one point for each point it was given, in the
                // same order.
                for (std::size_t k = 0; k < pts.size(); k++)
                    pts[k] = {course[k].x, course[k].y};
            }
            // Taken after the shift, so that the checks test the line where it is drawn.
            for (std::size_t k = 0; k + 1 < pts.size(); k++)
                pieces.push_back({pts[k], pts[k + 1], static_cast<int>(li)});
            // One path per leg, line by line; draw_map walks them with a single running index and
            // depends on this order.
            paths.push_back(pts);
        }
    }
    return paths;
}

void text_size(TTF_Font *font, const std::string &text, int *w, int *h)
{
    if (TTF_SizeUTF8(font, text.c_str(), w, h) != 0)
        throw std::runtime_error("TTF_SizeUTF8 failed for \"" + text + "\": " + TTF_GetError());
}

// Renders text with its top-left corner at x, y; with a halo of halo_colour when halo.
void draw_text(SDL_Surface *dst, TTF_Font *font, const std::string &text, int x, int y, rgb ink,
               bool halo, rgb halo_colour)
{
    auto render = [&](rgb c) {
        SDL_Color colour = {c.r, c.g, c.b, 0};
        scratch_surface s(TTF_RenderUTF8_Blended(font, text.c_str(), colour));
        if (!s)
            throw std::runtime_error("TTF_RenderUTF8_Blended failed for \"" + text +
                                     "\": " + TTF_GetError());
        return s;
    };
    auto put = [&](SDL_Surface *s, int px, int py) {
        SDL_Rect r = {static_cast<Sint16>(px), static_cast<Sint16>(py), 0, 0};
        if (SDL_BlitSurface(s, nullptr, dst, &r) != 0)
            throw std::runtime_error(std::string("SDL_BlitSurface failed: ") + SDL_GetError());
    };
    // The halo is the same text set eight times, one pixel off in each direction around x, y. The
    // ink has to come last, or the halo would cover it.
    if (halo) {
        scratch_surface h = render(halo_colour);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (dx != 0 || dy != 0)
                    put(h.get(), x + dx, y + dy);
    }
    scratch_surface t = render(ink);
    put(t.get(), x, y);
}

// How far from a station's centre its label stands: past its symbol, and past a bundle of
// more than two lines at it (two are no wider than a transfer's symbol), with room for the
// diagonal places to clear a diagonal bundle too.
double label_reach(bool transfer, int widest_bundle)
{
    // A one-line station gives 7 + 4 = 11 and a transfer 9 + 4 = 13. Three lines side by side are
    // 2 * 8 + 7 = 23 pixels wide, half of that rounds up to 12, and with 2 spare and the gap the
    // label stands 18 away.
    double r = transfer ? TRANSFER_R : STATION_R;
    if (widest_bundle > 2)
        r = std::max(r, std::ceil(((widest_bundle - 1) * (LINE_WIDTH + 1) + LINE_WIDTH) / 2.0) + 2);
    return r + LABEL_GAP;
}

// How far across and along a diagonal place stands: three quarters of the reach, but beside a
// bundle of more than two lines nearly all of it, so that it clears a bundle of any direction.
double diagonal_reach(double reach, int widest_bundle)
{
    // A reach of 13 becomes 9.75, while the 18 of a three-line bundle becomes 16.
    return widest_bundle > 2 ? reach - LABEL_GAP / 2.0 : reach * 0.75;
}

placed_label place_label(const map_source &m, const fonts &f, int station, bool transfer,
                         int widest_bundle)
{
    const struct station &s = m.stations[station];
    TTF_Font *font = transfer ? f.label_bold.get() : f.label.get();
    int skip = TTF_FontLineSkip(font);
    std::vector<int> widths;
    int w = 0, h = 0;
    // Rows are measured in the form word_shown gives and with the font chosen above; draw_map must
    // draw them with the same two, or the box would not fit the text.
    for (const std::string &row : s.label) {
        int rw = 0, rh = 0;
        text_size(font, word_shown(row), &rw, &rh);
        widths.push_back(rw);
        w = std::max(w, rw);
        h += skip;
    }
    fpoint c = centre(m, station);
    double g = label_reach(transfer, widest_bundle);
    double d = diagonal_reach(g, widest_bundle);
    double x = 0, y = 0;
    // x and y become the top-left corner of the whole label, so sides to the north or west also
    // subtract its height or width.
    switch (s.label_side) {
    case side::n: x = c.x - w / 2.0; y = c.y - g - h; break;
    case side::s: x = c.x - w / 2.0; y = c.y + g; break;
    case side::e: x = c.x + g; y = c.y - h / 2.0; break;
    case side::w: x = c.x - g - w; y = c.y - h / 2.0; break;
    case side::ne: x = c.x + d; y = c.y - d - h; break;
    case side::nw: x = c.x - d - w; y = c.y - d - h; break;
    case side::se: x = c.x + d; y = c.y + d; break;
    case side::sw: x = c.x - d - w; y = c.y + d; break;
    }
    placed_label p;
    p.station = station;
    p.at = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), w, h};
    // Rows line up on the edge that faces the station: a label to the east starts flush left, one
    // to the west ends flush right, and those straight above or below are centred.
    bool left = s.label_side == side::e || s.label_side == side::ne || s.label_side == side::se;
    bool right = s.label_side == side::w || s.label_side == side::nw || s.label_side == side::sw;
    for (std::size_t i = 0; i < widths.size(); i++) {
        // In a label 60 wide, a row of 40 starts 20 in when flush right and 10 in when centred.
        int rx = left ? p.at.x : right ? p.at.x + w - widths[i] : p.at.x + (w - widths[i]) / 2;
        p.row_x.push_back(rx);
        p.row_y.push_back(p.at.y + static_cast<int>(i) * skip);
    }
    return p;
}

legend_places lay_out_legend(const map_source &m, const fonts &f)
{
    legend_places L;
    int x = pixel(m.legend.x, m.grid), y = pixel(m.legend.y, m.grid);
    int w = 0, tw = 0, th = 0;
    // cy runs down the box as rows are added, while w collects the widest row without padding; the
    // box's size is known only once both are done.
    int cy = y + LEGEND_PAD;
    text_size(f.title.get(), m.title, &tw, &th);
    L.title_y = cy;
    w = std::max(w, tw);
    cy += TTF_FontLineSkip(f.title.get()) + 4;
    for (const std::string &n : m.notes) {
        text_size(f.legend.get(), n, &tw, &th);
        L.note_y.push_back(cy);
        w = std::max(w, tw);
        cy += TTF_FontLineSkip(f.legend.get());
    }
    cy += 8;
    // A row must also hold a transfer symbol: 18 pixels across and 6 to spare, so at least 24.
    int skip = std::max(TTF_FontLineSkip(f.legend.get()), 2 * TRANSFER_R + 6);
    for (const line &l : m.lines) {
        text_size(f.legend.get(), l.label + " (" + l.colour_name + ")", &tw, &th);
        // The middle of the row, where the swatch runs; the text is later moved up by half its
        // height to match.
        L.line_y.push_back(cy + skip / 2);
        w = std::max(w, SWATCH_W + 10 + tw);
        cy += skip;
    }
    cy += 4;
    L.sample_y = cy + skip / 2;
    cy += skip;
    // The transfer sample stands at the middle of the box: wide enough that the first sample's
    // label ends before it and its own label inside the box.
    int label_w[2], label_h[2];
    for (int k = 0; k < 2; k++)
        text_size(f.legend.get(), SAMPLE_TEXT[k], &label_w[k], &label_h[k]);
    int first_end = LEGEND_PAD + 2 * STATION_R + 2 + SAMPLE_GAP + label_w[0] + SAMPLE_GAP;
    int second_w = 2 * TRANSFER_R + SAMPLE_GAP + label_w[1] + LEGEND_PAD;
    // Both widths must fit into half the box, and w leaves out the padding on both sides. With
    // labels 15 and 45 wide, first_end is 61 and second_w is 85, so w is at least 142: the box is
    // 170 wide and its right half exactly 85.
    w = std::max(w, 2 * std::max(first_end, second_w) - 2 * LEGEND_PAD);
    L.text_x = x + LEGEND_PAD + SWATCH_W + 10;
    L.swatch_x = x + LEGEND_PAD;
    L.swatch_w = SWATCH_W;
    L.at = {x, y, w + 2 * LEGEND_PAD, cy - y + LEGEND_PAD - 4};
    L.sample_x[0] = L.swatch_x + STATION_R + 2;
    L.sample_x[1] = L.at.x + L.at.w / 2 + TRANSFER_R;
    L.sample_r[0] = STATION_R;
    L.sample_r[1] = TRANSFER_R;
    int row_h = TTF_FontHeight(f.legend.get());
    for (int k = 0; k < 2; k++)
        L.sample_label[k] = {L.sample_x[k] + L.sample_r[k] + SAMPLE_GAP, L.sample_y - row_h / 2,
                             label_w[k], label_h[k]};
    return L;
}

// c is already in enlarged pixels, whereas the radii are scaled here. The ring is what the smaller
// white disc leaves of the larger one; a transfer ignores the ring colour passed in.
void station_symbol(SDL_Surface *s, fpoint c, bool transfer, rgb ring)
{
    if (transfer) {
        fill_circle(s, c.x, c.y, TRANSFER_R * SS, TRANSFER_INK);
        fill_circle(s, c.x, c.y, (TRANSFER_R - TRANSFER_RING) * SS, WHITE);
    } else {
        fill_circle(s, c.x, c.y, STATION_R * SS, ring);
        fill_circle(s, c.x, c.y, (STATION_R - STATION_RING) * SS, WHITE);
    }
}

}  // namespace

font_ptr open_font_file(const std::string &font_file, int points)
{
    // The bytes of each font file read, for the faces opened from them.
    static std::map<std::string, std::unique_ptr<std::string>> read_fonts;
    std::unique_ptr<std::string> &bytes = read_fonts[font_file];
    if (!bytes) {
        file_bytes r = read_within("", font_file, FONT_FILE_BYTES);
        if (r.state != file_state::regular) {
            // The lookup above has added an empty entry; it is taken out again before throwing,
            // and bytes must not be used after that.
            read_fonts.erase(font_file);
            throw std::runtime_error(font_file + ": cannot open the font: it " +
                                     file_state_text(r, FONT_FILE_BYTES));
        }
        bytes = std::make_unique<std::string>(std::move(r.data));
    }
    // The bytes are not copied, and an open font goes on reading from them. The static map keeps
    // them in place for the rest of the run, shared by all sizes opened from the same file.
    SDL_RWops *rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    // The 1 hands rw over to the font library, which closes it with the font, so it is not freed
    // here.
    font_ptr f(rw ? TTF_OpenFontRW(rw, 1, points) : nullptr);
    if (!f)
        throw std::runtime_error(font_file + ": cannot open the font: " + TTF_GetError());
    return f;
}

// The style belongs to the opened font, so normal and bold need separate ones even at the same
// size; setting bold on a shared one would change both.
fonts open_fonts(const std::string &font_file)
{
    auto open = [&](int points, int style) {
        font_ptr f = open_font_file(font_file, points);
        TTF_SetFontStyle(f.get(), style);
        return f;
    };
    fonts f;
    f.label = open(15, TTF_STYLE_NORMAL);
    f.label_bold = open(15, TTF_STYLE_BOLD);
    f.title = open(26, TTF_STYLE_BOLD);
    f.legend = open(15, TTF_STYLE_NORMAL);
    f.page = open(12, TTF_STYLE_NORMAL);
    return f;
}

int text_width(TTF_Font *font, const std::string &text)
{
    int w = 0, h = 0;
    text_size(font, text, &w, &h);
    return w;
}

// The same layout draw_map uses, so the places agree with the picture as long as map and fonts are
// the same.
legend_places legend_places_of(const map_source &m, const fonts &f) { return lay_out_legend(m, f); }

drawn_map draw_map(const map_source &m, const fonts &f)
{
    drawn_map out;
    std::vector<piece> pieces;
    std::vector<std::vector<fpoint>> paths = line_paths(m, pieces);
    std::vector<bool> transfer(m.stations.size());
    for (std::size_t i = 0; i < m.stations.size(); i++)
        transfer[i] = lines_of(m, static_cast<int>(i)).size() > 1;
    legend_places legend = lay_out_legend(m, f);

    // The network at twice the size.
    scratch_surface big = new_surface(m.width * SS, m.height * SS);
    SDL_FillRect(big.get(), nullptr,
                 SDL_MapRGB(big->format, MAP_BACKGROUND.r, MAP_BACKGROUND.g, MAP_BACKGROUND.b));
    // Painting order decides what lies on top: rivers first, then lines, station symbols and the
    // legend's box.
    for (const river &r : m.rivers) {
        std::vector<fpoint> pts;
        for (grid_point g : r.points)
            pts.push_back({static_cast<double>(pixel(g.x, m.grid) * SS),
                           static_cast<double>(pixel(g.y, m.grid) * SS)});
        thick_polyline(big.get(), pts, r.width * SS, RIVER_WATER);
    }
    {
        // k counts the legs of all lines in the order line_paths stored them, so a leg skipped
        // here would shift every later path to the wrong place.
        std::size_t k = 0;
        for (std::size_t li = 0; li < m.lines.size(); li++)
            for (std::size_t leg = 0; leg < m.lines[li].legs.size(); leg++, k++) {
                std::vector<fpoint> pts = paths[k];
                for (fpoint &p : pts)
                    p = {p.x * SS, p.y * SS};
                thick_polyline(big.get(), pts, LINE_WIDTH * SS, m.lines[li].colour);
            }
    }
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        fpoint c = centre(m, static_cast<int>(i));
        std::vector<int> ls = lines_of(m, static_cast<int>(i));
        // The ring takes the colour of the station's first line, so each station must be on at
        // least one.
        station_symbol(big.get(), {c.x * SS, c.y * SS}, transfer[i], m.lines[ls[0]].colour);
    }
    box lb = {legend.at.x, legend.at.y, legend.at.w, legend.at.h};
    rounded_box(big.get(), {lb.x * SS, lb.y * SS, lb.w * SS, lb.h * SS}, 8 * SS, LEGEND_EDGE);
    // Set in by SS on each side, which leaves an edge one picture pixel wide after shrinking.
    rounded_box(big.get(), {lb.x * SS + SS, lb.y * SS + SS, lb.w * SS - 2 * SS, lb.h * SS - 2 * SS},
                7 * SS, WHITE);
    int swatch_x = legend.swatch_x;
    for (std::size_t i = 0; i < m.lines.size(); i++) {
        double y = legend.line_y[i] * SS;
        thick_polyline(big.get(), {{swatch_x * 1.0 * SS, y}, {(swatch_x + SWATCH_W) * 1.0 * SS, y}},
                       LINE_WIDTH * SS, m.lines[i].colour);
    }
    for (int k = 0; k < 2; k++)
        station_symbol(big.get(), {legend.sample_x[k] * 1.0 * SS, legend.sample_y * 1.0 * SS},
                       k == 1, SAMPLE_RING);

    SDL_Surface *shrunk = shrinkSurface(big.get(), SS, SS);
    if (!shrunk)
        throw std::runtime_error("shrinkSurface failed");
    // The big surface is no longer needed and is freed before the next one is made, to keep the
    // peak of memory down.
    big.reset();
    out.picture = new_surface(m.width, m.height);
    // Turns blending off, so that the blit copies the colours as they are, whatever alpha the
    // shrunk surface carries.
    SDL_SetAlpha(shrunk, 0, 255);
    if (SDL_BlitSurface(shrunk, nullptr, out.picture.get(), nullptr) != 0) {
        // A plain pointer, unlike the other surfaces here, so it has to be freed by hand before
        // throwing too.
        SDL_FreeSurface(shrunk);
        throw std::runtime_error(std::string("SDL_BlitSurface failed: ") + SDL_GetError());
    }
    SDL_FreeSurface(shrunk);

    // Labels, and the checks that keep them readable.
    std::vector<placed_label> labels;
    std::vector<int> widest = widest_bundle_at(m, bundle_places(m));
    for (std::size_t i = 0; i < m.stations.size(); i++)
        labels.push_back(place_label(m, f, static_cast<int>(i), transfer[i], widest[i]));
    // Pieces are centre lines, so growing a label's box by 3.5 pixels on each side tests the
    // line's full width.
    const double half = LINE_WIDTH / 2.0;
    for (const placed_label &p : labels) {
        const station &s = m.stations[p.station];
        const std::string who = "the label of " + s.name;
        auto warn = [&](const std::string &what) { out.warnings.push_back({s.source_line, who + what}); };
        box a = p.at;
        if (a.x < 0 || a.y < 0 || a.x + a.w > m.width || a.y + a.h > m.height)
            warn(" leaves the picture");
        if (boxes_meet(a, lb))
            warn(" meets the legend");
        // Comparing only with later stations reports a pair once and keeps a label from meeting
        // itself.
        for (const placed_label &q : labels)
            if (q.station > p.station && boxes_meet(a, q.at))
                warn(" meets the label of " + m.stations[q.station].name);
        for (std::size_t i = 0; i < m.stations.size(); i++) {
            fpoint c = centre(m, static_cast<int>(i));
            double r = transfer[i] ? TRANSFER_R : STATION_R;
            box sym = {static_cast<int>(c.x - r), static_cast<int>(c.y - r),
                       static_cast<int>(2 * r + 1), static_cast<int>(2 * r + 1)};
            if (boxes_meet(a, sym))
                warn(" covers the station " + m.stations[i].name);
        }
        for (const piece &pc : pieces)
            if (segment_meets(pc.a, pc.b, a.x - half, a.y - half, a.x + a.w + half,
                              a.y + a.h + half)) {
                warn(" lies on " + m.lines[pc.line].label);
                // The first piece found is enough: one warning per label, however many lines run
                // under it.
                break;
            }
    }
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        fpoint c = centre(m, static_cast<int>(i));
        std::vector<int> mine = lines_of(m, static_cast<int>(i));
        // Symbol and line touch when the centre line comes within both half widths: 7 + 3.5 = 10.5
        // pixels for a one-line station. Lines that stop here are left out, since they are meant
        // to run through it.
        double r = (transfer[i] ? TRANSFER_R : STATION_R) + half;
        for (const piece &pc : pieces)
            if (std::find(mine.begin(), mine.end(), pc.line) == mine.end() &&
                distance_to_segment(c, pc.a, pc.b) < r) {
                out.warnings.push_back({m.stations[i].source_line,
                                        m.lines[pc.line].label + " passes over " +
                                            m.stations[i].name});
                break;
            }
        box sym = {static_cast<int>(c.x) - STATION_R, static_cast<int>(c.y) - STATION_R,
                   2 * STATION_R + 1, 2 * STATION_R + 1};
        if (boxes_meet(sym, lb))
            out.warnings.push_back({m.stations[i].source_line, "the legend covers " + m.stations[i].name});
    }
    // The legend as a whole is not tied to one station or line, so the warning carries 0 as its
    // source line.
    if (legend.at.x < 0 || legend.at.y < 0 || legend.at.x + legend.at.w > m.width ||
        legend.at.y + legend.at.h > m.height)
        out.warnings.push_back({0, "the legend leaves the picture"});
    for (const piece &pc : pieces)
        if (segment_meets(pc.a, pc.b, legend.at.x, legend.at.y, legend.at.x + legend.at.w,
                          legend.at.y + legend.at.h)) {
            out.warnings.push_back({m.lines[pc.line].source_line, "the legend covers " + m.lines[pc.line].label});
            // Ends the search over all pieces, so that at most one covered line is named.
            break;
        }

    for (const placed_label &p : labels) {
        const station &s = m.stations[p.station];
        TTF_Font *font = transfer[p.station] ? f.label_bold.get() : f.label.get();
        // The halo has the map's background colour and parts the letters from whatever they cross;
        // the legend's texts below lie on its white box and go without.
        for (std::size_t i = 0; i < s.label.size(); i++)
            draw_text(out.picture.get(), font, word_shown(s.label[i]), p.row_x[i], p.row_y[i], LABEL_INK,
                      true, MAP_BACKGROUND);
    }
    draw_text(out.picture.get(), f.title.get(), m.title, lb.x + LEGEND_PAD, legend.title_y,
              LABEL_INK, false, WHITE);
    for (std::size_t i = 0; i < m.notes.size(); i++)
        draw_text(out.picture.get(), f.legend.get(), m.notes[i], lb.x + LEGEND_PAD,
                  legend.note_y[i], NOTE_INK, false, WHITE);
    int row_h = TTF_FontHeight(f.legend.get());
    // This text must be put together just as lay_out_legend measured it, or it could run past the
    // box.
    for (std::size_t i = 0; i < m.lines.size(); i++)
        draw_text(out.picture.get(), f.legend.get(),
                  m.lines[i].label + " (" + m.lines[i].colour_name + ")", legend.text_x,
                  legend.line_y[i] - row_h / 2, LABEL_INK, false, WHITE);
    for (int k = 0; k < 2; k++)
        draw_text(out.picture.get(), f.legend.get(), SAMPLE_TEXT[k], legend.sample_label[k].x,
                  legend.sample_label[k].y, LABEL_INK, false, WHITE);
    return out;
}
