// Checking a device data folder against the viewer's own readers, limits and geometry.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/config.h"

struct check_options {
    std::string root;                          // the folder holding subway/ and gulim.ttf
    std::string device_root;                   // catalogue prefixes under it name root
    bool device_root_given = false;            // others are faults, relative ones too
    long long budget = BUDGET_BYTES;           // device memory the viewer may hold with one map, bytes
};

struct finding {
    std::string path;    // the file the finding is about, as a path under root
    int line = 0;        // 1-based line in that file; 0 when the finding has none
    bool error = false;  // error: the viewer fails or loses data; warning: it copes
    std::string message;
    bool note = false;   // neither: what the viewer does on its own, as the folder intends
};

struct check_report {
    std::vector<finding> findings;
    bool unreadable = false;  // root itself could not be read
    std::string root;         // as given; printed paths start with it
    int maps = 0;             // catalogue entries the viewer reads
    int stations = 0;         // station records it keeps, over all maps
    int pages = 0;            // information files looked at
};

// Everything the viewer will do wrong, or differently than the folder's author expects.
check_report check_folder(const check_options &options);

// "PATH[:LINE]: error|warning|note: message" lines, then a summary line.
void print_report(const check_report &report, std::FILE *out);

// Where a finding is told, and in what words: import tells those about files that came from
// its SOURCE at their SOURCE lines.
struct finding_place {
    std::string path;
    int line = 0;
    std::string message;
};
using place_of_finding = std::function<finding_place(const finding &f, const std::string &root)>;

// print_report with each finding told where place says.
void print_report(const check_report &report, const place_of_finding &place, std::FILE *out);

// 0 without errors, 1 with errors, 2 when root could not be read.
int report_status(const check_report &report);
