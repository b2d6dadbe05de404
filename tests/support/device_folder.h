// The tests' one builder of data folders laid out as on the device: font, catalogue, maps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// One map of a device folder: its catalogue line, its pictures, station list and pages.
struct device_map {
    std::string name;                     // in maps.txt, UTF-8
    std::string id;                       // the map's folder is subway/<id>/
    int w = 0, h = 0;                     // subway.bmp in map_rgb; none when 0
    int thumb_w = 0, thumb_h = 0;         // thumb.bmp; none when 0
    std::uint32_t thumb_rgb = 0xFFFFFF;
    std::string stations;                 // stationlist.txt, UTF-8; none when empty
    std::vector<std::pair<std::string, std::string>> pages;  // file name and UTF-8 text
    std::uint32_t map_rgb = 0xFFFFFF;
};

// A data folder under construction at root. Every file is written anew, never through a link;
// paths "under" are relative to root.
class device_folder {
public:
    device_folder() = default;
    explicit device_folder(std::filesystem::path at) : root(std::move(at)) {}

    std::filesystem::path root;
    std::string catalogue;                // maps.txt as add_map builds it, EUC-KR

    // gulim.ttf as a hard link to the tests' one copy of the font.
    void font();
    // The font, maps.txt listing the maps in order, and each map.
    void device(const std::vector<device_map> &maps);
    // The page's background, its exit button and, with scroll, its two scroll buttons.
    void page_pictures(std::uint32_t exit_rgb = 0xFF0000, bool scroll = true);

    // A catalogue entry for subway/<id>/ added to catalogue, with a map picture of w x h in
    // one colour (none when w is 0), a 120 x 50 thumbnail unless without, and stations as the
    // station list's bytes (none when empty).
    void add_map(const std::string &name_utf8, const std::string &id, int w, int h,
                 bool with_thumb = true, const std::string &stations = "");
    // The same with the map picture in the fixture's recognisable pattern.
    void add_pattern_map(const std::string &name_utf8, const std::string &id, int w, int h,
                         bool with_thumb = true, const std::string &stations = "");
    // subway/<id>/'s pictures alone, as add_map and add_pattern_map write them.
    void map_pictures(const std::string &id, int w, int h, bool with_thumb, bool pattern);
    void write_catalogue();               // maps.txt from catalogue

    void text(const std::string &under, const std::string &utf8);   // as EUC-KR
    void bytes(const std::string &under, const std::string &raw);
    void bmp(const std::string &under, int w, int h, std::uint32_t rgb = 0xFFFFFF);
    void remove(const std::string &under);                          // and all it holds
    void append(const std::string &under, const std::string &utf8); // as EUC-KR
    std::string read(const std::string &under) const;
    bool exists(const std::string &under) const;
    std::string at(const std::string &under) const;                 // root/under
};

// The tests' own copy of the font under the scratch folder, for folders to link to.
std::filesystem::path font_copy();

}  // namespace fixture
