// Bounded, non-blocking reading of regular files that stay inside a folder.
#include "kit/bounded.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

bool leads_outside(const std::string &folder, const std::string &path)
{
    return look_within(folder, path).state == file_state::outside;
}

file_bytes look_within(const std::string &folder, const std::string &path)
{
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

int open_within(const std::string &folder, const std::string &path, file_bytes *state)
{
    *state = look_within(folder, path);
    if (state->state != file_state::regular)
        return -1;
    // Without blocking and without following a link swapped in since the look: what is open
    // is then checked again.
    int fd = ::open(state->resolved.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state->error = errno;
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
