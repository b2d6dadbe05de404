// bench_floor [--screen] ROOT [PLAN]: the floor of every operation of the benchmark's plan
// (plan.h): only the library calls that the operation cannot avoid, presenting one frame per plan
// line as the viewer does, so that the same callgrind split gives both.
//
// --screen gives the screen's floor instead: work in proportion to the screen, not the map. A
// load decodes the file and converts one screen of it to the screen's format (SDL's blit from 24
// bits); a zoom step converts one screen likewise; the thumbnail is a picture of its size in the
// screen's format, made by nothing.
//
// What counts as unavoidable: the start-up's libraries, font, catalogue, settings, station list,
// the picture's load and its 32-bit copy, the thumbnail's scaling; a zoom step's scaling; a
// picture's conversion to the screen's format once; the rendering of a text the first time it is
// shown. Every redraw then copies pictures already in the screen's format (the map's visible
// window is a screen-sized copy), fills its rectangles, blends text pictures rendered before, and
// presents the screen. The floor keeps no map pixels in the screen's format beyond one window:
// the pixels it copies do not change the count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include <SDL.h>
#include <SDL_rotozoom.h>
#include <SDL_ttf.h>

#include "base/config.h"
#include "map/geometry.h"
#include "plan.h"

namespace {

struct floor_state {
    SDL_Surface *screen = nullptr;
    TTF_Font *font = nullptr;
    iconv_t from_euckr = reinterpret_cast<iconv_t>(-1);
    std::vector<std::string> names;      // catalogue names in UTF-8
    SDL_Surface *original = nullptr;     // the map at 100 %, 32 bits
    SDL_Surface *scaled = nullptr;       // at the zoom factor, none at 1.0
    SDL_Surface *thumb = nullptr;        // in the screen's format
    SDL_Surface *window = nullptr;       // one screen of map in the screen's format
    SDL_Surface *title = nullptr;        // the labels, rendered when their text changes
    SDL_Surface *percent = nullptr;
    float ratio = 1.0f;
    float limit = 1.0f;
    SDL_Surface *page[4] = {};           // background, exit icon, arrows
    std::vector<std::string> lines;
    std::vector<SDL_Surface *> rendered; // the page's lines, rendered when first shown
    int position = 1;
    bool screen_only = false;            // --screen
    SDL_Surface *loaded = nullptr;       // the picture as decoded, for --screen
};

floor_state g;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_floor: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

SDL_Surface *in_screen_format(SDL_Surface *s)
{
    SDL_Surface *c = SDL_ConvertSurface(s, g.screen->format, SDL_SWSURFACE);
    SDL_FreeSurface(s);
    if (!c)
        fail("conversion");
    return c;
}

std::string utf8(const std::string &euckr)
{
    char out[UTF8_SIZE] = {};
    char *in = const_cast<char *>(euckr.data());
    char *o = out;
    std::size_t in_left = euckr.size(), out_left = sizeof out - 1;
    iconv(g.from_euckr, &in, &in_left, &o, &out_left);
    return out;
}

SDL_Surface *render(const std::string &text, int style, SDL_Color colour)
{
    TTF_SetFontStyle(g.font, style);
    return TTF_RenderUTF8_Blended(g.font, text.c_str(), colour);
}

void blit(SDL_Surface *s, int x, int y)
{
    if (!s)
        return;
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(s, nullptr, g.screen, &at);
}

void labels()
{
    SDL_FreeSurface(g.title);
    SDL_FreeSurface(g.percent);
    g.title = render(g.names.empty() ? "" : g.names[0], TTF_STYLE_BOLD, {0, 0, 0, 0});
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(g.ratio * 100.0f + 0.1));
    g.percent = render(text, TTF_STYLE_BOLD, {0, 0, 0, 0});
}

void map_frame()
{
    SDL_UpperBlit(g.window, nullptr, g.screen, nullptr);
    blit(g.thumb, SCREEN_W - g.thumb->w, 0);
    SDL_Rect r = {0, 0, static_cast<Uint16>(g.title->w), static_cast<Uint16>(g.title->h)};
    SDL_FillRect(g.screen, &r, LABEL_PIXEL);
    blit(g.title, 0, 0);
    r = {static_cast<Sint16>(g.title->w + LABEL_GAP), 0, static_cast<Uint16>(g.percent->w),
         static_cast<Uint16>(g.percent->h)};
    SDL_FillRect(g.screen, &r, LABEL_PIXEL);
    blit(g.percent, r.x, 0);
    SDL_UpdateRect(g.screen, 0, 0, 0, 0);
}

void read_lines(const std::string &path, std::vector<std::string> *out, std::size_t cap)
{
    out->clear();
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return;
    char line[INFO_LINE_SIZE];
    while (out->size() < cap && std::fgets(line, sizeof line, f))
        out->push_back(line);
    std::fclose(f);
}

// --screen: one screen of the picture as decoded, converted by SDL into the window.
void convert_one_screen()
{
    SDL_Rect view = {static_cast<Sint16>(centre_offset(g.loaded->w, SCREEN_W)),
                     static_cast<Sint16>(centre_offset(g.loaded->h, SCREEN_H)), SCREEN_W,
                     SCREEN_H};
    SDL_UpperBlit(g.loaded, &view, g.window, nullptr);
}

void load_map(const std::string &root)
{
    SDL_Surface *loaded = SDL_LoadBMP((root + bench::MAP_FOLDER + "subway.bmp").c_str());
    if (!loaded)
        fail("subway.bmp");
    if (g.screen_only) {
        g.loaded = loaded;
        convert_one_screen();
        float f = thumb_factor(loaded->w, loaded->h);
        int w = 0, h = 0;
        zoomSurfaceSize(loaded->w, loaded->h, f, f, &w, &h);
        g.thumb = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, SCREEN_BPP, g.screen->format->Rmask,
                                       g.screen->format->Gmask, g.screen->format->Bmask, 0);
        if (!g.thumb)
            fail("thumbnail");
        g.ratio = 1.0f;
        g.limit = ratio_limit(loaded->w, loaded->h, SCREEN_W, SCREEN_H);
        std::vector<std::string> stations;
        read_lines(root + bench::MAP_FOLDER + "stationlist.txt", &stations, STATION_CAPACITY);
        labels();
        return;
    }
    g.original = SDL_CreateRGBSurface(0, loaded->w, loaded->h, 32, 0x000000FF, 0x0000FF00,
                                      0x00FF0000, 0xFF000000);
    if (!g.original)
        fail("32-bit copy");
    SDL_SetAlpha(g.original, 0, 255);
    SDL_UpperBlit(loaded, nullptr, g.original, nullptr);
    SDL_FreeSurface(loaded);
    float f = thumb_factor(g.original->w, g.original->h);
    SDL_Surface *t = zoomSurface(g.original, f, f, SMOOTHING_ON);
    if (!t)
        fail("thumbnail");
    SDL_SetAlpha(t, 0, 255);
    g.thumb = in_screen_format(t);
    g.ratio = 1.0f;
    g.limit = ratio_limit(g.original->w, g.original->h, SCREEN_W, SCREEN_H);
    std::vector<std::string> stations;
    read_lines(root + bench::MAP_FOLDER + "stationlist.txt", &stations, STATION_CAPACITY);
    labels();
}

void free_map()
{
    SDL_FreeSurface(g.loaded);
    g.loaded = nullptr;
    SDL_FreeSurface(g.original);
    SDL_FreeSurface(g.scaled);
    SDL_FreeSurface(g.thumb);
    g.original = g.scaled = g.thumb = nullptr;
}

void startup(const std::string &root)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        fail("SDL_Init");
    g.screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!g.screen)
        fail("SDL_SetVideoMode");
    SDL_ShowCursor(SDL_DISABLE);
    if (TTF_Init() < 0)
        fail("TTF_Init");
    g.font = TTF_OpenFont((root + bench::FONT_FILE).c_str(), FONT_POINTS);
    if (!g.font)
        fail("font");
    g.from_euckr = iconv_open("UTF-8", "EUC-KR");
    if (g.from_euckr == reinterpret_cast<iconv_t>(-1))
        fail("iconv_open");
    std::vector<std::string> catalogue;
    read_lines(root + "subway/maps.txt", &catalogue, MAP_CAPACITY);
    for (const std::string &line : catalogue)
        g.names.push_back(utf8(line.substr(0, line.find(' '))));
    std::vector<std::string> settings;
    read_lines(root + "subway/sub_data.txt", &settings, 1);
    g.window = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, SCREEN_BPP,
                                    g.screen->format->Rmask, g.screen->format->Gmask,
                                    g.screen->format->Bmask, 0);
    if (!g.window)
        fail("window");
    load_map(root);
    map_frame();
}

void zoom()
{
    g.ratio = zoom_next(g.ratio, g.limit);
    SDL_FreeSurface(g.scaled);
    g.scaled = nullptr;
    if (g.screen_only)
        convert_one_screen();
    else if (g.ratio != 1.0f) {
        double f = static_cast<double>(g.ratio);
        g.scaled = zoomSurface(g.original, f, f, SMOOTHING_ON);
        if (!g.scaled)
            fail("zoom");
    }
    SDL_FreeSurface(g.percent);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(g.ratio * 100.0f + 0.1));
    g.percent = render(text, TTF_STYLE_BOLD, {0, 0, 0, 0});
    map_frame();
}

void menu_open()
{
    std::vector<SDL_Surface *> rows;
    for (const std::string &name : g.names)
        rows.push_back(render(name, TTF_STYLE_BOLD, {0, 0, 0, 0}));
    int w = rows.empty() || !rows[0] ? 0 : rows[0]->w;
    int h = g.title->h;
    SDL_Rect box = {static_cast<Sint16>(w), 0, static_cast<Uint16>(w),
                    static_cast<Uint16>(h * static_cast<int>(rows.size()))};
    SDL_FillRect(g.screen, &box, MENU_PIXEL);
    for (std::size_t i = 0; i < rows.size(); i++) {
        blit(rows[i], w, static_cast<int>(i) * h);
        SDL_FreeSurface(rows[i]);
    }
    SDL_UpdateRect(g.screen, 0, 0, 0, 0);
}

void page_frame()
{
    blit(g.page[0], 0, 0);
    blit(g.page[1], EXIT_X, EXIT_Y);
    blit(g.page[2], SCROLL_X, ARROW_UP_Y);
    blit(g.page[3], SCROLL_X, ARROW_DOWN_Y);
    SDL_Rect r = {SCROLL_X, TRACK_Y, SCROLL_W, TRACK_H};
    SDL_FillRect(g.screen, &r, SDL_MapRGB(g.screen->format, 235, 235, 235));
    r = {SCROLL_X, TRACK_Y, SCROLL_W, 40};
    SDL_FillRect(g.screen, &r, SDL_MapRGB(g.screen->format, 255, 255, 255));
    r = {SCROLL_X + 1, TRACK_Y + 1, SCROLL_W - 3, 38};
    SDL_FillRect(g.screen, &r, SDL_MapRGB(g.screen->format, 187, 206, 253));
    blit(g.rendered[0], TEXT_X, TITLE_Y);
    int end = g.position + PAGE_ROWS < static_cast<int>(g.lines.size())
                  ? g.position + PAGE_ROWS
                  : static_cast<int>(g.lines.size());
    for (int i = g.position; i < end; i++) {
        std::size_t k = static_cast<std::size_t>(i);
        if (!g.rendered[k])
            g.rendered[k] = render(g.lines[k], TTF_STYLE_NORMAL, {0, 0, 0, 0});
        blit(g.rendered[k], TEXT_X, BODY_Y + ROW_H * (i - g.position));
    }
    SDL_UpdateRect(g.screen, 0, 0, 0, 0);
}

void page_open(const std::string &root)
{
    const char *files[4] = {"info_back.bmp", "exit.bmp", "scrolltop.bmp", "scrollbtm.bmp"};
    for (int i = 0; i < 4; i++) {
        SDL_Surface *s = SDL_LoadBMP((root + "subway/" + files[i]).c_str());
        if (!s)
            fail(files[i]);
        g.page[i] = in_screen_format(s);
    }
    read_lines(root + bench::MAP_FOLDER + bench::INFO_NAME, &g.lines, INFO_LINES - 1);
    for (std::string &line : g.lines) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        line = utf8(line);
    }
    g.rendered.assign(g.lines.size(), nullptr);
    g.position = 1;
    g.rendered[0] = g.lines.empty() ? nullptr : render(g.lines[0], TTF_STYLE_BOLD, {0, 0, 0, 0});
    page_frame();
}

void page_close()
{
    for (SDL_Surface *&s : g.page) {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    for (SDL_Surface *s : g.rendered)
        SDL_FreeSurface(s);
    g.rendered.clear();
    map_frame();
}

}  // namespace

int main(int argc, char **argv)
{
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--screen") == 0) {
        g.screen_only = true;
        first = 2;
    }
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: bench_floor [--screen] ROOT [PLAN]\n");
        return 1;
    }
    std::string root = argv[first];
    if (root.back() != '/')
        root += '/';
    std::vector<std::string> plan =
        bench::read_plan(argc - first == 2 ? argv[first + 1] : root + bench::PLAN_FILE);
    if (plan.empty() || plan[0] != bench::STARTUP) {
        std::fprintf(stderr, "bench_floor: no plan starting with %s\n", bench::STARTUP);
        return 1;
    }
    for (const std::string &op : plan) {
        if (op == bench::STARTUP)
            startup(root);
        else if (op == bench::PAN || op == bench::DRAG || op == bench::ZOOM_PAN)
            map_frame();
        else if (op == bench::ZOOM || op == bench::ZOOM_BACK)
            zoom();
        else if (op == bench::MENU_OPEN)
            menu_open();
        else if (op == bench::MENU_CHOICE) {
            free_map();
            load_map(root);
            map_frame();
        } else if (op == bench::PAGE_OPEN)
            page_open(root);
        else if (op == bench::PAGE_SCROLL) {
            g.position++;
            page_frame();
        } else if (op == bench::PAGE_CLOSE)
            page_close();
        else if (op == bench::MORE)
            SDL_UpdateRect(g.screen, 0, 0, 0, 0);
        else {
            std::fprintf(stderr, "bench_floor: unknown operation %s\n", op.c_str());
            return 1;
        }
    }
    free_map();
    SDL_FreeSurface(g.window);
    TTF_CloseFont(g.font);
    iconv_close(g.from_euckr);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
