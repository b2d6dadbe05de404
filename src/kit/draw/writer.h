// The sample networks as a device folder's model, for the pipeline to write.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kit/device/finding.h"
#include "kit/device/model.h"

struct run_options {
    std::filesystem::path source;       // folder holding catalogue.txt
    std::filesystem::path output;       // the data root to write
    std::string prefix_root;            // put in front of subway/<id>/ in the catalogue
    std::string font;                   // gulim.ttf to draw with and copy
};

struct run_report {
    int maps = 0;
    int stations = 0;
    int wrapped = 0;                    // page lines wrapped to the column
    std::vector<finding> findings;      // names without an EUC-KR form, page lines at fault
};

// The model of the device folder drawn from options.source: pictures drawn only as the writer
// makes them. Throws std::runtime_error with the file and line when the sources cannot be
// read or the font opened.
device_folder draw_model(const run_options &options, run_report &report);
