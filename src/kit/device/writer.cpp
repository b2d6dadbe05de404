// The one writer of device folders: staged beside DEST, every file and folder flushed, swapped
// in by one exchange of names (or two renames where the file system has no exchange).
#include "kit/device/writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL_rotozoom.h>

#include "base/config.h"
#include "base/paths.h"
#include "kit/base/catalogue.h"
#include "kit/base/config.h"
#include "kit/bounded.h"
#include "kit/facts.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path &p, const std::string &what, int error)
{
    throw std::runtime_error(p.string() + ": " + what + ": " + std::strerror(error));
}

// dest without a trailing "/", absolute, so that its parent is the folder beside it.
fs::path plain(const fs::path &dest)
{
    fs::path p = fs::absolute(dest).lexically_normal();
    if (p.filename().empty() && p.has_parent_path() && p != p.root_path())
        p = p.parent_path();
    return p;
}

bool lstat_of(const fs::path &p, struct stat *st)
{
    if (::lstat(p.c_str(), st) == 0)
        return true;
    if (errno != ENOENT)
        fail(p, "cannot be looked at", errno);
    return false;
}

void sync_path(const fs::path &p, int flags)
{
    int fd = ::open(p.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(p, "cannot be opened to flush", errno);
    // Some file systems refuse fsync on a folder; what they hold is then flushed with the file
    // system, which is all that can be had there.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        int e = errno;
        ::close(fd);
        fail(p, "cannot be flushed", e);
    }
    ::close(fd);
}

// Where a path lies with every link resolved, for the parts that exist.
fs::path real_of(const fs::path &p)
{
    fs::path absolute = fs::absolute(p).lexically_normal();
    fs::path rest;
    for (fs::path at = absolute; !at.empty(); at = at.parent_path()) {
        char buf[PATH_MAX];
        if (::realpath(at.c_str(), buf))
            return (fs::path(buf) / rest).lexically_normal();
        rest = at.filename() / rest;
        if (at == at.root_path())
            break;
    }
    return absolute;
}

bool beneath(const fs::path &inner, const fs::path &outer)
{
    std::string i = inner.string(), o = outer.string();
    while (i.size() > 1 && i.back() == '/')
        i.pop_back();
    while (o.size() > 1 && o.back() == '/')
        o.pop_back();
    if (o == "/")
        return true;
    return i == o || (i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == '/');
}

// The map folders an existing catalogue names: the last part of each prefix ending in
// "subway/<folder>/".
std::set<std::string> catalogue_folders(const fs::path &dest, const fs::path &catalogue)
{
    std::set<std::string> out;
    struct stat st;
    if (!lstat_of(catalogue, &st) || !S_ISREG(st.st_mode))
        return out;
    file_bytes old = read_within(dest.string(), catalogue.string(), OLD_CATALOGUE_BYTES);
    if (old.state != file_state::regular)
        return out;
    // Paired as the viewer pairs them, whatever the lines.
    for (const catalogue_pair &entry : catalogue_pairs(old.data)) {
        std::string prefix = entry.prefix;
        if (prefix.size() < 2 || prefix.back() != '/')
            continue;
        prefix.pop_back();
        std::size_t slash = prefix.rfind('/');
        std::string folder = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
        std::string above = slash == std::string::npos ? "" : prefix.substr(0, slash);
        bool under_subway = above == "subway" ||
                            (above.size() > 7 && above.compare(above.size() - 7, 7, "/subway") == 0);
        if (under_subway && !folder.empty() && folder != "." && folder != "..")
            out.insert(folder);
    }
    return out;
}

// A new tree under root, every entry made afresh (never through a link) and flushed.
class staged_tree {
public:
    explicit staged_tree(const fs::path &r) : root(r) {}

    void folder(const fs::path &under, mode_t mode = 0755)
    {
        fs::path p = root / under;
        if (::mkdir(p.c_str(), mode) != 0)
            fail(p, "cannot create the folder", errno);
        folders.push_back(p);
    }

    void file(const fs::path &under, const std::string &bytes, mode_t mode = 0644)
    {
        fs::path p = root / under;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            fail(p, "cannot create", errno);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                int e = n < 0 ? errno : ENOSPC;
                ::close(fd);
                fail(p, "cannot be written", e);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0) {
            int e = errno;
            ::close(fd);
            fail(p, "cannot be flushed", e);
        }
        if (::close(fd) != 0)
            fail(p, "cannot be written", errno);
    }

    // A copy of what from is, without following a link: files by a second name where the file
    // system has them (nothing is read or written then), else byte for byte.
    void keep(const fs::path &from, const fs::path &under, dev_t device)
    {
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0)
            fail(from, "cannot be kept", errno);
        fs::path to = root / under;
        mode_t mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
            if (n < 0)
                fail(from, "cannot be kept", errno);
            target[static_cast<std::size_t>(n)] = '\0';
            if (::symlink(target.data(), to.c_str()) != 0)
                fail(to, "cannot make the link", errno);
        } else if (S_ISREG(st.st_mode)) {
            if (::link(from.c_str(), to.c_str()) != 0)
                copy(from, under, mode);
        } else if (S_ISDIR(st.st_mode)) {
            // Removing the old tree later must never reach into another file system.
            if (st.st_dev != device)
                throw std::runtime_error(from.string() + ": another file system is mounted "
                                         "here; the kit keeps only what lies on DEST's own");
            folder(under, mode | 0700);
            std::error_code ec;
            std::vector<fs::path> entries;
            for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
                entries.push_back(it->path().filename());
            if (ec)
                throw std::runtime_error(from.string() + ": cannot be listed: " + ec.message());
            for (const fs::path &e : entries)
                keep(from / e, under / e, device);
            if (::chmod(to.c_str(), mode) != 0)
                fail(to, "cannot take its old permissions", errno);
        } else if (S_ISFIFO(st.st_mode)) {
            if (::mkfifo(to.c_str(), mode) != 0)
                fail(to, "cannot make the FIFO", errno);
        } else {
            throw std::runtime_error(from.string() +
                                     ": is a device or a socket, which the kit cannot keep");
        }
    }

    void flush()
    {
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            sync_path(*it, O_DIRECTORY);
    }

    fs::path root;

private:
    void copy(const fs::path &from, const fs::path &under, mode_t mode)
    {
        int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (in < 0)
            fail(from, "cannot be kept", errno);
        std::string bytes;
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(in, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int e = errno;
                ::close(in);
                fail(from, "cannot be kept", e);
            }
            if (n == 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(in);
        file(under, bytes, mode);
    }

    std::vector<fs::path> folders;
};

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path) == 0 ? 0 : errno;
}

// Removes a tree without following a link (a link is removed, not what it points to) and
// without reaching into another file system mounted inside it.
void remove_tree(const fs::path &p)
{
    int error = ::nftw(p.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    if (error != 0)
        fail(p, "cannot be removed", error > 0 ? error : errno);
}

bool exists_here(const fs::path &p)
{
    struct stat st;
    return lstat_of(p, &st);
}

}  // namespace

fs::path staging_folder(const fs::path &dest)
{
    fs::path d = plain(dest);
    return d.parent_path() / (d.filename().string() + ".subway-data-new");
}

fs::path old_folder(const fs::path &dest)
{
    fs::path d = plain(dest);
    return d.parent_path() / (d.filename().string() + ".subway-data-old");
}

std::vector<std::string> clean_leftovers(const fs::path &dest)
{
    std::vector<std::string> notes;
    fs::path d = plain(dest), staging = staging_folder(d), old = old_folder(d);
    struct stat st;
    // Between the two renames of a swap DEST is missing and the old tree whole: put it back.
    if (!lstat_of(d, &st) && lstat_of(old, &st) && S_ISDIR(st.st_mode)) {
        if (::rename(old.c_str(), d.c_str()) != 0)
            fail(old, "cannot be put back as " + d.string(), errno);
        sync_path(d.parent_path(), O_DIRECTORY);
        notes.push_back(d.string() + " put back from " + old.string() +
                        ", which an interrupted run left");
    }
    for (const fs::path &p : {staging, old})
        if (exists_here(p)) {
            remove_tree(p);
            notes.push_back(p.string() + " removed, which an interrupted run left");
        }
    return notes;
}

std::string overlap_fault(const fs::path &source, const fs::path &dest)
{
    fs::path s = real_of(source), d = real_of(plain(dest));
    if (s == d)
        return "SOURCE and DEST are the same folder: give another DEST";
    if (beneath(d, s))
        return "DEST lies inside SOURCE: give a DEST outside it";
    for (const fs::path &held : {d / "subway", real_of(staging_folder(dest)), real_of(old_folder(dest))})
        if (beneath(s, held))
            return "SOURCE lies inside " + held.string() +
                   ", which the kit replaces: copy it elsewhere first";
    return {};
}

staged_folder stage_device_folder(const device_folder &model, const fs::path &dest)
{
    staged_folder staged;
    fs::path d = plain(dest);
    staged.notes = clean_leftovers(d);

    struct stat st;
    bool had = lstat_of(d, &st);
    if (had && S_ISLNK(st.st_mode))
        throw std::runtime_error(d.string() + ": is a symbolic link; the kit writes no folder "
                                 "through one: give the folder it points to");
    if (had && !S_ISDIR(st.st_mode))
        throw std::runtime_error(d.string() + ": is not a folder");
    std::error_code made;
    if (!had)
        fs::create_directories(d.parent_path(), made);  // as mkdir -p would, for a new DEST
    struct stat parent;
    if (::stat(d.parent_path().c_str(), &parent) != 0)
        fail(d.parent_path(), "cannot be looked at", errno);
    if (had && st.st_dev != parent.st_dev)
        throw std::runtime_error(d.string() + ": is where a file system is mounted; the kit "
                                 "writes the new folder beside DEST and swaps it in: give a "
                                 "folder inside it");

    fs::path catalogue = model.catalogue_file, subway = catalogue.parent_path();
    struct stat sub;
    if (had && lstat_of(d / subway, &sub) && S_ISLNK(sub.st_mode))
        throw std::runtime_error((d / subway).string() + ": is a symbolic link; the kit writes "
                                 "no folder through one: remove it, or give as DEST a folder "
                                 "whose " + subway.string() + " is a folder");

    // What the kit writes; everything else DEST holds is kept.
    std::set<std::string> own_top = {fs::path(model.font_file).string(), subway.string()};
    std::set<std::string> own_subway = {catalogue.filename().string()};
    for (const device_picture &p : model.page_pictures)
        own_subway.insert(fs::path(p.file).filename().string());
    std::set<std::string> new_folders;
    for (const device_map &m : model.maps) {
        own_subway.insert(m.folder);
        new_folders.insert(m.folder);
    }
    std::set<std::string> &dropped = staged.dropped;
    if (had)
        for (const std::string &f : catalogue_folders(d, d / catalogue))
            if (!new_folders.count(f) && exists_here(d / subway / f)) {
                own_subway.insert(f);
                dropped.insert(f);
            }

    fs::path staging_path = staging_folder(d);
    if (::mkdir(staging_path.c_str(), 0755) != 0)
        fail(staging_path, "cannot create the new folder", errno);
    staged_tree tree(staging_path);
    try {
        if (had) {
            std::error_code ec;
            for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
                std::string name = it->path().filename().string();
                if (!own_top.count(name))
                    tree.keep(it->path(), name, st.st_dev);
            }
            if (ec)
                throw std::runtime_error(d.string() + ": cannot be listed: " + ec.message());
        }
        struct stat old_sub;
        bool kept_subway = had && lstat_of(d / subway, &old_sub) && S_ISDIR(old_sub.st_mode);
        tree.folder(subway, kept_subway ? (old_sub.st_mode & 07777) | 0700 : 0755);
        if (kept_subway) {
            if (old_sub.st_dev != st.st_dev)
                throw std::runtime_error((d / subway).string() + ": another file system is "
                                         "mounted here; the kit keeps only what lies on DEST's own");
            std::error_code ec;
            for (fs::directory_iterator it(d / subway, ec), end; !ec && it != end;
                 it.increment(ec)) {
                std::string name = it->path().filename().string();
                if (!own_subway.count(name))
                    tree.keep(it->path(), subway / name, st.st_dev);
            }
            if (ec)
                throw std::runtime_error((d / subway).string() + ": cannot be listed: " +
                                         ec.message());
        }

        for (const device_picture &p : model.page_pictures)
            tree.file(p.file, bmp_bytes(p.make().get()));
        std::string catalogue_bytes;
        for (const device_map &m : model.maps) {
            fs::path folder = subway / m.folder;
            tree.folder(folder);
            scratch_surface picture = m.picture();
            tree.file(folder / map_picture_name, bmp_bytes(picture.get()));
            if (m.with_thumb) {
                scratch_surface thumb = m.thumb ? m.thumb() : fit_thumbnail(picture.get());
                picture.reset();
                tree.file(folder / thumb_name, bmp_bytes(thumb.get()));
            }
            picture.reset();
            std::string list;
            for (const device_station &s : m.stations)
                list += s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                        s.file + "\n";
            tree.file(folder / station_list_name, list);
            for (const device_page &p : m.pages) {
                tree.file(folder / p.disk_name, p.bytes);
            }
            catalogue_bytes += m.name + " " + m.prefix + "\n";
        }
        tree.file(model.font_file, model.font_bytes);
        tree.file(catalogue, catalogue_bytes);
        if (kept_subway && ::chmod((staging_path / subway).c_str(), old_sub.st_mode & 07777) != 0)
            fail(staging_path / subway, "cannot take its old permissions", errno);
        if (::chmod(staging_path.c_str(), had ? (st.st_mode & 07777) : 0755) != 0)
            fail(staging_path, "cannot take DEST's permissions", errno);
        tree.flush();
        sync_path(staging_path, O_DIRECTORY);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(staging_path, ec);
        throw;
    }
    staged.dest = d;
    staged.path = staging_path;
    staged.dest_existed = had;
    staged.subway = subway;
    return staged;
}


std::vector<std::string> swap_in(staged_folder &staged)
{
    if (staged.path.empty())
        throw std::logic_error("swap_in: nothing staged");
    fs::path d = staged.dest, staging_path = staged.path;
    staged.path.clear();  // from here on the staged folder is the swap's to keep or remove
    std::vector<std::string> notes;
    // The swap: from here on DEST is at every moment wholly old or wholly new, or (two
    // renames) missing with the old tree whole beside it, which the next run puts back.
    fs::path beside = d.parent_path();
    if (!staged.dest_existed) {
        if (::rename(staging_path.c_str(), d.c_str()) != 0) {
            int e = errno;
            std::error_code ec;
            fs::remove_all(staging_path, ec);
            fail(d, "cannot be put in place", e);
        }
        sync_path(beside, O_DIRECTORY);
    } else if (::renameat2(AT_FDCWD, staging_path.c_str(), AT_FDCWD, d.c_str(),
                           RENAME_EXCHANGE) == 0) {
        sync_path(beside, O_DIRECTORY);
        remove_tree(staging_path);
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        fs::path old = old_folder(d);
        if (::rename(d.c_str(), old.c_str()) != 0) {
            int e = errno;
            std::error_code ec;
            fs::remove_all(staging_path, ec);
            fail(d, "cannot be moved aside", e);
        }
        if (::rename(staging_path.c_str(), d.c_str()) != 0) {
            int e = errno;
            if (::rename(old.c_str(), d.c_str()) == 0) {
                std::error_code ec;
                fs::remove_all(staging_path, ec);
            }
            fail(d, "cannot be put in place", e);
        }
        sync_path(beside, O_DIRECTORY);
        remove_tree(old);
    } else {
        int e = errno;
        std::error_code ec;
        fs::remove_all(staging_path, ec);
        fail(d, "cannot be swapped for the new folder", e);
    }
    for (const std::string &f : staged.dropped)
        notes.push_back((d / staged.subway / f).string() +
                        "/ removed: the new catalogue does not name it");
    return notes;
}

void discard(staged_folder &staged) noexcept
{
    if (staged.path.empty())
        return;
    std::error_code ec;
    fs::remove_all(staged.path, ec);  // what is left, the next run's clean_leftovers removes
    staged.path.clear();
}

staged_folder::~staged_folder() { discard(*this); }

staged_folder::staged_folder(staged_folder &&other) noexcept
    : dest(std::move(other.dest)), path(std::move(other.path)),
      dest_existed(other.dest_existed), subway(std::move(other.subway)),
      dropped(std::move(other.dropped)), notes(std::move(other.notes))
{
    other.path.clear();
}



device_folder device_folder_for(const std::string &font)
{
    device_folder d;
    d.catalogue_file = under_root(catalogue_path);
    d.font_file = under_root(font_path);
    for (int k = 0; k < 4; k++)
        d.page_pictures[k].file = under_root(page_pictures[k].path);
    file_bytes bytes = read_within("", font, FONT_FILE_BYTES);
    if (bytes.state != file_state::regular)
        throw std::runtime_error(font + ": the font " + file_state_text(bytes, FONT_FILE_BYTES));
    d.font_bytes = std::move(bytes.data);
    return d;
}

scratch_surface new_surface(int w, int h)
{
    scratch_surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00,
                                           0x000000FF, 0));
    if (!s)
        throw std::runtime_error("cannot make a " + std::to_string(w) + " x " +
                                 std::to_string(h) + " surface: " + SDL_GetError());
    return s;
}

std::string bmp_bytes(SDL_Surface *picture)
{
    if (!picture)
        throw std::runtime_error("no picture to encode");
    // 24-bit rows padded to four bytes, behind the 14-byte file and 40-byte info headers.
    std::size_t row = (static_cast<std::size_t>(picture->w) * 3 + 3) / 4 * 4;
    std::size_t size = 54 + row * static_cast<std::size_t>(picture->h);
    if (size + 1024 > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("a " + std::to_string(picture->w) + " x " +
                                 std::to_string(picture->h) + " bitmap is too large to encode");
    std::vector<char> buf(size + 1024);
    SDL_RWops *rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    if (!rw)
        throw std::runtime_error(std::string("SDL_RWFromMem: ") + SDL_GetError());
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

namespace {

// picture at tw x th, box-filtered by whole factors up to step on each axis, then zoomed with
// smoothing the rest.
scratch_surface scale_down(SDL_Surface *picture, int tw, int th, int step, const std::string &what)
{
    // Smoothing alone samples too few pixels at such factors and breaks lines into dots; the
    // box filter stops short of the size on each axis, so that only a little zoom is left.
    int sx = std::clamp(picture->w / tw, 1, step), sy = std::clamp(picture->h / th, 1, step);
    scratch_surface boxed(shrinkSurface(picture, sx, sy));
    if (!boxed)
        throw std::runtime_error(what + " cannot be made: shrinkSurface failed");
    scratch_surface zoomed(zoomSurface(boxed.get(), static_cast<double>(tw) / boxed->w,
                                       static_cast<double>(th) / boxed->h, SMOOTHING_ON));
    if (!zoomed || zoomed->w != tw || zoomed->h != th)
        throw std::runtime_error(what + " cannot be made: zoomSurface failed");
    scratch_surface out = new_surface(tw, th);
    SDL_SetAlpha(zoomed.get(), 0, 255);  // a plain copy, not an alpha blend
    if (SDL_BlitSurface(zoomed.get(), nullptr, out.get(), nullptr) != 0)
        throw std::runtime_error(what + " cannot be made: " + SDL_GetError());
    return out;
}

}  // namespace

void thumbnail_size(int w, int h, int *tw, int *th)
{
    double f = std::min(static_cast<double>(THUMB_BOX_W) / w, static_cast<double>(THUMB_BOX_H) / h);
    *tw = std::clamp(static_cast<int>(std::lround(w * f)), 1, THUMB_BOX_W);
    *th = std::clamp(static_cast<int>(std::lround(h * f)), 1, THUMB_BOX_H);
}

scratch_surface fit_thumbnail(SDL_Surface *map)
{
    double f = std::min(static_cast<double>(THUMB_BOX_W) / map->w,
                        static_cast<double>(THUMB_BOX_H) / map->h);
    int tw, th;
    thumbnail_size(map->w, map->h, &tw, &th);
    return scale_down(map, tw, th, std::max(1, static_cast<int>(1.0 / f) - 1), "the thumbnail");
}

scratch_surface scale_picture(SDL_Surface *picture, int w, int h)
{
    double f = std::min(static_cast<double>(w) / picture->w, static_cast<double>(h) / picture->h);
    return scale_down(picture, w, h, std::max(1, static_cast<int>(1.0 / f) - 1),
                      "the map scaled to " + std::to_string(w) + " x " + std::to_string(h));
}
