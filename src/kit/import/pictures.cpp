// Decoding the accepted formats: the size from the header is checked before the pixels are
// allocated, and any fault or warning of the decoder is an error.
#include "kit/import/pictures.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "kit/base/config.h"
#include "kit/bounded.h"
#include "kit/import/orientation.h"
#include "kit/import/picture_header.h"
#include "picture/bmp.h"

namespace fs = std::filesystem;

namespace {

// The model that holds the picture names its file.
[[noreturn]] void fail(const std::string &why) { throw picture_fault(why); }

// The bytes a picture file of role may take: its largest size uncompressed at 32 bits.
std::size_t file_bound(const picture_role &role)
{
    return static_cast<std::size_t>(role.max_w) * static_cast<std::size_t>(role.max_h) * 4 +
           PICTURE_EXTRA_BYTES;
}

// The size checked is the upright one, the picture's size once turned by its orientation.
void check_size(long long w, long long h, const picture_role &role, int orientation = 1)
{
    oriented_size(orientation, w, h, &w, &h);
    if (w < 1 || h < 1 || w > role.max_w || h > role.max_h)
        fail("is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; as " +
                       role.device_name + " it may be at most " + std::to_string(role.max_w) +
                       " x " + std::to_string(role.max_h));
}

// One channel of a pixel of coverage a mixed onto white, rounded; opaque ones come through as
// they are.
Uint32 channel_on_white(unsigned c, unsigned a)
{
    return (c * a + 255 * (255 - a) + 127) / 255;
}

// Pixels whose alpha is in their top byte mixed onto white, in place; SDL's own alpha blit
// would put opaque pixels one level off.
void on_white(SDL_Surface *s)
{
    for (int y = 0; y < s->h; y++) {
        Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            Uint32 p = row[x];
            unsigned a = p >> 24;
            row[x] = channel_on_white(p >> 16 & 0xFF, a) << 16 |
                     channel_on_white(p >> 8 & 0xFF, a) << 8 | channel_on_white(p & 0xFF, a);
        }
    }
}

// The picture as it stands upright: a photo's pixels are stored as the camera lay.
scratch_surface upright(scratch_surface flat, int orientation)
{
    if (orientation == 1)
        return flat;
    long long w, h;
    oriented_size(orientation, flat->w, flat->h, &w, &h);
    scratch_surface out = new_surface(static_cast<int>(w), static_cast<int>(h));
    const auto *in = static_cast<const Uint8 *>(flat->pixels);
    for (int y = 0; y < out->h; y++) {
        auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; x++) {
            int sx, sy;
            stored_pixel(orientation, flat->w, flat->h, x, y, &sx, &sy);
            row[x] = reinterpret_cast<const Uint32 *>(in + sy * flat->pitch)[sx];
        }
    }
    return out;
}

scratch_surface load_png(const fs::path &source, const fs::path &file, const picture_role &role,
                         int orientation)
{
    file_bytes state;
    int fd = open_within(source.string(), file.string(), &state);
    if (fd < 0)
        fail(file_state_text(state, 0));
    file_ptr f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        fail("cannot be read");
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    struct image_freer {
        png_image *i;
        ~image_freer() { png_image_free(i); }
    } freer{&image};
    if (!png_image_begin_read_from_stdio(&image, f.get()))
        fail(std::string("cannot be read as PNG: ") + image.message);
    check_size(image.width, image.height, role, orientation);
    // Straight into the surface: its 0x00RRGGBB pixels are BGRA bytes on a little-endian
    // machine, the alpha where the surface keeps nothing.
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    scratch_surface flat = new_surface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, flat->pixels, flat->pitch, nullptr))
        fail(std::string("is cut or spoilt: ") + image.message);
    if (image.warning_or_error & PNG_IMAGE_WARNING)
        fail(std::string("is spoilt (the PNG decoder warns: ") + image.message + ")");
    // Opaque pixels come through the mix unchanged; it also clears the alpha byte.
    on_white(flat.get());
    return upright(std::move(flat), orientation);
}

scratch_surface load_jpeg(const fs::path &source, const fs::path &file, const picture_role &role,
                          int orientation)
{
    std::size_t bound = file_bound(role);
    file_bytes r = read_within(source.string(), file.string(), bound);
    if (r.state != file_state::regular)
        fail(file_state_text(r, bound));
    struct handle {
        tjhandle h = tjInitDecompress();
        ~handle()
        {
            if (h)
                tjDestroy(h);
        }
    } tj;
    if (!tj.h)
        fail("TurboJPEG cannot start");
    auto *bytes = reinterpret_cast<unsigned char *>(&r.data[0]);
    auto size = static_cast<unsigned long>(r.data.size());
    int w = 0, h = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(tj.h, bytes, size, &w, &h, &subsampling, &colours) != 0)
        fail(std::string("cannot be read as JPEG: ") + tjGetErrorStr2(tj.h));
    check_size(w, h, role, orientation);
    scratch_surface flat = new_surface(w, h);
    // BGRX is the byte order of the surface's 0x00RRGGBB pixels on a little-endian machine.
    int format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
    if (tjDecompress2(tj.h, bytes, size, static_cast<unsigned char *>(flat->pixels), w,
                      flat->pitch, h, format, TJFLAG_STOPONWARNING) != 0)
        fail(std::string("is cut or spoilt (") + tjGetErrorStr2(tj.h) + ")");
    return upright(std::move(flat), orientation);
}

// Any surface SDL holds as plain colours on white: palettes, colour keys and alpha.
scratch_surface flattened(SDL_Surface *picture)
{
    scratch_surface flat = new_surface(picture->w, picture->h);
    SDL_PixelFormat *f = picture->format;
    bool keyed = (picture->flags & SDL_SRCCOLORKEY) != 0;
    if (f->Amask == 0 && !keyed) {
        if (SDL_BlitSurface(picture, nullptr, flat.get(), nullptr) != 0)
            fail(std::string("cannot be converted: ") + SDL_GetError());
        return flat;
    }
    if (SDL_LockSurface(picture) != 0)
        fail(std::string("cannot be converted: ") + SDL_GetError());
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
            out[x] = channel_on_white(r, a) << 16 | channel_on_white(g, a) << 8 |
                     channel_on_white(b, a);
        }
    }
    SDL_UnlockSurface(picture);
    return flat;
}

scratch_surface load_bmp(const fs::path &source, const fs::path &file, const picture_role &role)
{
    std::size_t bound = file_bound(role);
    file_bytes r = read_within(source.string(), file.string(), bound);
    if (r.state != file_state::regular)
        fail(file_state_text(r, bound));
    bmp_header h;
    const auto *bytes = reinterpret_cast<const unsigned char *>(r.data.data());
    if (!parse_bmp_header(bytes, r.data.size(), &h) || !bmp_fits(h, role.max_w, role.max_h))
        fail("has a bitmap header SDL cannot hold, or one larger than " +
                       role.device_name + " may be");
    if (static_cast<long long>(r.data.size()) < bmp_bytes_needed(h))
        fail("is cut off: " + std::to_string(r.data.size()) + " bytes, where its bitmap "
                   "header needs " + std::to_string(bmp_bytes_needed(h)));
    SDL_RWops *rw = SDL_RWFromConstMem(r.data.data(), static_cast<int>(r.data.size()));
    scratch_surface picture(rw ? SDL_LoadBMP_RW(rw, 1) : nullptr);
    if (!picture)
        fail(std::string("cannot be read as BMP: ") + SDL_GetError());
    check_size(picture->w, picture->h, role);
    return flattened(picture.get());
}

}  // namespace

scratch_surface load_flat_picture(const fs::path &source, const fs::path &file,
                                  const picture_role &role)
{
    file_bytes state;
    int fd = open_within(source.string(), file.string(), &state);
    if (fd < 0)
        fail(file_state_text(state, 0));
    picture_format format = read_picture_header_of(fd).format;
    int orientation = file_orientation(fd);
    ::close(fd);
    switch (format) {
    case picture_format::png: return load_png(source, file, role, orientation);
    case picture_format::jpeg: return load_jpeg(source, file, role, orientation);
    case picture_format::bmp: return load_bmp(source, file, role);
    default: break;
    }
    fail(std::string("is no ") + PICTURE_FORMATS + " picture");
}
