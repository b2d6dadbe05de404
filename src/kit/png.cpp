// PNG output with libpng's simplified interface.
#include "kit/png.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <png.h>

#include "kit/base/whole_file.h"

namespace {

std::uint32_t crc32_of(const unsigned char *p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu)
{
    for (std::size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

void put_be32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The tEXt chunk that marks the kit's own pictures, right after the 8-byte signature and the
// 25-byte IHDR chunk.
std::string marker_chunk()
{
    std::string body = std::string("tEXt") + "Software" + '\0' + PNG_MARK;
    std::string chunk;
    put_be32(chunk, static_cast<std::uint32_t>(body.size() - 4));
    chunk += body;
    put_be32(chunk, crc32_of(reinterpret_cast<const unsigned char *>(body.data()), body.size()) ^
                        0xFFFFFFFFu);
    return chunk;
}

constexpr std::size_t MARK_AT = 8 + 25;

}  // namespace

bool png_bytes(SDL_Surface *surface, std::string *bytes, std::string *error)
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
    png_alloc_size_t size = 0;
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
    std::vector<unsigned char> encoded(ok ? size : 0);
    if (ok)
        ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    if (!ok)
        *error = image.message[0] ? image.message : "libpng cannot write it";
    png_image_free(&image);
    if (!ok)
        return false;
    bytes->assign(reinterpret_cast<const char *>(encoded.data()), size);
    bytes->insert(MARK_AT, marker_chunk());
    return true;
}

bool made_here(const std::string &start)
{
    std::string mark = marker_chunk();
    return start.size() >= MARK_AT + mark.size() &&
           start.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && start.compare(MARK_AT, mark.size(), mark) == 0;
}

bool write_png(const std::string &path, SDL_Surface *surface, std::string *error)
{
    std::string bytes;
    if (!png_bytes(surface, &bytes, error))
        return false;
    return write_whole_file(path, bytes, error);
}

bool stream_png(const std::string &path, SDL_Surface *surface, std::string *error)
{
    std::string bytes;
    if (!png_bytes(surface, &bytes, error))
        return false;
    // Without blocking on a FIFO no one reads; then blocking again, as a stream is written.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENXIO ? "nothing reads from it" : std::strerror(errno);
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = write_all(fd, bytes, error);
    if (::close(fd) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    return ok;
}
