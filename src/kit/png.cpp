// PNG output with libpng's simplified interface.
#include "kit/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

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

    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    temporary = name.data();
    // mkstemp's file is the owner's alone; a picture is for all to read, as umask allows.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE *f = ::fdopen(fd, "wb");
    if (!f) {
        *error = std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
    if (!ok)
        *error = image.message[0] ? image.message : "libpng cannot write it";
    png_image_free(&image);
    if (ok && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0)) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
