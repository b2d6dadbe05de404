// The working copy of a data folder that the desktop viewer runs in, and the removal of those
// that killed runs left behind.
#include "kit/working_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/base/catalogue.h"
#include "kit/base/config.h"
#include "kit/bounded.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *COPY_PREFIX = "subway-data-";  // then mkdtemp's six characters
constexpr const char *COPY_FOLDER = "root";

void note(working_copy *copy, const std::string &path, const std::string &message)
{
    copy->notes.push_back(path + ": note: " + message);
}

// Copies the entries of the folder from (beneath root) into to; false with *error when a file
// cannot be written or a listing breaks off. Every folder is listed and every file opened by a
// walk from root's descriptor, one part at a time, so that a folder swapped for a link while
// the copy is made leads nowhere outside root.
bool copy_folder(const std::string &root, const fs::path &from, const fs::path &to, int depth,
                 working_copy *copy, std::string *error)
{
    std::vector<folder_entry> entries;
    file_bytes listed = list_entries_within(root, from.string(), &entries);
    if (listed.state != file_state::regular) {
        std::string why = listed.state == file_state::unreadable ? std::strerror(listed.error)
                                                                 : file_state_text(listed, 0);
        if (depth == 0) {
            *error = "cannot copy " + root + " to " + to.string() + ": " + why;
            return false;
        }
        note(copy, from.string(), "the folder cannot be read (" + why + "): left out of the copy");
        return true;
    }
    for (const folder_entry &entry : entries) {
        fs::path path = from / entry.name;
        fs::path target = to / entry.name;
        if (S_ISDIR(entry.mode)) {
            if (depth + 1 >= MOST_FOLDER_DEPTH) {
                note(copy, path.string(), "more than " + std::to_string(MOST_FOLDER_DEPTH) +
                                              " folders deep: left out of the copy");
                continue;
            }
            if (::mkdir(target.c_str(), 0755) != 0) {
                *error = "cannot make " + target.string() + ": " + std::strerror(errno);
                return false;
            }
            if (!copy_folder(root, path, target, depth + 1, copy, error))
                return false;
            continue;
        }
        // A link is followed only to a file within root (open_within walks it); a link to a
        // folder is not copied, so nothing is copied twice or in a loop.
        file_bytes state;
        int in = open_within(root, path.string(), &state);
        if (in < 0) {
            if (state.state == file_state::unreadable)
                note(copy, path.string(), std::string("the file cannot be read (") +
                                              std::strerror(state.error) + "): left out of the copy");
            continue;
        }
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        bool ok = out >= 0;
        // As many bytes as the file held when opened, however it grows.
        std::vector<char> chunk(65536);
        for (long long left = state.size; ok && left > 0;) {
            ssize_t n = ::read(in, chunk.data(),
                               static_cast<std::size_t>(std::min<long long>(left, 65536)));
            if (n <= 0)
                break;
            ok = ::write(out, chunk.data(), static_cast<std::size_t>(n)) == n;
            left -= n;
        }
        ::close(in);
        if (out >= 0 && ::close(out) != 0)
            ok = false;
        if (!ok) {
            *error = "cannot copy " + path.string() + " to " + target.string();
            return false;
        }
    }
    return true;
}

// mkdtemp's names: the prefix, then six letters or digits.
bool is_copy_name(const std::string &name)
{
    std::size_t n = std::strlen(COPY_PREFIX);
    if (name.size() != n + 6 || name.compare(0, n, COPY_PREFIX) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(n), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool holds_mark(int folder_fd)
{
    int fd = ::openat(folder_fd, WORKING_COPY_MARK, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::string line = std::string(WORKING_COPY_MARK_LINE) + "\n";
    char start[64] = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ::read(fd, start, line.size()) == static_cast<ssize_t>(line.size()) &&
              line.compare(0, line.size(), start, line.size()) == 0;
    ::close(fd);
    return ok;
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

working_copy::~working_copy()
{
    if (!home.empty()) {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    if (lock_fd >= 0)
        ::close(lock_fd);
}

std::string temporary_folder()
{
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

std::vector<std::string> remove_abandoned_copies(const std::string &tmp)
{
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_copy_name(it->path().filename().string()))
            continue;
        std::string path = it->path().string();
        struct stat named, opened;
        if (lstat(path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != geteuid())
            continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock is taken before the mark is made, so a mark under a lock that is free is a
        // mark whose run has ended.
        if (fstat(fd, &opened) == 0 && same_file(named, opened) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            holds_mark(fd) && lstat(path.c_str(), &named) == 0 && same_file(named, opened)) {
            std::error_code gone;
            fs::remove_all(path, gone);
            if (!gone)
                removed.push_back(path);
        }
        ::close(fd);
    }
    return removed;
}

bool make_working_copy(const std::string &root, const catalogue &cat,
                       const std::string &device_root, int map_index, working_copy *copy,
                       std::string *error)
{
    std::string tmp = temporary_folder();
    for (const std::string &gone : remove_abandoned_copies(tmp))
        note(copy, gone, "removed: the working copy of a run that was killed");

    // A name of its own, made by mkdtemp: nothing another user placed in a shared temporary
    // folder is written into or removed.
    std::string pattern = tmp + "/" + COPY_PREFIX + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        *error = "cannot make a working folder like " + pattern + ": " + std::strerror(errno);
        return false;
    }
    copy->home = name.data();
    copy->lock_fd = ::open(copy->home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int mark = -1;
    std::string text = std::string(WORKING_COPY_MARK_LINE) + "\npid " + std::to_string(getpid()) +
                       "\nof " + root + "\n";
    if (copy->lock_fd < 0 || flock(copy->lock_fd, LOCK_EX) != 0 ||
        (mark = ::openat(copy->lock_fd, WORKING_COPY_MARK,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) < 0 ||
        ::write(mark, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::close(mark) != 0) {
        *error = "cannot mark the working folder " + copy->home + ": " + std::strerror(errno);
        return false;
    }
    copy->dir = copy->home + "/" + COPY_FOLDER;
    fs::path to = copy->dir;
    std::error_code ec;
    fs::create_directory(to, ec);
    if (ec) {
        *error = "cannot make " + copy->dir + ": " + ec.message();
        return false;
    }
    if (!copy_folder(root, root, to, 0, copy, error))
        return false;

    bool device = false;
    std::vector<catalogue_pair> entries;
    for (const catalogue_map &m : cat.maps) {
        std::string prefix = m.prefix;
        if (prefix.compare(0, device_root.size(), device_root) == 0) {
            prefix = prefix.substr(device_root.size());
            device = true;
        }
        entries.push_back({m.token, prefix});
    }
    fs::create_directories(to / "subway", ec);
    bool ok = true;
    if (map_index >= 0) {
        std::ofstream settings(to / "subway" / "sub_data.txt", std::ios::binary | std::ios::trunc);
        settings << map_index << " 1.000000";
        ok = settings.good();
    }
    if (device) {
        std::ofstream out(to / "subway" / "maps.txt", std::ios::binary | std::ios::trunc);
        out << catalogue_text(entries);
        ok = ok && out.good();
    }
    if (!ok)
        *error = "cannot write the working copy's catalogue or settings in " + copy->dir;
    return ok;
}
