// load_picture, the conversions to the screen and the scaling of whole pictures.
#include "picture/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <SDL_rotozoom.h>

#include "base/state.h"
#include "picture/bmp.h"
#include "picture/indexed.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

// A bitmap file read a block at a time: one pread of READ_BUFFER_SIZE bytes wherever a read
// finds the block it holds ended, so a whole file costs one system call a block. SDL's reader
// reads through it as a stream (its seeks only note the place); the viewer's own reader takes
// the header and the palette from it and reads large runs of rows straight into the picture.
struct block_file {
    int fd = -1;
    long long size = 0;
    long long at = 0;          // where the next read starts
    long long start = 0;       // the file's byte held in buffer[0]
    std::size_t held = 0;      // bytes of the buffer that are the file's
    unsigned char buffer[READ_BUFFER_SIZE];
};

void close_block_file(block_file *b)
{
    ::close(b->fd);
    delete b;
}

// pread until n bytes or the end of the file; the bytes read, or -1 on an error.
long long pread_all(int fd, void *to, std::size_t n, long long at)
{
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, static_cast<char *>(to) + got, n - got,
                          static_cast<off_t>(at + static_cast<long long>(got)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

// Copies up to n bytes from b->at on, as stdio's fread would, and moves b->at past them.
std::size_t block_read(block_file *b, void *to, std::size_t n)
{
    std::size_t done = 0;
    while (done < n && b->at < b->size) {
        if (b->at < b->start || b->at >= b->start + static_cast<long long>(b->held)) {
            // No more than the file holds: a read past its end would be one call more.
            long long rest = b->size - b->at;
            std::size_t want = rest < static_cast<long long>(sizeof b->buffer)
                                   ? static_cast<std::size_t>(rest)
                                   : sizeof b->buffer;
            long long got = pread_all(b->fd, b->buffer, want, b->at);
            if (got <= 0)
                break;
            b->start = b->at;
            b->held = static_cast<std::size_t>(got);
        }
        auto offset = static_cast<std::size_t>(b->at - b->start);
        std::size_t k = b->held - offset < n - done ? b->held - offset : n - done;
        std::memcpy(static_cast<char *>(to) + done, b->buffer + offset, k);
        done += k;
        b->at += static_cast<long long>(k);
    }
    return done;
}

block_file *block_of(SDL_RWops *rw) { return static_cast<block_file *>(rw->hidden.unknown.data1); }

int block_seek(SDL_RWops *rw, int offset, int whence)
{
    block_file *b = block_of(rw);
    long long base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? b->at : b->size;
    long long to = base + offset;
    if ((whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) || to < 0 ||
        to > 0x7FFFFFFFLL) {
        SDL_Error(SDL_EFSEEK);
        return -1;
    }
    b->at = to;
    return static_cast<int>(to);
}

int block_rw_read(SDL_RWops *rw, void *ptr, int size, int maxnum)
{
    if (size <= 0 || maxnum <= 0)
        return 0;
    std::size_t want = static_cast<std::size_t>(size) * static_cast<std::size_t>(maxnum);
    return static_cast<int>(block_read(block_of(rw), ptr, want) / static_cast<std::size_t>(size));
}

int block_write(SDL_RWops *, const void *, int, int)
{
    SDL_Error(SDL_EFWRITE);
    return -1;
}

int block_close(SDL_RWops *rw)
{
    if (rw) {
        close_block_file(block_of(rw));
        SDL_FreeRW(rw);
    }
    return 0;
}

// SDL's reader over the block reader, which it closes.
SDL_Surface *sdl_read(block_file *b)
{
    SDL_RWops *rw = SDL_AllocRW();
    if (!rw) {
        close_block_file(b);
        return nullptr;
    }
    b->at = 0;
    rw->seek = block_seek;
    rw->read = block_rw_read;
    rw->write = block_write;
    rw->close = block_close;
    rw->hidden.unknown.data1 = b;
    return SDL_LoadBMP_RW(rw, 1);
}

constexpr int ROWS_PER_CALL = 1024;           // IOV_MAX: the rows one readv fills
constexpr long long COPIED_MAX = 256 * 1024;  // rows of pictures this small come through the block

// The file's rows straight into the picture's rows, those of a bottom-up file in reverse: after
// one seek to the first row, each readv fills up to ROWS_PER_CALL rows (readv, not preadv, which
// C libraries before 2.10 lack, as the device's does). The picture's pitch is the file's row
// stride; the last row needs only its first `last` bytes. Small or narrow pictures, whose rows
// would make more calls than the file has blocks, come through the block reader.
bool read_rows(block_file *b, const bmp_header &h, SDL_Surface *s, long long last)
{
    int rows = s->h;
    bool top_down = h.height < 0;
    long long stride = s->pitch;
    auto *pixels = static_cast<Uint8 *>(s->pixels);
    auto row_of = [&](int file_row) {
        return pixels + (top_down ? file_row : rows - 1 - file_row) * stride;
    };
    auto length_of = [&](int file_row) {
        return static_cast<std::size_t>(file_row == rows - 1 ? last : stride);
    };
    auto data = static_cast<long long>(h.data_offset);
    if (stride * rows <= COPIED_MAX || stride * ROWS_PER_CALL < READ_BUFFER_SIZE) {
        b->at = data;
        for (int r = 0; r < rows; r++)
            if (block_read(b, row_of(r), length_of(r)) != length_of(r))
                return false;
        return true;
    }
    // The rows lie one after another from the data offset, so the file's own position carries
    // each readv on from where the last one ended.
    if (lseek(b->fd, static_cast<off_t>(data), SEEK_SET) != static_cast<off_t>(data))
        return false;
    iovec parts[ROWS_PER_CALL];
    for (int first = 0; first < rows; first += ROWS_PER_CALL) {
        int n = rows - first < ROWS_PER_CALL ? rows - first : ROWS_PER_CALL;
        for (int k = 0; k < n; k++)
            parts[k] = {row_of(first + k), length_of(first + k)};
        int from = 0;  // a short read leaves the rest of the run to do
        while (from < n) {
            ssize_t got = readv(b->fd, parts + from, n - from);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            auto left = static_cast<std::size_t>(got);
            while (from < n && left >= parts[from].iov_len)
                left -= parts[from++].iov_len;
            if (from < n && left) {
                parts[from].iov_base = static_cast<char *>(parts[from].iov_base) + left;
                parts[from].iov_len -= left;
            }
        }
    }
    return true;
}

// The layouts the viewer reads itself: every depth SDL reads but 15 bits, uncompressed or with
// bit fields. Every other goes to SDL's reader.
bool own_reader_takes(const bmp_header &h)
{
    return (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 ||
            h.bits == 32) &&
           (h.compression == 0 || h.compression == 3);
}

// A little-endian 32-bit field read through the block reader; 0 past the end, as SDL's.
Uint32 read_le32(block_file *b)
{
    unsigned char c[4] = {};
    block_read(b, c, sizeof c);
    return static_cast<Uint32>(c[0] | c[1] << 8 | c[2] << 16) | static_cast<Uint32>(c[3]) << 24;
}

// The empty picture for the rows, with the palette read as SDL's reader reads it; nullptr for
// a palette SDL's reader refuses. A 1- or 4-bit picture keeps its depth, where SDL's reader
// spreads it to 8 bits: its indices are the same, and so is every colour they name.
SDL_Surface *own_picture(block_file *b, const bmp_header &h)
{
    bool core = h.info_size == 12;
    int rows = h.height < 0 ? -h.height : h.height;
    if (h.bits == 24)
        return SDL_CreateRGBSurface(SDL_SWSURFACE, h.width, rows, 24, 0xFF0000, 0x00FF00,
                                    0x0000FF, 0);
    if (h.bits == 16 || h.bits == 32) {
        // SDL's reader takes the format's usual masks when the rows follow the header, else
        // three masks right after the header fields it knows; masks of 0 are SDL's defaults.
        Uint32 masks[3] = {h.bits == 16 ? 0x7C00u : 0xFF0000u, h.bits == 16 ? 0x03E0u : 0xFF00u,
                           0x001Fu};
        if (h.bits == 32)
            masks[2] = 0xFFu;
        if (h.compression == 3 || h.data_offset != 14 + h.info_size) {
            b->at = 14 + (core ? 12 : 40);
            for (Uint32 &m : masks)
                m = read_le32(b);
        }
        return SDL_CreateRGBSurface(SDL_SWSURFACE, h.width, rows, h.bits, masks[0], masks[1],
                                    masks[2], 0);
    }
    // SDL's reader counts the palette of a 1- or 4-bit picture as one of 8 bits: 256 entries
    // when the header says 0 (the old header cannot say), and it refuses more than 256. It
    // reads them right after the 40 bytes of header it knows (12 of the old one), whatever the
    // header's own size says.
    unsigned long colours = core || h.colours == 0 ? 256 : h.colours;
    if (colours > 256)
        return nullptr;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, h.width, rows, h.bits, 0, 0, 0, 0);
    if (!s)
        return nullptr;
    SDL_Palette *palette = s->format->palette;
    int kept = static_cast<int>(colours) < palette->ncolors ? static_cast<int>(colours)
                                                           : palette->ncolors;
    std::memset(palette->colors, 0,
                sizeof(SDL_Color) * static_cast<std::size_t>(palette->ncolors));
    std::size_t entry = core ? 3 : 4;
    b->at = 14 + (core ? 12 : 40);
    for (int i = 0; i < kept; i++) {
        unsigned char c[4] = {};
        block_read(b, c, entry);  // past the end of the file an entry stays 0, as in SDL's
        palette->colors[i] = {c[2], c[1], c[0], static_cast<Uint8>(core ? 0 : c[3])};
    }
    // The colours SDL's reader checks every index against: 256 for 1- and 4-bit pictures
    // unless the header says fewer.
    palette->ncolors = kept;
    return s;
}

}  // namespace

// Bitmaps are read through a block reader (block_file). SDL's reader spread a 1- or 4-bit
// picture to a byte a pixel with a read call for each byte of the file (through stdio's buffer,
// a system call each 64 bytes), 45 instructions a pixel, and it read other pictures a call a
// row. The viewer reads every depth but 15 bits itself, with the checks and the result of SDL's
// reader, the rows in runs of up to 1024 a call straight into the picture (a copy through a
// buffer costs an instruction a byte); a palette picture is kept as its indices.
SDL_Surface *load_picture(const char *path, int max_w, int max_h, bmp_header *seen)
{
    *seen = {};
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto *b = new (std::nothrow) block_file;
    if (!b) {
        ::close(fd);
        return nullptr;
    }
    b->fd = fd;
    struct stat st;
    b->size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    unsigned char head[54] = {};
    std::size_t n = block_read(b, head, sizeof head);
    if (check_bmp_bytes(head, n, b->size, max_w, max_h, seen) != bmp_verdict::ok) {
        close_block_file(b);
        return nullptr;
    }
    if (!own_reader_takes(*seen))
        return sdl_read(b);
    SDL_Surface *s = own_picture(b, *seen);
    bool ok = s != nullptr;
    if (ok) {
        // SDL's reader needs the last row whole at 8 and 24 bits, only its pixels' bytes below.
        long long used = (static_cast<long long>(s->w) * seen->bits + 7) / 8;
        ok = read_rows(b, *seen, s, seen->bits < 8 ? used : s->pitch);
    }
    // SDL's reader refuses a picture with an index past its palette's colours.
    for (int y = 0; ok && s->format->palette && y < s->h; y++)
        ok = indices_within(static_cast<const Uint8 *>(s->pixels) + y * s->pitch, seen->bits,
                            s->w, s->format->palette->ncolors);
    close_block_file(b);
    if (!ok && s) {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    return s;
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

namespace {

// A 16-bit picture is read through tables of all 65536 values, made once for its layout: the
// channels SDL's blit to 32 bits gives each (4 bytes a value) and its 5-6-5 value.
struct table_16 {
    Uint32 masks[3] = {};
    bool made = false;
    std::uint8_t rgba[65536 * 4];
    Uint16 screen[65536];
};
table_16 tables;

// SDL blits 5-6-5 to 32 bits through a table of its own, whose values follow no one rule
// (most are the fields scaled to 255, some only moved up): its table is had from SDL's blit of
// every value, about 10 instructions a value. Every other 16-bit layout SDL blits by its
// generic rule (channel_of). False when SDL's pictures for it cannot be made.
bool make_tables(const SDL_PixelFormat *p)
{
    // With no field wider than 8 bits, a value's channels are those of its low byte and of its
    // high byte put together (each field's bits simply move): two tables of 256 make the 65536.
    channel_field r = field_of(p->Rmask), g = field_of(p->Gmask), b = field_of(p->Bmask);
    std::uint8_t low[256][4], high[256][4];
    for (std::uint32_t v = 0; v < 256; v++) {
        std::uint8_t *l = low[v], *h = high[v];
        l[0] = static_cast<std::uint8_t>(channel_of(v, r));
        l[1] = static_cast<std::uint8_t>(channel_of(v, g));
        l[2] = static_cast<std::uint8_t>(channel_of(v, b));
        l[3] = 0xFF;
        h[0] = static_cast<std::uint8_t>(channel_of(v << 8, r));
        h[1] = static_cast<std::uint8_t>(channel_of(v << 8, g));
        h[2] = static_cast<std::uint8_t>(channel_of(v << 8, b));
        h[3] = 0xFF;
    }
    for (std::uint32_t v = 0; v < 65536; v++)
        for (int k = 0; k < 4; k++)
            tables.rgba[4 * v + static_cast<std::uint32_t>(k)] =
                static_cast<std::uint8_t>(low[v & 0xFF][k] | high[v >> 8][k]);
    if (p->Rmask == 0xF800 && p->Gmask == 0x07E0 && p->Bmask == 0x001F) {
        SDL_Surface *values = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 16, 0xF800, 0x07E0,
                                                   0x001F, 0);
        SDL_Surface *copy = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0x000000FF,
                                                 0x0000FF00, 0x00FF0000, 0xFF000000);
        bool made = values && copy;
        if (made) {
            SDL_SetAlpha(copy, 0, 255);
            for (int v = 0; v < 65536; v++)
                static_cast<Uint16 *>(values->pixels)[v / 256 * (values->pitch / 2) + v % 256] =
                    static_cast<Uint16>(v);
            SDL_UpperBlit(values, nullptr, copy, nullptr);
            for (int v = 0; v < 65536; v++)
                std::memcpy(tables.rgba + 4 * v,
                            static_cast<const Uint8 *>(copy->pixels) + v / 256 * copy->pitch +
                                4 * (v % 256),
                            4);
        }
        if (values)
            SDL_FreeSurface(values);
        if (copy)
            SDL_FreeSurface(copy);
        if (!made)
            return false;
    }
    // The 5-6-5 value keeps each channel's top bits: that of the low byte's channels and the
    // high byte's put together, for SDL's table too (its two bytes' parts are apart as well).
    Uint16 low_565[256], high_565[256];
    for (std::uint32_t v = 0; v < 256; v++) {
        const std::uint8_t *l = tables.rgba + 4 * v, *h = tables.rgba + 4 * (v << 8);
        low_565[v] = rgb_to_565(l[0], l[1], l[2]);
        high_565[v] = rgb_to_565(h[0], h[1], h[2]);
    }
    for (std::uint32_t v = 0; v < 65536; v++)
        tables.screen[v] = static_cast<Uint16>(low_565[v & 0xFF] | high_565[v >> 8]);
    return true;
}

const table_16 *tables_for(const SDL_PixelFormat *p)
{
    if (!tables.made || tables.masks[0] != p->Rmask || tables.masks[1] != p->Gmask ||
        tables.masks[2] != p->Bmask) {
        tables.made = false;
        if (!make_tables(p))
            return nullptr;
        tables.masks[0] = p->Rmask;
        tables.masks[1] = p->Gmask;
        tables.masks[2] = p->Bmask;
        tables.made = true;
    }
    return &tables;
}

// A 16-bit layout whose fields SDL's rule reads whole: none wider than 8 bits, no alpha.
bool plain_16(const SDL_PixelFormat *p)
{
    if (p->BitsPerPixel != 16 || p->Amask)
        return false;
    for (Uint32 m : {p->Rmask, p->Gmask, p->Bmask})
        if (field_of(m).loss == 0 && (m >> field_of(m).shift) != 0xFF)
            return false;
    return true;
}

// Which byte of a 32-bit pixel a mask is, or -1 for a mask of no whole byte.
int byte_of(Uint32 mask)
{
    for (int k = 0; k < 4; k++)
        if (mask == 0xFFu << (8 * k))
            return k;
    return -1;
}

}  // namespace

const Uint16 *screen_table(const SDL_Surface *picture, Uint16 palette_table[256])
{
    const SDL_PixelFormat *p = picture->format;
    if (p->BitsPerPixel == 16)
        return tables_for(p)->screen;  // made when pixel_rows_of took the picture
    for (int i = 0; i < 256; i++)
        palette_table[i] = 0;
    for (int i = 0; p->palette && i < p->palette->ncolors && i < 256; i++)
        palette_table[i] = rgb_to_565(p->palette->colors[i].r, p->palette->colors[i].g,
                                      p->palette->colors[i].b);
    return palette_table;
}

bool pixel_rows_of(const SDL_Surface *picture, pixel_rows *out)
{
    const SDL_PixelFormat *p = picture->format;
    if (picture->flags & SDL_SRCCOLORKEY || SDL_MUSTLOCK(picture) ||
        SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return false;
    const auto *pixels = static_cast<const std::uint8_t *>(picture->pixels);
    if (p->BitsPerPixel == 32 && p->Rmask == 0x000000FF && p->Gmask == 0x0000FF00 &&
        p->Bmask == 0x00FF0000 && p->Amask == 0xFF000000) {
        *out = {pixels, picture->pitch, 4, 0, 1, 2, 3};  // zoomSurface mixes the fourth byte too
        return true;
    }
    // Any other 32-bit layout of whole bytes: SDL's blit to 32 bits copies each channel and
    // makes alpha opaque.
    if (p->BitsPerPixel == 32 && !p->Amask && byte_of(p->Rmask) >= 0 && byte_of(p->Gmask) >= 0 &&
        byte_of(p->Bmask) >= 0) {
        *out = {pixels, picture->pitch, 4, byte_of(p->Rmask), byte_of(p->Gmask), byte_of(p->Bmask),
                -1};
        return true;
    }
    if (plain_16(p) && tables_for(p)) {
        *out = {pixels, picture->pitch, 0, 0, 1, 2, -1, 16, tables_for(p)->rgba};
        return true;
    }
    if (p->BitsPerPixel == 24 && p->Rmask == 0xFF0000 && p->Gmask == 0x00FF00 &&
        p->Bmask == 0x0000FF) {
        *out = {pixels, picture->pitch, 3, 2, 1, 0, -1};
        return true;
    }
    // SDL's blit to 32 bits gives an index its palette entry's channels and opaque alpha.
    if ((p->BitsPerPixel == 1 || p->BitsPerPixel == 4 || p->BitsPerPixel == 8) && p->palette) {
        *out = {pixels, picture->pitch, 0, 0, 1, 2, -1, p->BitsPerPixel,
                reinterpret_cast<const std::uint8_t *>(p->palette->colors)};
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
