// Fuzz targets: one per reader of outside data, each checking what the viewer relies on afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace fuzz {

// Each feeds data to one reader and returns nullptr, or the invariant the result broke.
const char *catalogue(const std::uint8_t *data, std::size_t size);     // maps.txt
const char *settings(const std::uint8_t *data, std::size_t size);      // sub_data.txt
const char *station_list(const std::uint8_t *data, std::size_t size);  // stationlist.txt
const char *info_file(const std::uint8_t *data, std::size_t size);     // a station's page
const char *text(const std::uint8_t *data, std::size_t size);          // EUC-KR, then drawn
const char *picture(const std::uint8_t *data, std::size_t size);       // map, thumbnail, pages

struct target {
    const char *name;  // also the folder of its seeds and regressions
    const char *(*run)(const std::uint8_t *, std::size_t);
};

inline void PrintTo(const target &t, std::ostream *os) { *os << t.name; }

inline constexpr target targets[] = {
    {"catalogue", catalogue}, {"settings", settings}, {"station_list", station_list},
    {"info_file", info_file}, {"text", text},         {"picture", picture},
};

}  // namespace fuzz
