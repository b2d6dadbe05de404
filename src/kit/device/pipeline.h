// The one way import and draw write a device folder: rules, pictures, stage, check, swap.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/device/finding.h"
#include "kit/device/model.h"

struct pipeline_options {
    const char *verb = "";              // "import", "draw": the lines the run prints name it
    std::filesystem::path source;       // what the model was read from, for the summary
    std::filesystem::path dest;
    std::string device_root;            // the catalogue's absolute prefix root; empty: relative
    long long budget = 0;               // check's memory budget for one map, bytes
};

// Writes model as dest, all or nothing. findings are what the front end found reading its
// input. The rule pass adds its own; while there is an error nothing is staged. The staged
// folder, every picture made, is checked as the viewer will see it, each of check's findings
// told at the model's origins; with an error among them it is discarded, else swapped in.
// Prints every finding of the run in file order, then written (the line of what was written)
// and one summary counting them all; returns the exit status: 0, or 1 when nothing was written.
int write_through_pipeline(const device_folder &model, std::vector<finding> findings,
                           const pipeline_options &options, const std::string &written);

// What a verb finds in the folder it staged, read as its reader will read it from dest.
using staged_check = std::function<std::vector<finding>(const std::filesystem::path &staged)>;

// The same writer for a folder of draw's sources, as feed makes it: files (a path under dest
// and its bytes, each beginning with mark) staged beside dest, the rest of dest kept, checked
// there (told at dest's paths) and swapped in. What the writer could not do, or an error of
// the check, is an error in findings, and nothing is written (false); what it could not finish
// once dest was new is a warning there. notes get what it put right of an interrupted run and
// what it removed or kept of the old catalogue's.
bool write_sources(const std::vector<std::pair<std::string, std::string>> &files,
                   const std::string &mark, const std::filesystem::path &dest,
                   const staged_check &check, std::vector<finding> *findings,
                   std::vector<std::string> *notes);
