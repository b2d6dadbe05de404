// load_map, free_map, the station list and the placeholder picture.
#include <cstdlib>
#include <cstring>

#include <SDL_rotozoom.h>

#include "base/state.h"
#include "base/surface.h"
#include "map/geometry.h"
#include "map/map.h"
#include "map/stations.h"
#include "picture/bmp.h"
#include "picture/picture.h"

namespace {

// The 32-bit copy, alpha channel last in memory, blitted as a plain copy.
SDL_Surface *new_map_surface(int w, int h)
{
    SDL_Surface *s = SDL_CreateRGBSurface(0, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                          0xFF000000);
    if (s)
        SDL_SetAlpha(s, 0, 255);  // SDL's per-pixel alpha blit is neither exact nor fast
    return s;
}

// A plain picture of the screen's size stands in for a map that cannot be shown.
void make_placeholder()
{
    subway_map_original = new_map_surface(SCREEN_W, SCREEN_H);
    if (subway_map_original) {
        SDL_FillRect(subway_map_original, nullptr,
                     SDL_MapRGB(subway_map_original->format, (PLACEHOLDER_RGB >> 16) & 0xFF,
                                (PLACEHOLDER_RGB >> 8) & 0xFF, PLACEHOLDER_RGB & 0xFF));
        subway_map = scale_map(map_ratio);
    }
    if (!subway_map_original || !subway_map) {
        std::printf("Not enough memory for the map view\n");
        std::fflush(stdout);
        std::exit(64);
    }
}

void free_surface(SDL_Surface **s)
{
    if (*s)
        SDL_FreeSurface(*s);
    *s = nullptr;
}

// The map picture at 100 % and at map_ratio, or nothing with the lines that say why.
void load_map_picture(const char *path, bool usable)
{
    bmp_header header = {};
    scratch_surface picture(usable ? load_picture(path, MAP_WIDTH_MAX, MAP_SIDE_MAX, &header)
                                   : nullptr);
    std::printf("Okay!\n");
    if (!picture) {
        std::printf("Unable to load subway.bmp\n");
        if (header.width > MAP_WIDTH_MAX || header.height > MAP_SIDE_MAX ||
            header.height < -MAP_SIDE_MAX)
            std::printf("subway.bmp is too large: %d x %d\n", header.width, header.height);
        return;
    }
    // The scaler and the view read the pixels as loaded (pixel_rows_of), each channel as SDL's
    // blit to the 32-bit layout would give it: converting the whole map to 32 bits first cost 68
    // instructions a pixel (8 from 8 bits), and the copy as much memory again as a 32-bit
    // picture, four times as much as an 8-bit one. The rare layouts the view does not read (a
    // 32-bit one whose channels are not whole bytes) still get the copy, by SDL's blit.
    pixel_rows rows;
    if (pixel_rows_of(picture.get(), &rows)) {
        subway_map_original = picture.release();
    } else {
        subway_map_original = new_map_surface(picture->w, picture->h);
        if (!subway_map_original) {
            std::printf("Not enough memory for subway.bmp\n");
            return;
        }
        SDL_UpperBlit(picture.get(), nullptr, subway_map_original, nullptr);
        picture.reset();
    }
    subway_map = scale_map(map_ratio);
    if (!subway_map) {
        std::printf("Not enough memory to zoom subway.bmp\n");
        free_surface(&subway_map_original);
    }
}

}  // namespace

// A zoom step made the whole scaled copy with zoomSurface, of which the view then showed one
// screen; the view now makes the scaled pixels it shows with zoomSurface's own arithmetic
// (picture/zoom.h), so a zoom step needs only the screen-sized part for them.
SDL_Surface *scale_map(float ratio)
{
    double f = static_cast<double>(ratio);
    zoomSurfaceSize(subway_map_original->w, subway_map_original->h, f, f, &subway_map_w,
                    &subway_map_h);
    subway_map_part = {0, 0, 0, 0};
    // One part a map, whatever the zoom: a screen's size in every step. A zoom step made and
    // cleared it anew, 4 % of the step back to 100 %, and could fail for want of memory.
    if (subway_map)
        return subway_map;
    // 5-6-5, the screen's format on the device; SDL would convert it for any other screen.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

void read_station_list(std::FILE *f, const char *prefix)
{
    station_record r;
    std::size_t prefix_length = std::strlen(prefix);
    int record = 0;
    int m = 0;
    while (m < STATION_CAPACITY) {
        record_fate fate = read_station_record(f, prefix_length, &r);
        if (fate == record_fate::end || fate == record_fate::cut_short)
            break;
        record++;
        switch (fate) {
        case record_fate::no_position:
            std::printf("stationlist.txt: record %d has no position, skipped\n", record);
            continue;
        case record_fate::field_too_long:
            std::printf("stationlist.txt: record %d has a field longer than %d bytes, skipped\n",
                        record, PATH_SIZE - 1);
            continue;
        case record_fate::path_too_long:
            std::printf("stationlist.txt: record %d makes a path longer than %d bytes, "
                        "skipped\n",
                        record, PATH_SIZE - 1);
            continue;
        default:
            break;
        }
        std::snprintf(st_name[m], PATH_SIZE, "%s", r.name);
        st_x[m] = r.x;
        st_y[m] = r.y;
        std::snprintf(st_file[m], PATH_SIZE, "%s%s", prefix, r.file);
        std::printf("%s %d %d %s\n", st_name[m], st_x[m], st_y[m], st_file[m]);
        m++;
    }
    st_number = m;
}

void load_map()
{
    const char *prefix = paths[map_selector];
    bool usable = !path_unusable[map_selector];
    char path[PATH_SIZE] = {};

    // free_map leaves the old pointers behind; none of them may pass for this map's.
    subway_map_original = subway_map = thumb = nullptr;
    std::snprintf(path, sizeof path, "%s%s", prefix, map_picture_name);
    std::printf("Okay?\n");
    load_map_picture(path, usable);
    if (!subway_map_original)
        make_placeholder();
    std::printf("Okay!\n");

    std::snprintf(path, sizeof path, "%s%s", prefix, thumb_name);
    bmp_header header = {};
    thumb = usable ? load_picture(path, MAP_SIDE_MAX, MAP_SIDE_MAX, &header) : nullptr;
    std::printf("%s\n", path);
    if (!thumb) {
        std::printf("Unable to load thumb.bmp\n");
        thumb = zoom_picture(subway_map_original,
                             thumb_factor(subway_map_original->w, subway_map_original->h));
        if (!thumb) {
            std::printf("Unable to zoom thumb.bmp\n");
            free_surface(&subway_map_original);
            free_surface(&subway_map);
            make_placeholder();
            thumb = zoom_picture(subway_map_original, thumb_factor(SCREEN_W, SCREEN_H));
            if (!thumb) {
                std::printf("Not enough memory for the map view\n");
                std::fflush(stdout);
                std::exit(64);
            }
        }
    }

    subway_rect.x = static_cast<Sint16>(centre_offset(subway_map_w, screen->w));
    subway_rect.y = static_cast<Sint16>(centre_offset(subway_map_h, screen->h));
    subway_rect.w = static_cast<Uint16>(screen->w);
    subway_rect.h = static_cast<Uint16>(screen->h);
    map_ratio_limit = ratio_limit(subway_map_original->w, subway_map_original->h, screen->w,
                                  screen->h);
    thumb_rect.x = static_cast<Sint16>(screen->w - thumb->w);
    thumb_rect.y = 0;
    thumb_rect.w = static_cast<Uint16>(thumb->w);
    thumb_rect.h = static_cast<Uint16>(thumb->h);

    std::printf("%d %d\n", screen->w, screen->h);
    std::printf("%d %d\n", subway_map_w, subway_map_h);
    std::printf("%d %d\n", thumb->w, thumb->h);
    std::printf("%d %d %d %d\n", subway_rect.x, subway_rect.y, subway_rect.w, subway_rect.h);
    std::printf("%d %d %d %d\n", thumb_rect.x, thumb_rect.y, thumb_rect.w, thumb_rect.h);

    st_number = 0;
    std::snprintf(path, sizeof path, "%s%s", prefix, station_list_name);
    std::FILE *list = usable ? std::fopen(path, "r") : nullptr;
    if (list) {
        read_station_list(list, prefix);
        std::fclose(list);
    }
    std::printf("st_number=%d\n", st_number);
}

void free_map()
{
    SDL_FreeSurface(subway_map_original);
    SDL_FreeSurface(subway_map);
    SDL_FreeSurface(thumb);
}
