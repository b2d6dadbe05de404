// Tests of the kit's import: its readers as tables of cases, the built subway-data on SOURCE
// folders the tests make (pictures in each format, broken sources), and the device folder it
// writes loaded by the viewer through the harness.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>


#include <SDL.h>
#include <SDL_rotozoom.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client.h"
#include "corpus.h"
#include "import_targets.h"
#include "kit/import/csv.h"
#include "kit/import/fit.h"
#include "kit/import/image_map.h"
#include "kit/import/orientation.h"
#include "kit/import/page.h"
#include "kit/import/picture_header.h"
#include "kit/import/tables.h"
#include "kit/base/text.h"
#include "kit/device/rules.h"
#include "fuzz_inputs.h"
#include "support.h"
#include "support/fixture.h"

#ifndef KIT_EXE
#error "KIT_EXE names the built subway-data"
#endif

namespace fs = std::filesystem;

namespace {

using lines = std::vector<std::string>;

using kit::run_result;
using fixture::read_file;
using fixture::write_file;

lines split(const std::string &text) { return fixture::lines_of(text); }

// An empty part counts as found, since find returns 0 for it, so a table row that leaves its
// expected text as "" puts no condition on the text it is compared with.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Running the kit

run_result run_import(const fs::path &source, const fs::path &dest,
                      const std::vector<std::string> &options = {"--data-root", "./"})
{
    // The verb comes first, then the options, then the two folders. A caller that passes its own
    // options replaces the default --data-root instead of adding to it, so a run with just --font
    // goes without one.
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(source.string());
    args.push_back(dest.string());
    return kit::run(args);
}

// ---------------------------------------------------------------------------------------------
// Pictures in the formats import reads, with pixel (x, y) = colour(x, y)

using colour_fn = std::function<std::uint32_t(int x, int y)>;  // 0xAARRGGBB, alpha 0xFF opaque

// The cast keeps the low eight bits after the shift: for 0xFF3366CC the shift by 16 leaves 0xFF33
// and the cast leaves 0x33. The other three helpers drop the higher channels in the same way.
std::uint8_t red(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t blue(std::uint32_t c) { return static_cast<std::uint8_t>(c); }
std::uint8_t alpha(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 24); }

// Sets the top byte whatever it held, so that a plain 0xRRGGBB value can be returned from a
// colour_fn. Without it write_png with with_alpha would store such a pixel as wholly transparent.
std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// exif: the TIFF bytes of an eXIf chunk, or none.
void write_png(const fs::path &p, int w, int h, const colour_fn &colour, bool with_alpha = false,
               const std::string &exif = "")
{
    // A picture may be the first file of its map folder, as photo/map.png is in the round trip, so
    // the folder is made here rather than expected.
    fs::create_directories(p.parent_path());
    std::FILE *f = std::fopen(p.c_str(), "wb");
    // A fatal assertion returns from this function alone. The caller goes on, and a picture that
    // was not written shows up there as a failed import.
    ASSERT_TRUE(f) << p;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a failure by jumping back to this point, where setjmp then returns non-zero.
    // The structs and the file are released here and the test fails; the normal path below has its
    // own release of the same three.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng failed on " << p;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The chunk is handed over as png_byte, so the characters are copied into a vector of that
    // type. It is set ahead of png_write_info, so that the orientation stands before the pixel
    // data.
    std::vector<png_byte> exif_bytes(exif.begin(), exif.end());
    if (!exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif_bytes.size()), exif_bytes.data());
    png_write_info(png, info);
    // Sized for four bytes a pixel in both modes and reused for each row. A 600 pixel RGB row
    // fills 1800 of its 2400 bytes, and libpng reads as many as the colour type given in the
    // header calls for.
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; y++) {
        std::size_t k = 0;
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            row[k++] = red(c);
            row[k++] = green(c);
            row[k++] = blue(c);
            if (with_alpha)
                row[k++] = alpha(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Encodes at quality 95 from RGB rows. The library's defaults turn RGB into luminance and colour
// at half resolution, so what is read back differs a little from colour(x, y). Tests that compare
// pixels of such a file allow a tolerance and look away from colour edges.
void write_jpeg(const fs::path &p, int w, int h, const colour_fn &colour)
{
    fs::create_directories(p.parent_path());
    std::FILE *f = std::fopen(p.c_str(), "wb");
    ASSERT_TRUE(f) << p;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error handler prints its message and ends the process, so no return value is
    // checked in the calls that follow.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input format has to be set before this call.
    // They also set a quality of their own, so jpeg_set_quality has to come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
    // The library keeps the row counter: jpeg_write_scanlines advances next_scanline, which both
    // ends the loop and gives y. Counting rows separately could drift from what was accepted.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            row[static_cast<std::size_t>(x) * 3] = red(c);
            row[static_cast<std::size_t>(x) * 3 + 1] = green(c);
            row[static_cast<std::size_t>(x) * 3 + 2] = blue(c);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing writes the bytes the encoder still holds and the end marker to f, so it must come
    // before the file is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// A bitmap of 24 bits, or 8 bits with a palette of the colours used.
void write_bmp(const fs::path &p, int w, int h, const colour_fn &colour, bool paletted = false)
{
    fixture::write_file(p, fixture::bmp_bytes(w, h, colour, paletted));
}

// An uncompressed true-colour Targa, rows from the top.
void write_tga(const fs::path &p, int w, int h, const colour_fn &colour)
{
    // A Targa header is 18 bytes, zero where nothing is said. Width and height are stored low byte
    // first: the height 32768 used in a broken case is 0x8000, so b[14] is 0x00 and b[15] is 0x80.
    // Bit 0x20 of the last byte puts the first row at the top.
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = static_cast<char>(w & 0xFF);
    b[13] = static_cast<char>(w >> 8);
    b[14] = static_cast<char>(h & 0xFF);
    b[15] = static_cast<char>(h >> 8);
    b[16] = 24;
    b[17] = 0x20;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Targa stores a pixel as blue, green, red, the reverse of the PPM writer below.
            std::uint32_t c = colour(x, y);
            b += static_cast<char>(blue(c));
            b += static_cast<char>(green(c));
            b += static_cast<char>(red(c));
        }
    write_file(p, b);
}

void write_ppm(const fs::path &p, int w, int h, const colour_fn &colour)
{
    // The P6 header is text: the magic, width and height, the largest sample value, then one line
    // feed, after which the raw bytes begin. An extra blank or line feed there would shift each
    // channel by one.
    std::string b = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint32_t c = colour(x, y);
            b += static_cast<char>(red(c));
            b += static_cast<char>(green(c));
            b += static_cast<char>(blue(c));
        }
    write_file(p, b);
}

// The first bytes of a PNG whose header promises w x h; no pixels follow.
std::string png_header_only(std::uint32_t w, std::uint32_t h)
{
    // The eight-byte PNG signature. It holds no NUL, so the plain literal keeps its whole length,
    // unlike the two pieces below that need their length given.
    std::string b = "\x89PNG\r\n\x1a\n";
    // The chunk length is 13 as four bytes, the high one first. Three of them are NUL, so the
    // literal needs its length, or the string would come out empty.
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    // Both sizes are appended high byte first, as PNG stores them: 16384 is 0x4000 and becomes 00
    // 00 40 00.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b += static_cast<char>((v >> s) & 0xFF);
    // Depth 8, colour type 2 and three zero bytes complete the 13 bytes of IHDR. Four zero bytes
    // stand where the checksum goes, and the header test still expects the size to be read.
    b += std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
    return b;
}

// The fixture's pattern made opaque, fit for use as a colour_fn. A 600 x 400 picture of it holds
// more than 256 colours, as the expected notes below say, so maps drawn with it come out in 24
// bits.
std::uint32_t pattern(int x, int y) { return opaque(fixture::pattern_rgb(x, y)); }

// Lets a unique_ptr free a surface with SDL_FreeSurface, so a fatal assertion that leaves a test
// early still releases the pictures loaded up to then.
struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using scratch_surface = std::unique_ptr<SDL_Surface, surface_deleter>;

// SDL_LoadBMP gives null for a file that is missing or no bitmap. Tests assert on the result
// before they look at its size, format or pixels.
scratch_surface load_bmp(const fs::path &p) { return scratch_surface(SDL_LoadBMP(p.c_str())); }

std::uint32_t rgb_at(SDL_Surface *s, int x, int y)
{
    // Rows are pitch bytes apart, which can be more than width times bytes per pixel because of
    // padding, so the row offset must not be worked out from the width.
    const Uint8 *px = static_cast<const Uint8 *>(s->pixels) + y * s->pitch +
                      x * s->format->BytesPerPixel;
    // Joins the pixel's bytes low byte first into the value SDL expects. In an 8-bit picture that
    // value is a palette index, which SDL_GetRGB looks up, so pictures of 8, 24 and 32 bits can be
    // compared through this one function.
    Uint32 v = 0;
    for (int i = 0; i < s->format->BytesPerPixel; i++)
        v |= static_cast<Uint32>(px[i]) << (8 * i);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    // The result is 0xRRGGBB with a zero top byte. An expected value that carries alpha has to be
    // masked with 0xFFFFFF before it is compared for equality.
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// The largest of the three channel differences, alpha left out. The 8-bit values are widened to
// int before the subtraction, so 0x10 against 0x20 gives 16 and does not wrap round. 0x7F7F7F
// against 0x80807F gives 1.
int channel_distance(std::uint32_t a, std::uint32_t b)
{
    return std::max({std::abs(red(a) - red(b)), std::abs(green(a) - green(b)),
                     std::abs(blue(a) - blue(b))});
}

// ---------------------------------------------------------------------------------------------
// SOURCE folders

// A SOURCE with one map, "m", of a PNG picture and a CSV of three stations with pages.
struct source_folder {
    fs::path root = fixture::temp_dir();
    // Members are initialised in the order they are declared, so root must stay above this line.
    // The folder is named here and not created: the first successful import makes it.
    fs::path dest = root.parent_path().string() + "-dest";

    source_folder()
    {
        // This starting state imports with status 0, so a test changes the one thing it is about.
        // The stations 가 and 다 leave the file column empty and take pages named after themselves,
        // while 나 names b.txt, which covers both ways of finding a page.
        write("maps.csv", "name,folder\n시험,m\n");
        write_png(root / "m" / "map.png", 600, 400, pattern);
        write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,200,150,b.txt\n다,300,200,\n");
        write("m/가.txt", "가 역\n[노선]\n본문\n");
        write("m/b.txt", "나 역\n본문\n");
        write("m/다.txt", "다 역\n");
    }
    ~source_folder()
    {
        // After a failure both folders stay behind with what the run left in them. The error_code
        // overloads report a failed removal by value, because an exception must not leave a
        // destructor.
        if (!::testing::Test::HasFailure()) {
            std::error_code ec;
            fs::remove_all(root, ec);
            fs::remove_all(dest, ec);
        }
    }
    void write(const std::string &relative, const std::string &bytes)
    {
        write_file(root / relative, bytes);
    }
    run_result import(const std::vector<std::string> &options = {"--data-root", "./"}) const
    {
        return run_import(root, dest, options);
    }
};

// ---------------------------------------------------------------------------------------------
// Readers, as tables

struct csv_case {
    const char *what;
    std::string text;
    std::vector<std::vector<std::string>> rows;
    // Runs parallel to rows and holds the line of the text on which each row begins. Blank rows
    // and quoted line ends take up lines without adding rows, so the numbers may jump.
    std::vector<int> row_lines;
    std::vector<int> error_lines;
};

// Each text is read once and its rows, row lines and fault lines are gathered in three lists
// compared whole. A surplus row or fault therefore fails a case just as a missing one does.
TEST(ImportCsv, SplitsRowsAndFieldsAndReportsEveryBrokenRow)
{
    const std::vector<csv_case> cases = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}, {}},
        {"no last line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}, {}},
        {"CR LF and lone CR", "a\r\nb\rc\n", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}, {}},
        {"byte order mark", "\xEF\xBB\xBFname\n", {{"name"}}, {1}, {}},
        {"quoted comma and quotes", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {1}, {}},
        {"quoted line feed counts a line", "\"a\nb\",c\nd\n", {{"a\nb", "c"}, {"d"}}, {1, 3}, {}},
        {"empty fields and empty rows", "a,,c\n,,\n\n,\nz\n", {{"a", "", "c"}, {"z"}}, {1, 5}, {}},
        {"quote not closed", "a\n\"b,c\n", {{"a"}}, {1}, {2}},
        {"text after the closing quote", "\"a\"b,c\nd\n", {{"d"}}, {2}, {1}},
        {"quote inside a field", "a\"b\nc\n", {{"c"}}, {2}, {1}},
        {"a NUL byte", std::string("a\0b\nc\n", 6), {{"c"}}, {2}, {1}},
        {"17 fields", "a" + std::string(16, ',') + "\nok\n", {{"ok"}}, {2}, {1}},
        {"a field over 1024 bytes", std::string(1025, 'x') + "\nok\n", {{"ok"}}, {2}, {1}},
    };
    for (const csv_case &c : cases) {
        csv_table t = read_csv(c.text, 100);
        std::vector<std::vector<std::string>> rows;
        std::vector<int> row_lines, error_lines;
        for (const csv_row &r : t.rows) {
            rows.push_back(r.fields);
            row_lines.push_back(r.line);
        }
        for (const source_error &e : t.errors)
            error_lines.push_back(e.line);
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(row_lines, c.row_lines) << c.what;
        EXPECT_EQ(error_lines, c.error_lines) << c.what;
    }
}

TEST(ImportCsv, SaysWhatBreaksARow)
{
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"a\n\"b,c\n", "a quoted field is not closed"},
        // An open quote swallows the rest of the file: that is what is wrong, not its length.
        {"a\n\"b" + std::string(3000, 'x') + "\n", "a quoted field is not closed"},
        {"\"a\"b,c\n", "text after the closing quote of a field"},
        {"a\"b\n", "a quote inside a field that does not begin with one"},
        {std::string("a\0b\n", 4), "a NUL byte"},
        {"a" + std::string(16, ',') + "\n", "more than 16 fields"},
        {std::string(1025, 'x') + "\n", "a field longer than 1024 bytes"},
    };
    for (const auto &c : cases) {
        csv_table t = read_csv(c.text, 100);
        // Fatal, because the next line reads errors[0]. The whole message of the first fault is
        // compared, not a part of it.
        ASSERT_FALSE(t.errors.empty()) << c.message;
        EXPECT_EQ(t.errors[0].message, c.message);
    }
}

TEST(ImportCsv, EachRowKnowsItsLineAcrossQuotedLineEndsAndBlankLines)
{
    std::string text = "h1,h2\r\n\r\n\"x\r\ny\",z\r\n\n\nlast,\"\"";
    std::vector<source_error> errors;
    std::vector<int> row_lines;
    std::vector<std::vector<std::string>> rows;
    csv_each_row(text.data(), text.size(), csv_bounds{}, errors, [&](const csv_fields &r) {
        row_lines.push_back(r.line);
        // The callback gets the fields as an array with a count. They are copied into strings
        // here, during the call, so the comparison afterwards does not lean on the reader's own
        // storage.
        rows.emplace_back(r.field, r.field + r.count);
        return true;
    });
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(row_lines, (std::vector<int>{1, 3, 7}));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"h1", "h2"}, {"x\r\ny", "z"}, {"last", ""}}));

    // The return value of the callback says whether to go on. The first row makes taken 1 and
    // returns true, the second makes it 2 and returns false, and the third row of the same text
    // must not be delivered.
    int taken = 0;
    csv_each_row(text.data(), text.size(), csv_bounds{}, errors, [&](const csv_fields &) {
        return ++taken < 2;
    });
    EXPECT_EQ(taken, 2);
}

TEST(ImportCsv, StopsAtItsRowBoundAndSaysMoreFollow)
{
    // Ten rows against a bound of four: four are kept and more is set. With the bound equal to the
    // number of rows it stays false, so the flag says that rows remain, not that the bound was
    // reached.
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "r" + std::to_string(i) + "\n";
    csv_table t = read_csv(text, 4);
    EXPECT_EQ(t.rows.size(), 4u);
    EXPECT_TRUE(t.more);
    EXPECT_FALSE(read_csv(text, 10).more);
}

struct station_case {
    const char *what;
    std::string text;
    // In the form described() gives, so each entry also ends in "@" and the row's line.
    std::vector<std::string> stations;  // "name x y file" of each row read
    std::vector<int> error_lines;
    const char *message;                // part of the first fault
};

std::vector<std::string> described(const station_table &t)
{
    std::vector<std::string> out;
    for (const station_row &s : t.stations)
        out.push_back(s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                      s.file + "@" + std::to_string(s.line));
    return out;
}

TEST(ImportStationCsv, FindsItsColumnsByTheHeaderAndChecksEveryValue)
{
    const std::vector<station_case> cases = {
        {"all four columns", "name,x,y,file\n서울역, 10 ,20,a.txt\n",
         {"서울역 10 20 a.txt@2"}, {}, ""},
        {"any order and case, no file column", "Y,Name,X\n5,시청,-6\n", {"시청 -6 5 @2"}, {}, ""},
        {"header only", "name,x,y\n", {}, {}, ""},
        {"unknown column", "name,x,y,page\n", {}, {1}, "unknown column \"page\""},
        {"column twice", "name,x,x,y\n", {}, {1}, "named twice"},
        {"the first column named twice", "name,x,y,name\n", {}, {1},
         "the column name is named twice"},
        {"the first column named twice, in another case", "X,name,y, x\n", {}, {1},
         "the column x is named twice"},
        {"no y", "name,x\na,1\n", {}, {1}, "no column y"},
        {"x not a number", "name,x,y\na,1.5,2\nb,3,4\n", {"b 3 4 @3"}, {2}, "whole numbers"},
        {"x beyond any picture", "name,x,y\na,1000001,2\n", {}, {2}, "whole numbers"},
        {"no name", "name,x,y\n ,1,2\n", {}, {2}, "no name"},
        {"too many fields", "name,x,y\na,1,2,3\nb,1,2,,\n", {"b 1 2 @3"}, {2},
         "4 fields, but the header names 3"},
        {"empty file", "", {}, {0}, "no header row"},
    };
    for (const station_case &c : cases) {
        station_table t = read_station_csv(c.text);
        EXPECT_EQ(described(t), c.stations) << c.what;
        std::vector<int> lines_seen;
        for (const source_error &e : t.errors)
            lines_seen.push_back(e.line);
        EXPECT_EQ(lines_seen, c.error_lines) << c.what;
        // The cases without faults have "" as their message, so the text is looked at only when
        // there is a first fault to read it from.
        if (!t.errors.empty()) {
            EXPECT_TRUE(contains(t.errors[0].message, c.message))
                << c.what << ": " << t.errors[0].message;
        }
    }
}

// The reader keeps one station past the viewer's 256, at its line, for the rule pass to tell
// (Pipeline's table), and reads no further.
TEST(ImportStationCsv, KeepsTheRowPastTheViewers256StationsAndNoMore)
{
    std::string text = "name,x,y\n";
    for (int i = 0; i < 300; i++)
        text += "s" + std::to_string(i) + "," + std::to_string(i) + ",1\n";
    station_table t = read_station_csv(text);
    ASSERT_EQ(t.stations.size(), 257u);
    EXPECT_EQ(t.stations[256].line, 258) << "the 257th station";
    EXPECT_EQ(t.stations[256].name, "s256");
    EXPECT_TRUE(t.errors.empty()) << t.errors[0].message;

    // when a row among them is at fault, the rows past the bound are told as not read
    std::string spoilt = "name,x,y\nbad,x,1\n";
    for (int i = 0; i < 300; i++)
        spoilt += "s" + std::to_string(i) + "," + std::to_string(i) + ",1\n";
    station_table u = read_station_csv(spoilt);
    EXPECT_EQ(u.stations.size(), 256u);
    ASSERT_EQ(u.errors.size(), 2u);
    EXPECT_EQ(u.errors[0].line, 2);
    EXPECT_EQ(u.errors[1].line, 259);
    EXPECT_TRUE(contains(u.errors[1].message, "the rest is not read")) << u.errors[1].message;
}

TEST(ImportCatalogueCsv, ReadsMapsInMenuOrderUpToTheViewers21)
{
    // The header has its columns in the opposite order to the other catalogues here, so name and
    // folder must be found by their titles. The maps keep the order of their rows.
    catalogue_table ok = read_catalogue_csv("folder,name\nseoul,수도권\nbusan,부산\n");
    ASSERT_EQ(ok.maps.size(), 2u);
    EXPECT_EQ(ok.maps[0].name, "수도권");
    EXPECT_EQ(ok.maps[0].folder, "seoul");
    EXPECT_EQ(ok.maps[1].line, 3);
    EXPECT_TRUE(ok.errors.empty());

    std::string many = "name,folder\n";
    for (int i = 0; i < 22; i++)
        many += "m" + std::to_string(i) + ",f" + std::to_string(i) + "\n";
    catalogue_table t = read_catalogue_csv(many);
    // one past the viewer's 21, for the rule pass to tell, and no more
    ASSERT_EQ(t.maps.size(), 22u);
    EXPECT_EQ(t.maps[21].line, 23);
    EXPECT_TRUE(t.errors.empty());
    EXPECT_EQ(read_catalogue_csv(many + "m22,f22\nm23,f23\n").maps.size(), 22u);

    // The row has a folder and an empty name, so it is not one of the blank rows the reader passes
    // over, and it must give a fault on its own line.
    catalogue_table none = read_catalogue_csv("name,folder\n,x\n");
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0].line, 2);
    EXPECT_TRUE(contains(none.errors[0].message, "no name"));
}

struct centre_case {
    area_shape shape;
    std::vector<double> numbers;
    // When false, area_centre is expected to refuse the numbers and the x and y of the case are
    // not looked at.
    bool ok;
    int x, y;
};

// The coordinates of the areas are given as flat lists of numbers, x and y in turn, except for a
// circle's radius. The refused cases are those whose count cannot make the shape: three numbers
// for a rectangle or a polygon, none for a point.
TEST(ImportImageMap, AnAreasCentreIsItsMiddleItsCentreOrItsCentroid)
{
    // Traced: the rectangle 10,20 to 30,41 has its middle at 20 and 30.5, and 30.5 becomes 31. The
    // L is three squares of side 10 with centres (5, 5), (15, 5) and (5, 15), so its centroid is
    // 25 / 3, about 8.3, on both axes and becomes 8. The two-point polygon has no area to weigh
    // by, so its points are averaged.
    const std::vector<centre_case> cases = {
        {area_shape::rect, {10, 20, 30, 41}, true, 20, 31},       // halves round up
        {area_shape::rect, {30, 40, 10, 20}, true, 20, 30},       // corners either way round
        {area_shape::circle, {50, 60, 9}, true, 50, 60},          // CSIM, CERN: radius
        {area_shape::circle, {50, 60, 50, 69}, true, 50, 60},     // NCSA: a point on the edge
        {area_shape::point, {7, 8}, true, 7, 8},
        {area_shape::poly, {0, 0, 30, 0, 0, 30}, true, 10, 10},   // a triangle's centroid
        // an L of three squares: its centroid, not the mean of its six corners (10, 10)
        {area_shape::poly, {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20}, true, 8, 8},
        {area_shape::poly, {5, 5, 15, 15}, true, 10, 10},         // no area: the mean
        {area_shape::rect, {1, 2, 3}, false, 0, 0},
        {area_shape::poly, {1, 2, 3}, false, 0, 0},
        {area_shape::point, {}, false, 0, 0},
    };
    for (const centre_case &c : cases) {
        // Set to -1, which no case expects, so that a call that returns true without filling them
        // in is noticed.
        int x = -1, y = -1;
        EXPECT_EQ(area_centre(c.shape, c.numbers, &x, &y), c.ok) << c.numbers.size();
        if (c.ok) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}

struct map_case {
    const char *what;
    std::string text;
    // Each in the form of described(): name, x, y and file, with the line of the area itself, not
    // of the comment that names it in an NCSA file.
    std::vector<std::string> stations;
    std::vector<int> error_lines;
};

// One reader takes the three kinds of image map and has to tell them apart from the text alone, as
// no case passes the kind or a file name. Its result has the same type as the CSV reader's, so
// described() serves both.
TEST(ImportImageMap, ReadsGimpsCsimNcsaAndCernFiles)
{
    const std::vector<map_case> cases = {
        {"CSIM as GIMP writes it",
         "<img src=\"map.png\" usemap=\"#map\" />\n\n<map name=\"map\">\n"
         "<!-- #$-:Image map file created by GIMP Image Map plug-in -->\n"
         "<!-- <area shape=\"rect\" coords=\"0,0,1,1\" alt=\"commented out\" /> -->\n"
         "<area shape=\"rect\" coords=\"10,20,30,40\" alt=\"서울역\" href=\"seoul.txt\" />\n"
         "<area shape=\"circle\" coords=\"100,100,8\" alt=\"시청 &amp; 광장\" nohref=\"nohref\" />\n"
         "<AREA SHAPE=poly COORDS=\"0,0 30,0 0,30\" HREF=\"http://example.org/x\" ALT='을지로'>\n"
         "<area shape=\"circle\" coords=\"5,5,3\" href=\"&#xC885;&#44033;.txt\" />\n"
         "<area shape=\"default\" href=\"#\" />\n</map>\n",
         {"서울역 20 30 seoul.txt@6", "시청 & 광장 100 100 @7", "을지로 10 10 @8",
          "종각 5 5 종각.txt@9"},
         {}},
        {"NCSA as GIMP writes it, alt texts as comments",
         "#$-:Image map file created by GIMP Image Map plug-in\n#$VERSION:2.3\n"
         "default http://example.org/\n# 서울역\nrect seoul.txt 10,20 30,40\n"
         "circle 시청.txt 100,100 100,108\n# 을지로\npoly # 0,0 30,0 0,30\n"
         "rect  1,1 3,3\npoint 종각.txt 5,6\n",
         {"서울역 20 30 seoul.txt@5", "시청 100 100 시청.txt@6", "을지로 10 10 @8",
          "종각 5 6 종각.txt@10"},
         {9}},
        {"CERN as GIMP writes it, its settings as areas",
         "rect (4096,4096) (4096,4096) #$-:Image map file created by GIMP Image Map plug-in\r\n"
         "rect (4096,4096) (4096,4096) #$AUTHOR:me\r\nrect (10,20) (30,40) seoul.txt\r\n"
         "circ (100,100) 8 시청.txt\r\npoly (0,0) (30,0) (0,30) http://example.org/을지로\r\n"
         "default http://example.org/\r\n",
         {"seoul 20 30 seoul.txt@3", "시청 100 100 시청.txt@4",
          "http://example.org/을지로 10 10 @5"},
         {}},
        {"faults, each on its line",
         "rect a.txt 1,2\ncircle (1,2) b\nstar a.txt 1,2 3,4\nrect ( 1 , 2 ) ( 3 , 4 ) ok.txt\n",
         {"ok 2 3 ok.txt@4"}, {1, 2, 3}},
        {"an unclosed tag and an unknown shape",
         "<area shape=\"hexagon\" coords=\"1,2\" alt=\"a\">\n<area coords=\"1,2,3,4\" alt=\"b\"",
         {}, {1, 2}},
        {"nothing that names a station", "<area coords=\"1,2,3,4\" href=\"#\">", {}, {1}},
        {"areas without a link between areas with one keep their own coordinates",
         "<area coords=\"10,10,20,20\" alt=\"가\" href=\"a.txt\">\n"
         "<area shape=\"circle\" coords=\"300,200,5\" alt=\"나\">\n"
         "<area coords=\"40,50,60,70\" alt=\"다\" nohref>\n"
         "<area coords=\"1,1,3,3\" alt=\"라\" href=\"d.txt\">\n",
         {"가 15 15 a.txt@1", "나 300 200 @2", "다 50 60 @3", "라 2 2 d.txt@4"},
         {}},
        {"NCSA areas without a link after one with it",
         "# 가\nrect a.txt 10,10 20,20\n# 나\ncircle # 300,200 300,205\n# 다\npoint # 7,8\n",
         {"가 15 15 a.txt@2", "나 300 200 @4", "다 7 8 @6"},
         {}},
        // Lines end as a page's do: an old Mac's lone CR too, and a byte order mark opens none.
        {"NCSA saved with lone CRs",
         "# 가\rrect a.txt 10,10 20,20\r# 나\rcircle # 300,200 300,205\r",
         {"가 15 15 a.txt@2", "나 300 200 @4"},
         {}},
        {"CERN after a byte order mark",
         "\xEF\xBB\xBFrect (10,20) (30,40) seoul.txt\ncirc (100,100) 8 시청.txt\n",
         {"seoul 20 30 seoul.txt@1", "시청 100 100 시청.txt@2"},
         {}},
    };
    for (const map_case &c : cases) {
        station_table t = read_image_map(c.text);
        EXPECT_EQ(described(t), c.stations) << c.what;
        std::vector<int> lines_seen;
        for (const source_error &e : t.errors)
            lines_seen.push_back(e.line);
        EXPECT_EQ(lines_seen, c.error_lines) << c.what;
    }
}

struct header_case {
    const char *what;
    std::string bytes;
    picture_format format;
    // Wide enough for sizes a header may state beyond int. A format of unknown is expected
    // together with 0 and 0.
    long long w, h;
};

TEST(ImportPictureHeader, ReadsTheSizeOfPngJpegGifAndBmpBeforeAnyDecoder)
{
    // The start marker and an APP0 segment. Its length field, 0x0010, counts itself but not the
    // marker, so the whole is 2 + 2 + 16 = 20 bytes. The count is passed because of the NUL bytes
    // inside.
    std::string jfif = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // A progressive frame header. After the marker, a length of 17 and the sample depth, the
    // height comes first, 0x0168 = 360, then the width, 0x0280 = 640. Reading them in the other
    // order would give a tall picture.
    std::string sof2 = std::string("\xFF\xC2\x00\x11\x08\x01\x68\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    std::string app11;
    // A length of 0xFFFF includes its own two bytes, so 65533 bytes of content follow. With the
    // marker a segment is 65537 bytes, and 32 of them come to just over 2 MiB. The content is 0xFF
    // throughout, so a reader that looks for the next marker byte instead of skipping by length
    // would go astray.
    for (int k = 0; k < 32; k++)
        app11 += std::string("\xFF\xEB\xFF\xFF", 4) + std::string(65533, '\xFF');
    badbmp::bmp_fields top_down;  // its header alone
    top_down.width = 16;
    // A negative height in a bitmap means rows stored from the top. The size expected below is the
    // positive 8.
    top_down.height = -8;
    top_down.rows = std::string();
    const std::string bmp = badbmp::build(top_down);
    // The first 20 bytes of a PNG end right after the width, so the height is missing and the
    // format counts as unknown. The GIF sizes are low byte first: 20 03 is 0x0320 = 800 and 58 02
    // is 600. The extra 0xFF before the frame header is a fill byte, which JPEG allows ahead of a
    // marker.
    const std::vector<header_case> cases = {
        {"PNG", png_header_only(16384, 7), picture_format::png, 16384, 7},
        {"PNG cut before its size", png_header_only(1, 1).substr(0, 20), picture_format::unknown, 0, 0},
        {"progressive JPEG after APP0 and fill bytes", jfif + "\xFF" + sof2, picture_format::jpeg, 640, 360},
        {"JPEG without a frame header", jfif + "\xFF\xDA", picture_format::unknown, 0, 0},
        {"JPEG after 2 MiB of APP segments", jfif + app11 + sof2, picture_format::jpeg, 640, 360},
        {"JPEG cut inside an APP segment", jfif + app11.substr(0, app11.size() - 7), picture_format::unknown, 0, 0},
        {"JPEG whose segment lengths run past its end", jfif + "\xFF\xE1\xFF\xFF", picture_format::unknown, 0, 0},
        {"GIF", std::string("GIF89a\x20\x03\x58\x02", 10), picture_format::gif, 800, 600},
        {"top-down BMP", bmp, picture_format::bmp, 16, 8},
        {"Targa has no magic", std::string(18, '\0'), picture_format::unknown, 0, 0},
    };
    for (const header_case &c : cases) {
        picture_header h = read_picture_header(
            reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.width, c.w) << c.what;
        EXPECT_EQ(h.height, c.h) << c.what;
    }
}

TEST(ImportText, NamesTheFirstCharacterThatHasNoEucKrForm)
{
    // Characters are counted from 1 as code points, not bytes: 똠 in "서울똠역" is the third, though
    // six bytes come before it. With several faults in a text just the first is described by this
    // call.
    const struct {
        std::string utf8;
        bool ok;
        std::string message;
    } cases[] = {
        {"서울 Seoul", true, ""},
        {"서울똠역", false, "character 3, '똠' (U+B620), has no EUC-KR form"},
        {"ab😀", false, "character 3, '😀' (U+1F600), has no EUC-KR form"},
        {"€½ß", true, ""},  // KS X 1001 has these
        {"café", false, "character 4, 'é' (U+00E9), has no EUC-KR form"},
        {"ab\xFF", false, "character 3 is not UTF-8 (byte 0xFF)"},
        {"\xED\xA0\x80", false, "character 1 is not UTF-8"},  // a surrogate
        // glibc gives C1 controls single bytes, which the viewer does not read as EUC-KR
        {"가\xC2\x97나", false, "character 2, (U+0097), has no EUC-KR form"},
    };
    for (const auto &c : cases) {
        std::string out;
        euckr_fault fault;
        // The converted bytes are looked at only when the call succeeds, and the fault only when
        // it fails. What either holds in the other case is not relied on.
        EXPECT_EQ(euckr_of(c.utf8, &out, &fault), c.ok) << c.utf8;
        if (c.ok) {
            EXPECT_EQ(out, fixture::euckr(c.utf8));
        } else {
            EXPECT_TRUE(contains(describe(fault), c.message)) << describe(fault);
        }
    }
}

TEST(ImportText, TellsEveryCharacterWithoutAnEucKrFormWithItsColumn)
{
    // This call goes on after a character without a form, so one text can give several columns. In
    // "똠과 똠" the blank is the third character and the second 똠 the fourth. A byte that is not
    // UTF-8 is the last thing reported, which is why the 똠 after 0xFF is missing from the list.
    const struct {
        std::string utf8;
        std::vector<std::string> faults;  // "column: text"
    } cases[] = {
        {"서울 Seoul", {}},
        {"똠과 똠", {"1: '똠' (U+B620) has no EUC-KR form", "4: '똠' (U+B620) has no EUC-KR form"}},
        {"a😀b丟", {"2: '😀' (U+1F600) has no EUC-KR form", "4: '丟' (U+4E1F) has no EUC-KR form"}},
        // past a byte that is not UTF-8 the characters cannot be counted
        {"똠\xFF똠", {"1: '똠' (U+B620) has no EUC-KR form", "2: the byte 0xFF is not UTF-8"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> got;
        for (const euckr_fault &f : euckr_faults(c.utf8))
            got.push_back(std::to_string(f.character) + ": " + describe_unconvertible(f));
        EXPECT_EQ(got, c.faults) << c.utf8;
    }
}

// Text for the device: each fault by its kind, and the message every front end gives it; a
// control character is named by its code only, any other fault beside the text it is in.
TEST(DeviceText, EachFaultHasItsKindAndOneMessage)
{
    // kinds and messages run parallel, one entry for each fault expected, and both are empty when
    // the text can go to the device as it is.
    const struct {
        std::string utf8;
        std::vector<text_fault_kind> kinds;
        std::vector<std::string> messages;  // text_fault_message("station name", ...)
    } cases[] = {
        {"서울역", {}, {}},
        {"서울\t역", {text_fault_kind::control},
         {"station name has a control character (U+0009): the viewer's files hold none"}},
        {std::string("a\0b", 3), {text_fault_kind::control},
         {"station name has a control character (U+0000): the viewer's files hold none"}},
        {"a\x7F", {text_fault_kind::control},
         {"station name has a control character (U+007F): the viewer's files hold none"}},
        // a control character is told alone, before any character without a form
        {"똠\x01", {text_fault_kind::control},
         {"station name has a control character (U+0001): the viewer's files hold none"}},
        {"똠역똠", {text_fault_kind::no_euckr, text_fault_kind::no_euckr},
         {"station name \"똠역똠\": character 1, '똠' (U+B620), has no EUC-KR form",
          "station name \"똠역똠\": character 3, '똠' (U+B620), has no EUC-KR form"}},
        {"역\xFF", {text_fault_kind::not_utf8},
         {"station name \"역\xFF\": character 2 is not UTF-8 (byte 0xFF)"}},
        // a name that itself begins "has " is still shown beside its fault
        {"has 똠", {text_fault_kind::no_euckr},
         {"station name \"has 똠\": character 5, '똠' (U+B620), has no EUC-KR form"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string euckr;
        euckr_fault first;
        // Ties the two calls together: device_text must succeed for just those texts for which
        // device_text_faults gives an empty list.
        EXPECT_EQ(device_text(c.utf8, &euckr, &first), c.kinds.empty());
        std::vector<text_fault_kind> kinds;
        std::vector<std::string> messages;
        // The messages are built from the same three things a caller has: what the text is, the
        // text itself and one fault. For a control character the text is not quoted, since
        // printing it would put that character into the message.
        for (const euckr_fault &f : device_text_faults(c.utf8)) {
            kinds.push_back(f.kind);
            messages.push_back(text_fault_message("station name", c.utf8, f));
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST(KitText, SplitsLinesAtEachKindOfLineEnd)
{
    // The mixed case read from the left: "a" ends at LF, CR LF is one end and gives an empty line,
    // the lone CR gives another, "b" ends at LF, the next LF gives an empty line, and "c" needs no
    // end. LF followed by CR counts as two ends, since just CR LF in that order is a pair.
    const struct {
        const char *what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", "", {}},
        {"one line without its end", "a", {"a"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CRs", "a\rb\r", {"a", "b"}},
        {"mixed, with empty lines", "a\n\r\n\rb\n\nc", {"a", "", "", "b", "", "c"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"an end alone", "\n", {""}},
        {"a byte order mark", "\xEF\xBB\xBF" "a\nb", {"a", "b"}},
        {"a byte order mark later is text", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"a byte order mark alone", "\xEF\xBB\xBF", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        int number = 0;
        // A line is a start and a length within the original text, without its end and without a
        // leading byte order mark, so substr on that text must give the content back. The numbers
        // have to run from 1 without a gap.
        for (const text_line &l : split_lines(c.text)) {
            EXPECT_EQ(l.number, ++number);
            got.push_back(c.text.substr(l.start, l.length));
        }
        EXPECT_EQ(got, c.lines);
    }
}

TEST(KitText, CodePointsRoundTripAndAreNamedOneWay)
{
    const struct {
        std::uint32_t code;
        std::string utf8;
        std::string described;
    } cases[] = {
        {0x41, "A", "U+0041 'A'"},
        {0xE9, "\xC3\xA9", "U+00E9 '\xC3\xA9'"},
        {0xAC00, "\xEA\xB0\x80", "U+AC00 '\xEA\xB0\x80'"},
        {0x1F600, "\xF0\x9F\x98\x80", "U+1F600 '\xF0\x9F\x98\x80'"},
        {0x09, "\t", "U+0009 (a control character)"},
        {0x7F, "\x7F", "U+007F (a control character)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.described);
        // One row checks both directions and the wording: the code point to its bytes, the bytes
        // back to a list of that one code point, and the description used in messages.
        EXPECT_EQ(utf8_encode(c.code), c.utf8);
        EXPECT_EQ(code_points(c.utf8), std::vector<std::uint32_t>{c.code});
        EXPECT_EQ(describe_character(c.code), c.described);
    }
    // A stray byte stands for itself.
    EXPECT_EQ(code_points("a\xFF" "b"), (std::vector<std::uint32_t>{'a', 0xFF, 'b'}));
    // Bytes above 0x7F must pass through unchanged. 0xC7 and 0xD1 are capital letters in Latin-1,
    // so a conversion that followed the locale could alter them and spoil a multi-byte character.
    EXPECT_EQ(lower_ascii("Harbour-\xC7\xD1 A.BMP"), "harbour-\xC7\xD1 a.bmp");
}

TEST(ImportFit, TheLargestSizeOfTheMapsShapeWithinTheBudgetAndStationsOnTheirPoints)
{
    // the viewer's two copies of the map at 4 bytes a pixel, as check counts them
    map_need twice = [](int w, int h) { return 8LL * w * h; };
    // 32 MiB is 33554432 bytes, or 4194304 pixels at 8 bytes each. 2364 x 1773 has 4191372 and
    // fits; 2365 x 1774 has 4195510 and does not. One byte less than 1000 x 10 needs costs one
    // column, as 999 columns still round to a height of 10. With 7 bytes not even one pixel fits,
    // so the call returns false.
    const struct {
        int w, h;
        long long budget;
        bool fits;
        int fit_w, fit_h;
    } sizes[] = {
        {2400, 1800, 32LL << 20, true, 2364, 1773},
        {1000, 10, 8LL * 1000 * 10, true, 1000, 10},      // exactly the budget
        {1000, 10, 8LL * 1000 * 10 - 1, true, 999, 10},
        {16383, 1, 8, true, 1, 1},                         // never below one pixel
        {100, 100, 7, false, 0, 0},
    };
    for (const auto &c : sizes) {
        int w = 0, h = 0;
        EXPECT_EQ(largest_fit(c.w, c.h, c.budget, twice, &w, &h), c.fits) << c.w << "x" << c.h;
        if (!c.fits)
            continue;
        // Checked by numbers and then by meaning: the size is within the budget, and one column
        // more, at the height that goes with it, is over. The second holds for the exact budget
        // too, where 1001 x 10 needs 80080 bytes of 80000.
        EXPECT_EQ(w, c.fit_w) << c.w << "x" << c.h << " in " << c.budget;
        EXPECT_EQ(h, c.fit_h) << c.w << "x" << c.h << " in " << c.budget;
        EXPECT_LE(twice(w, h), c.budget);
        EXPECT_GT(twice(w + 1, scaled_height(c.w, c.h, w + 1)), c.budget) << "one wider would fit";
    }
    // The expected values follow the pixel's centre: 1000.5 * 2364 / 2400 is 985.49, which lies on
    // pixel 985, and 1.5 * 2 / 3 is 1.0, which lies on pixel 1. Scaling the left edge instead
    // would put the middle one of three pixels on 0. A negative coordinate is brought to 0.
    const struct {
        int p, from, to, scaled;
    } points[] = {
        {0, 2400, 2364, 0},     {1000, 2400, 2364, 985}, {2399, 2400, 2364, 2363},
        {1, 3, 2, 1},           // the middle pixel's centre lies on the second one's span
        {5, 10, 10, 5},         // the same size leaves it where it is
        {-3, 10, 5, 0},         // never off the picture
    };
    for (const auto &c : points)
        EXPECT_EQ(scaled_coordinate(c.p, c.from, c.to), c.scaled) << c.p << " of " << c.from;
}

TEST(ImportPage, ReadsLinesAndRefusesControlCharactersAndBrokenUtf8)
{
    page_source p = read_page_source("\xEF\xBB\xBF제목\r\n\t들여 쓴 줄\r\n\n끝");
    ASSERT_TRUE(p.errors.empty());
    std::vector<std::string> texts;
    for (const page_line &l : p.lines)
        texts.push_back(std::to_string(l.line) + ":" + l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1:제목", "2: 들여 쓴 줄", "3:", "4:끝"}));

    // Every line end a text editor saves, alone or mixed, ends one line; a last one adds none.
    for (const char *text : {"제목\n본문\n\n끝\n", "제목\r\n본문\r\n\r\n끝\r\n", "제목\r본문\r\r끝\r",
                             "제목\r본문\n\r\n끝", "제목\r\n본문\r\r\n끝"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        page_source q = read_page_source(text);
        ASSERT_TRUE(q.errors.empty());
        // The list from the check before is reused, so it has to be emptied for each of the texts.
        texts.clear();
        for (const page_line &l : q.lines)
            texts.push_back(std::to_string(l.line) + ":" + l.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"1:제목", "2:본문", "3:", "4:끝"}));
    }

    page_source bad = read_page_source("제목\n본문\x01\n\xC0\x80\n좋음\n끝\xC2\x97\n");
    ASSERT_EQ(bad.errors.size(), 3u);
    EXPECT_EQ(bad.errors[0].line, 2);
    EXPECT_TRUE(contains(bad.errors[0].message, "character 3 is a control character (U+0001)"));
    EXPECT_EQ(bad.errors[1].line, 3);
    EXPECT_TRUE(contains(bad.errors[1].message, "not UTF-8"));
    EXPECT_EQ(bad.errors[2].line, 5);
    EXPECT_TRUE(contains(bad.errors[2].message, "character 2 is a control character (U+0097)"));
}

// The viewer's face on the page, for widths as the viewer draws them.
class real_font : public ::testing::Test {
protected:
    // Runs once before the first test of this class, so the tests share the two opened fonts and
    // must not change their size or style.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(TTF_Init(), 0);
        normal = TTF_OpenFont(fixture::font_file().c_str(), 12);
        // The same file is opened twice because a style belongs to the open font. Setting bold on
        // a single handle would change the widths of body text as well.
        bold = TTF_OpenFont(fixture::font_file().c_str(), 12);
        ASSERT_TRUE(normal && bold);
        TTF_SetFontStyle(bold, TTF_STYLE_BOLD);
    }
    // The fonts are closed while the library is still initialised; TTF_Quit has to come last.
    static void TearDownTestSuite()
    {
        TTF_CloseFont(normal);
        TTF_CloseFont(bold);
        TTF_Quit();
    }
    // Gives the width in pixels of the text as the given font would draw it. If measuring fails
    // the test is marked as failed and the width is 0.
    static int width(TTF_Font *f, const std::string &utf8)
    {
        int w = 0, h = 0;
        EXPECT_EQ(TTF_SizeUTF8(f, utf8.c_str(), &w, &h), 0);
        return w;
    }
    // Hands the page code its two ways to measure: body lines in the normal face, the title in
    // bold. The callbacks use the shared fonts at the time they are called, so a layout is good
    // for as long as the suite's fonts are open.
    static page_layout layout()
    {
        page_layout l;
        l.body = [](const std::string &s) { return width(normal, s); };
        l.title = [](const std::string &s) { return width(bold, s); };
        return l;
    }
    static TTF_Font *normal, *bold;
};
TTF_Font *real_font::normal = nullptr;
TTF_Font *real_font::bold = nullptr;

// Wrapping may drop blanks where it cuts, so a line and its joined pieces are compared without
// them. Removing the byte 0x20 cannot split a Korean character, since the bytes of a multi-byte
// UTF-8 character are all above 0x7F.
std::string without_blanks(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

TEST_F(real_font, WrappedLinesFitTheColumnAndAnEntryAndKeepEveryCharacter)
{
    std::string words;
    for (int i = 0; i < 12; i++)
        words += "서울특별시 지하철 노선의 역 ";
    // Two limits apply to a piece and each can be the first to bind: Korean letters are wide and
    // reach the column's width, while many narrow letters may reach 127 bytes. The later cases aim
    // at what follows a cut, a "[" or a long run of blanks.
    const std::vector<std::string> cases = {
        "짧은 줄",
        words,                                                     // wide before long
        std::string(150, 'a'),                                     // long before wide
        "가나다라마바사아자차카타파하" + std::string(20, 'X') + "가나다라마바사아자차카타파하거너더러머버서어저처커터퍼허",
        "[긴 제목 줄] " + words,                                    // a heading, wrapped
        "앞" + std::string(60, ' ') + "[괄호로 시작할 뒷부분] 그리고 더 많은 글자 " + words,
        std::string(200, ' ') + "blanks first",
    };
    page_layout l = layout();
    for (const std::string &line : cases) {
        std::vector<std::string> pieces = wrap_line(line, l.body, TEXT_W, 127);
        ASSERT_FALSE(pieces.empty());
        std::string joined;
        for (std::size_t k = 0; k < pieces.size(); k++) {
            // The byte limit is about EUC-KR, where a Korean letter takes two bytes, not about the
            // UTF-8 text with three. Each piece is converted before it is counted.
            std::string e = fixture::euckr(pieces[k]);
            EXPECT_LE(e.size(), 127u) << pieces[k];
            EXPECT_LE(width(normal, pieces[k]), TEXT_W) << pieces[k];
            // A page line that begins with "[" is a heading in the viewer, so a cut may not fall
            // right before one. The first piece is left out of the check because the source line
            // itself may be a heading.
            if (k > 0) {
                EXPECT_NE(pieces[k].substr(0, 1), "[") << "a continuation became a heading";
            }
            joined += pieces[k];
        }
        EXPECT_EQ(without_blanks(joined), without_blanks(line));
        // The same two limits decide what must happen: a line within both comes back as the one
        // piece it was, unchanged, and a line over either has to give more than one.
        if (width(normal, line) <= TEXT_W && fixture::euckr(line).size() <= 127) {
            EXPECT_EQ(pieces, std::vector<std::string>{line}) << "a line that fits stays whole";
        } else {
            EXPECT_GT(pieces.size(), 1u) << line;
        }
    }
    // Cuts fall between words where a word fits.
    std::vector<std::string> pieces = wrap_line(words, l.body, TEXT_W, 127);
    // The source line has single blanks between its words, so a double blank within a piece would
    // mean that wrapping added something.
    for (const std::string &p : pieces)
        EXPECT_EQ(p.find("  "), std::string::npos) << p;
    EXPECT_EQ(pieces[0].back() == ' ', false);
}

struct long_line_case {
    const char *what;
    // Called with the wanted size, so the same kind of line can be built at two lengths.
    std::function<std::string(std::size_t)> line;  // a line of about that many bytes
    long most_per_kib;                              // measures per KiB of line, at most
};

// Wrapping measures only short strings, and as many of them as the line is long: counted
// through the measuring callback for lines of growing length, never timed.
TEST_F(real_font, WrappingALineMeasuresInStepWithItsLength)
{
    // Builds a maker of lines from one repeated unit. It appends whole units until the size is
    // reached, so a line may be longer than asked by less than one unit and no character is cut.
    auto repeated = [](const std::string &unit) {
        return [unit](std::size_t n) {
            std::string s;
            while (s.size() < n)
                s += unit;
            return s;
        };
    };
    // The limits differ by kind: a run of blanks may cost one measure per KiB, while one word of
    // narrow letters may cost about one for each byte.
    const std::vector<long_line_case> cases = {
        {"blanks", [](std::size_t n) { return std::string(n, ' '); }, 1},
        {"short words", repeated("역 가나 다라마 "), 200},
        {"one word", [](std::size_t n) { return std::string(n, 'x'); }, 1100},
        {"blanks, then a word", [](std::size_t n) { return std::string(n, ' ') + "끝"; }, 1},
        {"a word, then blanks", [](std::size_t n) { return "앞" + std::string(n, ' '); }, 1},
        {"headings", repeated("[가] "), 400},
    };
    page_layout l = layout();
    for (const long_line_case &c : cases) {
        long measured[2] = {0, 0};
        // 64 KiB and 1 MiB, a factor of 16. A method whose work grew with the square of the length
        // would need about 256 times the measures for the second and fail the comparison below.
        std::size_t sizes[2] = {64u << 10, 1u << 20};
        for (int k = 0; k < 2; k++) {
            long calls = 0;
            // Stands between wrap_line and the real measure: it counts the calls and also checks
            // the length of each string. Few calls on ever longer strings would otherwise pass as
            // little work.
            text_measure counted = [&](const std::string &text) {
                calls++;
                EXPECT_LE(text.size(), 3u * 128) << c.what << ": a long string measured";
                return l.body(text);
            };
            std::vector<std::string> pieces = wrap_line(c.line(sizes[k]), counted, TEXT_W, 127);
            EXPECT_FALSE(pieces.empty()) << c.what;
            measured[k] = calls;
        }
        // For the 1 MiB line this is 1024 KiB times the limit, so short words may take 1024 * 200
        // + 64 = 204864 measures. The constants added here and below keep very small counts, such
        // as those for blanks, from failing by a rounding.
        EXPECT_LE(measured[1], static_cast<long>(sizes[1] >> 10) * c.most_per_kib + 64) << c.what;
        // sixteen times the line, about sixteen times the measures: a tenth more at most
        EXPECT_LE(measured[1] * 10, measured[0] * 16 * 11 + 640) << c.what;
    }
}

TEST_F(real_font, APageIsEucKrLinesAndATooWideTitleOrTooLongPageIsAFault)
{
    std::string words;
    for (int i = 0; i < 10; i++)
        words += "서울특별시 지하철 ";
    // Four source lines: the title, a heading, one line too long for the column, and an empty one.
    // wrapped counts source lines that were cut, here 1, while lines counts what was written,
    // which is at least 5 once the long line has become two or more.
    page_text ok = lay_out_page(read_page_source("제목\n[노선]\n" + words + "\n\n"), layout());
    ASSERT_TRUE(ok.errors.empty());
    lines got = split(ok.bytes);
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0], fixture::euckr("제목"));
    EXPECT_EQ(got[1], fixture::euckr("[노선]"));
    EXPECT_EQ(got.back(), "") << "the empty last line stays";
    EXPECT_EQ(ok.wrapped, 1);
    EXPECT_EQ(ok.lines, static_cast<int>(got.size()));

    // A title is not wrapped as body lines are: over the column's width it is a fault. After a
    // fault bytes stays empty, so half a page cannot be taken for a whole one.
    page_text wide = lay_out_page(read_page_source(words + "\n본문\n"), layout());
    ASSERT_EQ(wide.errors.size(), 1u);
    EXPECT_EQ(wide.errors[0].line, 1);
    EXPECT_TRUE(contains(wide.errors[0].message, "pixels wide in bold"));
    EXPECT_TRUE(wide.bytes.empty());

    std::string page = "제목\n";
    for (int i = 0; i < 1022; i++)
        page += "줄\n";
    EXPECT_TRUE(lay_out_page(read_page_source(page), layout()).errors.empty()) << "1023 lines";
    page_text too_long = lay_out_page(read_page_source(page + "한 줄 더\n"), layout());
    ASSERT_EQ(too_long.errors.size(), 1u);
    EXPECT_EQ(too_long.errors[0].line, 1024);
    EXPECT_TRUE(contains(too_long.errors[0].message, "the viewer shows only 1023"));

    // An empty first line is not skipped in search of a title further down.
    page_text no_title = lay_out_page(read_page_source("\n본문\n"), layout());
    ASSERT_EQ(no_title.errors.size(), 1u);
    EXPECT_TRUE(contains(no_title.errors[0].message, "no title"));

    page_text no_form = lay_out_page(read_page_source("제목\n본문\n똠\n"), layout());
    ASSERT_EQ(no_form.errors.size(), 1u);
    EXPECT_EQ(no_form.errors[0].line, 3);
    EXPECT_TRUE(contains(no_form.errors[0].message, "'똠' (U+B620)"));
}

// ---------------------------------------------------------------------------------------------
// The fuzz targets' seeds and the inputs that once broke them

class ImportFuzzInputs : public ::testing::TestWithParam<fuzz::target> {};

// One test for each fuzz target. The shared function runs the target on the files of its two
// folders and also fails when its corpus is empty, so a missing seed folder cannot pass unnoticed.
TEST_P(ImportFuzzInputs, SeedsAndRegressionsKeepEveryInvariant)
{
    expect_inputs_keep_every_invariant(GetParam());
}

// The name of the target becomes the last part of the test's name. GoogleTest takes just letters,
// digits and underscores there and wants the names unique, so a new target has to be named
// accordingly.
INSTANTIATE_TEST_SUITE_P(Targets, ImportFuzzInputs, ::testing::ValuesIn(fuzz::import_targets),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// The verb on SOURCE folders

TEST(ImportVerb, WritesTheDeviceFolderAsTheViewerReadsIt)
{
    source_folder s;
    // Replaces the fixture's table by two stations, one with a blank in its name and no file. Its
    // page is then looked for as 시청_앞.txt, and the stations 가 and 다 are gone although their page
    // files remain.
    s.write("m/stations.csv", "name,x,y,file\n시청 앞,100,100,\n나,200,150,b.txt\n");
    s.write("m/시청_앞.txt", "시청 앞 역\n[노선]\n본문\n");
    run_result r = s.import({"--data-root", "/mnt/hd/user/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 map, 2 stations written to")) << r.out;
    // A catalogue line is the map's name in EUC-KR, a blank, and the data root followed by the map
    // folder's path. The data root is where the device will find the folder, so it need not exist
    // here.
    EXPECT_EQ(read_file(s.dest / "subway/maps.txt"), fixture::euckr("시험") + " /mnt/hd/user/subway/m/\n");
    EXPECT_EQ(read_file(s.dest / "subway/m/stationlist.txt"),
              fixture::euckr("시청_앞 100 100 시청_앞.txt\n나 200 150 b.txt\n"))
        << "blanks in a name made '_', as in the page's default name";
    EXPECT_EQ(read_file(s.dest / "subway/m/시청_앞.txt"), fixture::euckr("시청 앞 역\n[노선]\n본문\n"))
        << "the page under the UTF-8 form of its EUC-KR name";
    // The run got no --font option, so the font it picked itself has to be the same, byte for
    // byte, as the one the tests use.
    EXPECT_EQ(read_file(s.dest / "gulim.ttf"), read_file(fixture::font_file()));
    for (const char *bmp : {"subway/m/subway.bmp", "subway/m/thumb.bmp", "subway/info_back.bmp",
                            "subway/exit.bmp", "subway/scrolltop.bmp", "subway/scrollbtm.bmp"}) {
        scratch_surface p = load_bmp(s.dest / bmp);
        ASSERT_TRUE(p) << bmp;
        EXPECT_EQ(p->format->BitsPerPixel, 24) << bmp;
    }
    scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
    EXPECT_EQ(map->w, 600);
    EXPECT_EQ(map->h, 400);
    // At 24 bits nothing is lost between a PNG and subway.bmp, so one pixel away from the edges is
    // compared for equality.
    EXPECT_EQ(rgb_at(map.get(), 123, 45), fixture::pattern_rgb(123, 45));

    // A second import over it leaves no page of the first behind.
    s.write("m/stations.csv", "name,x,y,file\n나,200,150,b.txt\n");
    // This run uses the default options, so besides dropping the page of the removed station it
    // changes the prefix in the catalogue to "./".
    ASSERT_EQ(s.import().status, 0);
    EXPECT_FALSE(fs::exists(s.dest / "subway/m/시청_앞.txt"));
    EXPECT_TRUE(fs::exists(s.dest / "subway/m/b.txt"));
    EXPECT_EQ(read_file(s.dest / "subway/maps.txt"), fixture::euckr("시험") + " ./subway/m/\n");
}


// TIFF bytes as EXIF holds them: one IFD with one SHORT entry, tag 0x0112 (orientation) unless
// told otherwise, in either byte order.
std::string tiff_entry(int value, bool big_endian = false, int tag = 0x0112)
{
    // Writes 16 bits in the chosen order: the high byte goes to index 0 for big-endian and to
    // index 1 otherwise, the low byte to the other place.
    auto two = [big_endian](int v) {
        std::string b(2, '\0');
        b[big_endian ? 0 : 1] = static_cast<char>((v >> 8) & 0xFF);
        b[big_endian ? 1 : 0] = static_cast<char>(v & 0xFF);
        return b;
    };
    // A 32-bit number put together from two halves, the upper one zero. That is enough for the
    // values used here, which are below 65536.
    auto four = [&two, big_endian](int v) {
        return big_endian ? two(0) + two(v) : two(v) + two(0);
    };
    // The byte order mark, 42, and the offset 8 of the directory, which begins right after these
    // eight bytes. Then one entry: tag, type 3 for SHORT, count 1, and the value. A SHORT fills
    // the first two bytes of the four-byte value field in either order, so two zero bytes follow
    // it. The last zero says there is no further directory; 26 bytes in all.
    return std::string(big_endian ? "MM" : "II") + two(42) + four(8) + two(1) + two(tag) +
           two(3) + four(1) + two(value) + two(0) + four(0);
}

// The length is given because the header ends in two NUL bytes, which the literal alone would
// lose.
const std::string EXIF_HEADER("Exif\0\0", 6);

// A JPEG with an APP1 segment of EXIF right after its start, as cameras write it.
void with_jpeg_exif(const fs::path &p, const std::string &tiff)
{
    // The length of a JPEG segment includes its own two bytes but not the marker: 6 bytes of
    // header, 26 of TIFF and 2 make 34, stored high byte first as 00 22.
    std::string payload = EXIF_HEADER + tiff;
    std::size_t length = payload.size() + 2;
    std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                          static_cast<char>(length & 0xFF) + payload;
    // The file is read whole and written again with the segment put in after its first two bytes,
    // the start marker. It therefore has to be a finished JPEG by then.
    std::string bytes = read_file(p);
    fixture::write_file(p, bytes.substr(0, 2) + segment + bytes.substr(2));
}

struct format_case {
    const char *what;
    const char *file;
    std::function<void(const fs::path &, int, int, const colour_fn &)> write;
    int tolerance;  // per channel
    int bits;       // of subway.bmp: 8 where the picture has at most 256 colours
};

TEST(ImportVerb, ReadsPicturesInEachFormatTheKitSizesFromItsHeader)
{
    // Blocks of 16 x 16 pixels, JPEG's own with halved colour: it keeps each one's middle.
    colour_fn blocks = [](int x, int y) { return pattern(x / 16 * 16 + 8, y / 16 * 16 + 8); };
    // A picture drawn in blocks has at most 38 x 25 = 950 cells and few enough colours for a
    // palette, hence 8 bits for the exact formats. JPEG adds shades of its own, so it is expected
    // in 24 bits and within 24 of the colour in each channel.
    const std::vector<format_case> cases = {
        {"PNG", "map.png", [](auto &p, int w, int h, auto &c) { write_png(p, w, h, c); }, 0, 8},
        {"JPEG", "map.jpg", [](auto &p, int w, int h, auto &c) { write_jpeg(p, w, h, c); }, 24, 24},
        {"JPEG after 1.5 MiB of metadata", "map.jpg",
         [](auto &p, int w, int h, auto &c) {
             write_jpeg(p, w, h, c);
             std::string bytes = read_file(p), segments;
             // 24 segments of 65537 bytes each, about 1.5 MiB, between the start marker and the
             // rest. The frame header with the size is found only by passing over them.
             for (int k = 0; k < 24; k++)
                 segments += std::string("\xFF\xEB\xFF\xFF", 4) + std::string(65533, 'm');
             fixture::write_file(p, bytes.substr(0, 2) + segments + bytes.substr(2));
         }, 24, 24},
        {"BMP, 24 bits", "map.bmp", [](auto &p, int w, int h, auto &c) { write_bmp(p, w, h, c); }, 0, 8},
        {"BMP, 8-bit palette", "map.bmp",
         [](auto &p, int w, int h, auto &c) { write_bmp(p, w, h, c, true); }, 0, 8},
    };
    for (const format_case &c : cases) {
        source_folder s;
        // The folder may hold one map picture. With the fixture's map.png left beside a map.jpg
        // the import would stop with that fault instead of testing the format.
        fs::remove(s.root / "m/map.png");
        c.write(s.root / "m" / c.file, 600, 400, blocks);
        run_result r = s.import();
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
        ASSERT_TRUE(map) << c.what;
        EXPECT_EQ(map->format->BitsPerPixel, c.bits) << c.what;
        EXPECT_TRUE(contains(r.out, (s.root / "m" / c.file).string() + ": note: subway.bmp written in " +
                                        std::to_string(c.bits) + " bits"))
            << c.what << "\n" << r.out;
        ASSERT_EQ(map->w, 600) << c.what;
        ASSERT_EQ(map->h, 400) << c.what;
        int worst = 0;
        // Samples sit at 8, 24, 40 and so on, the middle of each 16 pixel block, where a JPEG has
        // had no neighbouring colour mixed in. The largest difference over the whole picture is
        // what the tolerance limits.
        for (int y = 8; y < 400; y += 16)
            for (int x = 8; x < 600; x += 16)
                worst = std::max(worst, channel_distance(rgb_at(map.get(), x, y), blocks(x, y)));
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
}

TEST(ImportOrientation, TheTagInEitherByteOrderAndNothingElse)
{
    auto exif = [](const std::string &tiff) { return EXIF_HEADER + tiff; };
    struct c {
        const char *what;
        std::string bytes;
        int orientation;
    };
    // A value outside 1 to 8, a different tag and bytes that cannot be read as EXIF give 1, the
    // picture as stored, and no error. The cut case keeps 20 bytes: 6 of header, 8 of TIFF start,
    // 2 of entry count, then the tag and the type, so the entry ends before its count and value.
    const c cases[] = {
        {"little-endian 6", exif(tiff_entry(6)), 6},
        {"big-endian 8", exif(tiff_entry(8, true)), 8},
        {"1: as stored", exif(tiff_entry(1)), 1},
        {"9 is no orientation", exif(tiff_entry(9)), 1},
        {"0 is none either", exif(tiff_entry(0)), 1},
        {"another tag only", exif(tiff_entry(6, false, 0x0100)), 1},
        {"cut inside its entry", exif(tiff_entry(6)).substr(0, 20), 1},
        {"no TIFF header", exif("garbage of no use"), 1},
        {"not even the EXIF header", "Exif", 1},
    };
    for (const c &t : cases)
        EXPECT_EQ(exif_orientation(reinterpret_cast<const unsigned char *>(t.bytes.data()),
                                   t.bytes.size()),
                  t.orientation)
            << t.what;
}

// A 3 x 2 picture "abc/def" as each orientation shows it upright.
TEST(ImportOrientation, EachOrientationStandsUpright)
{
    // Letters make the mapping visible: "da/eb/fc" for orientation 6 is the picture turned
    // clockwise, with d from the bottom left now at the top left. The first entry of upright is a
    // filler so that the orientation itself serves as the index.
    const char *stored[2] = {"abc", "def"};
    const char *upright[9] = {"", "abc/def", "cba/fed", "fed/cba", "def/abc",
                              "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
    for (int o = 1; o <= 8; o++) {
        long long w, h;
        // Gives the size of the upright picture: 3 x 2 for orientations 1 to 4, and 2 x 3 for 5 to
        // 8, where rows and columns change places.
        oriented_size(o, 3, 2, &w, &h);
        std::string shown;
        for (int y = 0; y < h; y++) {
            if (y)
                shown += '/';
            for (int x = 0; x < w; x++) {
                int sx, sy;
                // Maps from the upright position back to the stored one, so walking over the
                // upright picture fills each of its pixels once. The range is asserted before sx
                // and sy are used as indexes.
                stored_pixel(o, 3, 2, x, y, &sx, &sy);
                ASSERT_TRUE(sx >= 0 && sx < 3 && sy >= 0 && sy < 2) << o;
                shown += stored[sy][sx];
            }
        }
        EXPECT_EQ(shown, upright[o]) << "orientation " << o;
    }
}

// Photos of a paper map: each orientation of a JPEG and of a PNG is imported upright, its
// stations placed on the upright picture, with a note. Quadrants red, green, blue and white as
// stored; the table gives the upright picture's quadrants.
TEST(ImportOrientation, PhotosAreImportedUprightWithANote)
{
    const std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
    // Splits a 600 x 400 picture at x = 300 and y = 200 into four plain fields, enough to tell the
    // eight orientations apart.
    colour_fn quadrants = [=](int x, int y) {
        std::uint32_t c = y < 200 ? (x < 300 ? R : G) : (x < 300 ? B : W);
        return opaque(c);
    };
    struct c {
        int orientation;
        std::uint32_t top_left, top_right, bottom_left, bottom_right;
    };
    // Read as what is seen after turning: for orientation 6 the stored bottom left, blue, is at
    // the top left and the stored top left, red, at the top right.
    const c cases[] = {{1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
                       {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B}};
    for (bool jpeg : {true, false}) {
        for (const c &t : cases) {
            SCOPED_TRACE(std::string(jpeg ? "JPEG" : "PNG") + ", orientation " +
                         std::to_string(t.orientation));
            source_folder s;
            fs::remove(s.root / "m/map.png");
            fs::path picture = s.root / "m" / (jpeg ? "map.jpg" : "map.png");
            if (jpeg) {
                write_jpeg(picture, 600, 400, quadrants);
                // Even orientations are written big-endian and odd ones little-endian, so the JPEG
                // pass covers both byte orders.
                with_jpeg_exif(picture, tiff_entry(t.orientation, t.orientation % 2 == 0));
            } else {
                // A PNG's eXIf chunk holds the TIFF bytes alone. The "Exif" header with its two
                // NULs belongs to the JPEG segment and is left out here.
                write_png(picture, 600, 400, quadrants, false, tiff_entry(t.orientation));
            }
            // Orientations 5 to 8 exchange width and height, so a stored 600 x 400 is imported as
            // 400 x 600 and the station below is put at 380, 580.
            bool across = t.orientation >= 5;
            int w = across ? 400 : 600, h = across ? 600 : 400;
            // A station near the upright picture's bottom right: outside the stored one when
            // the picture is turned across.
            s.write("m/stations.csv", "name,x,y,file\n가," + std::to_string(w - 20) + "," +
                                          std::to_string(h - 20) + ",\n");
            run_result r = s.import();
            ASSERT_EQ(r.status, 0) << r.err << r.out;
            std::string note = picture.string() + ": note: the picture is " +
                               orientation_text(t.orientation) + " as its EXIF orientation (" +
                               std::to_string(t.orientation) +
                               ") says, as photo viewers show it: written upright, " +
                               std::to_string(w) + " x " + std::to_string(h) +
                               " pixels, its stations placed on that";
            // Orientation 1 is the picture as stored, so a note about EXIF would tell of a change
            // that was not made.
            if (t.orientation == 1)
                EXPECT_EQ(r.out.find("EXIF"), std::string::npos) << r.out;
            else
                EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
            scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
            ASSERT_TRUE(map);
            ASSERT_EQ(map->w, w);
            ASSERT_EQ(map->h, h);
            // The quarter points are the middles of the four fields, as far as possible from the
            // edges where JPEG blurs one colour into the next.
            const std::uint32_t seen[4] = {rgb_at(map.get(), w / 4, h / 4),
                                           rgb_at(map.get(), 3 * w / 4, h / 4),
                                           rgb_at(map.get(), w / 4, 3 * h / 4),
                                           rgb_at(map.get(), 3 * w / 4, 3 * h / 4)};
            const std::uint32_t want[4] = {t.top_left, t.top_right, t.bottom_left, t.bottom_right};
            for (int k = 0; k < 4; k++)
                EXPECT_LE(channel_distance(seen[k], want[k]), jpeg ? 8 : 0) << "quadrant " << k;
            // The coordinates in the table are already meant for the upright picture, so they
            // arrive unchanged. Turning them along with the pixels would move the station.
            EXPECT_EQ(read_file(s.dest / "subway/m/stationlist.txt"),
                      fixture::euckr("가 " + std::to_string(w - 20) + " " + std::to_string(h - 20) +
                                     " 가.txt\n"));
        }
    }
}

// A thumbnail photo likewise: its limits are the upright size's, and its note names no stations.
TEST(ImportOrientation, AThumbnailPhotoStandsUprightToo)
{
    source_folder s;
    fs::path thumb = s.root / "m/thumb.jpg";
    // Red on the left and blue on the right, stored 100 x 60. A quarter turn clockwise brings the
    // left side to the top, so the upright 60 x 100 picture is red in its upper half, which the
    // two samples at y = 20 and y = 80 look for.
    write_jpeg(thumb, 100, 60, [](int x, int) { return opaque(x < 50 ? 0xFF0000 : 0x0000FF); });
    with_jpeg_exif(thumb, tiff_entry(6));
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(thumb.string() + ": note: the picture is turned a quarter turn clockwise "
                         "as its EXIF orientation (6) says, as photo viewers show it: written "
                         "upright, 60 x 100 pixels\n"),
              std::string::npos)
        << r.out;
    scratch_surface t = load_bmp(s.dest / "subway/m/thumb.bmp");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->w, 60);
    EXPECT_EQ(t->h, 100);
    EXPECT_LE(channel_distance(rgb_at(t.get(), 30, 20), 0xFF0000), 8) << "the left half on top";
    EXPECT_LE(channel_distance(rgb_at(t.get(), 30, 80), 0x0000FF), 8);
}

TEST(ImportVerb, PalettesAndTransparencyComeOutAsPlainColoursOnWhite)
{
    source_folder s;
    fs::remove(s.root / "m/map.png");
    // A checkerboard of 50 pixel squares in four colours, opaque as write_bmp's palette picture
    // needs nothing else. The samples further down step by 37 and 41, so they do not fall into the
    // rhythm of the squares.
    colour_fn four = [](int x, int y) {
        static const std::uint32_t c[4] = {0xFFC03030, 0xFF30C030, 0xFF3030C0, 0xFF202020};
        return c[(x / 50 + y / 50) % 4];
    };
    write_bmp(s.root / "m/map.bmp", 600, 400, four, true);
    // half the thumbnail transparent, a quarter half covered
    write_png(s.root / "m/thumb.png", 100, 60, [](int x, int) {
        // Three fields by alpha. The first is transparent black and must show the white behind it;
        // the second is black at 128 of 255, which over white leaves 255 - 128 = 127, or 0x7F; the
        // third is solid blue and must not change.
        return x < 50 ? 0x00000000u : x < 75 ? 0x80000000u : 0xFF0000FFu;
    }, true);
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->format->BitsPerPixel, 8) << "four colours: a palette of its own";
    EXPECT_TRUE(contains(r.out, (s.root / "m/map.bmp").string() +
                                    ": note: subway.bmp written in 8 bits: its 4 colours, none lost\n"))
        << r.out;
    for (int y = 10; y < 400; y += 37)
        for (int x = 10; x < 600; x += 41)
            EXPECT_EQ(rgb_at(map.get(), x, y), four(x, y) & 0xFFFFFF) << x << ", " << y;
    scratch_surface thumb = load_bmp(s.dest / "subway/m/thumb.bmp");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->w, 100) << "a given thumbnail is taken at its own size";
    EXPECT_EQ(thumb->h, 60);
    EXPECT_EQ(rgb_at(thumb.get(), 10, 10), 0xFFFFFFu) << "transparent shows white";
    EXPECT_LE(channel_distance(rgb_at(thumb.get(), 60, 10), 0x7F7F7F), 2) << "half over white";
    EXPECT_EQ(rgb_at(thumb.get(), 90, 10), 0x0000FFu);
}

// Standard deviation of the pixels' grey level, and their mean, inside the picture's border.
std::pair<double, double> grey_spread(SDL_Surface *s)
{
    // The spread is the root of the mean of the squares less the square of the mean, gathered in
    // one pass. The two outermost pixels on each side are left out, so the picture must be more
    // than 4 pixels wide and high or n stays 0.
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 2; y < s->h - 2; y++)
        for (int x = 2; x < s->w - 2; x++) {
            std::uint32_t c = rgb_at(s, x, y);
            double g = (red(c) + green(c) + blue(c)) / 3.0;
            sum += g;
            sum2 += g * g;
            n++;
        }
    // For an even grey the two terms are nearly equal and rounding can make their difference
    // slightly negative, so it is held at 0 before the root is taken.
    double mean = sum / n;
    return {std::sqrt(std::max(0.0, sum2 / n - mean * mean)), mean};
}

TEST(ImportVerb, MakesAThumbnailFittingTheBoxSmootherThanTheViewersOwnZoom)
{
    // One-pixel black lines every fourth column: three quarters white at any scale.
    source_folder s;
    fs::remove(s.root / "m/map.png");
    colour_fn lines_every_4 = [](int x, int) { return x % 4 == 0 ? 0xFF000000u : 0xFFFFFFFFu; };
    write_png(s.root / "m/map.png", 2400, 1000, lines_every_4);
    s.write("m/stations.csv", "name,x,y\n");
    // At 2400 x 1000 the width decides: 120 / 2400 is 0.05, and 1000 times that is 50, within the
    // 65 rows of the box. Three white columns of four give a mean grey of 191.25, and a good
    // reduction shows that grey with hardly any stripes.
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    scratch_surface thumb = load_bmp(s.dest / "subway/m/thumb.bmp");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->w, 120);
    EXPECT_EQ(thumb->h, 50);
    auto [spread, mean] = grey_spread(thumb.get());
    EXPECT_NEAR(mean, 191, 12) << "three quarters white";
    EXPECT_LT(spread, 8) << "an even grey, no stripes of dots";

    // The viewer's single zoom step of the same picture, which it scales from 32 bits (the
    // two colours are written in 8).
    scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
    ASSERT_TRUE(map);
    // The palette picture is copied into a 32-bit surface of the same size first, so that
    // zoomSurface smooths over colours; palette indexes could not be averaged.
    scratch_surface wide(SDL_CreateRGBSurface(SDL_SWSURFACE, map->w, map->h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    ASSERT_TRUE(wide);
    ASSERT_EQ(SDL_BlitSurface(map.get(), nullptr, wide.get(), nullptr), 0);
    scratch_surface viewer(zoomSurface(wide.get(), 0.05, 0.05, SMOOTHING_ON));
    ASSERT_TRUE(viewer);
    // The same factor of 0.05 through the viewer's function must come out more than twice as
    // uneven. The comparison is relative to the thumbnail just measured, not to a fixed number.
    EXPECT_GT(grey_spread(viewer.get()).first, 2 * spread);
}

TEST(ImportVerb, MakesAThumbnailForMapsOfAnyShape)
{
    // The shape is kept and the larger ratio decides. 3000 x 20 becomes 120 wide and 0.8 high,
    // raised to 1; 300 x 2000 becomes 65 high and 9.75 wide, which rounds to 10. Small maps are
    // enlarged too: 100 x 50 to 120 x 60, and a single pixel to 65 x 65.
    const struct {
        int w, h, thumb_w, thumb_h;
    } cases[] = {{3000, 20, 120, 1}, {16383, 1, 120, 1}, {300, 2000, 10, 65}, {100, 50, 120, 60},
                 {1, 1, 65, 65}};
    for (const auto &c : cases) {
        source_folder s;
        write_png(s.root / "m/map.png", c.w, c.h, [](int, int) { return 0xFF3366CCu; });
        s.write("m/stations.csv", "name,x,y\n");
        run_result r = s.import();
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, "written to")) << c.w << " x " << c.h << ": " << r.err;
        scratch_surface thumb = load_bmp(s.dest / "subway/m/thumb.bmp");
        ASSERT_TRUE(thumb) << c.w << " x " << c.h;
        EXPECT_EQ(thumb->w, c.thumb_w) << c.w << " x " << c.h;
        EXPECT_EQ(thumb->h, c.thumb_h) << c.w << " x " << c.h;
        // A picture of one colour must keep it through any scaling, so the middle pixel is allowed
        // a rounding of 1 and no more.
        EXPECT_LE(channel_distance(rgb_at(thumb.get(), thumb->w / 2, thumb->h / 2), 0x3366CC), 1);
    }
}

TEST(ImportVerb, TakesThePagePicturesOfTheSourceAndElseItsOwn)
{
    source_folder s;
    // Two of the page pictures are given and the arrows are not, so one run shows both sources of
    // them. The colours given are unlike one another, so a picture in the wrong place would be
    // seen.
    write_png(s.root / "exit.png", 22, 22, [](int, int) { return 0xFF10E010u; });
    write_png(s.root / "info_back.png", 480, 272, [](int, int) { return 0xFFF0E0D0u; });
    ASSERT_EQ(s.import().status, 0);
    scratch_surface exit = load_bmp(s.dest / "subway/exit.bmp");
    scratch_surface back = load_bmp(s.dest / "subway/info_back.bmp");
    scratch_surface arrow = load_bmp(s.dest / "subway/scrolltop.bmp");
    ASSERT_TRUE(exit && back && arrow);
    EXPECT_EQ(exit->w, 22);
    EXPECT_EQ(rgb_at(exit.get(), 5, 5), 0x10E010u);
    EXPECT_EQ(rgb_at(back.get(), 300, 200), 0xF0E0D0u);
    EXPECT_EQ(arrow->w, 16) << "the kit's own arrow";
    EXPECT_EQ(arrow->h, 16);
}

struct broken_case {
    const char *what;
    // Changes a fresh copy of the working source into the broken one; the folders are new for each
    // case, so the changes do not add up.
    std::function<void(source_folder &)> make;
    std::vector<std::string> said;  // parts of standard error, in order
};

TEST(ImportVerb, EveryFaultOfTheSourceIsNamedAndNothingIsWritten)
{
    // The coverage cases rest on a hit area of 13 x 13 points, 6 to each side. A station at x =
    // 106 spans 100 to 112; those at 100 and 112 span 94 to 106 and 106 to 118, so together they
    // cover it though neither does alone. Counts such as "1 error, 0 warnings" at the end of a
    // case show that one cause gives one finding.
    const std::vector<broken_case> cases = {
        {"page text with no EUC-KR form",
         [](source_folder &s) { s.write("m/b.txt", "나 역\n본문\n이 줄에 똠이 있다\n"); },
         {"m/b.txt:3:6: error: '똠' (U+B620) has no EUC-KR form"}},
        {"a map name with no EUC-KR form",
         [](source_folder &s) { s.write("maps.csv", "name,folder\n시험丟,m\n"); },
         {"maps.csv:2: error: map name \"시험丟\": character 3, '丟' (U+4E1F)"}},
        {"a station name with no EUC-KR form",
         [](source_folder &s) {
             s.write("m/stations.csv", "name,x,y\n가,100,100\n똠방,1,1\n");
         },
         {"m/stations.csv:3: error: station name \"똠방\": character 1, '똠' (U+B620)"}},
        {"a file name with no EUC-KR form",
         [](source_folder &s) { s.write("m/stations.csv", "name,x,y,file\n가,100,100,똠.txt\n"); },
         {"m/stations.csv:2: error: page file name \"똠.txt\": character 1"}},
        {"a map picture larger than the view allows, refused from its header",
         [](source_folder &s) {
             fs::remove(s.root / "m/map.png");
             s.write("m/map.png", png_header_only(16384, 300));
         },
         {"m/map.png: error: is 16384 x 300 pixels; as subway.bmp it may be at most 16383 x 32767",
          "does not shrink it"}},
        {"a thumbnail larger than the screen",
         [](source_folder &s) { write_png(s.root / "m/thumb.png", 481, 10, pattern); },
         {"m/thumb.png: error: is 481 x 10 pixels; as thumb.bmp it may be at most 480 x 272"}},
        {"a thumbnail over the whole title label, which the check would find after writing",
         [](source_folder &s) { write_png(s.root / "m/thumb.png", 480, 30, pattern); },
         {"m/thumb.png: error: the thumbnail (480 x 30) leaves 1 pixel column of the title "
          "label of \"시험\" to tap: the menu can hardly be opened on this map",
          "1 error, 0 warnings, 0 notes in"}},
        {"an exit icon that would take the arrow's taps",
         [](source_folder &s) { write_png(s.root / "exit.png", 20, 24, pattern); },
         {"exit.png: error: is 20 x 24 pixels; as exit.bmp it may be at most 24 x 23"}},
        {"a picture in a format the kit does not size from its header",
         [](source_folder &s) {
             fs::remove(s.root / "m/map.png");
             write_tga(s.root / "m/map.tga", 1, 32768, pattern);
         },
         {"m/map.tga: error: is no picture the kit reads: it reads PNG (.png), JPEG (.jpg, "
          ".jpeg) and BMP (.bmp)", "1 error, 0 warnings, 0 notes in"}},
        {"a map picture that is no picture",
         [](source_folder &s) { s.write("m/map.png", "\x89PNG\r\n\x1a\nnot really"); },
         {"m/map.png: error: is no PNG (.png), JPEG (.jpg, .jpeg) and BMP (.bmp) picture"}},
        {"a bitmap header without a size",
         [](source_folder &s) {
             fs::remove(s.root / "m/map.png");
             badbmp::bmp_fields b;
             // Written as a sum because 2147483648 does not fit an int, so the minus sign cannot
             // simply be put before it. Its absolute value does not fit either, which is what
             // makes this width a special case.
             b.width = -2147483647 - 1;  // 0x80000000 in the file
             b.height = 16;
             b.rows = std::string(176, '\0');
             s.write("m/map.bmp", badbmp::build(b));
         },
         {"m/map.bmp: error: its bitmap header gives no size"}},
        {"two map pictures",
         [](source_folder &s) { write_bmp(s.root / "m/map.bmp", 10, 10, pattern); },
         {"m: error: more than one map picture (map.bmp, map.png): keep one"}},
        {"no map picture", [](source_folder &s) { fs::remove(s.root / "m/map.png"); },
         {"m: error: no map picture"}},
        {"a missing page",
         [](source_folder &s) { fs::remove(s.root / "m/다.txt"); },
         {"m/stations.csv:4: error: station \"다\": its page", "다.txt is missing"}},
        {"a blank in a map name",
         [](source_folder &s) { s.write("maps.csv", "name,folder\n시험 지도,m\n"); },
         {"maps.csv:2: error: map name \"시험 지도\" has a blank"}},
        {"a folder the viewer cannot open under both encodings",
         [](source_folder &s) { s.write("maps.csv", "name,folder\n시험,지도\n"); },
         {"maps.csv:2: error: folder \"지도\": character 1, '지' (U+C9C0), is not allowed: only "
          "letters a-z and A-Z"}},
        {"a folder that is not there",
         [](source_folder &s) { s.write("maps.csv", "name,folder\n시험,m\n둘,n\n"); },
         {"maps.csv:3: error: the map's folder", "is missing"}},
        {"a page named after the folder's own files",
         [](source_folder &s) { s.write("m/stations.csv", "name,x,y,file\n가,1,1,thumb.bmp\n"); },
         {"m/stations.csv:2: error: page file name \"thumb.bmp\" must be a plain file name"}},
        {"a title too wide for the page",
         [](source_folder &s) {
             std::string title;
             for (int i = 0; i < 10; i++)
                 title += "아주 긴 제목 ";
             s.write("m/b.txt", title + "\n");
         },
         {"m/b.txt:1: error: the title is", "pixels wide in bold"}},
        {"a control character in a page",
         [](source_folder &s) { s.write("m/b.txt", "나 역\n벨\a소리\n"); },
         {"m/b.txt:2: error: character 2 is a control character (U+0007)"}},
        {"two station tables",
         [](source_folder &s) { s.write("m/stations.map", "rect a.txt 1,1 2,2\n"); },
         {"m: error: more than one station table"}},
        {"a broken image map",
         [](source_folder &s) {
             fs::remove(s.root / "m/stations.csv");
             s.write("m/stations.html", "<map>\n<area shape=\"rect\" coords=\"1,2,3\" alt=\"가\">\n");
         },
         {"m/stations.html:2: error: the area's coordinates do not make its shape"}},
        {"a control character in an area's alt text",
         [](source_folder &s) {
             fs::remove(s.root / "m/stations.csv");
             // The reference is decoded before the name is checked, so the name holds U+0007
             // itself and is refused as if the character had been typed.
             s.write("m/stations.html", "<area coords=\"1,2,3,4\" alt=\"가&#7;\" href=\"b.txt\">\n");
         },
         {"m/stations.html:1: error: station name has a control character (U+0007)"}},
        {"a map folder with no station table",
         [](source_folder &s) { fs::remove(s.root / "m/stations.csv"); },
         {"m: error: no station table: stations.csv, or an image map", "1 error, 0 warnings, 3 notes in"}},
        {"no catalogue", [](source_folder &s) { fs::remove(s.root / "maps.csv"); },
         {"maps.csv: error: is missing"}},
        {"a catalogue with a broken row",
         [](source_folder &s) { s.write("maps.csv", "name,folder\n\"시험,m\n"); },
         {"maps.csv:2: error: a quoted field is not closed"}},
        {"several faults, all of them",
         [](source_folder &s) {
             s.write("m/stations.csv", "name,x,y\n가,1.5,1\n나,1,1\n다,1,1\n");
             s.write("m/b.txt", "똠\n");
             fs::remove(s.root / "m/다.txt");
         },
         {"m/stations.csv:2: error: x and y must be whole numbers", "m/stations.csv:3: error:",
          "m/stations.csv:4: error:", "3 errors, 0 warnings, 2 notes in"}},
        {"a station a tap never reaches, found by the check of the staged folder",
         [](source_folder &s) { s.write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,200,150,b.txt\n다,100,100,가.txt\n"); },
         {"m/stations.csv:4: error: \"다\" can never be tapped: the hit area of \"가\", "
          "earlier in the list, covers all of its own (see ", "m/stations.csv:2)\n",
          "1 error, "}},
        {"two stations the check names by their lines, each told at its own row",
         [](source_folder &s) { s.write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,112,100,b.txt\n다,106,100,\n"); },
         {"m/stations.csv:4: error: \"다\" can never be tapped: the hit area of \"가\", "
          "\"나\", earlier in the list, covers all of its own (see ", "m/stations.csv:2) (see ",
          "m/stations.csv:3)\n", "1 error, "}},
        {"a station under the thumbnail, told with the point check finds nearest",
         [](source_folder &s) { s.write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,200,150,b.txt\n다,590,20,\n"); },
         {"m/stations.csv:4: error: at 100 % \"다\" can only be under the thumbnail, whatever the "
          "pan, and zoomed out further into its corner: a tap never reaches it; move it to "
          "(590, 71), 51 pixels down", "1 error, "}},
    };
    for (const broken_case &c : cases) {
        source_folder s;
        c.make(s);
        run_result r = s.import();
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out << r.err;
        // Each part is searched for from the end of the one before it, so the parts must appear in
        // this order. If one is missing the position stays and the rest are still looked for,
        // which shows in one run how many are wrong. The search is in standard output, where
        // findings go.
        std::size_t at = 0;
        for (const std::string &part : c.said) {
            std::size_t found = r.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": \"" << part << "\" in\n" << r.out;
            if (found != std::string::npos)
                at = found + part.size();
        }
        EXPECT_TRUE(contains(r.out, "is left as it was")) << c.what << "\n" << r.out;
        // DEST did not exist before this run, so a catalogue there could come from nothing but the
        // failed import.
        EXPECT_FALSE(fs::exists(s.dest / "subway/maps.txt")) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(ImportVerb, PrintsWhatTheCheckFindsAtTheSourceFileAndLineItCameFrom)
{
    source_folder s;
    // a thumbnail over the title label: the viewer copes, the check warns
    write_png(s.root / "m/thumb.png", 470, 30, pattern);
    // a station whose hit area an earlier one takes in part, named by its table's rows
    s.write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,108,100,b.txt\n");
    // The table no longer names 다, and its page left in place would add a note about an unused
    // file to the exact list below.
    fs::remove(s.root / "m/다.txt");
    // a character without a glyph on the line after a wrapped one: DEST's line 4, SOURCE's 3
    std::string wide;
    for (int i = 0; i < 12; i++)
        wide += "아주 긴 줄 ";
    s.write("m/b.txt", "나 역\n" + wide + "\n값은 3€\n");
    run_result r = s.import();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string root = s.root.string(), dest = s.dest.string();
    // The lines follow the order of reading: the map, its thumbnail, the station table, the pages,
    // then the two summaries. The hit areas of the stations at x = 100 and 108 share 13 - 8 = 5
    // columns of 13 points, hence 65 of the 169. The last line counts three warnings and two
    // notes, those listed above it.
    EXPECT_EQ(split(r.out),
              lines({(s.root / "m/map.png").string() +
                         ": note: subway.bmp written in 24 bits: it has more than 256 colours",
                     (s.root / "m/thumb.png").string() +
                         ": warning: the thumbnail (470 x 30) covers part of the title label of "
                         "\"시험\": taps there move the view instead of opening the menu",
                     (s.root / "m/stations.csv").string() +
                         ":3: warning: \"나\" is reachable only in part: 65 of the 169 points of "
                         "its hit area open \"가\" instead (see " + (s.root / "m/stations.csv").string() + ":2)",
                     (s.root / "m/b.txt").string() + ":2: note: wrapped to the text column in 2 lines",
                     (s.root / "m/b.txt").string() +
                         ":3: warning: the font has no glyph for U+20AC '€': a box is drawn for it",
                     "subway-data import: 1 map, 2 stations written to " + dest +
                         " (1 page line wrapped to the text column)",
                     dest + ": 1 map, 2 stations, 2 pages checked: 0 errors, 3 warnings, 2 notes"}))
        << r.out;

    // what did not come from SOURCE keeps DEST's name, without "./"
    write_file(s.dest / "subway/sub_data.txt", "1 0.5\n");
    fs::remove(s.root / "m/thumb.png");
    s.write("m/stations.csv", "name,x,y,file\n가,100,100,\n나,108,100,b.txt\n");
    run_result again = s.import();
    EXPECT_EQ(again.status, 0) << again.err;
    lines out = split(again.out);
    // Without the thumbnail one warning goes and the one about the settings comes: the map's note,
    // the station, the wrapped line, the glyph, the settings, then two summary lines. The settings
    // are the fifth and so at index 4.
    ASSERT_EQ(out.size(), 7u) << again.out;
    EXPECT_EQ(out[4], (s.dest / "subway/sub_data.txt").string() +
                          ":1: warning: the map index 1 is not one of the catalogue's 0 to 0: the "
                          "viewer starts on map 0");
}

TEST(ImportVerb, EveryFaultOfASourceIsToldInOneRunAtItsSourceFileLineAndColumn)
{
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    // The folder as a good run left it. The failed run below has to leave each file of it as it
    // is, not just the catalogue.
    std::vector<std::string> before = kit::tree_of(s.dest);
    // a blank in the map's name does not keep its folder from being checked
    s.write("maps.csv", "name,folder\n시험 지도,m\n");
    s.write("m/b.txt", "나 역\n똠과 똠\n");
    s.write("m/stations.csv", "name,x,y,file\n"
                              "가,100,100,\n"
                              "나,200,150,b.txt\n"
                              "다,590,20,\n"          // under the thumbnail, whatever the pan
                              "겹,100,100,가.txt\n"   // under 가's hit area
                              "라,300,300,\n"         // no page
                              "똠방똠,400,300,b.txt\n");
    // b.txt is the page of two stations and its two faults are told once each. The stations under
    // the thumbnail and under another's hit area are not reported, because that check needs a
    // staged folder, which the six faults prevent.
    run_result r = s.import();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    std::string csv = (s.root / "m/stations.csv").string();
    // in the order the files are read, each by its lines; the taps are the check's, which
    // runs only on a folder that could be staged
    EXPECT_EQ(split(r.out),
              lines({(s.root / "maps.csv").string() +
                         ":2: error: map name \"시험 지도\" has a blank: the catalogue separates its "
                         "words by blanks (write it without, e.g. with '_')",
                     csv + ":6: error: station \"라\": its page " + (s.root / "m/라.txt").string() +
                         " is missing",
                     csv + ":7: error: station name \"똠방똠\": character 1, '똠' (U+B620), has no "
                           "EUC-KR form",
                     csv + ":7: error: station name \"똠방똠\": character 3, '똠' (U+B620), has no "
                           "EUC-KR form",
                     (s.root / "m/b.txt").string() + ":2:1: error: '똠' (U+B620) has no EUC-KR form",
                     (s.root / "m/b.txt").string() + ":2:4: error: '똠' (U+B620) has no EUC-KR form",
                     "subway-data import: 6 errors, 0 warnings, 0 notes in " + s.root.string() +
                         "; " + s.dest.string() + " is left as it was"}))
        << r.out;
    EXPECT_EQ(kit::tree_of(s.dest), before) << "nothing is written";
}

TEST(ImportVerb, ListsEachWrappedLineAndEachFileItDoesNotUse)
{
    source_folder s;
    std::string words, letters;
    for (int i = 0; i < 12; i++)
        words += "아주 긴 줄 ";
    // 80 Korean letters without a single blank: they have to be cut inside the word, which is a
    // warning, while the line of words above is cut at blanks and gets a note.
    for (int i = 0; i < 40; i++)
        letters += "가나";
    s.write("m/b.txt", "나 역\n" + words + "\n짧은 줄\n" + letters + "\n");
    s.write("m/메모.txt", "고칠 것\n");
    s.write("그림/old.png", "not looked at\n");
    s.write(".hidden", "the file system's own\n");
    run_result r = s.import();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string b = (s.root / "m/b.txt").string();
    lines out = split(r.out);
    ASSERT_GE(out.size(), 6u) << r.out;
    // The first six lines are compared whole and the last one on its own below, so findings of the
    // later check may stand between them. No line tells of the hidden file, while the folder 그림 is
    // told once and not by its content.
    EXPECT_EQ(lines(out.begin(), out.begin() + 6),
              lines({(s.root / "m/map.png").string() +
                         ": note: subway.bmp written in 24 bits: it has more than 256 colours",
                     b + ":2: note: wrapped to the text column in 2 lines",
                     b + ":4: warning: wrapped to the text column in 3 lines, cut inside a word 2 "
                         "times for want of a blank where it fits",
                     (s.root / "m/메모.txt").string() +
                         ": note: not used: no station of the table names it as its page, and it "
                         "is no picture or table the import reads",
                     (s.root / "그림").string() +
                         "/: note: not used: the import reads maps.csv, the page pictures beside it "
                         "and the map folders it names",
                     "subway-data import: 1 map, 3 stations written to " + s.dest.string() +
                         " (2 page lines wrapped to the text column)"}))
        << r.out;
    // the one summary counts the import's own warning and notes with the check's findings
    EXPECT_EQ(out.back(), s.dest.string() + ": 1 map, 3 stations, 3 pages checked: 0 errors, "
                                            "1 warning, 4 notes")
        << r.out;
}

TEST(ImportVerb, AMapOverTheBudgetGetsTheLargestSizeThatFitsAndFitScalesItThere)
{
    source_folder s;
    // red squares on the stations' points, so that the scaled map shows where they went; a band
    // of many colours along the top, so that it is written in 24 bits, as a photo would be
    auto marked = [](int x, int y) -> std::uint32_t {
        // Two red marks: a 7 x 7 square around 1000, 900 and the last four rows and columns of the
        // corner, so that a mark still covers its station after the scaling.
        bool on = (std::abs(x - 1000) <= 3 && std::abs(y - 900) <= 3) || (x >= 3396 && y >= 2396);
        return y < 4 ? pattern(x, y) : on ? 0xFFFF0000u : 0xFFFFFFFFu;
    };
    fs::remove(s.root / "m/map.png");
    write_png(s.root / "m/map.png", 3400, 2400, marked);
    s.write("m/stations.csv", "name,x,y,file\n가,1000,900,\n나,3399,2399,b.txt\n다,7,300,\n");
    std::string png = (s.root / "m/map.png").string();
    // The first run goes without --fit and has to refuse. The picture alone takes 3400 * 2400 * 3
    // bytes, 23.3 MiB, and with the viewer's own 9.7 MiB that is over 32. The note gives the size
    // that the second run must then choose by itself.
    run_result refused = s.import();
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "");
    EXPECT_EQ(split(refused.out),
              lines({png + ": note: the largest size of its shape within the budget of 32.0 MiB "
                           "is 3301 x 2330 (--fit scales the map and its stations down to it)",
                     png + ": error: the viewer holds 33.3 MiB at its peak with this map (picture "
                           "23.3 MiB, view 0.2 MiB, thumbnail 0.0 MiB, the viewer itself 9.7 MiB), "
                           "over the budget of 32.0 MiB",
                     "subway-data import: 1 error, 0 warnings, 1 note in " + s.root.string() + "; " +
                         s.dest.string() + " is left as it was"}))
        << refused.out;
    EXPECT_TRUE(kit::tree_of(s.dest).empty());

    run_result fitted = s.import({"--data-root", "./", "--fit"});
    EXPECT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_EQ(fitted.err, "");
    EXPECT_EQ(split(fitted.out),
              lines({png + ": note: scaled from 3400 x 2400 to 3301 x 2330 pixels to fit the budget "
                           "of 32.0 MiB, and 3 stations with it",
                     png + ": note: subway.bmp written in 24 bits: it has more than 256 colours",
                     "subway-data import: 1 map, 3 stations written to " + s.dest.string(),
                     s.dest.string() + ": 1 map, 3 stations, 3 pages checked: 0 errors, 0 warnings, "
                                       "2 notes"}))
        << fitted.out;
    // Stations are scaled through the centre of their pixel: 1000.5 * 3301 / 3400 is 971.4 and
    // 900.5 * 2330 / 2400 is 874.2, so 가 goes to 971, 874. The last pixel, 3399, becomes 3300 and
    // stays inside the picture.
    EXPECT_EQ(read_file(s.dest / "subway/m/stationlist.txt"),
              fixture::euckr("가 971 874 가.txt\n나 3300 2329 b.txt\n다 7 291 다.txt\n"));
    scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->w, 3301);
    EXPECT_EQ(map->h, 2330);
    EXPECT_EQ(rgb_at(map.get(), 971, 874), 0xFF0000u) << "a station stays on its point";
    EXPECT_EQ(rgb_at(map.get(), 3300, 2329), 0xFF0000u);
    // Eight rows above the station is outside the small square, so the mark has not been smeared
    // or enlarged by the scaling.
    EXPECT_EQ(rgb_at(map.get(), 971, 866), 0xFFFFFFu);
    scratch_surface thumb = load_bmp(s.dest / "subway/m/thumb.bmp");
    ASSERT_TRUE(thumb);
    // The height decides here: 65 / 2330 times 3301 is 92.1.
    EXPECT_EQ(thumb->w, 92) << "made from the scaled map, fitting the 120 x 65 box";
    EXPECT_EQ(thumb->h, 65);
}

// 2400 x 1800 at 24 bits: the viewer holds 22.3 MiB with it (counting a whole 32-bit copy and a
// whole scaled one, which the viewer does not make, gave 33.0 MiB): --fit leaves it as it is.
struct fitting_case {
    const char *what;
    int w, h;
    colour_fn colour;
    int bits;
};

// A map within the budget as it is written is left as it is, with --fit or without, and told
// no size to shrink to: 2400 x 1800 at 24 bits; 3400 x 2400 over it at 24 bits but of two
// colours, so written in 8, where the viewer holds a third of it.
TEST(ImportVerb, FitLeavesAMapThatFitsAsItIs)
{
    // The second map has more pixels than the one refused above, but two colours, so one byte a
    // pixel is enough: about 7.8 MiB where 24 bits would take 23.3. The choice of depth has to be
    // made before the budget is looked at.
    const std::vector<fitting_case> cases = {
        {"24 bits", 2400, 1800, pattern, 24},
        {"two colours, in 8 bits", 3400, 2400, [](int x, int) { return x % 8 ? 0xFFFFFFFFu : 0xFF2040C0u; }, 8},
    };
    for (const fitting_case &c : cases)
        for (bool fit : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fit ? ", --fit" : ""));
            source_folder s;
            fs::remove(s.root / "m/map.png");
            write_png(s.root / "m/map.png", c.w, c.h, c.colour);
            run_result r = fit ? s.import({"--data-root", "./", "--fit"}) : s.import();
            ASSERT_EQ(r.status, 0) << r.out;
            // Neither the line about scaling nor the one that names a fitting size may appear, as
            // both would suggest a change that is not needed.
            EXPECT_EQ(r.out.find("scaled from"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("within the budget"), std::string::npos) << r.out;
            EXPECT_TRUE(contains(r.out, "subway.bmp written in " + std::to_string(c.bits) + " bits")) << r.out;
            scratch_surface map = load_bmp(s.dest / "subway/m/subway.bmp");
            ASSERT_TRUE(map);
            EXPECT_EQ(map->w, c.w);
            EXPECT_EQ(map->h, c.h);
            EXPECT_EQ(read_file(s.dest / "subway/m/stationlist.txt"),
                      fixture::euckr("가 100 100 가.txt\n나 200 150 b.txt\n다 300 200 다.txt\n"));
        }
}

TEST(ImportVerb, AFailedImportLeavesTheLastGoodFolderAsItWas)
{
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    // Two files are kept in memory: the catalogue and the very page that is spoilt in the source
    // next, the one a partial write would be most likely to touch.
    std::string catalogue = read_file(s.dest / "subway/maps.txt");
    std::string page = read_file(s.dest / "subway/m/b.txt");
    s.write("m/b.txt", "똠\n");
    EXPECT_EQ(s.import().status, 1);
    EXPECT_EQ(read_file(s.dest / "subway/maps.txt"), catalogue);
    EXPECT_EQ(read_file(s.dest / "subway/m/b.txt"), page);
}

TEST(ImportVerb, BadArgumentsGiveTheUsageAndStatus2)
{
    source_folder s;
    // No folder, one folder, an option that does not exist, and three folders. These are errors in
    // the call itself and give status 2, whereas a fault in the data gives 1.
    const std::vector<std::vector<std::string>> cases = {
        {"import"}, {"import", s.root.string()}, {"import", "--colour", "x", "a", "b"},
        {"import", "a", "b", "c"}};
    for (const auto &args : cases) {
        run_result r = kit::run(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_TRUE(contains(r.err, "usage: subway-data import")) << r.err;
    }
    // Asked for, the usage is the result of the run: it goes to standard output with status 0, not
    // to standard error as above.
    run_result help = kit::run({"import", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "maps.csv")) << help.out;

    // The data root is given without its last slash and the catalogue must still have one before
    // "subway".
    run_result root = s.import({"--data-root", "/mnt/hd/user"});
    EXPECT_EQ(root.status, 0) << root.err;
    EXPECT_TRUE(contains(read_file(s.dest / "subway/maps.txt"), " /mnt/hd/user/subway/")) << root.err;
    // The options are well formed and the file they name is missing, so this is status 1 and not
    // the usage.
    run_result font = s.import({"--font", (s.root / "none.ttf").string()});
    EXPECT_EQ(font.status, 1);
    EXPECT_TRUE(contains(font.err, "cannot open the font")) << font.err;
    // A FIFO is refused, not waited on; the run is killed should it wait.
    fs::path fifo = s.root.parent_path().string() + "-font.fifo";
    // Opening a FIFO for reading waits until someone writes to it. Nobody does here, so an import
    // that opened it before looking at its kind would hang, which the limit of the run below turns
    // into a failure.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    run_result r = kit::run({"import", "--font", fifo.string(), s.root.string(), s.dest.string()}, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, fifo.string() + ": cannot open the font: it is a FIFO, not a file"))
        << r.err;
    fs::remove(fifo);
}

TEST(ImportVerb, TheWorkedExampleImportsClean)
{
    fs::path dest = fs::path(fixture::temp_dir()) / "example";
    run_result r = run_import(KIT_IMPORT_EXAMPLE, dest);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, "2 maps, 13 stations written to")) << r.out;
    EXPECT_TRUE(contains(r.out, "1 page line wrapped")) << r.out;
    fs::path example(KIT_IMPORT_EXAMPLE);
    lines out = split(r.out);
    // Three notes and two summary lines, so an added warning fails the test even when the run
    // still succeeds.
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(lines(out.begin(), out.begin() + 3),
              lines({(example / "harbour/map.png").string() +
                         ": note: subway.bmp written in 24 bits: it has more than 256 colours",
                     (example / "harbour/market.txt").string() +
                         ":10: note: wrapped to the text column in 3 lines",
                     (example / "hills/map.png").string() +
                         ": note: subway.bmp written in 24 bits: it has more than 256 colours"}))
        << r.out;
    EXPECT_TRUE(contains(r.out, "2 maps, 13 stations, 13 pages checked: 0 errors, 0 warnings"))
        << r.out;
    fs::remove_all(dest.parent_path());
}

// ---------------------------------------------------------------------------------------------
// Hostile folders: the writer never reaches outside DEST, and a failed run writes nothing

// A good import into dest with the device's settings saved in it, and a folder of someone
// else's that links may point to.
struct hostile_scene {
    source_folder s;
    // The names are taken from s, which must be declared first. victim lies beside DEST, outside
    // both folders of the run, so a change in it means that a link was followed.
    fs::path victim = s.dest.string() + "-victim";
    fs::path source = s.root, dest = s.dest;  // what the run is given

    hostile_scene()
    {
        // A constructor cannot use the fatal assertions, which return from the function they stand
        // in, so a failure here is recorded and construction goes on.
        EXPECT_EQ(s.import().status, 0);
        write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
        write_file(s.dest / "music/song.txt", "the user's own\n");
        write_file(victim / "keep.txt", "someone else's\n");
    }
    ~hostile_scene()
    {
        // The victim goes even when the test failed; the other two folders are then kept by the
        // member s, which is destroyed after this body.
        std::error_code ec;
        fs::remove_all(victim, ec);
    }
    void cut(const std::string &relative, std::size_t keep)
    {
        std::string bytes = read_file(s.root / relative);
        // Cutting must make the file shorter, or the case would test an intact picture and blame
        // the import for accepting it.
        ASSERT_LT(keep, bytes.size()) << relative;
        write_file(s.root / relative, bytes.substr(0, keep));
    }
};

using settings = std::vector<std::pair<std::string, std::string>>;

// The writer's faults (tests/kit/write_faults.cpp) preloaded into the kits run while this
// lives, with the variables given; the environment as it was again after.
class preloaded_faults {
public:
    explicit preloaded_faults(const settings &vars)
    {
        // The value already in the environment is kept in front and the new setting added after a
        // colon, so options a sanitized build was started with stay in force.
        const char *asan = std::getenv("ASAN_OPTIONS");
        // the module loads ahead of a sanitized kit's runtime
        set("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
        set("LD_PRELOAD", KIT_WRITE_FAULTS);
        // These are the variables the preloaded module reads. They are set in this process and
        // inherited by the runs it starts, so they apply to the kit runs made while the object
        // lives.
        for (const auto &v : vars)
            set(v.first, v.second);
    }
    ~preloaded_faults()
    {
        // Restored from the last change to the first. If one name was set twice, the value it had
        // before the first change is then written last and stays.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct saved {
        std::string name, value;
        // Tells a variable that was not set from one set to nothing; both are saved with an empty
        // value, but the first must be removed again.
        bool had;
    };
    void set(const std::string &name, const std::string &value)
    {
        // The old value is copied into saved_ before setenv runs, as that call may invalidate the
        // pointer getenv returned.
        const char *was = std::getenv(name.c_str());
        saved_.push_back({name, was ? was : "", was != nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<saved> saved_;
};

struct hostile_case {
    const char *what;
    // May change the files of the scene or the source and dest members, which are what the run is
    // given; s.dest stays the folder whose content is checked.
    std::function<void(hostile_scene &)> make;
    int status;
    std::string said;  // a part of standard error, or "" when the run succeeds
    settings faults;   // preloaded for the run: a file system or a fault it cannot have here
};

TEST(ImportHostile, NothingOutsideDestIsTouchedAndAFailedRunLeavesEveryTreeAsItWas)
{
    // Half of the bytes leave the header with its size whole and end within the pixel data, so the
    // fault shows up on decoding and not when the size is read.
    auto png_cut_in_its_data = [](hostile_scene &h, const std::string &file) {
        std::string bytes = read_file(h.s.root / file);
        h.cut(file, bytes.size() / 2);
    };
    // A link below the folder subway is replaced by a real folder or file and the run succeeds. A
    // link at subway or at DEST itself is refused, as are a SOURCE and a DEST that lie inside one
    // another. In both kinds the target of the link must stay as it was.
    const std::vector<hostile_case> cases = {
        {"a link in DEST at subway/m to another folder",
         [](hostile_scene &h) {
             fs::remove_all(h.s.dest / "subway/m");
             fs::create_directory_symlink(h.victim, h.s.dest / "subway/m");
         },
         0, "", {}},
        {"a subway.bmp in DEST that is a link",
         [](hostile_scene &h) {
             fs::remove(h.s.dest / "subway/m/subway.bmp");
             fs::create_symlink(h.victim / "keep.txt", h.s.dest / "subway/m/subway.bmp");
         },
         0, "", {}},
        {"a gulim.ttf in DEST that is a link",
         [](hostile_scene &h) {
             fs::remove(h.s.dest / "gulim.ttf");
             fs::create_symlink(h.victim / "keep.txt", h.s.dest / "gulim.ttf");
         },
         0, "", {}},
        {"DEST's subway folder a link to another folder",
         [](hostile_scene &h) {
             // The real folder is moved into the victim and a link put in its place, so the old
             // content can still be reached through DEST and has to be found unchanged after the
             // refusal.
             fs::rename(h.s.dest / "subway", h.victim / "subway");
             fs::create_directory_symlink(h.victim / "subway", h.s.dest / "subway");
         },
         1, "/subway: error: is a symbolic link; the kit writes no folder through one", {}},
        {"DEST itself a link",
         [](hostile_scene &h) {
             h.dest = h.victim / "dest-link";
             fs::create_directory_symlink(h.s.dest, h.dest);
         },
         1, "dest-link: error: is a symbolic link", {}},
        {"SOURCE inside DEST's subway tree",
         [](hostile_scene &h) {
             h.source = h.s.dest / "subway/harbour";
             fs::copy(h.s.root, h.source, fs::copy_options::recursive);
         },
         1, "SOURCE lies inside", {}},
        {"DEST inside SOURCE",
         [](hostile_scene &h) { h.dest = h.s.root / "out"; },
         1, "DEST lies inside SOURCE", {}},
        {"SOURCE and DEST the same folder",
         [](hostile_scene &h) { h.dest = h.s.root; },
         1, "SOURCE and DEST are the same folder", {}},
        {"a page in SOURCE that links outside SOURCE",
         [](hostile_scene &h) {
             fs::remove(h.s.root / "m/b.txt");
             fs::create_symlink(h.victim / "keep.txt", h.s.root / "m/b.txt");
         },
         1, "m/b.txt: error: leads outside the folder", {}},
        {"a FIFO in SOURCE where a page should be",
         [](hostile_scene &h) {
             fs::remove(h.s.root / "m/b.txt");
             ASSERT_EQ(mkfifo((h.s.root / "m/b.txt").c_str(), 0644), 0);
         },
         1, "m/b.txt: error: is a FIFO, not a file", {}},
        {"a truncated PNG, its header whole",
         [&](hostile_scene &h) { png_cut_in_its_data(h, "m/map.png"); },
         1, "m/map.png: error: is cut or spoilt", {}},
        {"a JPEG with a header and no scan data",
         [](hostile_scene &h) {
             fs::remove(h.s.root / "m/map.png");
             write_jpeg(h.s.root / "m/map.jpg", 600, 400, pattern);
             std::string bytes = read_file(h.s.root / "m/map.jpg");
             // FF DA marks the start of the scan. Cutting right before it leaves the size, the
             // tables and no picture data at all.
             std::size_t scan = bytes.find("\xFF\xDA");
             ASSERT_NE(scan, std::string::npos);
             h.cut("m/map.jpg", scan);
         },
         1, "m/map.jpg: error: cannot be read as JPEG", {}},
        {"a truncated BMP",
         [](hostile_scene &h) {
             fs::remove(h.s.root / "m/map.png");
             write_bmp(h.s.root / "m/map.bmp", 600, 400, pattern);
             // 54 bytes of headers and 200 of the 400 rows. A row is 600 * 3 = 1800 bytes, a
             // multiple of four, so it has no padding and the cut falls between two rows.
             h.cut("m/map.bmp", 54 + 600 * 3 * 200);
         },
         1, "m/map.bmp: error: is cut off", {}},
        {"a picture in a format the kit does not size from its header",
         [](hostile_scene &h) {
             fs::remove(h.s.root / "m/map.png");
             write_ppm(h.s.root / "m/map.ppm", 600, 400, pattern);
         },
         1, "m/map.ppm: error: is no picture the kit reads", {}},
        {"a fault found late: the last picture written is cut",
         [&](hostile_scene &h) {
             // A second map is added and its thumbnail spoilt, so the first map has been handled
             // without a fault by the time this one is met. Nothing of it may have reached DEST.
             h.s.write("maps.csv", "name,folder\n시험,m\n둘째,n\n");
             fs::copy(h.s.root / "m", h.s.root / "n", fs::copy_options::recursive);
             write_png(h.s.root / "n/thumb.png", 120, 65, pattern);
             png_cut_in_its_data(h, "n/thumb.png");
         },
         1, "n/thumb.png: error: is cut or spoilt", {}},
        {"a full disk while the new folder is written",
         [](hostile_scene &) {}, 1, "No space left on device", {{"SUBWAY_KIT_FULL_AFTER", "200000"}}},
        // statvfs as a small file system reports it: the room is asked before anything is
        // written
        {"room enough for the new folder",
         [](hostile_scene &) {}, 0, "", {{"SUBWAY_KIT_ROOM", "100000000,100000"}}},
        {"too few bytes free for the new folder",
         [](hostile_scene &) {}, 1, "too little room for the new folder",
         {{"SUBWAY_KIT_ROOM", "1500000,100000"}}},
        {"too few files free for the new folder",
         [](hostile_scene &) {}, 1, "too little room for the new folder",
         {{"SUBWAY_KIT_ROOM", "100000000,30"}}},
        // a kept file is a second name of itself, which takes no room, but where links fail
        // (FAT) a copy, which does
        {"a large kept file, linked",
         [](hostile_scene &h) { write_file(h.s.dest / "music/big.bin", std::string(24 << 20, 'x')); }, 0, "",
         {{"SUBWAY_KIT_ROOM", "24000000,100000"}}},
        {"a large kept file where links fail, its copy over the room free",
         [](hostile_scene &h) { write_file(h.s.dest / "music/big.bin", std::string(24 << 20, 'x')); }, 1,
         "too little room for the new folder",
         {{"SUBWAY_KIT_ROOM", "24000000,100000"}, {"SUBWAY_KIT_NO_LINKS", "1"}}},
        // a folder swapped for a link at the very open, after every look the kit took
        {"a SOURCE folder swapped for a link out of SOURCE as it is opened",
         [](hostile_scene &h) {
             fs::copy(h.s.root / "m", h.victim / "m", fs::copy_options::recursive);
             write_file(h.victim / "m/b.txt", "escaped\n");
         },
         1, "m: error: cannot be read: Not a directory",
         {{"SUBWAY_KIT_LINK_AT", "m"}, {"SUBWAY_KIT_LINK_UNDER", "@source"},
                 {"SUBWAY_KIT_LINK_TO", "@victim/m"}}},
        {"a folder of the new one swapped for a link out of it as it is opened",
         [](hostile_scene &) {}, 1, "is no folder (a link or a file on the way)",
         {{"SUBWAY_KIT_LINK_AT", "subway"},
                                         {"SUBWAY_KIT_LINK_UNDER", ".subway-data-new"},
                                         {"SUBWAY_KIT_LINK_TO", "@victim"}}},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.what);
        hostile_scene h;
        c.make(h);
        // An assertion that fails inside make returns from that lambda alone. Without this check
        // the run would go on with a scene that was only half prepared.
        if (::testing::Test::HasFatalFailure())
            return;
        // Taken after make, so the folders are compared with the state the run was given,
        // including the links and cut files of the case.
        std::vector<std::string> dest_before = kit::tree_of(h.s.dest);
        std::vector<std::string> victim_before = kit::tree_of(h.victim);
        std::vector<std::string> source_before = kit::tree_of(h.source);
        std::unique_ptr<preloaded_faults> faults;
        // The table is written before the folders exist, so it uses the marks @victim and @source.
        // A mark at the start of a value is replaced by the path and the rest is kept: "@victim/m"
        // becomes the victim's path and "/m".
        settings vars = c.faults;
        for (auto &v : vars)
            for (const auto &[mark, path] : {std::pair<std::string, fs::path>{"@victim", h.victim},
                                             {"@source", h.source}})
                if (v.second.rfind(mark, 0) == 0)
                    v.second = path.string() + v.second.substr(mark.size());
        if (!vars.empty())
            faults = std::make_unique<preloaded_faults>(vars);
        // The limit of 60 matters for the case with the FIFO, where a run that waits for a writer
        // would otherwise not end.
        run_result r = kit::run({"import", "--data-root", "./", h.source.string(),
                                        h.dest.string()}, 60);
        // Ends the preload before the checks begin, so that the environment is the usual one
        // again.
        faults.reset();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(kit::tree_of(h.victim), victim_before);
        EXPECT_EQ(kit::tree_of(h.source), source_before);
        EXPECT_EQ(read_file(h.s.dest / "subway/sub_data.txt"), "saved settings\n");
        EXPECT_EQ(read_file(h.s.dest / "music/song.txt"), "the user's own\n");
        // The three names a run uses beside DEST. symlink_status looks at the name itself, so a
        // leftover link whose target is gone is noticed as well. They are built from h.dest, the
        // folder the run was given.
        for (const char *beside : {".subway-data-new", ".subway-data-old", ".subway-data-lock"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(h.dest.string() + beside))) << beside;
        if (c.status != 0) {
            // a fault of SOURCE and the writer's are findings on standard output; a run that
            // cannot start says so on standard error
            EXPECT_TRUE(contains(r.out + r.err, c.said)) << r.out << r.err;
            EXPECT_TRUE(contains(r.out + r.err, "is left as it was")) << r.out << r.err;
            EXPECT_EQ(kit::tree_of(h.s.dest), dest_before);
            EXPECT_FALSE(contains(r.out, "written to")) << r.out;
            continue;
        }
        EXPECT_EQ(r.err, "");
        // After a successful run what the kit writes must be real folders and files. A link left
        // in place would mean that the new content went to its target.
        for (const char *own : {"subway", "subway/m", "subway/m/subway.bmp", "gulim.ttf"})
            EXPECT_FALSE(fs::is_symlink(h.s.dest / own)) << own;
        EXPECT_TRUE(fs::is_regular_file(h.s.dest / "subway/m/subway.bmp"));
        EXPECT_EQ(read_file(h.s.dest / "gulim.ttf"), read_file(fixture::font_file()));
    }
}

// Pictures are decoded while the new folder is staged: each spoilt one is a finding of its
// own, the others are decoded all the same, and nothing reaches DEST.
TEST(ImportHostile, EverySpoiltPictureIsAFindingOfItsOwnAndNothingIsWritten)
{
    hostile_scene h;
    write_png(h.s.root / "m/thumb.png", 120, 65, pattern);
    write_png(h.s.root / "exit.png", 20, 20, pattern);
    // Three pictures are cut in half, two of the map and one of the page. A run that stopped at
    // the first would give one error and fail the count of lines below.
    for (const char *file : {"m/map.png", "m/thumb.png", "exit.png"})
        h.cut(file, read_file(h.s.root / file).size() / 2);
    std::vector<std::string> before = kit::tree_of(h.s.dest);
    run_result r = h.s.import();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    lines out = split(r.out);
    // Three findings and the summary, nothing else.
    ASSERT_EQ(out.size(), 4u) << r.out;
    // in the order the files are read: the map's picture and thumbnail, then the page's
    EXPECT_EQ(out[0].rfind((h.s.root / "m/map.png").string() + ": error: is cut or spoilt", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind((h.s.root / "m/thumb.png").string() + ": error: is cut or spoilt", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind((h.s.root / "exit.png").string() + ": error: is cut or spoilt", 0), 0u) << out[2];
    EXPECT_EQ(out[3], "subway-data import: 3 errors, 0 warnings, 0 notes in " + h.s.root.string() +
                          "; " + h.s.dest.string() + " is left as it was");
    EXPECT_EQ(kit::tree_of(h.s.dest), before);
    for (const char *beside : {".subway-data-new", ".subway-data-old", ".subway-data-lock"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(h.s.dest.string() + beside))) << beside;
}

TEST(ImportHostile, MapFoldersTheNewCatalogueDropsAreRemovedWithANoteAndTheRestKept)
{
    source_folder s;
    s.write("maps.csv", "name,folder\n시험,m\n둘째,n\n");
    fs::copy(s.root / "m", s.root / "n", fs::copy_options::recursive);
    ASSERT_EQ(s.import().status, 0);
    write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
    // This folder is in DEST but in no catalogue, so the kit has no reason to call it a map
    // folder. It has to outlive the run that removes n.
    write_file(s.dest / "subway/mine/notes.txt", "a folder no catalogue named\n");
    fs::create_symlink("mine/notes.txt", s.dest / "subway/notes-link");
    s.write("maps.csv", "name,folder\n시험,m\n");
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(s.dest / "subway/n"));
    EXPECT_TRUE(contains(r.out, "subway-data import: note: " + (s.dest / "subway/n").string() +
                                    "/ removed: the new catalogue does not name it"))
        << r.out;
    EXPECT_EQ(read_file(s.dest / "subway/sub_data.txt"), "saved settings\n");
    EXPECT_EQ(read_file(s.dest / "subway/mine/notes.txt"), "a folder no catalogue named\n");
    // The link is kept as a link with its relative target, not replaced by a copy of the file it
    // leads to.
    EXPECT_EQ(fs::read_symlink(s.dest / "subway/notes-link"), "mine/notes.txt");
    EXPECT_EQ(read_file(s.dest / "subway/maps.txt"), fixture::euckr("시험") + " ./subway/m/\n");
}

// The old catalogue is read as the viewer pairs its tokens, whatever its lines: a catalogue
// edited by hand into other lines still names its folders.
TEST(ImportHostile, TheOldCatalogueNamesItsFoldersAsTheViewerPairsItsTokens)
{
    source_folder s;
    s.write("maps.csv", "name,folder\n시험,m\n둘째,n\n셋째,o\n넷째,p\n");
    // Copies of the one map folder are enough: the test is about the names in the catalogue, not
    // about what is in the folders.
    for (const char *f : {"n", "o", "p"})
        fs::copy(s.root / "m", s.root / f, fs::copy_options::recursive);
    ASSERT_EQ(s.import().status, 0);
    // n's name and prefix on lines of their own, o and p on one line with a tab.
    write_file(s.dest / "subway/maps.txt", fixture::euckr("시험") + " ./subway/m/\n" +
                                         fixture::euckr("둘째") + "\n./subway/n/\r\n" +
                                         fixture::euckr("셋째") + "\t./subway/o/ " +
                                         fixture::euckr("넷째") + " ./subway/p/\n");
    s.write("maps.csv", "name,folder\n시험,m\n");
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    // The old catalogue is read as pairs of a name and a path separated by blanks, tabs or line
    // ends. Read by lines, n would have no path beside its name and p would be hidden behind o.
    for (const char *f : {"n", "o", "p"}) {
        EXPECT_FALSE(fs::exists(s.dest / "subway" / f)) << f;
        EXPECT_TRUE(contains(r.out, (s.dest / "subway" / f).string() +
                                        "/ removed: the new catalogue does not name it"))
            << f << "\n" << r.out;
    }
    EXPECT_TRUE(fs::is_regular_file(s.dest / "subway/m/subway.bmp"));
}

TEST(ImportHostile, TheNextRunCleansWhatAnInterruptedOneLeft)
{
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    // The source does not change between the runs, so the repaired folder has to equal this one
    // entirely.
    std::vector<std::string> done = kit::tree_of(s.dest);
    // killed while writing the new folder: DEST whole, the new folder beside it
    write_file(s.dest.string() + ".subway-data-new/subway/maps.txt", "half");
    // killed between the two renames of a swap: DEST missing, the old one beside it
    fs::path old = s.dest.string() + ".subway-data-old";
    // Both leftovers now exist at once and DEST does not. The next run has to put the old folder
    // back before it treats DEST as new, or the files kept in it would be lost.
    fs::rename(s.dest, old);
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, s.dest.string() + " put back from " + old.string())) << r.out;
    EXPECT_TRUE(contains(r.out, ".subway-data-new removed")) << r.out;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(s.dest.string() + ".subway-data-new"));
    EXPECT_EQ(kit::tree_of(s.dest), done);
}

// Quoted for the shell, for the commands a preloaded run starts beside itself.
std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

std::string shell_command(const std::vector<std::string> &args)
{
    // The program and each argument are put into single quotes, so blanks and Korean letters reach
    // the command unchanged. A path that itself holds a single quote would end the quoting early
    // and must not be passed.
    std::string c = quoted(KIT_EXE);
    for (const std::string &a : args)
        c += " " + quoted(fs::path(a));
    return c;
}

// A verb that writes its folder through the kit's one writer, given an old or a newer version
// of its input; kept is a file of the user's own in that folder, which every run keeps.
struct writing_verb {
    const char *verb;
    // Gives the whole argument list for one of the two versions and a DEST, so the tests below can
    // treat the verbs alike.
    std::function<std::vector<std::string>(bool newer, const fs::path &dest)> args;
    std::string kept;
    // A lower limit, so that a test whose preload had no effect fails instead of passing after no
    // writes.
    int least_writes;   // the new folder's files, at the least
};

// import's device folder and feed's draw sources; newer is a SOURCE like s's with one page
// changed.
std::vector<writing_verb> writing_verbs(const source_folder &s, const fs::path &newer)
{
    // The newer source is a full copy with one changed page. Both versions then write the same
    // files, and the trees differ in content.
    fs::copy(s.root, newer, fs::copy_options::recursive);
    write_file(newer / "m/b.txt", "나 역\n새 판\n");
    // Copied into a local path so that the lambda can hold it by value. The returned verbs outlive
    // this function, and a reference to its locals would not.
    fs::path older = s.root;
    std::vector<writing_verb> verbs = {
        {"import",
         [older, newer](bool n, const fs::path &dest) {
             return std::vector<std::string>{"import", "--data-root", "./",
                                             (n ? newer : older).string(), dest.string()};
         },
         "subway/sub_data.txt", 10},
    };
#ifdef KIT_FEED_EXAMPLE
    // feed has one example to read, so its two versions differ by the name passed with --name. It
    // is left out where the build defines no example.
    verbs.push_back({"feed",
                     [](bool n, const fs::path &dest) {
                         return std::vector<std::string>{"feed", "--name", n ? "새판" : "옛판",
                                                         KIT_FEED_EXAMPLE, dest.string()};
                     },
                     "notes.txt", 2});
#endif
    return verbs;
}

// A second run started at each write of a run into the same folder is refused at once, and
// the first writes the folder whole; the folder moved aside at each write and a new one made
// in its place (a file saved there) fails the first run, which leaves both as they are.
TEST(KitWriter, ASecondRunOrAMovedDestAtEachWriteLeavesNoMixOfRuns)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    source_folder s;
    fs::path beside = fixture::fresh_folder("second-run");
    for (const writing_verb &v : writing_verbs(s, beside / "newer")) {
        SCOPED_TRACE(v.verb);
        fs::path dest = beside / (std::string(v.verb) + "-dest");
        auto run = [&](bool newer) { return kit::run(v.args(newer, dest)); };
        ASSERT_EQ(run(false).status, 0);
        write_file(dest / v.kept, "saved settings\n");
        std::vector<std::string> old_tree = kit::tree_of(dest);
        // The expected result of the newer version, made by writing it to an unused folder. The
        // user's file is added by hand, as a run into a new folder has none to keep.
        fs::path fresh = dest.string() + "-fresh";
        ASSERT_EQ(kit::run(v.args(true, fresh)).status, 0);
        write_file(fresh / v.kept, "saved settings\n");
        std::vector<std::string> new_tree = kit::tree_of(fresh);
        fs::remove_all(fresh);
        // If both versions gave the same tree, the comparisons below could not tell which run had
        // written DEST.
        ASSERT_NE(old_tree, new_tree);
        fs::path log = dest.string() + "-second.log", aside = dest.string() + "-aside";
        // The command run at a write: a second import into the same DEST. Its output goes to the
        // log and its exit status is appended, since the first run has no use for either.
        std::string second = shell_command(v.args(true, dest)) + " >" + quoted(log) +
                             " 2>/dev/null; echo status $? >>" + quoted(log);
        // The other command: DEST is renamed, a new folder takes its name and gets a file of its
        // own. Touching the log last shows that each step before it succeeded.
        std::string move = "mv " + quoted(dest) + " " + quoted(aside) + " && mkdir " +
                           quoted(dest) + " && echo mine >" + quoted(dest / "saved.txt") +
                           " && touch " + quoted(log);
        // Writes the older version again without a preload, so that each round starts from the
        // same folder, and checks that it does.
        auto back_to_old = [&] {
            ASSERT_EQ(run(false).status, 0);
            ASSERT_EQ(kit::tree_of(dest), old_tree);
        };
        int writes = 0;
        // n is the number of the write at which the command starts. The loop goes on until a run
        // ends without having started it, which means that it made fewer than n writes; 1000 is a
        // stop for a run that would not end.
        for (int n = 1; n < 1000; n++) {
            SCOPED_TRACE("at write " + std::to_string(n));
            fs::remove(log);
            run_result r;
            {
                preloaded_faults at(settings{{"SUBWAY_KIT_RUN_AT_WRITE", std::to_string(n)},
                                             {"SUBWAY_KIT_RUN", second}});
                r = run(true);
            }
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(kit::tree_of(dest), new_tree);
            // No log means that the command was not run, so there is no write number n. The two
            // checks above still hold for this last, undisturbed run.
            if (!fs::exists(log))
                break;  // the run has fewer writes
            writes++;
            std::string said = read_file(log);
            // the refusal is a finding on standard output, counted in the summary
            EXPECT_TRUE(contains(said, dest.string() + ": error: another run of subway-data is "
                                       "writing it"))
                << said;
            EXPECT_TRUE(contains(said, ": 1 error, 0 warnings, 0 notes in ")) << said;
            EXPECT_TRUE(contains(said, "status 1\n")) << said;

            back_to_old();
            fs::remove(log);
            {
                preloaded_faults at(settings{{"SUBWAY_KIT_RUN_AT_WRITE", std::to_string(n)},
                                             {"SUBWAY_KIT_RUN", move}});
                r = run(true);
            }
            // The second half repeats the same import, so write n has to exist here too; without
            // the log the folder would not have been moved and the checks below would test
            // nothing.
            ASSERT_TRUE(fs::exists(log)) << "the same run, the same writes";
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.out, dest.string() + ": error: is no longer what the run "
                                        "began with"))
                << r.out;
            EXPECT_EQ(r.err, "");
            // The old folder has gone to another name with the content it had, and the new one
            // under its name holds the saved file alone: five bytes, "mine" and a line feed.
            // Neither got a file of the failed run.
            EXPECT_EQ(kit::tree_of(aside), old_tree);
            EXPECT_EQ(kit::tree_of(dest), std::vector<std::string>{"saved.txt: file 5 mine\n"});
            // The folder made by the command is dropped and the old one renamed back, ready for
            // the next write.
            fs::remove_all(dest);
            fs::rename(aside, dest);
            for (const char *beside_dest : {".subway-data-new", ".subway-data-old", ".subway-data-lock"})
                EXPECT_FALSE(fs::exists(fs::symlink_status(dest.string() + beside_dest))) << beside_dest;
            // After a first failure the following writes would mostly repeat it, so the test stops
            // at the number given in the trace.
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GE(writes, v.least_writes) << "the new folder's files, a second run at each";
        RecordProperty(std::string(v.verb) + "_writes", writes);
    }
}

#ifdef KIT_FEED_EXAMPLE
// feed's sources are read back by draw's reader where they are staged: a catalogue spoilt
// there (here by a command run before the second write, naming a map that is not there) fails
// the run, told at SOURCE's own path, and SOURCE is not made.
TEST(KitWriter, FeedsStagedSourcesAreReadBackBeforeTheyAreSwappedIn)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    fs::path source = fixture::fresh_folder("read-back") / "city";
    // Adds a map named nowhere to the catalogue in the staging folder, which is DEST's name with
    // ".subway-data-new" added. The command runs ahead of the second write, so the change is made
    // after the run has begun to fill the folder.
    std::string spoil = "printf 'nowhere\\n' >>" +
                        quoted(fs::path(source.string() + ".subway-data-new") / "catalogue.txt");
    run_result r;
    {
        preloaded_faults at(settings{{"SUBWAY_KIT_RUN_AT_WRITE", "2"}, {"SUBWAY_KIT_RUN", spoil}});
        r = kit::run({"feed", KIT_FEED_EXAMPLE, source.string()});
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The finding names the path the file would have in the finished folder, although it was
    // looked for in the staged one. The staging name would mean nothing to the user, and the check
    // below makes sure it is not shown.
    EXPECT_TRUE(contains(r.out, (source / "nowhere" / "map.txt").string() + ": error: is missing"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "subway-data feed: 1 error, 0 warnings")) << r.out;
    EXPECT_FALSE(contains(r.out, ".subway-data-new")) << r.out;
    // There was no folder before this run, and a failed one must not leave an empty one either.
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(source.string() + ".subway-data-new"));
    // unspoilt, the same run writes it
    ASSERT_EQ(kit::run({"feed", KIT_FEED_EXAMPLE, source.string()}).status, 0);
    EXPECT_TRUE(fs::is_regular_file(source / "catalogue.txt"));
}
#endif

// A file saved into a folder the run keeps, while the run writes, is found even where the
// folder's time does not move (FAT keeps it to 2 s): the folder's time is put back here.
TEST(KitWriter, AFileSavedIntoAKeptFolderWithinOneTickOfItsClockIsNotLost)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    std::vector<std::string> old_tree = kit::tree_of(s.dest);
    fs::path stamp = s.dest.string() + "-stamp", late = s.dest / "subway" / "late.txt";
    // The stamp takes over the folder's time, the new file changes that time, and the last touch
    // sets it back from the stamp. A run that compared times alone would then see no change.
    std::string save = "touch -r " + quoted(s.dest / "subway") + " " + quoted(stamp) +
                       " && echo late >" + quoted(late) + " && touch -r " + quoted(stamp) + " " +
                       quoted(s.dest / "subway");
    run_result r;
    {
        preloaded_faults at(settings{{"SUBWAY_KIT_RUN_AT_WRITE", "1"}, {"SUBWAY_KIT_RUN", save}});
        r = s.import();
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, (s.dest / "subway").string() +
                                    ": error: changed while the new folder was written"))
        << r.out;
    // The file has to be where the user saved it, with its content. After it is removed the rest
    // of DEST must be the old tree, so the failed run has changed nothing.
    EXPECT_EQ(read_file(late), "late\n");
    fs::remove(late);
    EXPECT_EQ(kit::tree_of(s.dest), old_tree);
    fs::remove(stamp);
}

// A DEST name as long as a file system takes still has its siblings: the new folder, the old
// one and the lock beside it.
TEST(ImportHostile, ADestNameOfAnyLengthIsWrittenAndWrittenAgain)
{
    // Many file systems take 255 bytes for a name. The longest suffix, ".subway-data-lock", has
    // 17, so 230 leaves room for it, while 245 and 255 do not and need a shortened sibling name.
    for (std::size_t length : {230, 245, 255}) {
        SCOPED_TRACE(length);
        source_folder s;
        fs::path beside = fixture::fresh_folder("long-dest");
        // Five Korean letters of three bytes make the last 15 bytes, so the name has the wanted
        // length and a name shortened by bytes can end within a letter.
        std::string name = std::string(length - 15, 'd') + "역역역역역";  // a cut falls in one
        fs::path dest = beside / name;
        ASSERT_EQ(run_import(s.root, dest).status, 0);
        s.write("m/b.txt", "나 역\n새 판\n");
        // The second run is the one that needs the most siblings, as it has an old folder to swap
        // out.
        run_result r = run_import(s.root, dest);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dest / "subway/m/b.txt"), fixture::euckr("나 역\n새 판\n"));
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(beside))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{name}) << "nothing left beside DEST";
    }
}

struct removal_case {
    const char *what;
    std::string catalogue_line;                      // added to the old maps.txt
    std::function<void(const fs::path &dest)> make;  // what DEST holds besides
    std::string kept;                                // under DEST, as it was
    std::string note;                                // a part of the run's output
};

// Only the map folders the kit made are removed when the new catalogue drops them, whatever
// the old catalogue names.
TEST(ImportHostile, TheOldCatalogueRemovesOnlyMapFoldersTheKitMade)
{
    // Each line is added to a catalogue the kit wrote itself, so the old catalogue names something
    // besides m. The first cases name things inside subway that are no map folders; the last two
    // lead out of it, one directly and one through "..".
    const std::vector<removal_case> cases = {
        {"the settings named as a map folder", "x ./subway/sub_data.txt/", [](const fs::path &) {},
         "subway/sub_data.txt", ""},
        {"the settings in another case", "x ./subway/SUB_DATA.TXT/",
         [](const fs::path &d) {
             write_file(d / "subway/SUB_DATA.TXT/subway.bmp", "a look-alike\n");
             write_file(d / "subway/SUB_DATA.TXT/stationlist.txt", "a look-alike\n");
         },
         "subway/SUB_DATA.TXT/subway.bmp", ""},
        {"a user's folder named as a map folder", "x ./subway/photos/",
         [](const fs::path &d) { write_file(d / "subway/photos/a.jpg", "a photo\n"); },
         "subway/photos/a.jpg", "subway/photos kept: the old catalogue named it"},
        {"a user's folder beside subway", "x ./photos/",
         [](const fs::path &d) { write_file(d / "photos/a.jpg", "a photo\n"); }, "photos/a.jpg", ""},
        {"a map folder through a link out of subway", "x ./subway/../photos/",
         [](const fs::path &d) { write_file(d / "photos/a.jpg", "a photo\n"); }, "photos/a.jpg", ""},
    };
    for (const removal_case &c : cases) {
        SCOPED_TRACE(c.what);
        source_folder s;
        ASSERT_EQ(s.import().status, 0);
        write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
        c.make(s.dest);
        std::string catalogue = read_file(s.dest / "subway/maps.txt");
        write_file(s.dest / "subway/maps.txt", catalogue + c.catalogue_line + "\n");
        // The file is read before the run and compared after it, so the test does not have to
        // repeat its content.
        std::string kept = read_file(s.dest / c.kept);
        run_result r = s.import();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(s.dest / c.kept), kept);
        EXPECT_EQ(read_file(s.dest / "subway/sub_data.txt"), "saved settings\n");
        // The source has not changed, so the new catalogue is the old one without the added line.
        EXPECT_EQ(read_file(s.dest / "subway/maps.txt"), catalogue);
        EXPECT_FALSE(contains(r.out, "removed: the new catalogue")) << r.out;
        if (!c.note.empty()) {
            // The note in the table starts with a path below DEST, so joining it to s.dest gives
            // the full path followed by the rest of the sentence.
            EXPECT_TRUE(contains(r.out, "note: " + (s.dest / c.note).string())) << r.out;
        }
    }

    // A folder the kit did not make where a new map folder goes is no map folder to replace.
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    s.write("maps.csv", "name,folder\n시험,m\n사진,photos\n");
    fs::copy(s.root / "m", s.root / "photos", fs::copy_options::recursive);
    // The folder photos now exists in DEST with a user's file, while the source wants a map folder
    // of that name. The import may neither replace it nor add to it, so it fails.
    write_file(s.dest / "subway/photos/a.jpg", "a photo\n");
    std::vector<std::string> before = kit::tree_of(s.dest);
    run_result r = s.import();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, (s.dest / "subway/photos").string() + ": error: the kit did "
                                "not make this")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(kit::tree_of(s.dest), before);
}

// Where hard links fail (FAT), each kept file is copied a block at a time, keeping its holes.
TEST(ImportHostile, WhereLinksFailKeptFilesAreCopiedKeepingTheirHolesAndModes)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
    ASSERT_EQ(::chmod((s.dest / "subway/sub_data.txt").c_str(), 0600), 0);
    // 3 GiB is more than a signed 32-bit offset can hold, so the copy has to use 64-bit ones. On
    // disk the file takes a few blocks, since just 14 bytes are written.
    const off_t size = 3LL << 30;
    fs::path big = s.dest / "movies/big.bin";
    fs::create_directories(big.parent_path());
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
        ASSERT_GE(fd, 0);
        // Data at the start, in the middle and at the very end, with two holes of about 1.5 GiB
        // between them. The last piece also sets the size of the file.
        EXPECT_EQ(::pwrite(fd, "head", 4, 0), 4);
        EXPECT_EQ(::pwrite(fd, "middle", 6, size / 2), 6);
        EXPECT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
        ::close(fd);
    }
    struct stat before;
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    // st_blocks counts units of 512 bytes. More than 64 MiB in use means that the file system
    // stored the holes as zeros, and then there is nothing to test here.
    if (before.st_blocks * 512LL > (64LL << 20))
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    run_result r;
    {
        preloaded_faults fat(settings{{"SUBWAY_KIT_NO_LINKS", "1"}});
        r = s.import();
    }
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after;
    ASSERT_EQ(::stat(big.c_str(), &after), 0);
    // A hard link has the inode of the original. A different one shows that the preload made
    // linking fail and that the file was copied.
    EXPECT_NE(after.st_ino, before.st_ino) << "a copy, not the file";
    EXPECT_EQ(after.st_size, size);
    // 64 units are 32 KiB, a little room for a different layout. Writing the holes out would add
    // millions.
    EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "the holes kept";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    int fd = ::open(big.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(::pread(fd, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "head");
    // The middle is read at half the size, which shows that the copy put it at the same offset and
    // did not close the hole before it.
    EXPECT_EQ(::pread(fd, buf, 6, size / 2), 6);
    EXPECT_EQ(std::string(buf, 6), "middle");
    EXPECT_EQ(::pread(fd, buf, 4, size - 4), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    // Offset 4096 lies in the first hole, where reading gives zero bytes. The length is passed to
    // the string because the expected bytes are NUL.
    EXPECT_EQ(::pread(fd, buf, 4, 4096), 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    ::close(fd);
    EXPECT_EQ(read_file(s.dest / "subway/sub_data.txt"), "saved settings\n");
    struct stat settings_st;
    ASSERT_EQ(::stat((s.dest / "subway/sub_data.txt").c_str(), &settings_st), 0);
    EXPECT_EQ(settings_st.st_mode & 07777, 0600u);
}

// Run by root on a user's DEST, the import leaves every folder and file the user's, with the
// modes it had, so that the user's viewer can still save its settings.
TEST(ImportHostile, RunByRootOnAUsersDestEverythingStaysTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
    write_file(s.dest / "mine/notes.txt", "the user's own\n");
    // Two modes that differ from one another and from the usual 0755, so a folder made again with
    // default modes would be noticed.
    ASSERT_EQ(::chmod((s.dest / "mine").c_str(), 0750), 0);
    ASSERT_EQ(::chmod((s.dest / "subway").c_str(), 0770), 0);
    // DEST is given away by itself because the recursive iterator yields what is in a folder and
    // not the folder. lchown changes a link and not the file it leads to.
    ASSERT_EQ(::lchown(s.dest.c_str(), kit::NOBODY, kit::NOBODY), 0);
    for (const auto &e : fs::recursive_directory_iterator(s.dest))
        ASSERT_EQ(::lchown(e.path().c_str(), kit::NOBODY, kit::NOBODY), 0) << e.path();
    s.write("m/b.txt", "나 역\n새 판\n");
    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(s.dest / "subway/m/b.txt"), fixture::euckr("나 역\n새 판\n"));
    // The list starts with DEST for the same reason, so that the new top folder's owner is checked
    // too.
    std::vector<fs::path> all = {s.dest};
    for (const auto &e : fs::recursive_directory_iterator(s.dest))
        all.push_back(e.path());
    for (const fs::path &p : all) {
        struct stat st;
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kit::NOBODY) << p;
        EXPECT_EQ(st.st_gid, kit::NOBODY) << p;
    }
    struct stat mine, subway;
    ASSERT_EQ(::stat((s.dest / "mine").c_str(), &mine), 0);
    ASSERT_EQ(::stat((s.dest / "subway").c_str(), &subway), 0);
    EXPECT_EQ(mine.st_mode & 07777, 0750u);
    EXPECT_EQ(subway.st_mode & 07777, 0770u);
}

// What the swap and the old folder's removal need is looked at before anything is written; a
// fault once DEST is new is a success with a warning naming what is left, which the next run
// removes.
TEST(ImportHostile, WhatTheSwapNeedsIsCheckedBeforeAndAFaultAfterItIsAWarning)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    {
        // As a user who may write DEST's folder but not empty a folder inside it.
        source_folder s;
        fs::path beside = fixture::fresh_folder("user-dest");
        fs::path dest = beside / "dest";
        ASSERT_EQ(run_import(s.root, dest).status, 0);
        write_file(dest / "mine/notes.txt", "the user's own\n");
        // The other user has to get through to the source, which may have been made readable for
        // its owner alone.
        for (const fs::path &p : {s.root.parent_path(), s.root})
            ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
        ASSERT_EQ(::lchown(beside.c_str(), kit::NOBODY, kit::NOBODY), 0);
        ASSERT_EQ(::lchown(dest.c_str(), kit::NOBODY, kit::NOBODY), 0);
        for (const auto &e : fs::recursive_directory_iterator(dest))
            ASSERT_EQ(::lchown(e.path().c_str(), kit::NOBODY, kit::NOBODY), 0) << e.path();
        // Mode 0555 allows listing and entering but no removal of entries. The new folder could be
        // written all the same, so without an early look the trouble would come after the swap.
        ASSERT_EQ(::chmod((dest / "mine").c_str(), 0555), 0);
        std::vector<std::string> before = kit::tree_of(dest);
        s.write("m/b.txt", "나 역\n새 판\n");
        run_result r = kit::run_as_nobody({"import", "--data-root", "./", s.root.string(), dest.string()});
        ::chmod((dest / "mine").c_str(), 0755);
        EXPECT_EQ(r.status, 1) << r.err;
        // The refusal names the folder that cannot be emptied, not DEST as a whole, so the user
        // knows where to change the mode.
        EXPECT_TRUE(contains(r.out, (dest / "mine").string() + ": error: the old folder's "
                                    "entries are removed once the new one is in place, and "
                                    "this folder refuses it: Permission denied")) << r.out;
        EXPECT_EQ(kit::tree_of(dest), before);
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(beside))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"dest"});
    }
    struct after_case {
        const char *call;
        const char *said;
        const char *left;  // beside DEST, removed by the next run
    };
    // Both faults come after the exchange, so DEST is already the new folder and the status is 0.
    // If flushing fails nothing is left over. If removal fails the old folder stays, and it stays
    // under the name ending in "-new", because the exchange gave it the name of the new one.
    for (const after_case &c : {after_case{"fsync", "cannot be flushed: Input/output error", nullptr},
                                after_case{"unlinkat", "cannot be removed: Input/output error",
                                           ".subway-data-new"}}) {
        SCOPED_TRACE(c.call);
        source_folder s;
        ASSERT_EQ(s.import().status, 0);
        s.write("m/b.txt", "나 역\n새 판\n");
        run_result r;
        {
            preloaded_faults after(settings{{"SUBWAY_KIT_AFTER_EXCHANGE_FAILS", c.call}});
            r = s.import();
        }
        EXPECT_EQ(r.status, 0) << r.err;
        // a warning of the run like any other: on standard output, counted in the summary
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(contains(r.out, std::string(": warning: ") + c.said + "; " + s.dest.string() +
                                        " holds the new folder")) << r.out;
        EXPECT_TRUE(contains(r.out, " 0 errors, 1 warning, ")) << r.out;
        EXPECT_FALSE(contains(r.out, "is left as it was")) << r.out;
        EXPECT_EQ(read_file(s.dest / "subway/m/b.txt"), fixture::euckr("나 역\n새 판\n"));
        if (c.left) {
            fs::path left = s.dest.string() + c.left;
            EXPECT_TRUE(contains(r.out, left.string() + " is left")) << r.out;
            EXPECT_TRUE(fs::exists(left));
            // The next run has no fault preloaded and has to remove the leftover before it uses
            // that name for its own new folder.
            r = s.import();
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(contains(r.out, left.string() + " removed")) << r.out;
            EXPECT_FALSE(fs::exists(left));
        }
    }
}

struct permission_case {
    const char *what;
    const char *under;  // in SOURCE
    mode_t mode;
};

// What the user may not read is "permission denied", never taken for missing or for present.
TEST(ImportHostile, WhatTheUserMayNotReadIsAFindingOfItsOwn)
{
    // Mode 0311 lets the owner enter the folder but not list it; 0644 lets them list it but not
    // reach what is in it. Both have to end in the same message about the folder itself. The other
    // cases are files that cannot be opened.
    const std::vector<permission_case> cases = {
        {"a map folder the user cannot list", "m", 0311},
        {"a map folder the user cannot enter", "m", 0644},
        {"a station table", "m/stations.csv", 0},
        {"a page", "m/b.txt", 0},
        {"the map picture", "m/map.png", 0},
        {"the catalogue", "maps.csv", 0},
    };
    for (const permission_case &c : cases) {
        SCOPED_TRACE(c.what);
        source_folder s;
        ASSERT_EQ(::chmod((s.root / c.under).c_str(), c.mode), 0);
        // Modes do not stop root, so the run is made as an ordinary user even when the tests run
        // as root.
        run_result r = kit::run_as_plain_user(
            {"import", "--data-root", "./", s.root.string(), s.dest.string()}, 60);
        ::chmod((s.root / c.under).c_str(), 0755);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, (s.root / c.under).string() +
                                        ": error: cannot be read: Permission denied\n"))
            << r.out << r.err;
        // A name that cannot be looked up may seem to be absent. These are the messages such a
        // mistake would give, and none may stand beside the right one.
        for (const char *false_finding : {"no map picture", "more than one station table",
                                          "no station table", "is missing"})
            EXPECT_FALSE(contains(r.out + r.err, false_finding)) << r.out << r.err;
        EXPECT_FALSE(fs::exists(s.dest));
    }
}

// Where the file system cannot exchange two names in one step (FAT), the swap is two renames:
// a run killed between them leaves DEST missing and the old one whole beside it, which the
// next run puts back before it writes.
TEST(ImportHostile, WithoutAnExchangeTheSwapIsTwoRenamesAndAKillBetweenThemIsPutRight)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    source_folder s;
    ASSERT_EQ(s.import().status, 0);
    write_file(s.dest / "subway/sub_data.txt", "saved settings\n");
    s.write("m/b.txt", "나 역\n둘째 판\n");
    {
        // The preload lives for this block alone, so the run is the only one without an exchange.
        preloaded_faults fat(settings{{"SUBWAY_KIT_NO_EXCHANGE", "1"}});
        run_result r = s.import();
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(read_file(s.dest / "subway/m/b.txt"), fixture::euckr("나 역\n둘째 판\n"));
    EXPECT_EQ(read_file(s.dest / "subway/sub_data.txt"), "saved settings\n");
    fs::path old = s.dest.string() + ".subway-data-old", staging = s.dest.string() + ".subway-data-new";
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(staging));

    std::vector<std::string> before = kit::tree_of(s.dest);
    s.write("m/b.txt", "나 역\n셋째 판\n");
    {
        preloaded_faults killed(
            settings{{"SUBWAY_KIT_NO_EXCHANGE", "1"}, {"SUBWAY_KIT_KILL_AT_RENAME", "2"}});
        // A status of -1 stands for a run ended by a signal. Of the two renames the first has been
        // done and the second has not.
        EXPECT_EQ(s.import().status, -1) << "killed between the two renames";
    }
    EXPECT_FALSE(fs::exists(s.dest));
    // The old folder is complete under its other name, the user's settings included, so putting it
    // back is a single rename.
    EXPECT_EQ(kit::tree_of(old), before);
    EXPECT_TRUE(fs::exists(staging)) << "the new folder, whole";

    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, s.dest.string() + " put back from " + old.string())) << r.out;
    // The run that repairs the folder also does its own work: the new page is there, and the
    // settings saved before the kill are there as well.
    EXPECT_EQ(read_file(s.dest / "subway/m/b.txt"), fixture::euckr("나 역\n셋째 판\n"));
    EXPECT_EQ(read_file(s.dest / "subway/sub_data.txt"), "saved settings\n");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(staging));
}

// Kills a run at each of its writes, and right after its swap: before the swap the folder is
// the old one, after it the new one, and the next run removes what the kill left.
TEST(KitWriter, ARunKilledAtEachWriteOrJustAfterTheSwapLeavesDestOldOrNew)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "a preload would go to the emulator";
    source_folder s;
    fs::path beside = fixture::fresh_folder("killed-run");
    for (const writing_verb &v : writing_verbs(s, beside / "newer")) {
        SCOPED_TRACE(v.verb);
        fs::path dest = beside / (std::string(v.verb) + "-dest");
        auto run = [&](bool newer) { return kit::run(v.args(newer, dest)); };
        ASSERT_EQ(run(false).status, 0);
        std::vector<std::string> old_tree = kit::tree_of(dest);
        fs::path fresh = dest.string() + "-fresh";
        ASSERT_EQ(kit::run(v.args(true, fresh)).status, 0);
        std::vector<std::string> new_tree = kit::tree_of(fresh);
        fs::remove_all(fresh);
        fs::path staging = dest.string() + ".subway-data-new";

        int kills = 0;
        bool finished = false;
        // The write at which the run is killed moves on by one each time. The leftovers of one
        // round are not removed here, so each run also has to cope with what the one before it
        // left.
        for (int n = 1; n < 1000 && !finished; n++) {
            preloaded_faults at_write(settings{{"SUBWAY_KIT_KILL_AT_WRITE", std::to_string(n)}});
            run_result r = run(true);
            // Anything but -1 means that the run reached its end because it has fewer than n
            // writes. It has to have written the new version in full, in spite of the kills before
            // it.
            if (r.status != -1) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(kit::tree_of(dest), new_tree);
                finished = true;
                break;
            }
            kills++;
            // Fatal, because the following rounds start from DEST and would test nothing once it
            // is wrong.
            ASSERT_EQ(kit::tree_of(dest), old_tree) << "killed at write " << n;
        }
        EXPECT_TRUE(finished);
        RecordProperty(std::string(v.verb) + "_kills", kills);
        EXPECT_GE(kills, v.least_writes) << "the new folder's files, each killed at";
        EXPECT_FALSE(fs::exists(staging)) << "the last run cleaned up";
        EXPECT_FALSE(fs::exists(dest.string() + ".subway-data-lock"))
            << "a lock a killed run left blocks no later run, which removes it";

        // Back to the old folder, then killed right after the exchange: the new folder is whole
        // and the old one lies beside it under the new folder's name, until the next run.
        ASSERT_EQ(run(false).status, 0);
        // The finished run left the new version in DEST, so the older one is written again before
        // the second kind of kill.
        ASSERT_EQ(kit::tree_of(dest), old_tree);
        {
            preloaded_faults after_swap(settings{{"SUBWAY_KIT_KILL_AFTER_EXCHANGE", "1"}});
            EXPECT_EQ(run(true).status, -1);
        }
        // The exchange gives each folder the other's name in one step. DEST is then the new
        // version and the staging name holds the old one, which the next run has to recognise as a
        // leftover and remove.
        EXPECT_EQ(kit::tree_of(dest), new_tree);
        EXPECT_EQ(kit::tree_of(staging), old_tree);
        run_result r = run(true);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, staging.string() + " removed, which an interrupted run left"))
            << r.out;
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_EQ(kit::tree_of(dest), new_tree);
    }
}

// Kills a long import at points spread over its whole run: DEST is at every point wholly the
// old folder or wholly the new one, and the next run leaves no leftover.
TEST(ImportHostile, AnImportKilledAtAnyMomentLeavesDestWhollyOldOrWhollyNew)
{
    source_folder s;
    // Writes three maps of 1200 x 900 so that a run lasts long enough to be killed in many places.
    // The shade is combined with the pattern by exclusive or: 0 leaves it alone, and 0x00FF00
    // inverts green, so pictures and pages differ between the versions.
    auto version = [&](std::uint32_t shade, const std::string &text) {
        std::string catalogue = "name,folder\n";
        for (const char *f : {"m", "n", "o"}) {
            catalogue += std::string("지도") + f + "," + f + "\n";
            fs::create_directories(s.root / f);
            write_png(s.root / f / "map.png", 1200, 900,
                      [shade](int x, int y) { return opaque(fixture::pattern_rgb(x, y) ^ shade); });
            s.write(std::string(f) + "/stations.csv", "name,x,y,file\n가,100,100,\n");
            s.write(std::string(f) + "/가.txt", "가 역\n" + text + "\n");
        }
        s.write("maps.csv", catalogue);
    };
    version(0, "old");
    ASSERT_EQ(s.import().status, 0);
    std::vector<std::string> old_tree = kit::tree_of(s.dest);
    version(0x00FF00, "new");
    fs::path fresh = s.dest.string() + "-fresh";
    // How long a whole run takes here only spreads the kills over it; nothing is timed.
    auto started = std::chrono::steady_clock::now();
    // A separate folder gets the new version, for the expected tree and for the time. DEST still
    // holds the old one when the kills begin.
    ASSERT_EQ(run_import(s.root, fresh).status, 0);
    int whole_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
    std::vector<std::string> new_tree = kit::tree_of(fresh);
    fs::remove_all(fresh);
    ASSERT_NE(old_tree, new_tree);

    int olds = 0, news = 0, kills = 0;
    std::vector<std::string> args = {"import", "--data-root", "./", s.root.string(),
                                     s.dest.string()};
    const int points = 48;
    bool finished = false;
    // When the runs go faster than the one measured (a machine less loaded now), a round ends
    // with fewer kills: the next spreads them over half the time.
    for (int round = 0; round < 4 && kills < points / 2; round++, whole_ms /= 2) {
        for (int k = 0; k <= 4 * points; k++) {
            // k counts in steps of one 48th of the measured time: if a whole run took 960 ms, the
            // kills come at 0, 20, 40 ms and so on. k may go up to four times the measured time,
            // for runs slower than the first.
            int after_ms = whole_ms * k / points;
            bool killed = false;
            run_result r = kit::run_killed_after(args, after_ms, &killed);
            if (!killed) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(kit::tree_of(s.dest), new_tree);
                finished = true;
                break;
            }
            kills++;
            // An interrupted swap of two renames leaves DEST missing: the next run puts it back.
            std::vector<std::string> now = kit::tree_of(s.dest);
            // The trees are compared as wholes, so a folder with files of both versions is neither
            // old nor new and fails.
            bool is_old = now == old_tree, is_new = now == new_tree;
            if (!fs::exists(s.dest))
                is_old = kit::tree_of(s.dest.string() + ".subway-data-old") == old_tree;
            EXPECT_TRUE(is_old || is_new) << "killed after " << after_ms << " ms";
            olds += is_old;
            news += is_new;
            // Once the swap has happened later kills would start from the new folder. The older
            // version is imported again, and the source is then set back to the new one for the
            // next run.
            if (is_new) {  // back to the old folder for the next kill
                version(0, "old");
                ASSERT_EQ(s.import().status, 0);
                ASSERT_EQ(kit::tree_of(s.dest), old_tree);
                version(0x00FF00, "new");
            }
        }
    }
    EXPECT_TRUE(finished) << "no run lived to its end";
    EXPECT_GE(kills, points / 2);
    // Where the kills fall depends on the machine; each was checked above. Those after the
    // swap are tested for certain by the kill right after it, above.
    EXPECT_GE(olds, 5) << "kills before the swap";
    RecordProperty("kills", kills);
    RecordProperty("kills_after_the_swap", news);
    // The last run of the final round lived to its end, and it has to have removed what the killed
    // ones left.
    for (const char *beside : {".subway-data-new", ".subway-data-old", ".subway-data-lock"})
        EXPECT_FALSE(fs::exists(s.dest.string() + beside)) << "left by the last kill";
}

// ---------------------------------------------------------------------------------------------
// The device folder in the viewer, through the harness

// Rows of the scroll thumb's body on a page frame: 0 when no scroll bar is drawn.
int thumb_body_rows(const harness::frame &f)
{
    // The colour is converted to 16 bits as the frame stores it. The count runs down one column, x
    // = 466, over rows 43 to 251, which are 209 rows.
    const std::uint16_t body = fixture::to_565(0xBBCEFD);
    int rows = 0;
    // Counts the rows of exactly the body's colour; the edges of the thumb have others, which is
    // why the expected number below takes two off. A page of 20 lines gives 2508 / 21 = 119, less
    // 2, so 117 rows; with 11 lines or fewer there is no bar and the count is 0.
    for (int y = 43; y < 252; y++)
        rows += f.at(466, y) == body;
    return rows;
}

// The thumb body's rows for a page of n lines: the thumb is 2508 / (n + 1) rows, less its edges.
int thumb_body_for(int n) { return n + 1 > 12 ? 2508 / (n + 1) - 2 : 0; }

struct station_tap {
    std::string name;       // UTF-8, as the station list holds it
    int x, y;               // on the map at 100 %
    std::string file;       // UTF-8 name of its page
    // All lines of the page with its title. The numbers within a map differ, so the length of the
    // scroll thumb tells which page was opened.
    int page_lines;
};

std::string page_of(const std::string &title, int n)
{
    std::string text = title + "\n";
    for (int i = 2; i <= n; i++)
        text += (i % 7 == 2 ? "[제목 " : "줄 ") + std::to_string(i) + (i % 7 == 2 ? "]" : "") + "\n";
    return text;
}

// Taps each station in the view centred on a w x h map, leaves its page, and checks which page
// each tap opened by its scroll thumb and the viewer's own line.
void tap_every_station(const fs::path &dest, const std::string &folder, int w, int h,
                       const std::vector<station_tap> &stations, int map_index)
{
    write_file(dest / "subway/sub_data.txt", std::to_string(map_index) + " 1.000000");
    // The corner of the part of the map shown on a 480 x 272 screen centred on it. For 900 x 500
    // that is 210, 114, so the station at 300, 250 is tapped at 90, 136. A station outside that
    // part could not be tapped.
    int vx = (w - 480) / 2, vy = (h - 272) / 2;
    std::string script = "frame 1\n";
    int frame = 1;
    for (std::size_t k = 0; k < stations.size(); k++) {
        script += "tap " + std::to_string(stations[k].x - vx) + " " +
                  std::to_string(stations[k].y - vy) + "\n";
        // Each station takes two frames: the tap draws its page, which is saved, and the tap at
        // the top right corner leads back to the map. The first station uses frames 2 and 3, the
        // next 4 and 5.
        int page = ++frame, back = ++frame;
        script += "frame " + std::to_string(page) + "\nsave page" + std::to_string(k) +
                  ".frame\ntap 478 2\nframe " + std::to_string(back) + "\n";
    }
    script += "key tab\n";
    harness::run_options o;
    o.program = SUBWAY_HERE_PATH;
    // The viewer runs in DEST, since the catalogue's paths begin with "./". The frames it saves
    // are written there as well, where they are read again below.
    o.dir = dest.string();
    o.script = script;
    o.timeout_seconds = 60;
    harness::run_result r = harness::run(o);
    // The script ends with the tab key, and 64 is the status expected after it. Any other one
    // would mean that the viewer ended early, so the rest is not looked at.
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, frame);

    std::vector<std::string> out = r.lines();
    std::string prefix = "./subway/" + folder + "/";
    for (std::size_t k = 0; k < stations.size(); k++) {
        const station_tap &s = stations[k];
        // The viewer's output is in EUC-KR, so names are converted before they are compared, and
        // whole lines are looked for.
        std::string record = fixture::euckr(s.name) + " " + std::to_string(s.x) + " " +
                             std::to_string(s.y) + " " + prefix + fixture::euckr(s.file);
        EXPECT_NE(std::find(out.begin(), out.end(), record), out.end()) << s.name;
        std::string opened = "k=" + std::to_string(k) + ", filename=" + prefix + fixture::euckr(s.file);
        EXPECT_NE(std::find(out.begin(), out.end(), opened), out.end()) << s.name;
        harness::frame page = harness::load_frame((dest / ("page" + std::to_string(k) + ".frame")).string());
        ASSERT_TRUE(page.ok()) << s.name;
        // Two checks of one tap: the line above shows which file the viewer says it opened, and
        // this shows that the page drawn has the length of that file.
        EXPECT_EQ(thumb_body_rows(page), thumb_body_for(s.page_lines))
            << s.name << ": the page of " << s.page_lines << " lines";
    }
    EXPECT_NE(std::find(out.begin(), out.end(), "st_number=" + std::to_string(stations.size())),
              out.end());
}

TEST(ImportRoundTrip, TheViewerOpensTheRightPageForEveryStationTapped)
{
    source_folder s;
    s.write("maps.csv", "name,folder\n사진지도,photo\n그림지도,drawn\n");

    // A PNG with a CSV naming some page files and leaving others to the station's name.
    const std::vector<station_tap> photo = {
        {"서울역", 300, 250, "서울역.txt", 5},
        {"시청_앞", 400, 300, "시청_앞.txt", 20},
        {"을지로", 500, 220, "euljiro.txt", 40},
        {"종각", 560, 330, "jonggak.txt", 60},
    };
    write_png(s.root / "photo/map.png", 900, 500, pattern);
    s.write("photo/stations.csv",
            "name,x,y,file\n서울역,300,250,\n\"시청 앞\",400,300,\n을지로,500,220,euljiro.txt\n"
            "종각,560,330,jonggak.txt\n");
    // The pages are written from the same table the taps are checked against, so a change of a
    // number of lines there needs no second change.
    for (const station_tap &t : photo)
        s.write("photo/" + t.file, page_of(t.name + " 역", t.page_lines));

    // A JPEG with GIMP's CSIM areas: a circle, a rectangle, a triangle.
    const std::vector<station_tap> drawn = {
        {"명동", 300, 300, "명동.txt", 13},
        {"회현", 400, 250, "hoehyeon.txt", 30},
        {"남산", 500, 393, "남산.txt", 8},
    };
    write_jpeg(s.root / "drawn/map.jpg", 800, 600, pattern);
    s.write("drawn/stations.html",
            "<map name=\"map\">\n"
            "<area shape=\"circle\" coords=\"300,300,8\" alt=\"명동\" href=\"#\" />\n"
            "<area shape=\"rect\" coords=\"390,240,410,260\" alt=\"회현\" href=\"hoehyeon.txt\" />\n"
            "<area shape=\"poly\" coords=\"480,380,520,380,500,420\" alt=\"남산\" nohref=\"nohref\" />\n"
            "</map>\n");
    for (const station_tap &t : drawn)
        s.write("drawn/" + t.file, page_of(t.name + " 역", t.page_lines));

    run_result r = s.import();
    ASSERT_EQ(r.status, 0) << r.err;
    // The last argument is the place of the map in maps.csv, counted from 0. It is written to the
    // settings so that the viewer starts on that map.
    tap_every_station(s.dest, "photo", 900, 500, photo, 0);
    tap_every_station(s.dest, "drawn", 800, 600, drawn, 1);
}

}  // namespace
