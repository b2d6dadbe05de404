// subway-data preview: a map at 100 % as a PNG, with every station's hit area in the colour of
// what a tap there does, its name in the folder's font, and the corners the thumbnail and the
// title keep from every tap; with --screens, the viewer's own screens of that map.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

#include "base/config.h"
#include "base/state.h"
#include "kit/base/config.h"
#include "kit/bounded.h"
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
const rgb CORNER = {70, 40, 150};        // map pixels only the top row, or no tap, reaches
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
    scratch_surface text(TTF_RenderUTF8_Blended(font, utf8.c_str(), ink));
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
    {CORNER, "no tap below the screen's top row reaches here at 100 %"},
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
        SDL_CreateRGBSurface(SDL_SWSURFACE, map->w, map->h, 16, 0xF800, 0x07E0, 0x001F, 0));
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

// The corners no tap reaches at 100 % but on the screen's top pixel row, which the title's tap
// area leaves out: under the thumbnail, and under the title as a finger finds it.
void draw_corners(SDL_Surface *s, const map_model &m)
{
    tap_screen screen(m.view.thumb, m.view.title, false);
    view_range vx = view_offsets(m.map_w, SCREEN_W), vy = view_offsets(m.map_h, SCREEN_H);
    // Below both areas the top rows of the screen reach every column.
    int band = std::min(std::max(m.view.thumb.h, m.view.title.h), m.map_h);
    for (int y = 0; y < band; y++)
        for (int x = 0; x < m.map_w; x++)
            if (!reachable(screen, x, y, vx, vy))
                blend(s, x, y, CORNER, CORNER_ALPHA);
}

// Whether v fits the 16-bit coordinates of SDL's rectangles.
bool placeable(long long v) { return v >= INT16_MIN && v <= INT16_MAX; }

void draw_stations(SDL_Surface *s, const map_model &m, TTF_Font *font)
{
    const int r = STATION_REACH - 1;
    // Troubles last, so that they show where areas overlap.
    for (tap_kind k : {tap_kind::tappable, tap_kind::in_part, tap_kind::corner, tap_kind::never})
        for (const map_station &st : m.stations) {
            int x = st.entry->x, y = st.entry->y;
            // A station far outside the picture has nothing to draw on it.
            if (st.kind != k || x < -r || y < -r || x > s->w + r || y > s->h + r)
                continue;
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
    int h = TTF_FontHeight(font);
    for (const map_station &st : m.stations) {
        long long x = static_cast<long long>(st.entry->x) + r + 3;
        long long y = static_cast<long long>(st.entry->y) - h / 2;
        if (placeable(x) && placeable(y))
            draw_text(s, font, viewer_utf8(st.entry->name), static_cast<int>(x),
                      static_cast<int>(y), true);
    }
}

// MAP is a catalogue index, a name, a folder prefix or the last folder of one.
struct preview_args {
    std::string root, map, out, screens, device_root;
    std::string viewer;  // empty: the one installed with the kit, or this build's
    bool force = false;  // replace OUT, a regular file, whoever made it
};

int fail(const std::string &message, int status)
{
    std::fprintf(stderr, "subway-data preview: %s\n", message.c_str());
    return status;
}

// Why OUT may not be written, or empty: it must lie outside ROOT, also through a link (preview
// never changes the folder it shows), and be new, a PNG of preview's own making, any regular
// file with force, or a link, which the rename of write_png replaces. A terminal or any
// other character device, and a system's link to a stream (/dev/stdout), are written to as
// a stream (*stream), never replaced; a FIFO, a socket, a disk or a folder is refused.
std::string out_refusal(const std::string &root, const std::string &out, bool force, bool *stream)
{
    *stream = false;
    // As written and with its links resolved: a folder on the way, or OUT itself, may be a
    // link into root.
    std::error_code ec;
    std::string resolved = std::filesystem::weakly_canonical(out, ec).string();
    if (look_within(root, out).state != file_state::outside ||
        (!ec && look_within(root, resolved).state != file_state::outside))
        return out + ": the picture would be written inside the data folder " + root +
               ", which preview leaves as it is";
    struct stat st;
    if (::lstat(out.c_str(), &st) != 0)
        return errno == ENOENT ? "" : out + ": " + std::strerror(errno);
    if (S_ISCHR(st.st_mode)) {
        *stream = true;
        return "";
    }
    if (S_ISLNK(st.st_mode)) {
        std::string folder = std::filesystem::weakly_canonical(
                                 std::filesystem::absolute(out, ec).parent_path(), ec)
                                 .string();
        bool system_link = folder == "/dev" || folder.rfind("/dev/", 0) == 0 ||
                           folder == "/proc" || folder.rfind("/proc/", 0) == 0;
        struct stat target;
        bool to_stream = ::stat(out.c_str(), &target) == 0 &&
                         (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode));
        *stream = system_link || to_stream;
        return "";
    }
    if (S_ISREG(st.st_mode)) {
        file_bytes start = read_start_within("", out, 256);
        if (force || (start.state == file_state::regular && made_here(start.data)))
            return "";
        return out + ": is a file that preview did not make; give --force to replace it";
    }
    return out + ": " + file_state_text(look_within("", out), 0) +
           "; preview writes a new file, or over a regular file or a link";
}

// Whether path is this program's standard output, where the picture's bytes then go.
bool is_standard_output(const std::string &path)
{
    struct stat a, b;
    return ::fstat(1, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int preview(const preview_args &a)
{
    struct stat st;
    if (stat(a.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(a.root + ": cannot read the data folder", 2);
    bool stream = false;
    std::string refusal = out_refusal(a.root, a.out, a.force, &stream);
    if (!refusal.empty())
        return fail(refusal, 2);
    map_preview p;
    p.root = a.root;
    p.device_root = a.device_root;
    kit_file font_file = root_file(a.root, "gulim.ttf");
    file_bytes font_state;
    p.font = open_font(a.root, font_file, &font_state);
    std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font_closer(p.font, TTF_CloseFont);
    if (font_state.state == file_state::outside)
        return fail("the viewer would read outside the data folder: " + font_file.local, 1);
    if (!p.font)
        return fail(font_file.local + ": the folder's font cannot be opened, and the names and "
                                      "the title need it (subway-data check tells more)",
                    1);
    p.cat = read_catalogue_of(a.root, a.device_root);
    if (p.cat.state.state == file_state::outside)
        return fail("the viewer would read outside the data folder: " + p.cat.file.local, 1);
    if (!p.cat.found)
        return fail(p.cat.file.local + ": the catalogue cannot be read", 1);
    p.map = find_map(p.cat, a.map);
    if (!p.map)
        return fail(no_such_map(p.cat, a.map), 1);
    kit_file picture_file = map_file(*p.map, map_picture_name);
    std::string picture_path = picture_file.local.empty() ? picture_file.shown : picture_file.local;
    // The header first: a picture too large to preview is refused before anything is loaded.
    picture_probe header = probe_picture(a.root, picture_file.local, MAP_WIDTH_MAX, MAP_SIDE_MAX,
                                         nullptr, false);
    if (header.state.state == file_state::outside)
        return fail("the viewer would read outside the data folder: " + picture_path, 1);
    std::string name = display_text(p.map->name);
    if (header.verdict == bmp_verdict::ok) {
        int w = header.header.width;
        long long h = header.header.height < 0 ? -static_cast<long long>(header.header.height)
                                               : header.header.height;
        std::string title = name + "  " + std::to_string(w) + " x " + std::to_string(h);
        long long tall = h + lay_out_legend(nullptr, p.font, title, w, 0);
        long long bytes = 4LL * w * tall;
        if (bytes > SURFACE_BYTES_MAX)
            return fail(picture_path + ": the map is " + std::to_string(w) + " x " + std::to_string(h) +
                            ": its preview of " + std::to_string(w) + " x " + std::to_string(tall) +
                            " pixels takes " + mib(bytes) + ", more than the " +
                            mib(SURFACE_BYTES_MAX + 1) + " an SDL surface holds",
                        1);
    }
    scratch_surface map(nullptr);
    p.model = read_map_model(a.root, *p.map, p.font, &map);
    const map_model &model = p.model;
    if (!model.have_map)
        return fail(picture_path + ": the viewer cannot show this map picture (subway-data check "
                                   "tells why)",
                    1);
    int counts[4] = {0, 0, 0, 0};
    for (const map_station &s : model.stations)
        counts[static_cast<int>(s.kind)]++;

    std::string title = name + "  " + std::to_string(model.map_w) + " x " +
                        std::to_string(model.map_h) + ", " +
                        std::to_string(model.stations.size()) + " stations";
    int legend_h = lay_out_legend(nullptr, p.font, title, model.map_w, 0);
    scratch_surface out(base_picture(map.get(), legend_h));
    if (!out)
        return fail("not enough memory for a picture of " + std::to_string(model.map_w) + " x " +
                        std::to_string(model.map_h),
                    1);
    draw_corners(out.get(), model);
    draw_stations(out.get(), model, p.font);
    lay_out_legend(out.get(), p.font, title, model.map_w, model.map_h);
    std::string error;
    if (!(stream ? stream_png(a.out, out.get(), &error) : write_png(a.out, out.get(), &error)))
        return fail(a.out + ": " + error, 1);
    // The summary goes beside a picture written to standard output, not into it.
    std::FILE *said = stream && is_standard_output(a.out) ? stderr : stdout;
    std::fprintf(said, "%s: %s, %d x %d, %zu stations: %d tappable, %d in part, %d never, %d under "
                "the corners\n",
                a.out.c_str(), name.c_str(), model.map_w, model.map_h, model.stations.size(), counts[0],
                counts[1], counts[2], counts[3]);

    if (!a.screens.empty()) {
        viewer_tools tools;
        if (!find_viewer_tools(a.viewer, tools_for::screens, &tools, &error))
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
    a.force = args.was_given("force");
    int status;
    bool started_ttf = !TTF_WasInit();
    if (started_ttf && TTF_Init() < 0)
        return fail(std::string("SDL_ttf does not start: ") + TTF_GetError(), 1);
    status = preview(a);
    if (started_ttf)
        TTF_Quit();
    return status;
}
