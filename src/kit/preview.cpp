// subway-data preview: a map at 100 % as a PNG, with every station's hit area in the colour of
// what a tap there does, its name in the folder's font, and the corners the thumbnail and the
// title keep from every tap; with --screens, the viewer's own screens of that map.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "base/config.h"
#include "base/state.h"
#include "kit/glyphs.h"
#include "kit/kit.h"
#include "kit/png.h"
#include "kit/preview.h"
#include "kit/viewer_tools.h"


namespace {

struct rgb {
    Uint8 r, g, b;
};

// What a tap does, in the colours of the picture.
const rgb TAPPABLE = {0, 150, 0};
const rgb IN_PART = {240, 130, 0};
const rgb NEVER = {220, 0, 0};
const rgb UNDER_CORNER = {190, 0, 190};
const rgb CORNER = {70, 40, 150};        // map pixels no tap reaches at 100 %
const rgb INK = {25, 25, 25};            // names and the legend
constexpr int FILL_ALPHA = 80;           // hit areas over the map, of 255
constexpr int CORNER_ALPHA = 120;
constexpr int LABEL_ALPHA = 200;         // the white behind a name
constexpr int LEGEND_ROW = 18;

rgb colour_of(tap_kind k)
{
    switch (k) {
    case tap_kind::tappable: return TAPPABLE;
    case tap_kind::in_part: return IN_PART;
    case tap_kind::never: return NEVER;
    case tap_kind::corner: return UNDER_CORNER;
    }
    return NEVER;
}

// Pixels of the 32-bit picture, 0x00RRGGBB.
Uint32 *pixel(SDL_Surface *s, int x, int y)
{
    return reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch) + x;
}

void put(SDL_Surface *s, int x, int y, rgb c)
{
    if (x >= 0 && y >= 0 && x < s->w && y < s->h)
        *pixel(s, x, y) = static_cast<Uint32>(c.r) << 16 | static_cast<Uint32>(c.g) << 8 | c.b;
}

void blend(SDL_Surface *s, int x, int y, rgb c, int alpha)
{
    if (x < 0 || y < 0 || x >= s->w || y >= s->h)
        return;
    Uint32 v = *pixel(s, x, y);
    auto mix = [alpha](Uint32 under, Uint8 over) {
        return static_cast<Uint32>((over * alpha + static_cast<int>(under) * (255 - alpha) + 127) / 255);
    };
    *pixel(s, x, y) = mix((v >> 16) & 0xFF, c.r) << 16 | mix((v >> 8) & 0xFF, c.g) << 8 | mix(v & 0xFF, c.b);
}

void draw_text(SDL_Surface *s, TTF_Font *font, const std::string &utf8, int x, int y, bool backed)
{
    SDL_Color ink = {INK.r, INK.g, INK.b, 0};
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    scratch_surface text(TTF_RenderUTF8_Blended(font, utf8.c_str(), ink), SDL_FreeSurface);
    if (!text)
        return;
    if (backed)
        for (int yy = y; yy < y + text->h; yy++)
            for (int xx = x - 1; xx <= x + text->w; xx++)
                blend(s, xx, yy, {255, 255, 255}, LABEL_ALPHA);
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(text.get(), nullptr, s, &at);
}

int text_width(TTF_Font *font, const std::string &utf8)
{
    int w = 0, h = 0;
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    return w;
}

struct legend_item {
    rgb colour;
    const char *text;
};

const legend_item legend[] = {
    {TAPPABLE, "a tap opens its page"},
    {IN_PART, "an earlier station takes part of its hit area"},
    {NEVER, "no tap ever opens it"},
    {UNDER_CORNER, "only under the thumbnail or the title at 100 %"},
    {CORNER, "no tap reaches here at 100 %"},
};

// Lays the legend out in rows under the map; draws it when s is given. Returns its height.
int lay_out_legend(SDL_Surface *s, TTF_Font *font, const std::string &title, int width, int top)
{
    int x = 4, y = top + 2;
    if (s)
        draw_text(s, font, title, x, y, false);
    y += LEGEND_ROW;
    for (const legend_item &item : legend) {
        int w = 16 + text_width(font, item.text) + 16;
        if (x > 4 && x + w > width) {
            x = 4;
            y += LEGEND_ROW;
        }
        if (s) {
            for (int yy = y + 2; yy < y + 13; yy++)
                for (int xx = x; xx < x + 11; xx++)
                    put(s, xx, yy, item.colour);
            draw_text(s, font, item.text, x + 16, y, false);
        }
        x += w;
    }
    return y + LEGEND_ROW - top;
}

// The map as the device's 5-6-5 screen shows it, with room below for the legend.
SDL_Surface *base_picture(SDL_Surface *map, int legend_h)
{
    scratch_surface screen_like(
        SDL_CreateRGBSurface(SDL_SWSURFACE, map->w, map->h, 16, 0xF800, 0x07E0, 0x001F, 0),
        SDL_FreeSurface);
    SDL_Surface *out = SDL_CreateRGBSurface(SDL_SWSURFACE, map->w, map->h + legend_h, 32,
                                            0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!screen_like || !out) {
        if (out)
            SDL_FreeSurface(out);
        return nullptr;
    }
    SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 255, 255, 255));
    SDL_BlitSurface(map, nullptr, screen_like.get(), nullptr);
    // Widened as the harness saves the screen, so that white stays white.
    for (int y = 0; y < map->h; y++) {
        const auto *row = reinterpret_cast<const Uint16 *>(
            static_cast<const Uint8 *>(screen_like->pixels) + y * screen_like->pitch);
        for (int x = 0; x < map->w; x++) {
            rgb c;
            SDL_GetRGB(row[x], screen_like->format, &c.r, &c.g, &c.b);
            put(out, x, y, c);
        }
    }
    return out;
}

void draw_corners(SDL_Surface *s, const map_preview &p)
{
    tap_screen screen(p.view.thumb, p.view.title);
    view_range vx = view_offsets(p.map_w, SCREEN_W), vy = view_offsets(p.map_h, SCREEN_H);
    // Below both areas the top rows of the screen reach every column.
    int band = std::min(std::max(p.view.thumb.h, p.view.title.h), p.map_h);
    for (int y = 0; y < band; y++)
        for (int x = 0; x < p.map_w; x++)
            if (!reachable(screen, x, y, vx, vy))
                blend(s, x, y, CORNER, CORNER_ALPHA);
}

void draw_stations(SDL_Surface *s, const map_preview &p)
{
    const int r = STATION_REACH - 1;
    // Troubles last, so that they show where areas overlap.
    for (tap_kind k : {tap_kind::tappable, tap_kind::in_part, tap_kind::corner, tap_kind::never})
        for (std::size_t i = 0; i < p.kept.size(); i++) {
            if (p.kinds[i] != k)
                continue;
            int x = p.kept[i]->x, y = p.kept[i]->y;
            rgb c = colour_of(k);
            for (int yy = y - r + 1; yy < y + r; yy++)
                for (int xx = x - r + 1; xx < x + r; xx++)
                    blend(s, xx, yy, c, FILL_ALPHA);
            for (int d = -r; d <= r; d++) {
                put(s, x + d, y - r, c);
                put(s, x + d, y + r, c);
                put(s, x - r, y + d, c);
                put(s, x + r, y + d, c);
            }
            put(s, x, y, c);
        }
    for (const station_entry *e : p.kept) {
        int h = TTF_FontHeight(p.font);
        draw_text(s, p.font, viewer_utf8(e->name), e->x + r + 3, e->y - h / 2, true);
    }
}

tap_kind kind_of(const station_entry &e, const station_reach &s, int map_w, int map_h)
{
    bool inside = e.x >= 0 && e.y >= 0 && e.x < map_w && e.y < map_h;
    if (s.taken == s.points || (s.tappable == 0 && !inside))
        return tap_kind::never;
    if (s.tappable == 0)
        return tap_kind::corner;
    return s.taken > 0 ? tap_kind::in_part : tap_kind::tappable;
}

// MAP is a catalogue index, a name, a folder prefix or the last folder of one.
const catalogue_map *find_map(const catalogue &cat, const std::string &wanted)
{
    if (!wanted.empty() && std::all_of(wanted.begin(), wanted.end(), ::isdigit)) {
        std::size_t i = static_cast<std::size_t>(std::strtoul(wanted.c_str(), nullptr, 10));
        return i < cat.maps.size() ? &cat.maps[i] : nullptr;
    }
    for (const catalogue_map &m : cat.maps) {
        std::string folder = m.prefix;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        std::string last = folder.substr(folder.find_last_of('/') + 1);
        if (display_text(m.name) == wanted || display_text(m.token) == wanted ||
            m.prefix == wanted || folder == wanted || last == wanted)
            return &m;
    }
    return nullptr;
}

struct preview_args {
    std::string root, map, out, screens, device_root;
    std::string viewer;  // empty: the one installed with the kit, or this build's
};

int fail(const std::string &message, int status)
{
    std::fprintf(stderr, "subway-data preview: %s\n", message.c_str());
    return status;
}

int preview(const preview_args &a)
{
    struct stat st;
    if (stat(a.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(a.root + ": cannot read the data folder", 2);
    map_preview p;
    p.root = a.root;
    p.device_root = a.device_root;
    kit_file font_file = root_file(a.root, "gulim.ttf");
    p.font = TTF_OpenFont(font_file.local.c_str(), FONT_POINTS);
    std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font_closer(p.font, TTF_CloseFont);
    if (!p.font)
        return fail(font_file.local + ": the folder's font cannot be opened, and the names and "
                                      "the title need it (subway-data check tells more)",
                    1);
    p.cat = read_catalogue_of(a.root, a.device_root);
    if (!p.cat.found)
        return fail(p.cat.file.local + ": the catalogue cannot be read", 1);
    p.map = find_map(p.cat, a.map);
    if (!p.map) {
        std::string maps;
        for (const catalogue_map &m : p.cat.maps)
            maps += "\n  " + std::to_string(m.index) + " " + display_text(m.name) + " " +
                    display_text(m.prefix);
        return fail("no map '" + a.map + "' in " + p.cat.file.local + "; it has:" + maps, 1);
    }
    kit_file picture_file = map_file(*p.map, "subway.bmp");
    scratch_surface map(nullptr, SDL_FreeSurface);
    picture_probe picture = probe_picture(picture_file.local, MAP_WIDTH_MAX, MAP_SIDE_MAX, &map);
    if (!picture.loaded)
        return fail((picture_file.local.empty() ? picture_file.shown : picture_file.local) +
                        ": the viewer cannot show this map picture (subway-data check tells why)",
                    1);
    p.map_w = picture.w;
    p.map_h = picture.h;
    picture_probe thumb = probe_picture(map_file(*p.map, "thumb.bmp").local, MAP_SIDE_MAX, MAP_SIDE_MAX);
    p.view = view_areas_of(p.map->name, p.map_w, p.map_h, thumb, p.font);
    p.list = read_stations_of(*p.map);
    for (const station_entry &e : p.list.records)
        if (e.kept)
            p.kept.push_back(&e);
    std::vector<int> xs, ys;
    station_positions(p.list, &xs, &ys);
    p.reach = station_reaches(xs.data(), ys.data(), static_cast<int>(xs.size()), p.map_w, p.map_h,
                              p.view.thumb, p.view.title);
    int counts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < p.kept.size(); i++) {
        p.kinds.push_back(kind_of(*p.kept[i], p.reach[i], p.map_w, p.map_h));
        counts[static_cast<int>(p.kinds.back())]++;
    }

    std::string name = display_text(p.map->name);
    std::string title = name + "  " + std::to_string(p.map_w) + " x " + std::to_string(p.map_h) +
                        ", " + std::to_string(p.kept.size()) + " stations";
    int legend_h = lay_out_legend(nullptr, p.font, title, p.map_w, 0);
    scratch_surface out(base_picture(map.get(), legend_h), SDL_FreeSurface);
    if (!out)
        return fail("not enough memory for a picture of " + std::to_string(p.map_w) + " x " +
                        std::to_string(p.map_h),
                    1);
    draw_corners(out.get(), p);
    draw_stations(out.get(), p);
    lay_out_legend(out.get(), p.font, title, p.map_w, p.map_h);
    std::string error;
    if (!write_png(a.out, out.get(), &error))
        return fail(a.out + ": " + error, 1);
    std::printf("%s: %s, %d x %d, %zu stations: %d tappable, %d in part, %d never, %d under "
                "the corners\n",
                a.out.c_str(), name.c_str(), p.map_w, p.map_h, p.kept.size(), counts[0],
                counts[1], counts[2], counts[3]);

    if (!a.screens.empty()) {
        viewer_tools tools;
        if (!find_viewer_tools(a.viewer, &tools, &error))
            return fail(error, 1);
        if (!save_viewer_screens(p, a.screens, tools.viewer, tools.harness, &error))
            return fail(error, 1);
    }
    return 0;
}

}  // namespace

int kit_preview(const verb_args &args)
{
    preview_args a;
    a.root = args.operands[0];
    a.map = args.operands[1];
    a.out = args.operands[2];
    a.device_root = args.value("device-root");
    a.screens = args.value("screens");
    a.viewer = args.value("viewer");
    int status;
    bool started_ttf = !TTF_WasInit();
    if (started_ttf && TTF_Init() < 0)
        return fail(std::string("SDL_ttf does not start: ") + TTF_GetError(), 1);
    status = preview(a);
    if (started_ttf)
        TTF_Quit();
    return status;
}
