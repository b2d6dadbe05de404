// End-to-end runs of the built viewer on fixture data folders, through the harness.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "support/device_folder.h"

namespace e2e {

// A data root laid out as on the device, built by the tests' one builder in a fresh temporary
// folder that is the viewer's current folder; the test executable subway_here reads
// ./subway/... and ./gulim.ttf. Kept when the test failed, to be looked at.
class data_folder : public fixture::device_folder {
public:
    data_folder();
    ~data_folder();

    // A frame the harness saved under the data root.
    harness::frame frame(const std::string &name) const;

    harness::run_result run(const std::string &script, double timeout = 20) const;
    harness::run_options options(const std::string &script) const;
};

std::string viewer_program();

// Each presented frame updated the whole screen, once, with the pointer hidden.
::testing::AssertionResult shown_whole_without_pointer(const harness::run_result &r);

// The lines load_map prints for a map folder, for comparing standard output.
std::vector<std::string> load_lines(const std::string &folder, bool with_thumb, int map_w,
                                    int map_h, int thumb_w, int thumb_h, int view_x, int view_y,
                                    const std::vector<std::string> &station_lines = {});

}  // namespace e2e
