// Test fixtures: temporary folders, bitmaps of chosen sizes, EUC-KR text and an SDL screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "corpus.h"

namespace fixture {

// This test process's own folder under the system's temporary folder: a name mkdtemp chose,
// open to other users, as runs as another user must reach the folders under it. It is removed
// with all it holds at the process's end, unless a test failed, to be looked at.
std::filesystem::path scratch_root();

// scratch_root()/name, emptied.
std::filesystem::path fresh_folder(const std::string &name);

// A fresh folder of its own under scratch_root(), ending in "/".
std::string temp_dir();

// Removes a folder and all it holds, never following a link; fails the test when it cannot.
void remove_tree(const std::string &path);

// Writes bytes, making the parent folders.
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// text in the encoding from converted by iconv to to, as far as it goes; false when some of
// it has no exact form there.
bool convert(const std::string &text, const char *to, const char *from, std::string *result);

// UTF-8 to EUC-KR through iconv; fails the test on text without an EUC-KR form.
std::string euckr(const std::string &utf8);

// EUC-KR to UTF-8 through iconv; fails the test on bytes that are not EUC-KR.
std::string utf8_of(const std::string &euckr);

using colour_fn = std::function<std::uint32_t(int x, int y)>;

// The bytes of a bitmap of w x h whose pixel (x, y) is colour_at(x, y) (0xRRGGBB): 24 bits,
// or with paletted 8 bits and a palette of the colours used (at most 256).
std::string bmp_bytes(int w, int h, const colour_fn &colour_at, bool paletted = false);

// A 24-bit bitmap of w x h in one colour.
void write_bmp(const std::string &path, int w, int h, std::uint32_t rgb = 0x336699);

// A complete bitmap of the size and layout header gives whose pixel rows are a hole in the
// file: headers, masks and palette written, the rest no disk and no time.
void write_sparse_bmp(const std::string &path, const badbmp::bmp_fields &header);

// A 24-bit bitmap whose pixel (x, y) has the colour pattern_rgb(x, y), so that any part of
// it can be recognised on the screen.
void write_pattern_bmp(const std::string &path, int w, int h);
std::uint32_t pattern_rgb(int x, int y);

// An 8-bit-per-channel colour as the 16-bit 5-6-5 screen holds it.
std::uint16_t to_565(std::uint32_t rgb);

// The system's copy of the Korean font the viewer uses.
std::string font_file();

// Every program-wide variable back to its initial value.
void reset_state();

// Splits at '\n'; no empty last element for text that ends with one.
std::vector<std::string> lines_of(const std::string &text);

// The display, the font and a temporary data root that is the current folder.
class screen_test : public ::testing::Test {
public:
    // Pixel of the 16-bit screen.
    std::uint16_t pixel(int x, int y) const;
    void fill_screen(std::uint16_t value);
    // Pixels differing from background in the area [x0, x1) x [y0, y1).
    int count_changed(std::uint16_t background, int x0, int y0, int x1, int y1) const;

protected:
    void SetUp() override;
    void TearDown() override;

    std::string root;                       // the data root, also the current folder
    std::string old_dir;
};

// A screen with catalogue entry 0 pointing at the folder subway/m/ of the data root, at 100 %.
class map_test : public screen_test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs load_map and returns the lines it printed.
    std::vector<std::string> load();

    std::string folder;                     // the map's folder, ending in "/"
};

}  // namespace fixture
