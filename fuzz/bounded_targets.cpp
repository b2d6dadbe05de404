// The bounded reading's fuzz target: the input written as a file of a folder, read back through
// read_within or read_start_within and memory_stream, then through the viewer's readers.
#include "bounded_targets.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "base/state.h"
#include "info/lines.h"
#include "kit/bounded.h"
#include "kit/folder.h"
#include "catalogue/files.h"
#include "map/stations.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// A folder of our own, and a file beside it that a link inside leads to; the name outlives
// every static, for the clean-up at exit.
char top[] = "/tmp/subway-bounded-XXXXXX";

void remove_top()
{
    std::error_code ignored;
    fs::remove_all(top, ignored);
}

const fs::path &folder()
{
    static const fs::path root = [] {
        if (!mkdtemp(top))
            return fs::path();
        std::atexit(remove_top);
        std::error_code ec;
        fs::create_directories(fs::path(top) / "root", ec);
        if (std::FILE *f = std::fopen((fs::path(top) / "beside.txt").c_str(), "w"))
            std::fclose(f);
        fs::create_symlink("../beside.txt", fs::path(top) / "root" / "out.txt", ec);
        return fs::path(top) / "root";
    }();
    return root;
}

struct file_kind {
    const char *name;
    std::size_t bound;  // the kit's own
    bool whole;         // read whole, or only the start the viewer reads
};

const file_kind kinds[] = {
    {"maps.txt", CATALOGUE_BOUND, true},
    {"stationlist.txt", STATIONS_BOUND, true},
    {"page.txt", PAGE_BOUND, false},
    {"sub_data.txt", SETTINGS_BOUND, false},
};

const char *read_as(const file_kind &kind, const std::string &bytes)
{
    file_ptr f = memory_stream(bytes);
    if (!f)
        return bytes.empty() ? nullptr : "no stream over the bytes read";
    if (kind.name == kinds[0].name) {
        read_catalogue(f.get());
        if (map_number < 0 || map_number > MAP_CAPACITY)
            return "more catalogue entries than the viewer holds";
        for (int i = 0; i < map_number; i++)
            if (!std::memchr(mapname[i], '\0', MAPNAME_SIZE) || !std::memchr(paths[i], '\0', PATH_SIZE))
                return "a catalogue entry without its NUL";
    } else if (kind.name == kinds[1].name) {
        station_record r;
        std::size_t records = 0;
        for (record_fate fate; (fate = read_station_record(f.get(), 0, &r)) != record_fate::end;) {
            if (++records > bytes.size() + 1)
                return "more station records than the bytes could hold";
            if (fate == record_fate::cut_short)
                break;
        }
    } else if (kind.name == kinds[2].name) {
        static RUNDATA table[INFO_LINES];
        static info_origin origin;
        std::memset(table, 0, sizeof table);
        int count = read_info_lines(f.get(), table, INFO_LINES, &origin);
        if (count < 1 || count > INFO_LINES)
            return "a page table count outside its capacity";
    } else {
        map_number = MAP_CAPACITY;
        apply_settings(bytes.c_str());
        if (map_selector < 0 || map_selector >= MAP_CAPACITY || !(map_ratio >= 0.1f && map_ratio <= 1.0f))
            return "settings outside what the viewer keeps";
    }
    return nullptr;
}

}  // namespace

const char *bounded_read(const std::uint8_t *data, std::size_t size)
{
    if (folder().empty())
        return "no folder to work in";
    const file_kind &kind = kinds[size > 0 ? data[0] % 4 : 0];
    // Bounds the size of a fuzzer's inputs, so that both sides of each are reached.
    std::size_t limit = size > 1 ? static_cast<std::size_t>(data[1]) * 37 : kind.bound;
    std::string bytes = size > 2 ? std::string(reinterpret_cast<const char *>(data) + 2, size - 2) : "";
    fs::path file = folder() / kind.name;
    {
        std::FILE *out = std::fopen(file.c_str(), "wb");
        if (!out)
            return "cannot write the input";
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !ok)
            return "cannot write the input";
    }
    file_bytes r = kind.whole ? read_within(folder().string(), file.string(), limit)
                              : read_start_within(folder().string(), file.string(), limit);
    if (kind.whole) {
        if ((bytes.size() <= limit) != (r.state == file_state::regular))
            return "a whole read that took a file over its bound, or refused one within it";
        if (r.state == file_state::regular && r.data != bytes)
            return "a whole read that gave other bytes";
        if (r.state != file_state::regular && r.state != file_state::too_large)
            return "a regular file inside the folder refused for another reason than its size";
    } else if (r.state != file_state::regular || r.data != bytes.substr(0, limit)) {
        return "a start read that gave other bytes than the file's first";
    }
    if (read_within(folder().string(), (folder() / "out.txt").string(), limit).state !=
        file_state::outside)
        return "a link out of the folder was followed";
    if (r.state == file_state::regular)
        if (const char *broken = read_as(kind, r.data))
            return broken;
    // And at the kit's own bound, as check and preview read it.
    file_bytes whole = kind.whole ? read_within(folder().string(), file.string(), kind.bound)
                                  : read_start_within(folder().string(), file.string(), kind.bound);
    if (whole.state != file_state::regular || whole.data != bytes.substr(0, kind.bound))
        return "an input within the kit's bound not read as it is";
    return read_as(kind, whole.data);
}

}  // namespace fuzz
