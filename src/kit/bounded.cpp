// Bounded, non-blocking reading of regular files that stay inside a folder.
#include "kit/bounded.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/base/config.h"

namespace {

namespace fs = std::filesystem;

std::string real_path(const std::string &path, int *error)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) {
        *error = errno;
        return {};
    }
    *error = 0;
    return buffer;
}

bool is_beneath(const std::string &folder, const std::string &path)
{
    if (folder == "/")
        return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// The deepest part of path that exists, with its links resolved; a missing file's folder may
// itself be a link that leaves.
std::string real_existing_part(const fs::path &absolute)
{
    for (fs::path p = absolute; !p.empty(); p = p.parent_path()) {
        int error = 0;
        std::string real = real_path(p.string(), &error);
        if (!error)
            return real;
        if (p == p.root_path())
            break;
    }
    return "/";
}

const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The parts of a path, "." and empty parts left out.
std::vector<std::string> parts_of(const fs::path &p)
{
    std::vector<std::string> out;
    for (const fs::path &part : p) {
        std::string s = part.string();
        if (!s.empty() && s != "." && s != "/")
            out.push_back(s);
    }
    return out;
}

// A walk from an open folder down a path, one part at a time, each opened without following a
// link: a link met on the way is read and its target walked in turn, from the folder the
// link lies in or, for an absolute one, from the top when it lies beneath it. Nothing is
// ever looked at by a whole path, so a folder swapped for a link between two steps leads
// nowhere but to what the walk itself reads.
struct walk {
    std::vector<int> fds;             // the top folder, then each folder walked into
    std::vector<std::string> names;   // the names walked into, below the top
    std::string top;                  // the top folder with its links resolved

    ~walk()
    {
        for (int fd : fds)
            ::close(fd);
    }
};


// Walks rel beneath w's top; the last part is left for the caller as *last, in the folder
// w.fds.back(), with its stat in *st. The state is regular when it exists (whatever it is),
// else missing, outside or unreadable.
file_state walk_beneath(walk &w, std::vector<std::string> parts, std::string *last,
                        struct stat *st, int *error)
{
    int links = 0;
    std::size_t next = 0;
    while (next < parts.size()) {
        std::string part = parts[next++];
        if (part == "..") {
            if (w.fds.size() == 1)
                return file_state::outside;
            ::close(w.fds.back());
            w.fds.pop_back();
            w.names.pop_back();
            continue;
        }
        if (::fstatat(w.fds.back(), part.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = errno;
            return errno == ENOENT || errno == ENOTDIR ? file_state::missing
                                                       : file_state::unreadable;
        }
        if (S_ISLNK(st->st_mode)) {
            if (++links > MAX_LINKS) {
                *error = ELOOP;
                return file_state::unreadable;
            }
            char target[PATH_MAX];
            ssize_t n = ::readlinkat(w.fds.back(), part.c_str(), target, sizeof target - 1);
            if (n < 0) {
                *error = errno;
                return file_state::unreadable;
            }
            target[n] = '\0';
            fs::path t(target);
            std::vector<std::string> rest(parts.begin() + static_cast<long>(next), parts.end());
            if (t.is_absolute()) {
                // Absolute, it stays only when it names the top or something beneath it.
                std::string ts = t.lexically_normal().string();
                if (!is_beneath(w.top, ts))
                    return file_state::outside;
                while (w.fds.size() > 1) {
                    ::close(w.fds.back());
                    w.fds.pop_back();
                    w.names.pop_back();
                }
                t = fs::path(ts).lexically_relative(w.top);
            }
            parts = parts_of(t);
            parts.insert(parts.end(), rest.begin(), rest.end());
            next = 0;
            continue;
        }
        if (next == parts.size()) {
            *last = part;
            return file_state::regular;
        }
        int fd = ::openat(w.fds.back(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return errno == ENOENT || errno == ENOTDIR ? file_state::missing
                                                       : file_state::unreadable;
        }
        w.fds.push_back(fd);
        w.names.push_back(part);
    }
    // The path names the top folder itself, or a folder reached by "..".
    *last = ".";
    if (::fstat(w.fds.back(), st) != 0) {
        *error = errno;
        return file_state::unreadable;
    }
    return file_state::regular;
}

// What stands at path beneath folder, found by the walk; *at and *name give the entry for an
// open when the state is regular (at is -1 otherwise; the caller closes it).
file_bytes walk_to(const std::string &folder, const std::string &path, int *at, std::string *name)
{
    file_bytes r;
    *at = -1;
    int error = 0;
    std::string real_folder = real_path(folder, &error);
    if (error) {
        r.error = error;
        r.state = error == ENOENT ? file_state::missing : file_state::unreadable;
        return r;
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    fs::path lexical_folder = fs::absolute(folder, ec).lexically_normal();
    std::string lf = lexical_folder.string();
    while (lf.size() > 1 && lf.back() == '/')
        lf.pop_back();
    // Lexically first: "../" in a name leaves even where what it names is missing.
    fs::path rel;
    if (is_beneath(lf, absolute.string()))
        rel = absolute.lexically_relative(lf);
    else if (is_beneath(real_folder, absolute.string()))
        rel = absolute.lexically_relative(real_folder);
    else {
        r.state = file_state::outside;
        return r;
    }
    walk w;
    w.top = real_folder;
    int top = ::open(real_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        r.error = errno;
        r.state = errno == ENOENT ? file_state::missing : file_state::unreadable;
        return r;
    }
    w.fds.push_back(top);
    struct stat st;
    std::string last;
    r.state = walk_beneath(w, parts_of(rel), &last, &st, &error);
    if (r.state == file_state::outside) {
        // Where the link leads, for the message; only named, never opened.
        int ignored = 0;
        r.resolved = real_path(absolute.string(), &ignored);
    }
    if (r.state != file_state::regular) {
        r.error = error;
        return r;
    }
    r.resolved = real_folder;
    for (const std::string &n : w.names)
        r.resolved += "/" + n;
    if (last != ".")
        r.resolved += "/" + last;
    if (!S_ISREG(st.st_mode)) {
        r.state = file_state::not_a_file;
        r.kind = kind_of(st.st_mode);
        if (S_ISDIR(st.st_mode)) {  // for a listing
            *at = ::dup(w.fds.back());
            *name = last;
        }
        return r;
    }
    r.size = st.st_size;
    *at = ::dup(w.fds.back());
    *name = last;
    return r;
}

// A file named on its own: links are followed wherever they lead.
file_bytes look_anywhere(const std::string &path)
{
    const std::string folder;
    file_bytes r;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    std::string real_folder;
    if (!folder.empty()) {
        int error = 0;
        real_folder = real_path(folder, &error);
        if (error) {
            r.error = error;
            r.state = error == ENOENT ? file_state::missing : file_state::unreadable;
            return r;
        }
        // Lexically first: "../" in a name leaves even where what it names is missing.
        fs::path lexical_folder = fs::absolute(folder, ec).lexically_normal();
        std::string lf = lexical_folder.string();
        while (lf.size() > 1 && lf.back() == '/')
            lf.pop_back();
        if (!is_beneath(lf, absolute.string()) && !is_beneath(real_folder, absolute.string())) {
            r.state = file_state::outside;
            return r;
        }
    }
    int error = 0;
    r.resolved = real_path(absolute.string(), &error);
    if (error) {
        r.error = error;
        if (error == ENOENT || error == ENOTDIR) {
            r.state = file_state::missing;
            if (!folder.empty() && !is_beneath(real_folder, real_existing_part(absolute)))
                r.state = file_state::outside;
        } else {
            r.state = file_state::unreadable;
        }
        return r;
    }
    if (!folder.empty() && !is_beneath(real_folder, r.resolved)) {
        r.state = file_state::outside;
        return r;
    }
    struct stat st;
    if (::lstat(r.resolved.c_str(), &st) != 0) {
        r.error = errno;
        r.state = r.error == ENOENT ? file_state::missing : file_state::unreadable;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.state = file_state::not_a_file;
        r.kind = kind_of(st.st_mode);
        return r;
    }
    r.size = st.st_size;
    r.state = file_state::regular;
    return r;
}

}  // namespace

bool leads_outside(const std::string &folder, const std::string &path)
{
    return look_within(folder, path).state == file_state::outside;
}

file_bytes look_within(const std::string &folder, const std::string &path)
{
    if (!folder.empty()) {
        int at = -1;
        std::string name;
        file_bytes r = walk_to(folder, path, &at, &name);
        if (at >= 0)
            ::close(at);
        return r;
    }
    return look_anywhere(path);
}

int open_within(const std::string &folder, const std::string &path, file_bytes *state)
{
    int at = -1;
    std::string name;
    if (!folder.empty()) {
        *state = walk_to(folder, path, &at, &name);
    } else {
        *state = look_anywhere(path);
        name = state->resolved;
        at = AT_FDCWD;
    }
    if (state->state != file_state::regular) {
        if (at >= 0)
            ::close(at);
        return -1;
    }
    // Without blocking and without following a link swapped in since the look: what is open
    // is then checked again.
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    int open_error = errno;
    if (at >= 0)
        ::close(at);
    if (fd < 0) {
        state->error = open_error;
        state->state = file_state::unreadable;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        state->state = file_state::not_a_file;
        state->kind = kind_of(st.st_mode);
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    state->size = st.st_size;
    return fd;
}

namespace {

// Up to limit bytes of an open file; whole_or_none: a longer file is too_large, else cut.
file_bytes read_open(int fd, file_bytes r, std::size_t limit, bool whole_or_none)
{
    if (whole_or_none && r.size > 0 && static_cast<unsigned long long>(r.size) > limit) {
        ::close(fd);
        r.state = file_state::too_large;
        return r;
    }
    // The size is only a hint (a file may grow while read): the read itself stops at the bound.
    std::string data;
    char chunk[65536];
    for (;;) {
        std::size_t room = limit - data.size();
        std::size_t want = whole_or_none || room > sizeof chunk ? sizeof chunk : room;
        if (want == 0)
            break;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            r.state = file_state::unreadable;
            ::close(fd);
            return r;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > limit) {
            r.state = file_state::too_large;
            ::close(fd);
            return r;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    r.data = std::move(data);
    return r;
}

}  // namespace

file_bytes read_within(const std::string &folder, const std::string &path, std::size_t limit)
{
    file_bytes r;
    int fd = open_within(folder, path, &r);
    if (fd < 0)
        return r;
    return read_open(fd, r, limit, true);
}

file_bytes read_start_within(const std::string &folder, const std::string &path,
                             std::size_t limit)
{
    file_bytes r;
    int fd = open_within(folder, path, &r);
    if (fd < 0)
        return r;
    return read_open(fd, r, limit, false);
}

file_bytes list_entries_within(const std::string &folder, const std::string &path,
                               std::vector<folder_entry> *entries)
{
    entries->clear();
    int at = -1;
    std::string name;
    file_bytes r = walk_to(folder, path, &at, &name);
    if (at < 0) {
        if (r.state == file_state::regular) {
            r.state = file_state::not_a_file;
            r.kind = "a file";
        }
        return r;
    }
    // Opened again without following a link: a folder swapped for one since the walk's look
    // is refused, never listed.
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int open_error = errno;
    ::close(at);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) {
            open_error = errno;
            ::close(fd);
        }
        r.error = open_error;
        r.state = file_state::unreadable;
        return r;
    }
    errno = 0;
    while (dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            folder_entry entry;
            entry.name = e->d_name;
            // An entry gone since the listing keeps mode 0: what is neither folder nor file.
            struct stat st;
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.mode = st.st_mode;
            entries->push_back(std::move(entry));
        }
        errno = 0;
    }
    int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) {
        entries->clear();
        r.error = read_error;
        r.state = file_state::unreadable;
        return r;
    }
    std::sort(entries->begin(), entries->end(),
              [](const folder_entry &a, const folder_entry &b) { return a.name < b.name; });
    r.state = file_state::regular;
    return r;
}

file_bytes list_within(const std::string &folder, const std::string &path,
                       std::vector<std::string> *names)
{
    std::vector<folder_entry> entries;
    file_bytes r = list_entries_within(folder, path, &entries);
    names->clear();
    for (folder_entry &e : entries)
        names->push_back(std::move(e.name));
    return r;
}

std::string file_state_text(const file_bytes &r, std::size_t limit)
{
    switch (r.state) {
    case file_state::regular:
        return "is a regular file";
    case file_state::missing:
        return "is missing";
    case file_state::outside:
        return "leads outside the folder";
    case file_state::not_a_file:
        return "is " + r.kind + ", not a file";
    case file_state::too_large:
        return "is larger than " + std::to_string(limit) + " bytes";
    case file_state::unreadable:
        return std::string("cannot be read: ") + std::strerror(r.error);
    }
    return "cannot be read";
}

file_ptr memory_stream(const std::string &data)
{
    return file_ptr(::fmemopen(const_cast<char *>(data.data()), data.size(), "r"));
}
