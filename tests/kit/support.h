// Running the built subway-data from the kit's tests, and the files they make and read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;        // exit status, or -1 when the kit did not exit normally
    std::string out, err;
    bool timed_out = false; // killed after the run's time was up
};

// Runs subway-data with args (the verb first), through the emulator a cross build runs under.
run_result run(const std::vector<std::string> &args);

// The same, killed after timeout_seconds: for runs that must not hang.
run_result run(const std::vector<std::string> &args, int timeout_seconds);

// This test process's own folder under the temporary folder, removed at its end.
fs::path scratch_root();

// scratch_root()/name, emptied.
fs::path fresh_folder(const std::string &name);

std::string slurp(const fs::path &p);

// Writes bytes, making the parent folders.
void spit(const fs::path &p, const std::string &bytes);

// Every entry under root, links not followed: its path, its kind, and a regular file's size and
// bytes (small ones) or a link's target, one line each; for "the folder is unchanged".
std::string tree_of(const fs::path &root);

// UTF-8 to EUC-KR through iconv; fails the test on text without an EUC-KR form.
std::string euckr(const std::string &utf8);

// Splits at '\n'; no empty last element for text ending in one.
std::vector<std::string> lines_of(const std::string &text);

// A data folder under construction. Every file is written anew, never through a link.
struct folder {
    fs::path root;

    void text(const std::string &under, const std::string &utf8);   // as EUC-KR
    void bytes(const std::string &under, const std::string &raw);
    void bmp(const std::string &under, int w, int h, std::uint32_t rgb = 0xFFFFFF);
    void remove(const std::string &under);
    void append(const std::string &under, const std::string &utf8);
};

// The tests' own copy of the font, for folders to link to.
fs::path font_copy();

// An 8-bit RGB picture read from a PNG file; empty when it cannot be read.
struct png_picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    bool is(int x, int y, unsigned char r, unsigned char g, unsigned char b) const;
    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
};
png_picture read_png(const fs::path &p);

}  // namespace kit
