// End-to-end runs of the built viewer on fixture data folders, through the harness.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"

namespace e2e {

// A data root laid out as on the device, in a fresh temporary folder that is the viewer's
// current folder; the test executable subway_here reads ./subway/... and ./gulim.ttf.
class data_folder {
public:
    data_folder();
    ~data_folder();

    // Adds a catalogue entry whose folder is subway/<id>/, with a map picture of w x h
    // (none when w is 0) and optionally a thumbnail and a station list (EUC-KR bytes).
    void add_map(const std::string &name_utf8, const std::string &id, int w, int h,
                 bool with_thumb = true, const std::string &stations = "");
    // The same with a map picture in the fixture's recognisable pattern.
    void add_pattern_map(const std::string &name_utf8, const std::string &id, int w, int h,
                         bool with_thumb = true, const std::string &stations = "");
    void write_catalogue();                  // maps.txt from the entries added
    void write(const std::string &relative, const std::string &bytes);
    std::string read(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    void remove(const std::string &relative);

    // A frame the harness saved under the data root.
    harness::frame frame(const std::string &name) const;

    harness::run_result run(const std::string &script, double timeout = 20) const;
    harness::run_options options(const std::string &script) const;

    std::string root;                        // ends in "/"
    std::string catalogue;                   // maps.txt as it will be written
};

std::string viewer_program();

// Each presented frame updated the whole screen, once, with the pointer hidden.
::testing::AssertionResult shown_whole_without_pointer(const harness::run_result &r);

// The lines load_map prints for a map folder, for comparing standard output.
std::vector<std::string> load_lines(const std::string &folder, bool with_thumb, int map_w,
                                    int map_h, int thumb_w, int thumb_h, int view_x, int view_y,
                                    const std::vector<std::string> &station_lines = {});

}  // namespace e2e
