// A folder written whole or not at all: files staged in a fresh folder beside it, synced, renamed.
#include "kit/feed/publish.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/base/whole_file.h"
#include "kit/bounded.h"

namespace {

namespace fs = std::filesystem;

bool write_file(const fs::path &p, const std::string &bytes, std::string *why)
{
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = p.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!write_all(fd, bytes, why)) {
        *why = p.string() + ": " + *why;
        ::close(fd);
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        *why = p.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string fresh_beside(const fs::path &dest, const char *what)
{
    std::string t = dest.string() + what + "XXXXXX";
    if (!::mkdtemp(t.data()))
        return {};
    return t;
}

}  // namespace

bool publish_folder(const std::string &dest_text, const std::vector<std::pair<std::string, std::string>> &files,
                    const std::string &mark_file, const std::string &mark, std::string *why)
{
    fs::path dest(dest_text);
    while (dest.has_filename() == false && dest.has_parent_path() && dest != dest.root_path())
        dest = dest.parent_path();
    struct stat st;
    bool exists = ::lstat(dest.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISDIR(st.st_mode)) {
            *why = dest.string() + " is not a folder";
            return false;
        }
        std::error_code ec;
        bool empty = fs::is_empty(dest, ec);
        if (ec) {
            *why = dest.string() + ": " + ec.message();
            return false;
        }
        if (!empty) {
            file_bytes m = read_start_within(dest.string(), (dest / mark_file).string(), mark.size());
            if (m.state != file_state::regular || m.data != mark) {
                *why = dest.string() + " holds files that feed did not write (its " + mark_file +
                       " does not begin \"" + mark.substr(0, mark.find('\n')) + "\")";
                return false;
            }
        }
    } else if (errno != ENOENT) {
        *why = dest.string() + ": " + std::strerror(errno);
        return false;
    }
    std::error_code made;
    if (dest.has_parent_path())
        fs::create_directories(dest.parent_path(), made);
    std::string staged = fresh_beside(dest, ".feed-");
    if (staged.empty()) {
        *why = "cannot make a folder beside " + dest.string() + ": " + std::strerror(errno);
        return false;
    }
    auto discard = [&] {
        std::error_code ec;
        fs::remove_all(staged, ec);
    };
    for (const auto &f : files)
        if (!write_file(fs::path(staged) / f.first, f.second, why)) {
            discard();
            return false;
        }
    ::chmod(staged.c_str(), 0755);
    if (!exists) {
        if (::rename(staged.c_str(), dest.c_str()) != 0) {
            *why = dest.string() + ": " + std::strerror(errno);
            discard();
            return false;
        }
        return true;
    }
    // The old folder out of the way, the new one in, the old one gone.
    std::string old = fresh_beside(dest, ".old-");
    if (old.empty() || ::rename(dest.c_str(), old.c_str()) != 0) {
        *why = dest.string() + ": cannot move it aside: " + std::strerror(errno);
        if (!old.empty())
            ::rmdir(old.c_str());
        discard();
        return false;
    }
    if (::rename(staged.c_str(), dest.c_str()) != 0) {
        *why = dest.string() + ": " + std::strerror(errno);
        ::rename(old.c_str(), dest.c_str());
        discard();
        return false;
    }
    std::error_code ec;
    fs::remove_all(old, ec);
    return true;
}
