// The working copy of a data folder that the desktop viewer runs in.
#include "kit/working_copy.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "kit/bounded.h"

namespace fs = std::filesystem;

namespace {

bool copy_inside(const std::string &root, const fs::path &to, std::string *error)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path &from = it->path();
        fs::path target = to / from.lexically_relative(root);
        if (it->is_symlink(ec) ? false : it->is_directory(ec)) {
            fs::create_directories(target, ec);
            continue;
        }
        file_bytes state;
        int in = open_within(root, from.string(), &state);
        if (in < 0)
            continue;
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
            *error = "cannot copy " + from.string() + " to " + target.string();
            return false;
        }
    }
    if (ec) {
        *error = "cannot copy " + root + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

working_copy::~working_copy()
{
    if (dir.empty())
        return;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

bool make_working_copy(const std::string &root, const catalogue &cat,
                       const std::string &device_root, int map_index, working_copy *copy,
                       std::string *error)
{
    // A name of its own, made by mkdtemp: nothing another user placed in a shared temporary
    // folder is written into or removed.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/subway-data-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        *error = "cannot make a working folder like " + pattern;
        return false;
    }
    copy->dir = name.data();
    fs::path to = copy->dir;
    if (!copy_inside(root, to, error))
        return false;

    bool device = false;
    std::string catalogue_text;
    for (const catalogue_map &m : cat.maps) {
        std::string prefix = m.prefix;
        if (prefix.compare(0, device_root.size(), device_root) == 0) {
            prefix = prefix.substr(device_root.size());
            device = true;
        }
        catalogue_text += m.token + (m.prefix_line ? " " + prefix : "") + "\n";
    }
    std::error_code ec;
    fs::create_directories(to / "subway", ec);
    bool ok = true;
    if (map_index >= 0) {
        std::ofstream settings(to / "subway" / "sub_data.txt", std::ios::binary | std::ios::trunc);
        settings << map_index << " 1.000000";
        ok = settings.good();
    }
    if (device) {
        std::ofstream out(to / "subway" / "maps.txt", std::ios::binary | std::ios::trunc);
        out << catalogue_text;
        ok = ok && out.good();
    }
    if (!ok)
        *error = "cannot write the working copy's catalogue or settings in " + copy->dir;
    return ok;
}
