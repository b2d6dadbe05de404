// File and folder helpers that check every step, and the in-memory BMP encoder.
#include "kit/draw/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Reads and writes whole files as byte strings, makes folders, and clears a folder of files no
// longer wanted; the functions share no state. The stdio helpers report through fail, which reads
// errno and so depends on the failed call's code still being there, while the folder helpers carry
// their own std::error_code. bmp_bytes touches no disk: it encodes into memory and compares the
// length with one worked out beforehand.
[[noreturn]] void fail(const std::filesystem::path &p, const char *what)
{
    throw std::runtime_error(p.string() + ": " + what + ": " + std::strerror(errno));
}

struct file_closer {
    void operator()(std::FILE *f) const
    {
        if (f)
            std::fclose(f);
    }
};

}  // namespace

std::string read_bytes(const std::filesystem::path &file)
{
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(file.c_str(), "rb"));
    if (!f)
        fail(file, "cannot open");
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        bytes.append(buf, n);
    // fread gives 0 both at the end of the file and on an error, so a short read is told from a
    // complete one here.
    if (std::ferror(f.get()))
        fail(file, "read error");
    return bytes;
}

void write_bytes(const std::filesystem::path &file, const std::string &bytes)
{
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f)
        fail(file, "cannot create");
    std::size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Buffered bytes may fail to reach the file as late as the flush or the close, so all three
    // results count. The close runs even after a failed write, which keeps the handle from
    // leaking.
    bool flushed = std::fflush(f) == 0;
    bool closed = std::fclose(f) == 0;
    if (n != bytes.size() || !flushed || !closed)
        fail(file, "write error");
}

void make_folder(const std::filesystem::path &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error(folder.string() + ": cannot create folder: " + ec.message());
    if (!std::filesystem::is_directory(folder, ec))
        throw std::runtime_error(folder.string() + ": is not a folder");
}

std::string bmp_bytes(SDL_Surface *picture)
{
    if (!picture)
        throw std::runtime_error("no picture to encode");
    // 24-bit rows padded to four bytes, behind the 14-byte file and 40-byte info headers.
    std::size_t row = (static_cast<std::size_t>(picture->w) * 3 + 3) / 4 * 4;
    // A picture 5 pixels wide has 15 bytes a row, padded to 16; with 3 rows the size is 54 + 48 =
    // 102.
    std::size_t size = 54 + row * static_cast<std::size_t>(picture->h);
    std::vector<char> buf(size + 1024);
    SDL_RWops *rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    if (!rw)
        throw std::runtime_error(std::string("SDL_RWFromMem: ") + SDL_GetError());
    // The 0 leaves rw open, since its position is still needed to learn the length; each path
    // below closes it once.
    if (SDL_SaveBMP_RW(picture, rw, 0) != 0) {
        SDL_RWclose(rw);
        throw std::runtime_error(std::string("SDL_SaveBMP: ") + SDL_GetError());
    }
    int used = SDL_RWtell(rw);
    SDL_RWclose(rw);
    if (used <= 0 || static_cast<std::size_t>(used) != size)
        throw std::runtime_error("SDL_SaveBMP wrote " + std::to_string(used) +
                                 " bytes, expected " + std::to_string(size));
    return std::string(buf.data(), size);
}

void remove_others(const std::filesystem::path &folder, const std::set<std::string> &keep)
{
    std::error_code ec;
    // Names are gathered before the first removal, so the folder does not change under the
    // iterator and a failed listing removes nothing.
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file() && !keep.count(it->path().filename().string()))
            stale.push_back(it->path());
    }
    if (ec)
        throw std::runtime_error(folder.string() + ": cannot list: " + ec.message());
    for (const std::filesystem::path &p : stale)
        if (!std::filesystem::remove(p, ec) || ec)
            throw std::runtime_error(p.string() + ": cannot remove: " + ec.message());
}
