// load_picture, the conversions to the screen and the scaling of whole pictures.
#include "picture/picture.h"

#include <cstdio>
#include <cstring>

#include <SDL_rotozoom.h>

#include "base/state.h"
#include "picture/bmp.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

SDL_Surface *load_picture(const char *path, int max_w, int max_h, bmp_header *seen)
{
    *seen = {};
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    // SDL reads a bitmap a row at a time. Through stdio's usual buffer of a block, a third of
    // every row was copied twice, by an extra read into the buffer and out again: 1.4 M
    // instructions for a 4000 x 3000 map. glibc reads a request longer than a buffer below 128
    // bytes straight into the caller's memory, whole, so each row is one read; the small
    // fields of the headers and palettes still come out of the buffer. The bytes are the same.
    char buffer[READ_BUFFER_SIZE];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    if (check_bmp_file(f, max_w, max_h, seen) != bmp_verdict::ok) {
        std::fclose(f);
        return nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFP(f, 1);
    if (!rw) {
        std::fclose(f);
        return nullptr;
    }
    return SDL_LoadBMP_RW(rw, 1);
}

pixel_layout own_conversion(const SDL_Surface *picture, const SDL_Surface *target)
{
    const SDL_PixelFormat *p = picture->format;
    const SDL_PixelFormat *t = target->format;
    if (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY) || SDL_MUSTLOCK(picture) ||
        t->BitsPerPixel != 16 || t->Rmask != 0xF800 || t->Gmask != 0x07E0 || t->Bmask != 0x001F)
        return pixel_layout::other;
    if (p->BitsPerPixel == 32 && p->Rmask == 0x000000FF && p->Gmask == 0x0000FF00 &&
        p->Bmask == 0x00FF0000)
        return pixel_layout::rgba;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN && p->BitsPerPixel == 24 && p->Rmask == 0xFF0000 &&
        p->Gmask == 0x00FF00 && p->Bmask == 0x0000FF)
        return pixel_layout::bgr;
    if (p->BitsPerPixel == 16 && p->Rmask == 0xF800 && p->Gmask == 0x07E0 && p->Bmask == 0x001F)
        return pixel_layout::same;
    return pixel_layout::other;
}

// SDL 1.2 blits the map's layout (red in the low byte) and 24-bit bitmaps to 5-6-5 with its
// generic converter, about 55 instructions a pixel, and copies 5-6-5 with 2. The conversion here
// costs about 5 a pixel (3.5 for 24 bits), the copy a tenth of one, and both give the same
// values: they copy the pixels that SDL_UpperBlit would copy, clipped by its rules (clip_blit),
// each converted by SDL's own rule (blit.h), and write the same rectangle back. Every other
// picture goes to SDL.
void blit_picture(SDL_Surface *picture, SDL_Rect *source, SDL_Surface *to, SDL_Rect *at)
{
    pixel_layout layout = own_conversion(picture, to);
    if (layout == pixel_layout::other) {
        SDL_UpperBlit(picture, source, to, at);
        return;
    }
    area from = source ? area_of(*source) : area{};
    blit_span span = clip_blit(picture->w, picture->h, source ? &from : nullptr, at ? at->x : 0,
                               at ? at->y : 0, area_of(to->clip_rect));
    if (at)
        *at = {static_cast<Sint16>(span.dst_x), static_cast<Sint16>(span.dst_y),
               static_cast<Uint16>(span.w), static_cast<Uint16>(span.h)};
    if (span.w == 0)
        return;
    bool locked = SDL_MUSTLOCK(to);
    if (locked && SDL_LockSurface(to) < 0)
        return;  // as SDL's blit does: nothing is copied
    const auto *src = static_cast<const Uint8 *>(picture->pixels) + span.src_y * picture->pitch;
    auto *dst = static_cast<Uint16 *>(to->pixels) + span.dst_y * (to->pitch / 2) + span.dst_x;
    switch (layout) {
    case pixel_layout::rgba:
        rgba_rows_to_565(reinterpret_cast<const Uint32 *>(src) + span.src_x, picture->pitch / 4,
                         dst, to->pitch / 2, span.w, span.h);
        break;
    case pixel_layout::bgr:
        bgr_rows_to_565(src + span.src_x * 3, picture->pitch, dst, to->pitch / 2, span.w,
                        span.h);
        break;
    default:
        for (int r = 0; r < span.h; r++)
            std::memcpy(dst + r * (to->pitch / 2), src + r * picture->pitch + span.src_x * 2,
                        static_cast<std::size_t>(span.w) * 2);
        break;
    }
    if (locked)
        SDL_UnlockSurface(to);
}

void blit_to_screen(SDL_Surface *picture, SDL_Rect *source, SDL_Rect *target)
{
    blit_picture(picture, source, screen, target);
}

bool pixel_rows_of(const SDL_Surface *picture, pixel_rows *out)
{
    const SDL_PixelFormat *p = picture->format;
    if (picture->flags & SDL_SRCCOLORKEY || SDL_MUSTLOCK(picture) ||
        SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return false;
    const auto *pixels = static_cast<const std::uint8_t *>(picture->pixels);
    if (p->BitsPerPixel == 32 && p->Rmask == 0x000000FF && p->Gmask == 0x0000FF00 &&
        p->Bmask == 0x00FF0000) {
        *out = {pixels, picture->pitch, 4, 0, 1, 2, 3};  // zoomSurface mixes the fourth byte too
        return true;
    }
    if (p->BitsPerPixel == 24 && p->Rmask == 0xFF0000 && p->Gmask == 0x00FF00 &&
        p->Bmask == 0x0000FF) {
        *out = {pixels, picture->pitch, 3, 2, 1, 0, -1};
        return true;
    }
    return false;
}

// zoomSurface converts any picture but an 8-bit or 32-bit one to 32 bits first, all of it, and
// then scales all of it; a thumbnail reads four pixels for each of its own. zoomSurface's copy has
// red in the low byte and opaque alpha, which is what the scaler reads from a 24-bit picture.
SDL_Surface *zoom_picture(SDL_Surface *picture, float factor)
{
    double f = static_cast<double>(factor);
    pixel_rows rows;
    if (!pixel_rows_of(picture, &rows)) {
        SDL_Surface *s = zoomSurface(picture, f, f, SMOOTHING_ON);
        if (s)
            SDL_SetAlpha(s, 0, 255);
        return s;
    }
    int w = 0, h = 0;
    zoomSurfaceSize(picture->w, picture->h, f, f, &w, &h);
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00,
                                          0x00FF0000, 0xFF000000);
    if (!s)
        return nullptr;
    SDL_SetAlpha(s, 0, 255);
    zoom_to_rgba(rows, zoom_axis_of(picture->w, w), zoom_axis_of(picture->h, h), w, h,
                 static_cast<std::uint8_t *>(s->pixels), s->pitch);
    return s;
}
