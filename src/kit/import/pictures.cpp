// Decoding with SDL_image, which reads PNG, JPEG, BMP, GIF, TGA, TIFF and more.
#include "kit/import/pictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <SDL_image.h>
#include <SDL_rotozoom.h>

#include "base/config.h"

surface_ptr load_flat_picture(const std::filesystem::path &file, const picture_role &role)
{
    surface_ptr picture(IMG_Load(file.c_str()));
    if (!picture)
        throw std::runtime_error(file.string() + ": cannot be read as a picture: " +
                                 IMG_GetError());
    if (picture->w < 1 || picture->h < 1 || picture->w > role.max_w || picture->h > role.max_h)
        throw std::runtime_error(file.string() + ": is " + std::to_string(picture->w) + " x " +
                                 std::to_string(picture->h) + " pixels; as " +
                                 role.device_name + " it may be at most " +
                                 std::to_string(role.max_w) + " x " +
                                 std::to_string(role.max_h));
    surface_ptr flat = new_surface(picture->w, picture->h);
    SDL_PixelFormat *f = picture->format;
    bool keyed = (picture->flags & SDL_SRCCOLORKEY) != 0;
    if (f->Amask == 0 && !keyed) {
        if (SDL_BlitSurface(picture.get(), nullptr, flat.get(), nullptr) != 0)
            throw std::runtime_error(file.string() + ": cannot be converted: " + SDL_GetError());
        return flat;
    }
    // Transparent pixels, by alpha or colour key, show white. SDL's own alpha blit would put
    // opaque pixels one level off, so each is mixed here.
    if (SDL_LockSurface(picture.get()) != 0)
        throw std::runtime_error(file.string() + ": cannot be converted: " + SDL_GetError());
    int bytes = f->BytesPerPixel;
    for (int y = 0; y < picture->h; y++) {
        const Uint8 *row = static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch;
        Uint32 *out = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(flat->pixels) +
                                                 y * flat->pitch);
        for (int x = 0; x < picture->w; x++) {
            const Uint8 *p = row + x * bytes;
            Uint32 raw = 0;
            switch (bytes) {
            case 1: raw = p[0]; break;
            case 2: raw = *reinterpret_cast<const Uint16 *>(p); break;
            case 3:
                raw = SDL_BYTEORDER == SDL_LIL_ENDIAN
                          ? static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16)
                          : static_cast<Uint32>(p[2] | p[1] << 8 | p[0] << 16);
                break;
            default: raw = *reinterpret_cast<const Uint32 *>(p); break;
            }
            Uint8 r = 255, g = 255, b = 255, a = 0;
            if (!(keyed && raw == f->colorkey))
                SDL_GetRGBA(raw, f, &r, &g, &b, &a);
            auto mix = [a](Uint8 c) {
                return static_cast<Uint32>((c * a + 255 * (255 - a) + 127) / 255);
            };
            out[x] = mix(r) << 16 | mix(g) << 8 | mix(b);
        }
    }
    SDL_UnlockSurface(picture.get());
    return flat;
}

surface_ptr fit_thumbnail(SDL_Surface *map)
{
    double f = std::min(static_cast<double>(THUMB_BOX_W) / map->w,
                        static_cast<double>(THUMB_BOX_H) / map->h);
    int tw = std::clamp(static_cast<int>(std::lround(map->w * f)), 1, THUMB_BOX_W);
    int th = std::clamp(static_cast<int>(std::lround(map->h * f)), 1, THUMB_BOX_H);
    // Smoothing alone samples too few pixels at such factors and breaks lines into dots; the
    // box filter stops short of the size on each axis, so that only a little zoom is left.
    int step = std::max(1, static_cast<int>(1.0 / f) - 1);
    int sx = std::clamp(map->w / tw, 1, step), sy = std::clamp(map->h / th, 1, step);
    surface_ptr boxed(shrinkSurface(map, sx, sy));
    if (!boxed)
        throw std::runtime_error("the thumbnail cannot be made: shrinkSurface failed");
    surface_ptr zoomed(zoomSurface(boxed.get(), static_cast<double>(tw) / boxed->w,
                                   static_cast<double>(th) / boxed->h, SMOOTHING_ON));
    if (!zoomed || zoomed->w != tw || zoomed->h != th)
        throw std::runtime_error("the thumbnail cannot be made: zoomSurface failed");
    surface_ptr thumb = new_surface(tw, th);
    SDL_SetAlpha(zoomed.get(), 0, 255);  // a plain copy, not an alpha blend
    if (SDL_BlitSurface(zoomed.get(), nullptr, thumb.get(), nullptr) != 0)
        throw std::runtime_error(std::string("the thumbnail cannot be made: ") + SDL_GetError());
    return thumb;
}

bool decoded_size(const std::filesystem::path &file, long long *w, long long *h,
                   std::string *why)
{
    surface_ptr picture(IMG_Load(file.c_str()));
    if (!picture) {
        *why = IMG_GetError();
        return false;
    }
    *w = picture->w;
    *h = picture->h;
    return true;
}
