// Writing the viewer's data folder from the sources.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct run_options {
    std::filesystem::path source;       // folder holding catalogue.txt
    std::filesystem::path output;       // the data root to write
    std::string prefix_root;            // put in front of subway/<id>/ in the catalogue
    std::string font;                   // gulim.ttf to draw with and copy
};

struct run_report {
    int maps = 0;
    int stations = 0;
    std::vector<std::string> warnings;
};

// Throws std::runtime_error on the first error; the catalogue is written last, so a run that
// fails leaves none.
run_report make_data(const run_options &options);
