// Checking a device data folder against the viewer's own readers, limits and geometry.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct check_options {
    std::string root;                          // the folder holding subway/ and gulim.ttf
    std::string device_root = "/mnt/hd/user/"; // catalogue prefixes under it name root
    long long budget = 32LL * 1024 * 1024;     // device memory for one map's pictures, bytes
};

struct finding {
    std::string path;    // the file the finding is about, as a path under root
    int line = 0;        // 1-based line in that file; 0 when the finding has none
    bool error = false;  // error: the viewer fails or loses data; warning: it copes
    std::string message;
};

struct check_report {
    std::vector<finding> findings;
    bool unreadable = false;  // root itself could not be read
};

// Everything the viewer will do wrong, or differently than the folder's author expects.
check_report check_folder(const check_options &options);

// "PATH[:LINE]: error|warning: message" lines, then a summary line.
void print_report(const check_report &report, std::FILE *out);

// 0 without errors, 1 with errors, 2 when root could not be read.
int report_status(const check_report &report);
