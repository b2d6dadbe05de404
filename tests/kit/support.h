// Running the built subway-data from the kit's tests, and the pictures it makes read back. The
// folders, files and device folders the tests make are tests/support's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/device_folder.h"
#include "support/fixture.h"

namespace kit {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;        // exit status, or -1 when the kit did not exit normally
    std::string out, err;
    bool timed_out = false; // killed after the run's time was up
};

// Runs subway-data with args (the verb first), through the emulator a cross build runs under.
run_result run(const std::vector<std::string> &args);

// The same, killed (SIGKILL) after timeout_seconds, status -1 and timed_out then: for runs that
// must not hang. 0 waits as long as the run takes.
run_result run(const std::vector<std::string> &args, int timeout_seconds);

// Runs subway-data with args and kills it (SIGKILL) once it has run for after_ms milliseconds
// (none when negative), when it has not ended by then; status -1 when it was killed. *killed
// says which it was.
run_result run_killed_after(const std::vector<std::string> &args, int after_ms, bool *killed);

// The user a test runs the kit as where permissions are to count: root ignores them.
constexpr unsigned NOBODY = 65534;

// Runs subway-data as NOBODY (user and group) when the tests run as root, else as the user
// they run as; its logs are opened first. Status 125 when the user cannot be changed.
run_result run_as_nobody(const std::vector<std::string> &args);

// The words that start a program without root's power over file permissions, so that a
// folder or file of mode 000 cannot be read by it: setpriv leaving CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH out of its bounding set when the tests run as root; none otherwise.
std::vector<std::string> plain_user();

// run(args, timeout_seconds) through plain_user().
run_result run_as_plain_user(const std::vector<std::string> &args, int timeout_seconds);

// What a folder holds, entry by entry, sorted, never through a link: "path: file SIZE BYTES"
// (the bytes left out past 64 MiB), "path: link -> target", "path: folder", "path: FIFO",
// "path: other"; empty when it does not exist.
std::vector<std::string> tree_of(const fs::path &root);

// An 8-bit RGB picture read from a PNG file; empty when it cannot be read.
struct png_picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    bool is(int x, int y, unsigned char r, unsigned char g, unsigned char b) const;
    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
};
png_picture read_png(const fs::path &p);

}  // namespace kit
