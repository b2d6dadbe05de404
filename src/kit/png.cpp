// PNG output with libpng's simplified interface.
#include "kit/png.h"

#include <cstring>
#include <vector>

#include <png.h>

#include "kit/base/whole_file.h"

bool write_png(const std::string &path, SDL_Surface *surface, std::string *error)
{
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        *error = "nothing to write";
        return false;
    }
    std::size_t w = static_cast<std::size_t>(surface->w), h = static_cast<std::size_t>(surface->h);
    std::vector<unsigned char> rgb(w * h * 3);
    bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    int bpp = surface->format->BytesPerPixel;
    for (std::size_t y = 0; y < h; y++) {
        const auto *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        for (std::size_t x = 0; x < w; x++) {
            Uint32 v = 0;
            std::memcpy(&v, row + x * static_cast<std::size_t>(bpp), static_cast<std::size_t>(bpp));
            unsigned char *out = &rgb[(y * w + x) * 3];
            SDL_GetRGB(v, surface->format, &out[0], &out[1], &out[2]);
        }
    }
    if (locked)
        SDL_UnlockSurface(surface);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    // Once for the size, once into the bytes.
    png_alloc_size_t size = 0;
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
    std::string bytes(ok ? size : 0, '\0');
    ok = ok && png_image_write_to_memory(&image, &bytes[0], &size, 0, rgb.data(), 0, nullptr) != 0;
    if (!ok)
        *error = image.message[0] ? image.message : "libpng cannot write it";
    png_image_free(&image);
    if (!ok)
        return false;
    bytes.resize(size);
    return write_whole_file(path, bytes, error);
}
