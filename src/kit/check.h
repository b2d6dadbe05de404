// Checking a device data folder against the viewer's own readers, limits and geometry.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/config.h"
#include "kit/device/finding.h"

struct check_options {
    std::string root;                          // the folder holding subway/ and gulim.ttf
    std::string device_root;                   // catalogue prefixes under it name root
    bool device_root_given = false;            // others are faults, relative ones too
    long long budget = BUDGET_BYTES;           // device memory the viewer may hold with one map, bytes
};


struct check_report {
    std::vector<finding> findings;  // each path under root
    bool unreadable = false;  // root itself could not be read
    std::string root;         // as given; printed paths start with it
    int maps = 0;             // catalogue entries the viewer reads
    int stations = 0;         // station records it keeps, over all maps
    int pages = 0;            // information files looked at
};

// Everything the viewer will do wrong, or differently than the folder's author expects.
check_report check_folder(const check_options &options);

// The findings as printed, in file order, then a summary line of them.
void print_report(const check_report &report, std::FILE *out);

// Where a finding is told, and in what words: import tells those about files that came from
// its SOURCE at their SOURCE lines. The default puts root in front of the path.
using place_of_finding = std::function<finding(const finding &f, const std::string &root)>;

// The report's findings each told where place says (root without a trailing "/").
std::vector<finding> placed_findings(const check_report &report, const place_of_finding &place);

// "ROOT: 2 maps, 13 stations, 13 pages checked: 0 errors, 0 warnings, 1 note", counting the
// given findings (a run's may be more than the check's own); "ROOT: not checked" when root
// could not be read.
std::string summary_line(const check_report &report, const finding_counts &counts);

// 0 without errors, 1 with errors, 2 when root could not be read.
int report_status(const check_report &report);
