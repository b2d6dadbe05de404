// The one writer of device folders: staged beside DEST, every file and folder flushed, swapped
// in by one exchange of names (or two renames where the file system has no exchange).
#include "kit/device/writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <SDL_rotozoom.h>

#include "base/config.h"
#include "base/paths.h"
#include "kit/base/catalogue.h"
#include "kit/base/config.h"
#include "kit/base/text.h"
#include "kit/bounded.h"
#include "kit/device/palette.h"
#include "kit/device/rules.h"
#include "kit/facts.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path &p, const std::string &what, int error)
{
    throw writer_fault(p.string(), what + ": " + std::strerror(error));
}

// e as a fault of its file; one that names none is told at path.
writer_fault fault_of(const std::exception &e, const std::string &path)
{
    if (const auto *f = dynamic_cast<const writer_fault *>(&e))
        return *f;
    return writer_fault(path, e.what());
}

// dest without a trailing "/", absolute, so that its parent is the folder beside it.
fs::path plain(const fs::path &dest)
{
    fs::path p = fs::absolute(dest).lexically_normal();
    if (p.filename().empty() && p.has_parent_path() && p != p.root_path())
        p = p.parent_path();
    return p;
}

// The name beside DEST that ends in suffix. A DEST name too long to take the suffix is cut at
// a character and marked by a hash of the whole name, so that two long names that begin
// alike never share a sibling.
fs::path beside_dest(const fs::path &dest, const std::string &suffix)
{
    fs::path d = plain(dest);
    std::string name = d.filename().string();
    if (name.size() + suffix.size() > NAME_BYTES) {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : name)
            hash = (hash ^ c) * 16777619u;
        char mark[16];
        std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
        std::size_t keep = NAME_BYTES - suffix.size() - std::strlen(mark);
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            keep--;
        name = name.substr(0, keep) + mark;
    }
    return d.parent_path() / (name + suffix);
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

// A descriptor that closes itself.
struct open_fd {
    int fd = -1;
    open_fd() = default;
    explicit open_fd(int f) : fd(f) {}
    open_fd(open_fd &&o) noexcept : fd(o.fd) { o.fd = -1; }
    open_fd &operator=(open_fd &&o) noexcept
    {
        std::swap(fd, o.fd);
        return *this;
    }
    open_fd(const open_fd &) = delete;
    open_fd &operator=(const open_fd &) = delete;
    ~open_fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder under the one open as at, one part at a time, never through a link.
open_fd open_beneath(int at, const fs::path &under, const fs::path &shown)
{
    open_fd fd(::dup(at));
    if (fd.fd < 0)
        fail(shown, "cannot be opened", errno);
    for (const fs::path &part : under) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            throw writer_fault(shown.string(), "leads out of its folder");
        open_fd next(::openat(fd.fd, part.c_str(), FOLDER_FLAGS));
        if (next.fd < 0)
            fail(shown, errno == ELOOP || errno == ENOTDIR ? "is no folder (a link or a file on "
                                                             "the way)"
                                                           : "cannot be opened",
                 errno);
        fd = std::move(next);
    }
    return fd;
}

void flush_fd(int fd, const fs::path &p)
{
    // Some file systems refuse fsync on a folder; what they hold is then flushed with the file
    // system, which is all that can be had there.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(p, "cannot be flushed", errno);
}

// Where the run is root, what it makes takes the owner of what it stands for, so that the
// user's viewer can still save into DEST; a file system without owners (FAT) refuses, and
// there every file is the mount's anyway.
void own_as(int fd, const char *name, uid_t uid, gid_t gid, const fs::path &p)
{
    if (::geteuid() != 0)
        return;
    int done = name ? ::fchownat(fd, name, uid, gid, AT_SYMLINK_NOFOLLOW) : ::fchown(fd, uid, gid);
    if (done != 0 && errno != EPERM && errno != EOPNOTSUPP && errno != EINVAL)
        fail(p, "cannot be given its owner", errno);
}

// The names of a folder open as fd, "." and ".." left out.
std::vector<std::string> names_in(int fd, const fs::path &shown)
{
    int listing = ::openat(fd, ".", FOLDER_FLAGS);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        int e = errno;
        if (listing >= 0)
            ::close(listing);
        fail(shown, "cannot be listed", e);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
        errno = 0;
    }
    int e = errno;
    ::closedir(dir);
    if (e != 0)
        fail(shown, "cannot be listed", e);
    std::sort(names.begin(), names.end());
    return names;
}

long long mtime_ns(const struct stat &st)
{
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// What a run notes of an entry it read, to tell at the swap whether it changed since; a
// folder's names as well as its time, since a file system that keeps times to 2 s (FAT) shows
// no new time for an entry made within the same two seconds. folder: the entry open, or -1.
staged_folder::entry seen_as(const fs::path &p, const struct stat &st, int folder)
{
    staged_folder::entry e{p.string(), st.st_dev, st.st_ino, mtime_ns(st),
                           S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0, {}};
    if (folder >= 0)
        e.names = names_in(folder, p);
    return e;
}

// The mount an entry lies on; where the kernel cannot tell, its device stands in.
unsigned long long mount_of(int at, const char *name, const struct stat &st)
{
#ifdef STATX_MNT_ID
    struct statx sx;
    if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID))
        return sx.stx_mnt_id;
#else
    (void)at;
    (void)name;
#endif
    return static_cast<unsigned long long>(st.st_dev) << 1 | 1;
}

// A new tree under root, every entry made afresh under the staging folder's descriptor (never
// through a link) and flushed.
class staged_tree {
public:
    staged_tree(const fs::path &r, int fd, uid_t u, gid_t g) : root(r), root_fd(fd), uid(u), gid(g) {}

    void folder(const fs::path &under, mode_t mode = 0755)
    {
        fs::path p = root / under;
        open_fd at = open_beneath(root_fd, under.parent_path(), p);
        if (::mkdirat(at.fd, under.filename().c_str(), mode) != 0)
            fail(p, "cannot create the folder", errno);
        own_as(at.fd, under.filename().c_str(), uid, gid, p);
        folders.push_back(under);
        made_folders.insert(under.generic_string());
    }

    // The folders on the way to under that the tree does not hold yet, made afresh.
    void folders_to(const fs::path &under)
    {
        fs::path at;
        for (const fs::path &part : under) {
            at /= part;
            if (!made_folders.count(at.generic_string()))
                folder(at);
        }
    }

    void file(const fs::path &under, const std::string &bytes, mode_t mode = 0644)
    {
        fs::path p = root / under;
        folders_to(under.parent_path());
        open_fd at = open_beneath(root_fd, under.parent_path(), p);
        open_fd fd(::openat(at.fd, under.filename().c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.fd < 0)
            fail(p, "cannot create", errno);
        own_as(fd.fd, nullptr, uid, gid, p);
        write_all(fd.fd, bytes.data(), bytes.size(), p);
        finish(std::move(fd), p);
    }

    // A copy of what the folder open as from_dir holds as name, without following a link: a
    // file by a second name where the file system has them (nothing is read or written then),
    // else copied block by block. Each folder copied is noted in seen, each file copied too,
    // so that a change made to DEST while the run writes is found before the swap.
    void keep(int from_dir, const std::string &name, const fs::path &from, const fs::path &under,
              dev_t device, std::vector<staged_folder::entry> *seen)
    {
        struct stat st;
        if (::fstatat(from_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail(from, "cannot be kept", errno);
        fs::path to = root / under;
        open_fd at = open_beneath(root_fd, under.parent_path(), to);
        const std::string leaf_name = under.filename().string();
        const char *leaf = leaf_name.c_str();
        mode_t mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            ssize_t n = ::readlinkat(from_dir, name.c_str(), target.data(), target.size() - 1);
            if (n < 0)
                fail(from, "cannot be kept", errno);
            target[static_cast<std::size_t>(n)] = '\0';
            if (::symlinkat(target.data(), at.fd, leaf) != 0)
                fail(to, "cannot make the link", errno);
            own_as(at.fd, leaf, st.st_uid, st.st_gid, to);
        } else if (S_ISREG(st.st_mode)) {
            if (::linkat(from_dir, name.c_str(), at.fd, leaf, 0) != 0) {
                copy(from_dir, name, from, at.fd, leaf, to, st);
                seen->push_back(seen_as(from, st, -1));
            }
        } else if (S_ISDIR(st.st_mode)) {
            // Removing the old tree later must never reach into another file system.
            if (st.st_dev != device)
                throw writer_fault(from.string(), "another file system is mounted "
                                         "here; the kit keeps only what lies on DEST's own");
            open_fd in(::openat(from_dir, name.c_str(), FOLDER_FLAGS));
            if (in.fd < 0)
                fail(from, "cannot be kept", errno);
            seen->push_back(seen_as(from, st, in.fd));
            folder(under, mode | 0700);
            for (const std::string &e : names_in(in.fd, from))
                keep(in.fd, e, from / e, under / e, device, seen);
            open_fd made = open_beneath(root_fd, under, to);
            own_as(made.fd, nullptr, st.st_uid, st.st_gid, to);
            if (::fchmod(made.fd, mode) != 0)
                fail(to, "cannot take its old permissions", errno);
        } else if (S_ISFIFO(st.st_mode)) {
            if (::mkfifoat(at.fd, leaf, mode) != 0)
                fail(to, "cannot make the FIFO", errno);
            own_as(at.fd, leaf, st.st_uid, st.st_gid, to);
        } else {
            throw writer_fault(from.string(), "is a device or a socket, which the kit cannot keep");
        }
    }

    void flush()
    {
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            flush_fd(open_beneath(root_fd, *it, root / *it).fd, root / *it);
        flush_fd(root_fd, root);
    }

    fs::path root;
    int root_fd;

private:
    void write_all(int fd, const char *bytes, std::size_t n, const fs::path &p)
    {
        std::size_t done = 0;
        while (done < n) {
            ssize_t k = ::write(fd, bytes + done, n - done);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                fail(p, "cannot be written", k < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(k);
        }
    }

    void finish(open_fd fd, const fs::path &p)
    {
        if (::fsync(fd.fd) != 0)
            fail(p, "cannot be flushed", errno);
        int f = fd.fd;
        fd.fd = -1;
        if (::close(f) != 0)
            fail(p, "cannot be written", errno);
    }

    // Where links fail (FAT), a kept file is copied a block at a time, its holes left holes:
    // a sparse file of gigabytes takes neither the memory nor the room of its length.
    void copy(int from_dir, const std::string &name, const fs::path &from, int to_dir,
              const char *leaf, const fs::path &to, const struct stat &st)
    {
        open_fd in(::openat(from_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (in.fd < 0)
            fail(from, "cannot be kept", errno);
        struct stat now;
        if (::fstat(in.fd, &now) != 0 || now.st_ino != st.st_ino || !S_ISREG(now.st_mode))
            throw writer_fault(from.string(), "changed while it was kept");
        open_fd out(::openat(to_dir, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             st.st_mode & 07777));
        if (out.fd < 0)
            fail(to, "cannot create", errno);
        own_as(out.fd, nullptr, st.st_uid, st.st_gid, to);
        std::vector<char> block(COPY_BLOCK);
        off_t size = now.st_size, at = 0;
        while (at < size) {
            // The next stretch of data; a file system that cannot tell has no holes.
            off_t data = ::lseek(in.fd, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break;
            off_t hole = data < 0 ? size : ::lseek(in.fd, data, SEEK_HOLE);
            if (data < 0)
                data = at;
            if (hole < 0 || hole > size)
                hole = size;
            if (::lseek(in.fd, data, SEEK_SET) < 0 || ::lseek(out.fd, data, SEEK_SET) < 0)
                fail(from, "cannot be kept", errno);
            for (off_t left = hole - data; left > 0;) {
                std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, COPY_BLOCK));
                ssize_t n = ::read(in.fd, block.data(), want);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    fail(from, "cannot be kept", errno);
                if (n == 0)
                    break;  // shorter than it was: what is there is kept
                write_all(out.fd, block.data(), static_cast<std::size_t>(n), to);
                left -= n;
            }
            at = hole;
        }
        if (::ftruncate(out.fd, size) != 0)
            fail(to, "cannot be written", errno);
        finish(std::move(out), to);
    }

    uid_t uid;
    gid_t gid;
    std::vector<fs::path> folders;
    std::set<std::string> made_folders; // in generic form
};

// Removes what the folder open as at holds as name, never following a link and never reaching
// into another mount; the first fault ends it, naming the entry.
void remove_beneath(int at, const std::string &name, const fs::path &shown)
{
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        fail(shown, "cannot be removed", errno);
    }
    if (S_ISDIR(st.st_mode)) {
        open_fd in(::openat(at, name.c_str(), FOLDER_FLAGS));
        if (in.fd < 0)
            fail(shown, "cannot be removed", errno);
        struct stat inside;
        if (::fstat(in.fd, &inside) != 0 || inside.st_dev != st.st_dev ||
            inside.st_ino != st.st_ino)
            throw writer_fault(shown.string(), "changed while it was removed");
        for (const std::string &e : names_in(in.fd, shown)) {
            struct stat entry;
            if (::fstatat(in.fd, e.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(entry.st_mode) && entry.st_dev != st.st_dev)
                throw writer_fault((shown / e).string(), "another file system is "
                                         "mounted here, which the kit does not remove");
            remove_beneath(in.fd, e, shown / e);
        }
    }
    if (::unlinkat(at, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        fail(shown, "cannot be removed", errno);
}

void remove_tree(const fs::path &p)
{
    open_fd at(::open(p.parent_path().c_str(), FOLDER_FLAGS));
    if (at.fd < 0)
        fail(p, "cannot be removed", errno);
    remove_beneath(at.fd, p.filename().string(), p);
}

bool exists_here(const fs::path &p)
{
    struct stat st;
    return lstat_of(p, &st);
}

// name, which the catalogue or the device gives, under another case too: on the device's FAT
// card "Maps.txt" is maps.txt.
bool same_name_any_case(const std::string &a, const std::string &b)
{
    return name_key(a) == name_key(b);
}

// Whether the kit made the folder under at: a map folder always holds its picture and its
// station list (either may since have been spoilt or swapped for a link).
bool kit_made_map_folder(int at, const std::string &name)
{
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    open_fd in(::openat(at, name.c_str(), FOLDER_FLAGS));
    if (in.fd < 0)
        return false;
    for (const char *file : {map_picture_name, station_list_name})
        if (::fstatat(in.fd, file, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            return false;
    return true;
}

// What the swap and the old tree's removal need, looked at before anything is written: every
// folder of the old DEST writable (its entries are removed once it is swapped out), every
// entry on DEST's own mount (a mount or a bound file cannot be removed).
void check_removable(int at, const std::string &name, const fs::path &shown,
                     unsigned long long mount, dev_t device)
{
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(shown, "cannot be looked at", errno);
    if (st.st_dev != device || mount_of(at, name.c_str(), st) != mount)
        throw writer_fault(shown.string(), "another file system is mounted here (or "
                                 "a file bound over it); the kit swaps DEST whole and removes "
                                 "the old folder: unmount it first");
    if (!S_ISDIR(st.st_mode))
        return;
    if (::faccessat(at, name.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        fail(shown, "the old folder's entries are removed once the new one is in place, and "
                    "this folder refuses it",
             errno);
    open_fd in(::openat(at, name.c_str(), FOLDER_FLAGS));
    if (in.fd < 0)
        fail(shown, "cannot be looked at", errno);
    for (const std::string &e : names_in(in.fd, shown))
        check_removable(in.fd, e, shown / e, mount, device);
}

// The lock file beside DEST, held from the first look at DEST until the swap is done or the
// run gives up. The kernel drops the lock of a killed run with its descriptor, so a lock
// file left behind never blocks.
int take_lock(const fs::path &d)
{
    fs::path p = lock_file(d);
    for (int attempt = 0; attempt < 8; attempt++) {
        int fd = ::open(p.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0)
            fail(p, "cannot be made to lock " + d.string(), errno);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw writer_fault(p.string(), "is not the kit's lock file: remove it");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK)
                throw writer_fault(d.string(), "another run of subway-data is writing "
                                         "it (" + p.string() + " is locked): let it end, then "
                                         "run again");
            fail(p, "cannot be locked", e);
        }
        // The run that held it may have removed the file just before: only a lock on the file
        // that the name still names counts.
        struct stat now;
        if (::lstat(p.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            return fd;
        ::close(fd);
    }
    throw writer_fault(p.string(), "keeps changing; is another run starting and "
                             "ending over and over?");
}

void drop_lock(staged_folder &staged) noexcept
{
    if (staged.lock < 0)
        return;
    ::unlink(lock_file(staged.dest).c_str());  // while still held: no run can take the old one
    ::close(staged.lock);
    staged.lock = -1;
}

// Whether what the run read of DEST is still as it was: DEST the same folder, no entry added
// or removed in it or in any folder kept, no file copied changed.
// The path that changed and how; an empty path when nothing did.
std::pair<std::string, std::string> changed_since(const staged_folder &staged)
{
    for (const staged_folder::entry &e : staged.seen) {
        struct stat st;
        if (::lstat(e.path.c_str(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino)
            return {e.path, "is no longer what the run began with (moved or replaced)"};
        bool changed = mtime_ns(st) != e.mtime_ns ||
                       (S_ISREG(st.st_mode) && static_cast<long long>(st.st_size) != e.size);
        if (!changed && S_ISDIR(st.st_mode)) {
            open_fd folder(::open(e.path.c_str(), FOLDER_FLAGS));
            try {
                changed = folder.fd < 0 || names_in(folder.fd, e.path) != e.names;
            } catch (const std::exception &) {
                changed = true;
            }
        }
        if (changed)
            return {e.path, "changed while the new folder was written"};
    }
    return {};
}

// What the new folder takes of its file system: bytes in whole blocks, and one inode for
// each entry the run makes. A kept file becomes a second name of itself, which takes neither.
struct room {
    unsigned long long bytes = 0, files = 0;
};

constexpr unsigned long long ROOM_BLOCK = 4096;

void add_file(room *r, unsigned long long bytes)
{
    r->bytes += (bytes + ROOM_BLOCK - 1) / ROOM_BLOCK * ROOM_BLOCK;
    r->files++;
}

unsigned long long bmp_size(long long w, long long h)
{
    if (w <= 0 || h <= 0)
        return 0;
    return 54 + (static_cast<unsigned long long>(w) * 3 + 3) / 4 * 4 * static_cast<unsigned long long>(h);
}

// The kept entry name of the folder open as at: its folders and the entries that are no
// regular files are made anew under the staging folder; a regular file becomes a second name
// of itself where the file system has them, else (FAT) a copy of the blocks it holds.
void add_kept(room *r, int at, const std::string &name, const fs::path &shown, bool links)
{
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(shown, "cannot be looked at", errno);
    if (S_ISREG(st.st_mode)) {
        if (!links)
            add_file(r, static_cast<unsigned long long>(st.st_blocks) * 512);
        return;
    }
    add_file(r, S_ISLNK(st.st_mode) ? static_cast<unsigned long long>(st.st_size) : 0);
    if (!S_ISDIR(st.st_mode))
        return;
    open_fd in(::openat(at, name.c_str(), FOLDER_FLAGS));
    if (in.fd < 0)
        fail(shown, "cannot be looked at", errno);
    for (const std::string &e : names_in(in.fd, shown))
        add_kept(r, in.fd, e, shown / e, links);
}

std::string size_text(unsigned long long bytes)
{
    char text[32];
    if (bytes < 1024ULL * 1024)
        std::snprintf(text, sizeof text, "%llu KiB", (bytes + 1023) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Why the file system at beside has no room for need, with a margin for what the estimate
// misses (folders' growth, the file system's own records); empty when it has. A file system
// that counts no inodes (f_files 0) is not asked for them.
std::string room_fault(const fs::path &beside, room need)
{
    struct statvfs fs_room;
    if (::statvfs(beside.c_str(), &fs_room) != 0)
        return {};  // a file system that cannot tell: the writes themselves find a full one
    need.bytes += need.bytes / 32 + 1024 * 1024;
    need.files += 16;
    unsigned long long unit = fs_room.f_frsize ? fs_room.f_frsize : fs_room.f_bsize;
    unsigned long long free_bytes = static_cast<unsigned long long>(fs_room.f_bavail) * unit;
    unsigned long long free_files = fs_room.f_favail;
    bool short_bytes = free_bytes < need.bytes;
    bool short_files = fs_room.f_files != 0 && free_files < need.files;
    if (!short_bytes && !short_files)
        return {};
    return "too little room for the new folder, which is written here "
           "beside DEST before it is swapped in: it needs " + size_text(need.bytes) + " and " +
           std::to_string(need.files) + " files, and the file system has " +
           size_text(free_bytes) + " and " + std::to_string(free_files) + " files free";
}

// Whether the file system beside DEST gives a file a second name (FAT has none): tried on the
// lock file, whose second name goes at once.
bool links_work(const fs::path &d)
{
    fs::path lock = lock_file(d), probe = beside_dest(d, ".subway-data-link");
    ::unlink(probe.c_str());  // one a killed run left
    if (::linkat(AT_FDCWD, lock.c_str(), AT_FDCWD, probe.c_str(), 0) != 0)
        return false;
    ::unlink(probe.c_str());
    return true;
}

// DEST as the run found it once it held the lock: whether it was there, and open if so.
struct dest_state {
    fs::path d;
    bool had = false;
    struct stat st {};
    open_fd fd;
};

// Takes the lock on dest, puts right what an interrupted run left, and looks at DEST: a folder
// of its parent's file system, or missing, whose parent takes a new folder beside it, and
// whose every entry the swap can remove later.
dest_state take_dest(staged_folder &staged, const fs::path &dest)
{
    dest_state ds;
    ds.d = plain(dest);
    const fs::path &d = ds.d;
    staged.dest = d;
    std::error_code made;
    if (!exists_here(d))
        fs::create_directories(d.parent_path(), made);  // as mkdir -p would, for a new DEST
    staged.lock = take_lock(d);
    staged.notes = clean_leftovers(d);

    struct stat &st = ds.st;
    ds.had = lstat_of(d, &st);
    if (ds.had && S_ISLNK(st.st_mode))
        throw writer_fault(d.string(), "is a symbolic link; the kit writes no folder "
                                 "through one: give the folder it points to");
    if (ds.had && !S_ISDIR(st.st_mode))
        throw writer_fault(d.string(), "is not a folder");
    struct stat parent;
    if (::stat(d.parent_path().c_str(), &parent) != 0)
        fail(d.parent_path(), "cannot be looked at", errno);
    if (ds.had && st.st_dev != parent.st_dev)
        throw writer_fault(d.string(), "is where a file system is mounted; the kit "
                                 "writes the new folder beside DEST and swaps it in: give a "
                                 "folder inside it");
    if (::access(d.parent_path().c_str(), W_OK | X_OK) != 0)
        fail(d.parent_path(), "the new folder is written here, beside DEST, and swapped in; "
                              "this folder refuses it",
             errno);
    if (ds.had) {
        ds.fd = open_fd(::open(d.c_str(), FOLDER_FLAGS));
        if (ds.fd.fd < 0)
            fail(d, "cannot be opened", errno);
        struct stat now;
        if (::fstat(ds.fd.fd, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
            throw writer_fault(d.string(), "changed while it was opened");
        open_fd above(::open(d.parent_path().c_str(), FOLDER_FLAGS));
        if (above.fd < 0)
            fail(d.parent_path(), "cannot be opened", errno);
        check_removable(above.fd, d.filename().string(), d,
                        mount_of(above.fd, d.filename().c_str(), st), st.st_dev);
        staged.seen.push_back(seen_as(d, st, ds.fd.fd));
    }
    return ds;
}

// The paths under DEST (generic form: "subway/maps.txt") that a run writes or removes whole.
// Every other entry is kept; the folders on the way to them are made anew around what else
// they hold.
using own_paths = std::set<std::string>;

bool on_the_way(const own_paths &own, const std::string &rel)
{
    std::string prefix = rel + "/";
    auto it = own.lower_bound(prefix);
    return it != own.end() && it->compare(0, prefix.size(), prefix) == 0;
}

std::string under_path(const std::string &dir, const std::string &name)
{
    return dir.empty() ? name : dir + "/" + name;
}

// What keeping the other entries of the folder open as at (dir under DEST) takes; each folder
// on the way looked at first: a folder of DEST's own file system, never a link.
void add_kept_except(room *r, int at, const std::string &dir, const own_paths &own,
                     const fs::path &shown, dev_t device, bool links)
{
    for (const std::string &name : names_in(at, shown)) {
        std::string rel = under_path(dir, name);
        fs::path p = shown / name;
        if (own.count(rel))
            continue;
        if (!on_the_way(own, rel)) {
            add_kept(r, at, name, p, links);
            continue;
        }
        struct stat st;
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail(p, "cannot be looked at", errno);
        if (S_ISLNK(st.st_mode))
            throw writer_fault(p.string(), "is a symbolic link; the kit writes no folder "
                                   "through one: remove it, or give as DEST a folder whose " +
                                   rel + " is a folder");
        if (!S_ISDIR(st.st_mode))
            throw writer_fault(p.string(), "is not a folder, and the run writes " + rel +
                                   "/ as one: move it away first");
        if (st.st_dev != device)
            throw writer_fault(p.string(), "another file system is mounted here; the kit "
                                   "keeps only what lies on DEST's own");
        add_file(r, 0);
        open_fd in = open_beneath(at, name, p);
        add_kept_except(r, in.fd, rel, own, p, device, links);
    }
}

// A folder of DEST made anew under the staging folder, which takes its old owner and mode
// once the run's own files are in it.
struct remade_folder {
    std::string rel;
    struct stat st;
};

// DEST's other entries kept under the staging folder, the folders on the way made anew.
void keep_except(staged_tree &tree, int at, const std::string &dir, const own_paths &own,
                 const fs::path &shown, dev_t device, staged_folder &staged,
                 std::vector<remade_folder> *remade)
{
    for (const std::string &name : names_in(at, shown)) {
        std::string rel = under_path(dir, name);
        fs::path p = shown / name;
        if (own.count(rel))
            continue;
        if (!on_the_way(own, rel)) {
            tree.keep(at, name, p, rel, device, &staged.seen);
            continue;
        }
        struct stat st;
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            throw writer_fault(p.string(), "changed while the new folder was written");
        open_fd in = open_beneath(at, name, p);
        staged.seen.push_back(seen_as(p, st, in.fd));
        tree.folder(rel, (st.st_mode & 07777) | 0700);
        keep_except(tree, in.fd, rel, own, p, device, staged, remade);
        remade->push_back({rel, st});
    }
}

// The new tree beside DEST: the room it takes asked first (need: the run's own files), then
// DEST's other entries kept, write's files put in, every folder given its owner and mode, and
// all of it flushed.
void stage_tree(staged_folder &staged, const dest_state &ds, const own_paths &own, room need,
                const std::function<void(staged_tree &)> &write)
{
    const fs::path &d = ds.d;
    const struct stat &st = ds.st;
    need.files++;  // the staging folder
    need.bytes += ROOM_BLOCK;
    if (ds.had)
        add_kept_except(&need, ds.fd.fd, "", own, d, st.st_dev, links_work(d));
    std::string no_room = room_fault(d.parent_path(), need);
    if (!no_room.empty())
        throw writer_fault(d.parent_path().string(), no_room);

    fs::path staging_path = staging_folder(d);
    if (::mkdir(staging_path.c_str(), 0700) != 0)
        fail(staging_path, "cannot create the new folder", errno);
    staged.path = staging_path;  // from here on a failure discards it
    open_fd staging_fd(::open(staging_path.c_str(), FOLDER_FLAGS));
    if (staging_fd.fd < 0)
        fail(staging_path, "cannot be opened", errno);
    uid_t uid = ds.had ? st.st_uid : ::geteuid();
    gid_t gid = ds.had ? st.st_gid : ::getegid();
    own_as(staging_fd.fd, nullptr, uid, gid, staging_path);
    staged_tree tree(staging_path, staging_fd.fd, uid, gid);
    std::vector<remade_folder> remade;
    if (ds.had)
        keep_except(tree, ds.fd.fd, "", own, d, st.st_dev, staged, &remade);
    write(tree);
    for (const remade_folder &r : remade) {
        fs::path p = staging_path / r.rel;
        open_fd f = open_beneath(staging_fd.fd, r.rel, p);
        own_as(f.fd, nullptr, r.st.st_uid, r.st.st_gid, p);
        if (::fchmod(f.fd, r.st.st_mode & 07777) != 0)
            fail(p, "cannot take its old permissions", errno);
    }
    if (::fchmod(staging_fd.fd, ds.had ? (st.st_mode & 07777) : 0755) != 0)
        fail(staging_path, "cannot take DEST's permissions", errno);
    tree.flush();
    staged.dest_existed = ds.had;
}

// The first bytes of the file under the folder open as at (up to n), when it is a regular
// file there itself, not a link; *regular false otherwise, and for a missing one *missing.
std::string start_of(int at, const std::string &rel, std::size_t n, bool *regular, bool *missing)
{
    *regular = *missing = false;
    fs::path p(rel);
    open_fd dir(::dup(at));
    for (const fs::path &part : p.parent_path()) {
        open_fd next(::openat(dir.fd, part.c_str(), FOLDER_FLAGS));
        if (next.fd < 0) {
            // a file or a link on the way is the folders' check to tell
            *missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            return {};
        }
        dir = std::move(next);
    }
    struct stat st;
    if (::fstatat(dir.fd, p.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *missing = errno == ENOENT;
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return {};
    open_fd f(::openat(dir.fd, p.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (f.fd < 0)
        return {};
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        ssize_t k = ::read(f.fd, &out[got], n - got);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += static_cast<std::size_t>(k);
    }
    out.resize(got);
    *regular = true;
    return out;
}

}  // namespace

fs::path staging_folder(const fs::path &dest) { return beside_dest(dest, ".subway-data-new"); }

fs::path old_folder(const fs::path &dest) { return beside_dest(dest, ".subway-data-old"); }

fs::path lock_file(const fs::path &dest) { return beside_dest(dest, ".subway-data-lock"); }

std::vector<std::string> clean_leftovers(const fs::path &dest)
{
    std::vector<std::string> notes;
    fs::path d = plain(dest), staging = staging_folder(d), old = old_folder(d);
    ::unlink(beside_dest(d, ".subway-data-link").c_str());  // links_work's probe, if a kill left it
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
            try {
                remove_tree(p);
            } catch (const std::exception &e) {
                writer_fault f = fault_of(e, p.string());
                throw writer_fault(f.path, f.message + "; " + p.string() +
                                               " is what an earlier run left: remove it yourself "
                                               "(rm -r '" + p.string() + "') and run again");
            }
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
    dest_state ds = take_dest(staged, dest);
    const fs::path &d = ds.d;

    fs::path catalogue = model.catalogue_file, subway = catalogue.parent_path();
    // What the kit writes; everything else DEST holds is kept.
    own_paths own = {fs::path(model.font_file).generic_string(), catalogue.generic_string()};
    std::vector<std::string> device_names = {catalogue.filename().string(),
                                             fs::path(under_root(settings_path)).filename().string()};
    for (const device_picture &p : model.page_pictures) {
        own.insert(fs::path(p.file).generic_string());
        device_names.push_back(fs::path(p.file).filename().string());
    }
    std::set<std::string> new_folders;
    for (const device_map &m : model.maps) {
        own.insert((subway / m.folder).generic_string());
        new_folders.insert(m.folder);
    }
    struct stat sub;
    open_fd sub_fd;
    if (ds.had && lstat_of(d / subway, &sub) && S_ISDIR(sub.st_mode)) {
        sub_fd = open_beneath(ds.fd.fd, subway, d / subway);
        // A map folder of the new catalogue replaces a folder only when the kit made it; a link
        // there is replaced, never followed.
        for (const std::string &f : new_folders) {
            struct stat there;
            if (::fstatat(sub_fd.fd, f.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(there.st_mode) && !kit_made_map_folder(sub_fd.fd, f))
                throw writer_fault((d / subway / f).string(), "the kit did not make "
                                         "this (a map folder holds subway.bmp and "
                                         "stationlist.txt), and the new catalogue's map folder " +
                                         f + " would replace it: move it away first");
        }
        for (const std::string &f : catalogue_folders(d, d / catalogue)) {
            if (new_folders.count(f))
                continue;
            bool device_file = std::any_of(device_names.begin(), device_names.end(),
                                           [&](const std::string &n) { return same_name_any_case(n, f); });
            struct stat there;
            if (device_file || ::fstatat(sub_fd.fd, f.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (kit_made_map_folder(sub_fd.fd, f)) {
                own.insert((subway / f).generic_string());
                staged.dropped.insert((subway / f).generic_string());
            } else {
                staged.notes.push_back((d / subway / f).string() + " kept: the old catalogue "
                                       "named it, but it is no map folder the kit made (one "
                                       "holds subway.bmp and stationlist.txt)");
            }
        }
    }

    // The room the kit's own files take, asked of the file system before anything is written.
    room need;
    add_file(&need, 0);  // the map folders' folder
    for (const device_picture &p : model.page_pictures)
        if (p.make)
            add_file(&need, bmp_size(SCREEN_W, SCREEN_H));  // a page's picture fits the screen
    for (const device_map &m : model.maps) {
        add_file(&need, 0);
        add_file(&need, bmp_size(m.w, m.h));
        if (m.with_thumb)
            add_file(&need, bmp_size(THUMB_BOX_W, THUMB_BOX_H));
        unsigned long long list = 0;
        for (const device_station &s : m.stations)
            list += s.name.size() + s.file.size() + 48;
        add_file(&need, list);
        for (const device_page &p : m.pages)
            add_file(&need, p.bytes.size());
        need.bytes += m.name.size() + m.prefix.size() + m.folder.size() + 8;
    }
    add_file(&need, model.font_bytes.size());
    add_file(&need, 0);  // the catalogue, its bytes counted with each map

    stage_tree(staged, ds, own, need, [&](staged_tree &tree) {
        tree.folders_to(subway);
        // A picture that cannot be made is a finding of its own; the others are made all the
        // same, so that one run tells every spoilt picture.
        auto made_picture = [&staged](const picture_maker &make, const origin &from) {
            try {
                return make();
            } catch (const picture_fault &e) {
                finding f;
                f.path = from.file;
                f.line = from.line;
                f.message = e.what();
                staged.findings.push_back(f);
                return scratch_surface();
            }
        };
        for (const device_picture &p : model.page_pictures)
            if (scratch_surface picture = made_picture(p.make, p.from))
                tree.file(p.file, bmp_bytes(picture.get()));
        std::string catalogue_bytes;
        for (const device_map &m : model.maps) {
            fs::path folder = subway / m.folder;
            tree.folder(folder);
            scratch_surface picture = made_picture(m.picture, m.picture_from);
            if (m.told)
                for (const finding &f : *m.told)
                    staged.findings.push_back(f);
            if (picture) {
                int bits = 24, colours = 0;
                tree.file(folder / map_picture_name, map_bmp_bytes(picture.get(), &bits, &colours));
                finding depth;
                depth.path = m.picture_from.file;
                depth.line = m.picture_from.line;
                depth.severity = level::note;
                depth.message = std::string(map_picture_name) +
                                (bits == 8 ? " written in 8 bits: its " + std::to_string(colours) +
                                                 " colour" + (colours == 1 ? "" : "s") + ", none lost"
                                           : " written in 24 bits: it has more than " +
                                                 std::to_string(PALETTE_COLOURS) + " colours");
                staged.depths.push_back(depth);
            }
            if (m.with_thumb) {
                scratch_surface thumb = m.thumb ? made_picture(m.thumb, m.thumb_from)
                                        : picture ? fit_thumbnail(picture.get())
                                                  : scratch_surface();
                picture.reset();
                if (thumb)
                    tree.file(folder / thumb_name, bmp_bytes(thumb.get()));
            }
            picture.reset();
            std::string list;
            for (const device_station &s : m.stations)
                list += s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                        s.file + "\n";
            tree.file(folder / station_list_name, list);
            for (const device_page &p : m.pages)
                tree.file(folder / p.disk_name, p.bytes);
            catalogue_bytes += catalogue_text({{m.name, m.prefix}});
        }
        tree.file(model.font_file, model.font_bytes);
        tree.file(catalogue, catalogue_bytes);
    });
    return staged;
}

staged_folder stage_source_folder(const std::vector<std::pair<std::string, std::string>> &files,
                                  const std::string &catalogue, const std::string &mark,
                                  const fs::path &dest)
{
    staged_folder staged;
    dest_state ds = take_dest(staged, dest);
    const fs::path &d = ds.d;

    own_paths own;
    std::set<std::string> tops;         // the first part of each file's path
    std::set<std::string> folders;
    room need;
    for (const auto &f : files) {
        fs::path p = fs::path(f.first).lexically_normal();
        if (p.empty() || p.is_absolute() || *p.begin() == ".." || !p.has_filename())
            throw writer_fault((d / f.first).string(), "is no file inside the folder");
        own.insert(p.generic_string());
        tops.insert(p.begin()->string());
        add_file(&need, f.second.size());
        for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path())
            if (folders.insert(up.generic_string()).second)
                add_file(&need, 0);
    }
    // A file the run replaces must be one an earlier run wrote: what a person wrote there is
    // never written over.
    std::string first_line = mark.substr(0, mark.find('\n'));
    if (ds.had)
        for (const std::string &rel : own) {
            bool regular = false, missing = false;
            std::string start = start_of(ds.fd.fd, rel, mark.size(), &regular, &missing);
            if (missing || (regular && start == mark))
                continue;
            if (!regular)
                throw writer_fault((d / rel).string(), "is no file that an earlier run wrote (a "
                                         "link, a folder or another kind), and the new file "
                                         "would replace it: move it away, or give another folder");
            throw writer_fault((d / rel).string(), "does not begin \"" + first_line + "\", so no "
                                     "earlier run wrote it, and the new one would replace it: "
                                     "move it away, or give another folder");
        }
    // Folders the old catalogue named and the new one drops go when they hold nothing but an
    // earlier run's files; any other file in one keeps it whole.
    bool regular = false, missing = false;
    std::string old = ds.had ? start_of(ds.fd.fd, catalogue, OLD_CATALOGUE_BYTES, &regular, &missing)
                             : std::string();
    if (regular && old.compare(0, mark.size(), mark) == 0)
        for (const text_line &line : split_lines(old)) {
            std::string name = old.substr(line.start, line.length);
            std::size_t from = name.find_first_not_of(" \t"), to = name.find_last_not_of(" \t");
            if (from == std::string::npos || name[from] == '#')
                continue;
            name = name.substr(from, to - from + 1);
            struct stat there;
            if (name == "." || name == ".." || name.find_first_of("/ \t") != std::string::npos ||
                tops.count(name) ||
                ::fstatat(ds.fd.fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(there.st_mode))
                continue;
            open_fd in(::openat(ds.fd.fd, name.c_str(), FOLDER_FLAGS));
            bool earlier_run = in.fd >= 0;
            std::vector<std::string> inside;
            if (earlier_run)
                inside = names_in(in.fd, d / name);
            earlier_run = earlier_run && !inside.empty();
            for (const std::string &e : inside) {
                bool file = false, gone = false;
                earlier_run = earlier_run && start_of(in.fd, e, mark.size(), &file, &gone) == mark && file;
            }
            if (earlier_run) {
                own.insert(name);
                staged.dropped.insert(name);
            } else {
                staged.notes.push_back((d / name).string() + " kept: the old catalogue named it, "
                                       "but it holds files that no earlier run wrote");
            }
        }

    stage_tree(staged, ds, own, need, [&](staged_tree &tree) {
        for (const auto &f : files)
            tree.file(fs::path(f.first).lexically_normal(), f.second);
    });
    return staged;
}

std::vector<std::string> swap_in(staged_folder &staged)
{
    if (staged.path.empty())
        throw std::logic_error("swap_in: nothing staged");
    fs::path d = staged.dest, staging_path = staged.path;
    // DEST must be the folder the run read, as it read it: else the new folder would drop what
    // was saved into DEST meanwhile, or replace a folder the run never looked at.
    std::pair<std::string, std::string> changed = changed_since(staged);
    if (!staged.dest_existed && exists_here(d))
        changed = {d.string(), "was made by someone else while the new folder was written"};
    if (!changed.first.empty()) {
        discard(staged);
        throw writer_fault(changed.first,
                           changed.second + "; " + d.string() + " is left as it is: run again");
    }
    staged.path.clear();  // from here on the staged folder is the swap's to keep or remove
    std::vector<std::string> notes;
    // Once DEST is new, a fault is no failure: the run is done, and what it leaves is named.
    auto after_swap = [&](const std::function<void()> &step, const fs::path &leftover) {
        try {
            step();
        } catch (const std::exception &e) {
            writer_fault f = fault_of(e, leftover.empty() ? d.string() : leftover.string());
            finding w;
            w.path = f.path;
            w.severity = level::warning;
            w.message = f.message + "; " + d.string() + " holds the new folder" +
                        (leftover.empty() ? std::string()
                                          : ", and " + leftover.string() + " is left: the next "
                                            "run removes it, or remove it yourself");
            staged.warnings.push_back(std::move(w));
        }
    };
    // The swap: from here on DEST is at every moment wholly old or wholly new, or (two
    // renames) missing with the old tree whole beside it, which the next run puts back.
    fs::path beside = d.parent_path();
    if (!staged.dest_existed) {
        if (::rename(staging_path.c_str(), d.c_str()) != 0) {
            int e = errno;
            std::error_code ec;
            fs::remove_all(staging_path, ec);
            drop_lock(staged);
            fail(d, "cannot be put in place", e);
        }
        after_swap([&] { sync_path(beside, O_DIRECTORY); }, {});
    } else if (::renameat2(AT_FDCWD, staging_path.c_str(), AT_FDCWD, d.c_str(),
                           RENAME_EXCHANGE) == 0) {
        // What went out must be the folder the run read; else put it back as it was.
        struct stat out;
        const staged_folder::entry &first = staged.seen.front();
        if (::lstat(staging_path.c_str(), &out) != 0 || out.st_ino != first.ino ||
            out.st_dev != first.dev) {
            int back = ::renameat2(AT_FDCWD, staging_path.c_str(), AT_FDCWD, d.c_str(),
                                   RENAME_EXCHANGE);
            if (back == 0) {
                std::error_code ec;
                fs::remove_all(staging_path, ec);
            }
            drop_lock(staged);
            throw writer_fault(d.string(), "was replaced while the run swapped it; " +
                                     (back == 0 ? "it is left as it is: run again"
                                                : "the new folder is in its place, and the "
                                                  "other lies at " + staging_path.string()));
        }
        after_swap([&] { sync_path(beside, O_DIRECTORY); }, {});
        after_swap([&] { remove_tree(staging_path); }, staging_path);
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        fs::path old = old_folder(d);
        if (::rename(d.c_str(), old.c_str()) != 0) {
            int e = errno;
            std::error_code ec;
            fs::remove_all(staging_path, ec);
            drop_lock(staged);
            fail(d, "cannot be moved aside", e);
        }
        if (::rename(staging_path.c_str(), d.c_str()) != 0) {
            int e = errno;
            if (::rename(old.c_str(), d.c_str()) == 0) {
                std::error_code ec;
                fs::remove_all(staging_path, ec);
            }
            drop_lock(staged);
            fail(d, "cannot be put in place", e);
        }
        after_swap([&] { sync_path(beside, O_DIRECTORY); }, {});
        after_swap([&] { remove_tree(old); }, old);
    } else {
        int e = errno;
        std::error_code ec;
        fs::remove_all(staging_path, ec);
        drop_lock(staged);
        fail(d, "cannot be swapped for the new folder", e);
    }
    drop_lock(staged);
    for (const std::string &f : staged.dropped)
        notes.push_back((d / f).string() + "/ removed: the new catalogue does not name it");
    return notes;
}

void discard(staged_folder &staged) noexcept
{
    if (!staged.path.empty()) {
        try {
            remove_tree(staged.path);
        } catch (...) {
            // what is left, the next run's clean_leftovers removes
        }
        staged.path.clear();
    }
    drop_lock(staged);
}

staged_folder::~staged_folder() { discard(*this); }

staged_folder::staged_folder(staged_folder &&other) noexcept
    : dest(std::move(other.dest)), path(std::move(other.path)),
      dest_existed(other.dest_existed), dropped(std::move(other.dropped)), notes(std::move(other.notes)),
      warnings(std::move(other.warnings)), findings(std::move(other.findings)),
      depths(std::move(other.depths)),
      lock(other.lock), seen(std::move(other.seen))
{
    other.path.clear();
    other.lock = -1;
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
    // Rows padded to four bytes, behind the 14-byte file and 40-byte info headers: 8-bit rows
    // after their palette, every other depth as 24-bit rows.
    const SDL_Palette *palette = picture->format->BitsPerPixel == 8 ? picture->format->palette : nullptr;
    std::size_t bytes_per_pixel = palette ? 1 : 3;
    std::size_t row = (static_cast<std::size_t>(picture->w) * bytes_per_pixel + 3) / 4 * 4;
    std::size_t size = 54 + (palette ? 4 * static_cast<std::size_t>(palette->ncolors) : 0) +
                       row * static_cast<std::size_t>(picture->h);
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

std::string map_bmp_bytes(SDL_Surface *picture, int *bits, int *colours)
{
    *bits = 24;
    *colours = 0;
    if (!picture)
        throw std::runtime_error("no picture to encode");
    const SDL_PixelFormat *f = picture->format;
    // The layout new_surface makes, whose colour is the low 24 bits of each pixel, as
    // SDL_SaveBMP writes them.
    bool plain = f->BitsPerPixel == 32 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 &&
                 f->Bmask == 0x000000FF && f->Amask == 0;
    if (!plain || (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0))
        return bmp_bytes(picture);
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    bool few = palette_of(static_cast<const std::uint32_t *>(picture->pixels), picture->w,
                          picture->h, picture->pitch / 4, &palette, &indices);
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);
    if (!few)
        return bmp_bytes(picture);
    scratch_surface eight(SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 8, 0, 0, 0, 0));
    if (!eight || !eight->format->palette)
        throw std::runtime_error("cannot make a " + std::to_string(picture->w) + " x " +
                                 std::to_string(picture->h) + " palette surface: " + SDL_GetError());
    SDL_Color entries[PALETTE_COLOURS] = {};
    for (std::size_t i = 0; i < palette.size(); i++)
        entries[i] = {static_cast<Uint8>(palette[i] >> 16), static_cast<Uint8>(palette[i] >> 8),
                      static_cast<Uint8>(palette[i]), 0};
    SDL_SetColors(eight.get(), entries, 0, PALETTE_COLOURS);
    for (int y = 0; y < picture->h; y++)
        std::memcpy(static_cast<Uint8 *>(eight->pixels) + static_cast<std::ptrdiff_t>(y) * eight->pitch,
                    indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->w),
                    static_cast<std::size_t>(picture->w));
    *bits = 8;
    *colours = static_cast<int>(palette.size());
    return bmp_bytes(eight.get());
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
