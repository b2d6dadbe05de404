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
    int wrapped = 0;                    // page lines wrapped to the column
    std::vector<std::string> warnings;
    std::vector<std::string> notes;     // map folders removed, leftovers cleaned
};

// Throws std::runtime_error on the first error; a run that fails leaves the output folder as
// it was.
run_report make_data(const run_options &options);
