// The fuzz targets' bodies, shared by the libFuzzer programs and the regression tests.
#include "targets.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "info/info.h"
#include "catalogue/files.h"
#include "base/state.h"
#include "map/map.h"
#include "text/text.h"

#ifndef SUBWAY_FUZZ_FONT
#error "SUBWAY_FUZZ_FONT names a Korean TrueType font"
#endif

namespace fuzz {

namespace {

// The bytes as a read-only stream; an empty input is an empty file.
struct input_stream {
    input_stream(const std::uint8_t *data, std::size_t size)
        : bytes(reinterpret_cast<const char *>(data), size)
    {
        f = size ? fmemopen(&bytes[0], size, "r") : std::fopen("/dev/null", "r");
        if (!f)
            std::abort();
    }
    ~input_stream() { std::fclose(f); }
    std::string bytes;
    std::FILE *f;
};

bool terminated(const char *s, std::size_t size) { return std::memchr(s, '\0', size) != nullptr; }

// A bare screen, the font and a data root of our own as the current folder, made once.
bool sdl_ready()
{
    static bool ready = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) < 0)
            return false;
        screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_HWSURFACE | SDL_DOUBLEBUF);
        if (!screen || TTF_Init() < 0)
            return false;
        const char *font = std::getenv("SUBWAY_FUZZ_FONT");
        defaultFont = TTF_OpenFont(font && *font ? font : SUBWAY_FUZZ_FONT, FONT_POINTS);
        return defaultFont != nullptr;
    }();
    if (!ready)
        std::fprintf(stderr, "fuzz: no screen or font\n");
    return ready;
}

char data_root[] = "/tmp/subway-fuzz-XXXXXX";

void remove_data_root()
{
    std::error_code ignored;
    std::filesystem::remove_all(data_root, ignored);
}

bool data_root_ready()
{
    static bool ready = [] {
        if (!mkdtemp(data_root) || chdir(data_root) != 0)
            return false;
        std::atexit(remove_data_root);
        std::string lines = "[heading]\n";
        for (int i = 0; i < 30; i++)
            lines += "line " + std::to_string(i) + "\n";
        std::FILE *f = std::fopen("info.txt", "w");
        if (!f)
            return false;
        std::fputs(lines.c_str(), f);
        return std::fclose(f) == 0;
    }();
    return ready && sdl_ready();
}

bool write_file(const char *path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const unsigned char *s)
{
    while (*s) {
        unsigned c = *s;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0)
            return false;
        unsigned long code = extra == 0 ? c : c & (0x3Fu >> extra);
        for (int i = 1; i <= extra; i++) {
            if ((s[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (s[i] & 0x3Fu);
        }
        static const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        s += extra + 1;
    }
    return true;
}

void leave_page_on_next_poll()
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = SCREEN_W - 1;
    e.button.y = 0;
    SDL_PushEvent(&e);
}

void drain_events()
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        ;
}

}  // namespace

const char *catalogue(const std::uint8_t *data, std::size_t size)
{
    input_stream in(data, size);
    std::fflush(stdout);
    read_catalogue(in.f);
    if (map_number < 0 || map_number > MAP_CAPACITY)
        return "map_number outside 0..21";
    for (int i = 0; i < MAP_CAPACITY; i++) {
        if (!terminated(mapname[i], MAPNAME_SIZE) || !terminated(paths[i], PATH_SIZE))
            return "a catalogue entry without its NUL";
        std::size_t name = std::strlen(mapname[i]);
        std::size_t prefix = std::strlen(paths[i]);
        if (i >= map_number && (name || prefix || path_unusable[i]))
            return "an entry beyond map_number is not empty";
        if (euckr_cut(mapname[i], name, MAPNAME_SIZE - 1) != name)
            return "a name that splits a two-byte character";
        if (prefix > static_cast<std::size_t>(PREFIX_MAX) || (path_unusable[i] && prefix))
            return "a prefix too long to build a path from";
    }
    return nullptr;
}

const char *settings(const std::uint8_t *data, std::size_t size)
{
    // A file without a name in any folder: read_settings opens it by its /proc path.
    static int fd = memfd_create("sub_data.txt", 0);
    static char path[64];
    if (fd < 0)
        return "memfd_create failed";
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return "cannot write the settings";
    map_number = 1 + (size ? data[size - 1] % MAP_CAPACITY : 0);
    map_selector = 12345;
    map_ratio = -1.0f;
    read_settings(path);
    if (map_selector < 0 || map_selector >= map_number)
        return "map_selector outside the catalogue";
    if (!std::isfinite(map_ratio) || map_ratio < 0.1f || map_ratio > 1.0f)
        return "map_ratio outside 0.1..1.0";

    // What is saved reads back to the same bytes.
    char saved[64], again[64];
    std::snprintf(saved, sizeof saved, "%d %f", map_selector, static_cast<double>(map_ratio));
    int selector = -7;
    float ratio = -7.0f;
    parse_settings(saved, &selector, &ratio);
    std::snprintf(again, sizeof again, "%d %f", selector, static_cast<double>(ratio));
    if (std::strcmp(saved, again) != 0)
        return "saved settings do not read back";
    return nullptr;
}

const char *station_list(const std::uint8_t *data, std::size_t size)
{
    static const std::string prefixes[] = {"", "subway/m/", std::string(PREFIX_MAX - 1, 'p') + "/"};
    const std::string &prefix = prefixes[size ? data[0] % 3 : 0];
    input_stream in(data, size);
    std::memset(st_file, 0, sizeof st_file);
    std::memset(st_name, 0, sizeof st_name);
    std::fflush(stdout);
    read_station_list(in.f, prefix.c_str());
    if (st_number < 0 || st_number > STATION_CAPACITY)
        return "st_number outside 0..256";
    for (int i = 0; i < STATION_TABLE; i++) {
        if (!terminated(st_name[i], PATH_SIZE) || !terminated(st_file[i], PATH_SIZE))
            return "a station entry without its NUL";
        if (i < st_number && std::strncmp(st_file[i], prefix.c_str(), prefix.size()) != 0)
            return "a station file outside its map's folder";
        if (i >= st_number && (st_name[i][0] || st_file[i][0]))
            return "an entry beyond st_number was written";
    }
    return nullptr;
}

const char *info_file(const std::uint8_t *data, std::size_t size)
{
    static FILE_LIST page;
    input_stream in(data, size);
    std::memset(page.runData, 0, sizeof page.runData);
    page.nCount = read_info_lines(in.f, page.runData, INFO_LINES);
    if (page.nCount < 1 || page.nCount > INFO_LINES)
        return "nCount outside 1..1024";
    for (int i = 0; i < INFO_LINES; i++)
        if (!terminated(page.runData[i].szFileName, INFO_LINE_SIZE))
            return "a line without its NUL";
    const RUNDATA &after = page.runData[page.nCount - 1];
    for (char c : after.szFileName)
        if (c)
            return "the entry after the last line is not cleared";

    // Every position the page can reach, as the scroll bar and the taps see it.
    int last = clamp_position(INFO_LINES * 2, page.nCount);
    if (last < 1 || clamp_position(-5, page.nCount) != 1)
        return "clamp_position outside 1..count - 11";
    if (page.nCount > PAGE_ROWS)
        for (int position = 1; position <= last; position++) {
            scroll_thumb t = thumb_geometry(page.nCount, position);
            if (t.top < TRACK_Y || t.height < 2 || t.top + t.height > TRACK_Y + TRACK_H)
                return "the scroll thumb leaves its track";
        }
    if (!sdl_ready())
        return "no screen";
    page.sfBackImage = page.exit_icon = page.sfScrollTop = page.sfScrollBtm = nullptr;
    page.sfRect = {EXIT_X, EXIT_Y, EXIT_FALLBACK, EXIT_FALLBACK};
    page.srRetScroll = {0, 0, 0, 0};
    for (int position : {1, last}) {
        page.nCurPos = position;
        show_draw_infos(screen, defaultFont, &page);
    }
    return nullptr;
}

const char *text(const std::uint8_t *data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    const char *utf8 = euckr_to_utf(bytes.c_str());
    if (utf8 != utf8_buffer || !terminated(utf8_buffer, UTF8_SIZE))
        return "euckr_to_utf left its buffer";
    if (!valid_utf8(reinterpret_cast<const unsigned char *>(utf8_buffer)))
        return "euckr_to_utf gave invalid UTF-8";
    if (!sdl_ready())
        return "no screen";
    SDL_Rect at = {static_cast<Sint16>(size % SCREEN_W), static_cast<Sint16>(size % SCREEN_H), 0,
                   0};
    DrawText(screen, defaultFont, &at, Black, bytes.c_str(),
             size % 2 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    return nullptr;
}

const char *picture(const std::uint8_t *data, std::size_t size)
{
    if (!data_root_ready())
        return "no data root";
    static const char *const roles[] = {"subway/m/subway.bmp",   "subway/m/thumb.bmp",
                                        "subway/info_back.bmp",  "subway/exit.bmp",
                                        "subway/scrolltop.bmp",  "subway/scrollbtm.bmp"};
    static bool folders = [] {
        return (mkdir("subway", 0755) == 0 || errno == EEXIST) &&
               (mkdir("subway/m", 0755) == 0 || errno == EEXIST) &&
               write_file("subway/m/stationlist.txt",
                          reinterpret_cast<const std::uint8_t *>("s 240 136 ../../info.txt\n"),
                          25);
    }();
    if (!folders)
        return "cannot make the data root";
    for (const char *role : roles)
        if (!write_file(role, data, size))
            return "cannot write the picture";

    map_number = 1;
    map_selector = 0;
    std::snprintf(mapname[0], MAPNAME_SIZE, "m");
    std::snprintf(paths[0], PATH_SIZE, "subway/m/");
    path_unusable[0] = false;
    map_ratio = size % 2 ? 0.5f : 1.0f;
    std::fflush(stdout);
    load_map();
    if (!subway_map_original || !subway_map || !thumb)
        return "load_map left a picture missing";
    if (thumb_rect.w != thumb->w || thumb_rect.x != SCREEN_W - thumb->w ||
        !(map_ratio_limit > 0.0f))
        return "load_map left the view inconsistent";
    drawMap();
    if (st_number != 1)
        return "the station list was not read";
    drain_events();
    leave_page_on_next_poll();
    show_stationInfo(screen, defaultFont, st_file[0]);
    free_map();
    subway_map_original = subway_map = thumb = nullptr;
    return nullptr;
}

}  // namespace fuzz
