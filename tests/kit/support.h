// Running the built subway-data from the kit's tests, and the files they make and read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;        // exit status, or -1 when the kit did not exit normally
    std::string out, err;
};

// Runs subway-data with args (the verb first), through the emulator a cross build runs under.
run_result run(const std::vector<std::string> &args);

// This test process's own folder under the temporary folder, removed at its end.
fs::path scratch_root();

// scratch_root()/name, emptied.
fs::path fresh_folder(const std::string &name);

std::string slurp(const fs::path &p);

// Writes bytes, making the parent folders.
void spit(const fs::path &p, const std::string &bytes);

// UTF-8 to EUC-KR through iconv; fails the test on text without an EUC-KR form.
std::string euckr(const std::string &utf8);

// Splits at '\n'; no empty last element for text ending in one.
std::vector<std::string> lines_of(const std::string &text);

}  // namespace kit
