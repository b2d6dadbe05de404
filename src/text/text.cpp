// EUC-KR to UTF-8 through iconv, the font file read by position, and text drawing.
#include "text/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include "base/state.h"
#include "base/surface.h"
#include "text/glyph_cache.h"

namespace {

bool is_euckr_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// The font file as SDL_ttf's stream reads it: FreeType asks for a few bytes at a time at scattered
// places, and SDL_ttf makes each request a seek and a read. Through stdio each pair cost about 700
// instructions, 0.4 M of a page's opening; here a seek only notes the place and a read is one
// pread there. The bytes, and so the glyphs, are the same; nothing of the file is held.
struct font_file {
    int fd;
    long position;
};

font_file *file_of(SDL_RWops *rw) { return static_cast<font_file *>(rw->hidden.unknown.data1); }

int font_seek(SDL_RWops *rw, int offset, int whence)
{
    font_file *f = file_of(rw);
    long base = f->position;
    if (whence == RW_SEEK_SET) {
        base = 0;
    } else if (whence == RW_SEEK_END) {
        off_t end = lseek(f->fd, 0, SEEK_END);
        if (end < 0) {
            SDL_Error(SDL_EFSEEK);
            return -1;
        }
        base = static_cast<long>(end);
    } else if (whence != RW_SEEK_CUR) {
        SDL_SetError("Unknown value for 'whence'");
        return -1;
    }
    long to = base + offset;
    if (to < 0 || to > 0x7FFFFFFFL) {
        SDL_Error(SDL_EFSEEK);
        return -1;
    }
    f->position = to;
    return static_cast<int>(to);
}

int font_read(SDL_RWops *rw, void *ptr, int size, int maxnum)
{
    font_file *f = file_of(rw);
    if (size <= 0 || maxnum <= 0)
        return 0;
    std::size_t want = static_cast<std::size_t>(size) * static_cast<std::size_t>(maxnum);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = pread(f->fd, static_cast<char *>(ptr) + got, want - got,
                          static_cast<off_t>(f->position) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                SDL_Error(SDL_EFREAD);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    f->position += static_cast<long>(got);
    return static_cast<int>(got / static_cast<std::size_t>(size));
}

int font_write(SDL_RWops *, const void *, int, int)
{
    SDL_Error(SDL_EFWRITE);
    return 0;
}

int font_close(SDL_RWops *rw)
{
    font_file *f = file_of(rw);
    int status = close(f->fd);
    delete f;
    SDL_FreeRW(rw);
    return status;
}

}  // namespace

std::size_t euckr_valid_prefix(const char *s, std::size_t len)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    std::size_t i = 0;
    while (i < len) {
        if (u[i] >= 0x01 && u[i] <= 0x7F)
            i += 1;
        else if (is_euckr_byte(u[i]) && i + 1 < len && is_euckr_byte(u[i + 1]))
            i += 2;
        else
            break;
    }
    return i;
}

std::size_t euckr_cut(const char *s, std::size_t len, std::size_t max)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    std::size_t i = 0;
    while (i < len) {
        std::size_t n = (u[i] >= 0x80 && i + 1 < len && u[i + 1] >= 0x80) ? 2 : 1;
        if (i + n > max)
            break;
        i += n;
    }
    return i;
}

char *euckr_to_utf(const char *str)
{
    std::size_t len = std::strlen(str);
    // Only whole, valid characters go to iconv, so the result is always valid UTF-8.
    std::size_t in_left = euckr_valid_prefix(str, len);
    std::size_t out_left = len * 4 < UTF8_SIZE - 1 ? len * 4 : UTF8_SIZE - 1;
    std::memset(utf8_buffer, 0, sizeof utf8_buffer);
    utf8_whole = false;

    // One converter for the program's life: opening one costs more than converting a line, and
    // the labels are converted on every redraw. Each conversion starts it from its initial state.
    static iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-8", "EUC-KR");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::printf("iconv_open failed!\n");
        return utf8_buffer;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(str);
    char *out = utf8_buffer;
    // Stops by itself before a character that would not fit or that iconv rejects, such as a
    // well-formed pair that KS X 1001 leaves empty; whole only when it got to the end.
    iconv(cd, &in, &in_left, &out, &out_left);
    utf8_whole = in == str + len;
    return utf8_buffer;
}

TTF_Font *open_font(const char *path, int points)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    auto *file = new (std::nothrow) font_file{fd, 0};
    SDL_RWops *rw = file ? SDL_AllocRW() : nullptr;
    if (!rw) {
        delete file;
        close(fd);
        return nullptr;
    }
    rw->seek = font_seek;
    rw->read = font_read;
    rw->write = font_write;
    rw->close = font_close;
    rw->hidden.unknown.data1 = file;
    return TTF_OpenFontRW(rw, 1, points);
}

SDL_Surface *RenderText(TTF_Font *font, SDL_Color scColor, const char *acMsgBuf, Uint8 cStyle)
{
    return render_line(font, euckr_to_utf(acMsgBuf), scColor, cStyle);
}

int DrawText(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *srRect, SDL_Color scColor,
             const char *acMsgBuf, Uint8 cStyle)
{
    scratch_surface picture(RenderText(font, scColor, acMsgBuf, cStyle));
    if (!picture)
        return 0;
    SDL_UpperBlit(picture.get(), nullptr, sfScreen, srRect);
    return 0;
}
