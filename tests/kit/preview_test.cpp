// Tests of the kit's preview verb: the pixels of the hit areas and the covered corner in its
// picture, the viewer's own screens, and its failures.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using folder = fixture::device_folder;
using kit::png_picture;

// The preview's colours: a tap opens the page, only in part, never, under a corner.
const unsigned char TAPPABLE[3] = {0, 150, 0};
const unsigned char IN_PART[3] = {240, 130, 0};
const unsigned char NEVER[3] = {220, 0, 0};
const unsigned char UNDER_CORNER[3] = {190, 0, 190};

// Used for outlines, station positions and legend swatches, which carry the plain colour. Blended
// pixels are tested by comparing channels instead.
bool is(const png_picture &p, int x, int y, const unsigned char c[3]) { return p.is(x, y, c[0], c[1], c[2]); }
bool white(const png_picture &p, int x, int y) { return p.is(x, y, 255, 255, 255); }

// One map of 800 x 600 in white with a black 120 x 90 thumbnail, and a station of each kind.
void make_folder(folder &f)
{
    // The order of the stations matters, since where two hit areas overlap the earlier one gets
    // the tap. An area reaches 6 pixels each way, 13 x 13 points. 나역 loses columns 398 to 406 and
    // rows 294 to 303 to 마역, 90 of its 169 points, and 다역 loses all of its points to 바역.
    f.device({{"가노선", "a", 800, 600, 120, 90, 0x000000,
               "가역 200 300 a.txt\n"   // tappable
               "마역 400 300 a.txt\n"   // tappable, takes part of the next one's area
               "나역 404 297 a.txt\n"   // in part
               "바역 600 300 a.txt\n"   // tappable
               "다역 600 300 a.txt\n"   // never: under the one before
               "라역 795 5 a.txt\n",    // under the thumbnail whatever the pan
               {{"a.txt", "가역\n[안내]\n가역입니다.\n"}}},
              {"나노선", "b", 600, 400, 0, 0, 0xFFFFFF, "", {}}});
    f.page_pictures();
}

// Each test gets a data folder and a separate output folder. They have to be apart, because
// preview refuses to write a picture inside its data folder.
class preview : public ::testing::Test {
protected:
    // Besides the framework's call before each test, failures_say_why calls this for every row of
    // its table, so it has to work any number of times in one test and leave nothing of the row
    // before.
    void SetUp() override
    {
        f_.root = fixture::fresh_folder("preview");
        make_folder(f_);
        // The name is used again: the table row with a catalogue path through ".." climbs from the
        // root to a sibling folder called preview-out.
        out_ = fixture::fresh_folder("preview-out");
    }
    folder f_;
    fs::path out_;
};

TEST_F(preview, hit_areas_are_drawn_in_the_colour_of_what_a_tap_does)
{
    fs::path png = out_ / "a.png";
    kit::run_result r = kit::run({"preview", f_.root.string(), "0", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so the summary must be all there is on standard output. Each
    // station falls into one class: 3 + 1 + 1 + 1 = 6.
    EXPECT_EQ(r.out, png.string() + ": 가노선, 800 x 600, 6 stations: 3 tappable, 1 in part, 1 "
                                    "never, 1 under the corners\n");
    png_picture p = kit::read_png(png);
    ASSERT_EQ(p.w, 800);
    // The map keeps its own size at the top of the picture, so map coordinates are picture
    // coordinates and every row from 600 down belongs to the legend.
    ASSERT_GT(p.h, 600) << "a legend below the map";

    // The outline is the last pixel within reach on each side, and the position itself.
    for (auto [dx, dy] : std::vector<std::pair<int, int>>{{-6, 0}, {6, 0}, {0, -6}, {0, 6}, {0, 0}, {-6, -6}, {6, 6}})
        EXPECT_TRUE(is(p, 200 + dx, 300 + dy, TAPPABLE)) << dx << ", " << dy;
    // One pixel past the outline: with a reach of 6, the area around (200, 300) covers columns 194
    // to 206 and rows 294 to 306.
    EXPECT_TRUE(white(p, 193, 300));
    EXPECT_TRUE(white(p, 200, 293));
    EXPECT_TRUE(white(p, 200, 307));
    // Inside, the map shows through the colour.
    const unsigned char *inside = p.at(197, 297);
    // The tappable green has no red and no blue, so over white those two channels drop equally and
    // green stays the strongest. The bounds of 100 and 255 on red leave the strength of the blend
    // open but exclude both a solid fill and no fill.
    EXPECT_GT(inside[1], inside[0]);
    EXPECT_EQ(inside[0], inside[2]);
    EXPECT_LT(inside[0], 255);
    EXPECT_GT(inside[0], 100);

    // The left edge of 마역 is 400 - 6 = 394, and the area of 나역 only starts at 398, so nothing else
    // is drawn here.
    EXPECT_TRUE(is(p, 394, 300, TAPPABLE)) << "the earlier station keeps its left side";
    // This is the left edge of 나역, 404 - 6 = 398, and it lies inside the area of 마역. The colour
    // shows which of the two is drawn on top.
    EXPECT_TRUE(is(p, 398, 297, IN_PART)) << "drawn over the station that takes part of it";
    EXPECT_TRUE(is(p, 404, 303, IN_PART));
    // The top edge, 297 - 6 = 291, lies above the rows of 마역, which start at 294. The bottom edge
    // tested before it, 303, lies within them.
    EXPECT_TRUE(is(p, 404, 291, IN_PART));
    // 바역 and 다역 share one position, so their outlines coincide pixel for pixel. Were the tappable
    // one drawn last, the station that can never be opened would not be seen at all.
    EXPECT_TRUE(is(p, 594, 300, NEVER)) << "drawn over the station that takes its taps";
    EXPECT_TRUE(is(p, 600, 300, NEVER));
    // Only the left edge, 795 - 6 = 789, and the bottom edge, 5 + 6 = 11, can be tested: the right
    // edge at 801 and the top edge at -1 fall outside the picture.
    EXPECT_TRUE(is(p, 789, 5, UNDER_CORNER));
    EXPECT_TRUE(is(p, 795, 11, UNDER_CORNER));

    // The corner no tap reaches at 100 %: the view pans to x 320 at most, the thumbnail takes
    // screen columns from 361 and rows to 89.
    auto shaded = [&p](int x, int y) {
        // Shading is told by its hue, not by an exact value: blue must be stronger than red and
        // green. White fails this, and so does the colour of a station under a corner, whose red
        // and blue are equal.
        const unsigned char *c = p.at(x, y);
        return c[2] > c[0] && c[2] > c[1] && c[0] < 200;
    };
    // With the view at x 320, screen column 361 is map column 681, the first one shaded, and 680
    // is the last one free. Row 0 is left out because the whole top row is shaded for a reason of
    // its own.
    for (int y : {1, 50, 89}) {
        EXPECT_TRUE(white(p, 680, y)) << y;
        EXPECT_TRUE(shaded(681, y)) << y;
    }
    // Row 90 is the first below the thumbnail. The second point lies far from both corners and
    // from every station.
    EXPECT_TRUE(white(p, 700, 90));
    EXPECT_TRUE(white(p, 100, 500));
    // The title's corner, as shaded: its tap area takes columns to 38 and rows 1 to 12, and the
    // screen's top row, which alone reaches there, is no target for a finger.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {20, 5}, {38, 12}, {20, 0}, {300, 0}})
        EXPECT_TRUE(shaded(x, y)) << x << ", " << y;
    // Each point is one step past a shaded one: column 39 after 38, row 13 after 12, and row 1
    // under the top row.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{39, 5}, {20, 13}, {300, 1}})
        EXPECT_TRUE(white(p, x, y)) << x << ", " << y;

    // Each name in the font beside its area, on white.
    int ink = 0;
    // The area of 가역 ends at column 206, so dark pixels from 209 on can only come from its name.
    // Counting them instead of comparing shapes leaves the exact glyphs of the font open.
    for (int y = 293; y < 307; y++)
        for (int x = 209; x < 240; x++)
            ink += p.at(x, y)[0] < 100 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the name of 가역";
    int swatches = 0;
    // Counting starts below the map, so the outline of 나역 in the same colour cannot add to the
    // result.
    for (int y = 600; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            swatches += is(p, x, y, IN_PART) ? 1 : 0;
    EXPECT_GT(swatches, 50) << "the legend shows each colour";
}

TEST_F(preview, maps_are_named_by_index_name_or_folder)
{
    // Four ways to name the same map: its place in the catalogue counted from 0, its name, its
    // folder as the catalogue writes it, and the last part of that folder.
    for (const char *name : {"1", "나노선", "subway/b/", "b"}) {
        fs::path png = out_ / "b.png";
        // All four runs write to the same path. Without the removal, a run that wrote nothing
        // would pass on the picture of the run before.
        fs::remove(png);
        kit::run_result r = kit::run({"preview", f_.root.string(), name, png.string()});
        EXPECT_EQ(r.status, 0) << name << r.err;
        // A find result of 0 means the output starts with this text; what follows the station
        // count is left open.
        EXPECT_EQ(r.out.find(png.string() + ": 나노선, 600 x 400, 0 stations"), 0u) << r.out;
        EXPECT_EQ(kit::read_png(png).w, 600) << name;
    }
}

TEST_F(preview, device_prefixes_map_onto_the_root)
{
    // The catalogue now holds a path as the device sees it. With /sd/x given as the device root,
    // /sd/x/subway/a/ has to lead to subway/a/ under the data folder.
    f_.text("subway/maps.txt", "가노선 /sd/x/subway/a/\n");
    fs::path png = out_ / "a.png";
    kit::run_result r = kit::run({"preview", "--device-root", "/sd/x", f_.root.string(), "a", png.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is(kit::read_png(png), 200, 300, TAPPABLE));
}

TEST_F(preview, failures_say_why)
{
    // One row is one run: the folder is set up, spoiled, and then preview is run with the row's
    // arguments.
    struct bad {
        const char *what;
        std::function<void(folder &)> spoil;
        std::vector<std::string> args;  // ROOT, OUT and OUTDIR stand for the test's paths
        // In this table 2 stands for arguments that are refused, a missing root or an unsuitable
        // output among them, and 1 for a run that fails on what the folder holds or on writing.
        // One row expects 0.
        int status;
        // Part of the expected text, looked for in standard error when the status is not 0 and in
        // standard output when it is 0.
        const char *message;
    };
    // The catalogue has two maps, so 2 is the first index past its end; the text expected there is
    // an entry of the catalogue, which the error has to list.
    const std::vector<bad> cases = {
        {"an unknown map", [](folder &) {}, {"ROOT", "seoul", "OUT"}, 1, "no map 'seoul' in"},
        {"an index past the catalogue", [](folder &) {}, {"ROOT", "2", "OUT"}, 1, "1 나노선 subway/b/"},
        {"a map without its picture", [](folder &f) { f.remove("subway/a/subway.bmp"); },
         {"ROOT", "0", "OUT"}, 1, "subway/a/subway.bmp: the viewer cannot show this map picture"},
        {"no font", [](folder &f) { f.remove("gulim.ttf"); }, {"ROOT", "0", "OUT"}, 1,
         "the folder's font cannot be opened"},
        {"no catalogue", [](folder &f) { f.remove("subway/maps.txt"); }, {"ROOT", "0", "OUT"}, 1,
         "the catalogue cannot be read"},
        {"a root that is not there", [](folder &) {}, {"ROOT/none", "0", "OUT"}, 2, "cannot read the data folder"},
        {"an output that cannot be written", [](folder &) {}, {"ROOT", "0", "OUTDIR/no/such/a.png"}, 1, "a.png: "},
        {"too few arguments", [](folder &) {}, {"ROOT", "0"}, 2, "usage: subway-data preview"},
        {"an unknown option", [](folder &) {}, {"--zoom", "ROOT", "0", "OUT"}, 2, "unknown option '--zoom'"},
        {"an option without its value", [](folder &) {}, {"ROOT", "0", "OUT", "--screens"}, 2, "--screens needs a value"},
        {"a relative device root", [](folder &) {}, {"--device-root", "sd", "ROOT", "0", "OUT"}, 2,
         "the device root must be an absolute folder"},
        // OUT only outside ROOT, and only as a new or a regular file.
        {"an output inside the root", [](folder &) {}, {"ROOT", "0", "ROOT/x.png"}, 2,
         "the picture would be written inside the data folder"},
        {"an output over the root's own map", [](folder &) {}, {"ROOT", "0", "ROOT/subway/a/subway.bmp"}, 2,
         "the picture would be written inside the data folder"},
        {"an output that is a FIFO", [this](folder &) { ASSERT_EQ(::mkfifo((out_ / "fifo.png").c_str(), 0600), 0); },
         {"ROOT", "0", "OUTDIR/fifo.png"}, 2, "fifo.png: is a FIFO, not a file; preview writes a new file, or over a regular file or a link"},
        {"an output that is a folder", [this](folder &) { fs::create_directories(out_ / "folder.png"); },
         {"ROOT", "0", "OUTDIR/folder.png"}, 2, "folder.png: is a folder, not a file"},
        {"an output that is a link into the root", [this](folder &f) { fs::create_symlink(f.root / "subway/a/subway.bmp", out_ / "link.png"); },
         {"ROOT", "0", "OUTDIR/link.png"}, 2, "the picture would be written inside the data folder"},
        {"an output in a folder that is a link into the root", [this](folder &f) { fs::create_symlink(f.root / "subway", out_ / "into"); },
         {"ROOT", "0", "OUTDIR/into/x.png"}, 2, "the picture would be written inside the data folder"},
        // Nothing of ROOT is read but as a regular file inside it.
        {"a FIFO for the catalogue", [](folder &f) { f.remove("subway/maps.txt"); ::mkfifo((f.root / "subway/maps.txt").c_str(), 0600); },
         {"ROOT", "0", "OUT"}, 1, "the catalogue cannot be read"},
        {"a FIFO for the font", [](folder &f) { f.remove("gulim.ttf"); ::mkfifo((f.root / "gulim.ttf").c_str(), 0600); },
         {"ROOT", "0", "OUT"}, 1, "the folder's font cannot be opened"},
        {"a FIFO for the map picture",
         [](folder &f) { f.remove("subway/a/subway.bmp"); ::mkfifo((f.root / "subway/a/subway.bmp").c_str(), 0600); },
         {"ROOT", "0", "OUT"}, 1, "subway/a/subway.bmp: the viewer cannot show this map picture"},
        {"a FIFO for the station list",
         [](folder &f) { f.remove("subway/a/stationlist.txt"); ::mkfifo((f.root / "subway/a/stationlist.txt").c_str(), 0600); },
         {"ROOT", "0", "OUT"}, 0, ": 가노선, 800 x 600, 0 stations"},
        {"the map picture a link to /dev/zero",
         [](folder &f) { f.remove("subway/a/subway.bmp"); fs::create_symlink("/dev/zero", f.root / "subway/a/subway.bmp"); },
         {"ROOT", "0", "OUT"}, 1, "the viewer would read outside the data folder: "},
        {"a map folder with ..", [](folder &f) { f.text("subway/maps.txt", "가노선 subway/../../preview-out/\n"); },
         {"ROOT", "0", "OUT"}, 1, "the viewer would read outside the data folder: "},
        {"the largest map the viewer takes",
         [](folder &f) {
             // 24-bit rows of 16383 pixels, 49152 bytes with their padding, all there but as holes.
             badbmp::bmp_fields header;
             // A row takes 16383 x 3 = 49149 bytes, and BMP pads rows to a multiple of 4, which
             // gives 49152.
             header.width = 16383;
             header.height = 32767;
             header.image_size = 49152u * 32767u;
             // No pixel data is built in memory, as it would take about 1.6 GB; only the headers
             // are written, and the resize below supplies the length.
             header.rows = "";
             f.bytes("subway/a/subway.bmp", badbmp::build(header));
             // The 54 bytes are the file header of 14 and the info header of 40. The file has to
             // reach its full length, or the run could fail for a truncated picture instead of for
             // its size. The bytes added by the resize read as zeros.
             fs::resize_file(f.root / "subway/a/subway.bmp", 54 + 49152ULL * 32767);
         },
         {"ROOT", "0", "OUT"}, 1,
         "subway/a/subway.bmp: the map is 16383 x 32767: its preview of 16383 x "},
    };
    for (const bad &b : cases) {
        SCOPED_TRACE(b.what);
        // The framework calls SetUp once for the whole test, but every row needs an unspoiled
        // folder and an empty output folder: the row with a FIFO for the station list succeeds and
        // writes x.png, which the rows after it must not find.
        SetUp();
        b.spoil(f_);
        std::vector<std::string> args = {"preview"};
        for (std::string a : b.args) {
            // rfind with position 0 tests for a prefix, so "ROOT/none" becomes the root's path
            // followed by "/none". OUT is compared as a whole, since OUTDIR begins with the same
            // letters and has its own branch.
            if (a.rfind("ROOT", 0) == 0)
                a = f_.root.string() + a.substr(4);
            else if (a == "OUT")
                a = (out_ / "x.png").string();
            else if (a.rfind("OUTDIR", 0) == 0)
                a = out_.string() + a.substr(6);
            args.push_back(a);
        }
        // Taken after the spoiling, so the FIFOs and links a row plants count as part of the state
        // that must not change.
        std::vector<std::string> before = kit::tree_of(f_.root), outputs = kit::tree_of(out_);
        // The limit matters for the rows with a FIFO or /dev/zero: a program that read from them
        // could wait or go on without end.
        kit::run_result r = kit::run(args, 60);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, b.status) << r.err;
        EXPECT_NE((b.status ? r.err : r.out).find(b.message), std::string::npos) << r.err << r.out;
        EXPECT_EQ(kit::tree_of(f_.root), before) << "the root is left as it was";
        // A row that expects success does write its picture, so the output folder is compared only
        // after a failure.
        if (b.status) {
            EXPECT_EQ(kit::tree_of(out_), outputs) << "nothing is written";
            EXPECT_FALSE(fs::exists(out_ / "x.png"));
        }
    }
}

// A file preview did not make is replaced only with --force; one it made, at any run.
TEST_F(preview, an_output_file_is_replaced_whole)
{
    // The file passes through three states: one of foreign content, which is refused and then
    // forced, and one that preview made itself, which needs no option.
    fs::path png = out_ / "a.png";
    fixture::write_file(png, "an old picture");
    kit::run_result r = kit::run({"preview", f_.root.string(), "0", png.string()}, 60);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "subway-data preview: " + png.string() +
                         ": is a file that preview did not make; give --force to replace it\n");
    // The refusal has to come before anything is written, so the old content is still there in
    // full.
    EXPECT_EQ(fixture::read_file(png), "an old picture");
    r = kit::run({"preview", "--force", f_.root.string(), "0", png.string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kit::read_png(png).w, 800);
    // Emptying the station list makes the next picture differ from the present one, and the count
    // of 0 stations in the summary shows that the run used the new list. It runs without --force
    // because the file there is now one of preview's own.
    fixture::write_file(f_.root / "subway/a/stationlist.txt", "");
    r = kit::run({"preview", f_.root.string(), "0", png.string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kit::read_png(png).w, 800);
    EXPECT_NE(r.out.find(", 0 stations"), std::string::npos) << "the new picture: " << r.out;
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(out_))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.png"}) << "no temporary file is left beside it";
    struct stat st;
    ASSERT_EQ(::stat(png.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once, before any
    // file is made under the wrong mask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0644. A temporary file made with mode 0600 and renamed into
    // place would fail here unless its mode were widened.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "readable as any file the user makes";
}

// A link to a regular file is itself the thing replaced. No --force is needed even though preview
// did not make the target, because the target is not touched.
TEST_F(preview, an_output_link_is_replaced_not_followed)
{
    if (std::getenv("HARNESS_EMULATOR"))
        GTEST_SKIP() << "qemu-user's lookups under its sysroot do not show this link as one";
    fs::path target = out_ / "elsewhere.png", png = out_ / "link.png";
    fixture::write_file(target, "kept");
    fs::create_symlink(target, png);
    kit::run_result r = kit::run({"preview", f_.root.string(), "0", png.string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    // The name now holds the picture itself, and the file the link pointed to keeps its content.
    EXPECT_FALSE(fs::is_symlink(png));
    EXPECT_EQ(kit::read_png(png).w, 800);
    EXPECT_EQ(fixture::read_file(target), "kept");
}

// A terminal, /dev/null, a link to one and the system's /dev/stdout are streams: the picture
// is written into them, and they stay what they are.
TEST_F(preview, an_output_device_or_a_link_to_a_stream_is_written_not_replaced)
{
    fs::path null_link = out_ / "null.png";
    fs::create_symlink("/dev/null", null_link);
    // The device is named directly and then through a link. Unlike a link to a regular file, a
    // link to a device is written through.
    for (const fs::path &out : {fs::path("/dev/null"), null_link}) {
        SCOPED_TRACE(out);
        kit::run_result r = kit::run({"preview", f_.root.string(), "0", out.string()}, 60);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(out.string() + ": 가노선, 800 x 600"), std::string::npos) << r.out;
        struct stat st;
        // Had the picture been renamed over the device, a regular file would stand here and
        // S_ISCHR would be false.
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still the device";
    }
    EXPECT_TRUE(fs::is_symlink(null_link));
    // Standard output is the test's log file: the picture's bytes go there, the summary beside.
    kit::run_result r = kit::run({"preview", f_.root.string(), "0", "/dev/stdout"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    // The first 8 bytes are the PNG signature, so nothing, not even the summary, may come before
    // the picture on this stream.
    EXPECT_EQ(r.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // With the picture on standard output, the summary moves to standard error; mixed into the
    // picture's bytes it would spoil them.
    EXPECT_NE(r.err.find("/dev/stdout: 가노선, 800 x 600"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    fs::path fifo_link = out_ / "fifo-link.png";
    // Opening a FIFO for writing normally blocks until a reader opens it, and here none ever does.
    // Reached through a link it counts as a stream and fails at writing with status 1, while a
    // FIFO named directly is refused with status 2.
    ASSERT_EQ(::mkfifo((out_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(out_ / "fifo", fifo_link);
    r = kit::run({"preview", f_.root.string(), "0", fifo_link.string()}, 60);
    EXPECT_FALSE(r.timed_out) << "a FIFO no one reads is not waited on";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fifo-link.png: nothing reads from it"), std::string::npos) << r.err;
}

TEST_F(preview, stations_at_the_ends_of_int_are_drawn_nowhere)
{
    // Adding the reach of 6 to 2147483647, or taking it from -2147483648, does not fit in a 32-bit
    // int. If such a sum wrapped round, an area could seem to lie on the map.
    f_.text("subway/a/stationlist.txt", "가역 200 300 a.txt\n라역 2147483647 -2147483648 a.txt\n"
                                        "마역 -2147483648 2147483647 a.txt\n바역 2147483647 2147483647 a.txt\n");
    fs::path png = out_ / "a.png";
    kit::run_result r = kit::run({"preview", f_.root.string(), "0", png.string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    // A station far outside the map still counts, as one that can never be tapped, so the classes
    // add up: 1 + 3 = 4.
    EXPECT_EQ(r.out, png.string() + ": 가노선, 800 x 600, 4 stations: 1 tappable, 0 in part, 3 never, 0 under the corners\n");
    EXPECT_TRUE(is(kit::read_png(png), 200, 300, TAPPABLE));
}

// A map exactly as wide as the screen: no pan, and every column of it under a tap.
TEST_F(preview, a_map_as_wide_as_the_screen_has_its_stations_tappable)
{
    f_.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/b/\n");
    // The screen is 480 x 272, so this map pans only up and down. It has no thumbnail either, and
    // no corner covers a station.
    f_.bmp("subway/b/subway.bmp", 480, 400);
    // The last two just outside, reached only by the screen's first and last column.
    f_.text("subway/b/stationlist.txt", "가역 473 200 a.txt\n나역 6 200 a.txt\n다역 240 393 a.txt\n"
                                        "라역 473 393 a.txt\n마역 485 100 a.txt\n바역 -6 300 a.txt\n");
    // make_folder gives this map no files, so the page its stations name has to be written here.
    f_.text("subway/b/a.txt", "가역\n본문\n");
    fs::path png = out_ / "b.png";
    kit::run_result r = kit::run({"preview", f_.root.string(), "b", png.string()}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    // The two outside stations count as tappable although only one column of their area can be
    // reached: preview asks whether another station or a corner takes points away, and check is
    // the one to warn about the size.
    EXPECT_EQ(r.out, png.string() + ": 나노선, 480 x 400, 6 stations: 6 tappable, 0 in part, 0 never, 0 under the corners\n");
    png_picture p = kit::read_png(png);
    // The last two points are the single visible columns of 마역 and 바역; their centres lie outside
    // the picture and cannot be tested.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{473, 200}, {6, 200}, {240, 393}, {473, 393}, {479, 100}, {0, 300}})
        EXPECT_TRUE(is(p, x, y, TAPPABLE)) << x << ", " << y;
    r = kit::run({"check", f_.root.string()}, 60);
    std::string list = (f_.root / "subway/b/stationlist.txt").string();
    std::vector<std::string> about_b;
    // check reports on the whole folder, so only lines that begin with the path of this station
    // list are kept.
    for (const std::string &line : fixture::lines_of(r.out))
        if (line.rfind(list, 0) == 0)
            about_b.push_back(line);
    // One column of the area is 13 points, and the other 12 columns make 12 x 13 = 156. The
    // proposed positions are the nearest that hold the full width: 473 + 6 = 479 and 6 - 6 = 0.
    // The first four stations must give no warning.
    EXPECT_EQ(about_b, (std::vector<std::string>{
                           list + ":5: warning: \"마역\" is at (485, 100), outside the 480 x 400 picture",
                           list + ":5: warning: \"마역\" is hard to tap: at any one pan a tap reaches only 13 of the "
                                  "169 points of its hit area, fewer than 49 (the rest: 156 past the screen's edge); "
                                  "move it to (473, 100), 12 pixels left: the nearest position where a tap reaches "
                                  "all of its hit area",
                           list + ":6: warning: \"바역\" is at (-6, 300), outside the 480 x 400 picture",
                           list + ":6: warning: \"바역\" is hard to tap: at any one pan a tap reaches only 13 of the "
                                  "169 points of its hit area, fewer than 49 (the rest: 156 past the screen's edge); "
                                  "move it to (6, 300), 12 pixels right: the nearest position where a tap reaches "
                                  "all of its hit area"}))
        << "check agrees:\n" << r.out;
}

TEST_F(preview, screens_are_the_viewers_own)
{
    fs::path png = out_ / "a.png", screens = out_ / "screens";
    kit::run_result r = kit::run({"preview", "--screens", screens.string(), f_.root.string(), "0", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = fixture::lines_of(r.out);
    // The summary comes first, then one line for each screen in the order they are taken.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[1], (screens / "map-view.png").string() + ": the map view at start");
    EXPECT_EQ(lines[2], (screens / "menu.png").string() + ": the map menu");
    // The view starts centred, at ((800 - 480) / 2, (600 - 272) / 2) = (160, 164), so the station
    // at (200, 300) appears at (40, 136) and no pan is needed.
    EXPECT_EQ(lines[3], (screens / "station-page.png").string() +
                            ": the page of 가역, after 0 pans and a tap at (40, 136)");

    png_picture view = kit::read_png(screens / "map-view.png");
    ASSERT_EQ(view.w, 480);
    ASSERT_EQ(view.h, 272);
    EXPECT_TRUE(view.is(240, 200, 255, 255, 255)) << "the map";
    EXPECT_TRUE(view.is(470, 40, 0, 0, 0)) << "the thumbnail";
    // This is the very point of 가역 on the screen. The coloured areas belong to preview's own
    // picture and must not show up here.
    EXPECT_TRUE(view.is(40, 136, 255, 255, 255)) << "the viewer marks no station";

    png_picture menu = kit::read_png(screens / "menu.png");
    ASSERT_EQ(menu.w, 480);
    int pale = 0;
    // The area searched is the top left of the screen, where the menu opens. Counting pixels of
    // its background leaves room for the text drawn on it.
    for (int y = 0; y < 26; y++)
        for (int x = 0; x < 120; x++)
            pale += menu.is(x, y, 255, 255, 132) ? 1 : 0;
    EXPECT_GT(pale, 100) << "the menu's pale yellow column";

    png_picture page = kit::read_png(screens / "station-page.png");
    ASSERT_EQ(page.w, 480);
    EXPECT_TRUE(page.is(466, 14, 255, 0, 0)) << "the exit icon";
    EXPECT_TRUE(page.is(300, 200, 255, 255, 255)) << "the background";
    int ink = 0;
    for (int y = 6; y < 19; y++)
        for (int x = 16; x < 60; x++)
            ink += page.at(x, y)[0] < 100 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the title 가역";
}

TEST_F(preview, screens_pan_right_and_down_to_the_first_station_they_can_reach)
{
    f_.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/b/\n");
    f_.bmp("subway/b/subway.bmp", 1600, 1000);
    f_.text("subway/b/stationlist.txt", "가역 1500 900 a.txt\n");
    f_.text("subway/b/a.txt", "가역\n본문\n");
    fs::path png = out_ / "b.png", screens = out_ / "screens";
    kit::run_result r = kit::run({"preview", "--screens", screens.string(), f_.root.string(), "b", png.string()}, 150);
    ASSERT_EQ(r.status, 0) << r.err;
    // From the centred view at (560, 364): 24 pans right and 14 down bring it to (460, 256).
    std::vector<std::string> lines = fixture::lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // At the start the station is at (940, 536) on the screen, and a pan moves 20 pixels. After 23
    // pans right it would be at 480 and after 13 down at 276, both just off the 480 x 272 screen,
    // so 24 and 14 are the fewest that work: 38 in all.
    EXPECT_EQ(lines[3], (screens / "station-page.png").string() +
                            ": the page of 가역, after 38 pans and a tap at (460, 256)");
    png_picture page = kit::read_png(screens / "station-page.png");
    ASSERT_EQ(page.w, 480);
    EXPECT_TRUE(page.is(466, 14, 255, 0, 0)) << "the page, with its exit icon";
}

TEST_F(preview, screens_copy_nothing_from_outside_the_root)
{
    fs::path secret = fixture::fresh_folder("preview-secret") / "secret.txt";
    fixture::write_file(secret, fixture::euckr("비밀\n본문\n"));
    // Every station of this map names a.txt, so with that file leading outside the root no station
    // has a page to open.
    f_.remove("subway/a/a.txt");
    fs::create_symlink(secret, f_.root / "subway/a/a.txt");
    // Neither this link nor the FIFO is named by the catalogue. They only lie in the folder, so
    // they test the copy made for the viewer rather than the reading of a map.
    fs::create_symlink("/dev/zero", f_.root / "subway/zero");
    ASSERT_EQ(::mkfifo((f_.root / "subway/fifo").c_str(), 0600), 0);
    std::vector<std::string> before = kit::tree_of(f_.root);
    fs::path png = out_ / "a.png", screens = out_ / "screens";
    kit::run_result r = kit::run({"preview", "--screens", screens.string(), f_.root.string(), "0", png.string()}, 150);
    ASSERT_FALSE(r.timed_out) << "neither /dev/zero nor the FIFO is read";
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = fixture::lines_of(r.out);
    // The summary, the map view and the menu. A page that cannot be shown is left out and does not
    // fail the run.
    ASSERT_EQ(lines.size(), 3u) << "no station's page opens from outside the root:\n" << r.out;
    EXPECT_FALSE(fs::exists(screens / "station-page.png"));
    EXPECT_EQ(kit::tree_of(f_.root), before);
}

TEST_F(preview, screens_without_a_station_to_tap)
{
    fs::path png = out_ / "b.png", screens = out_ / "screens";
    kit::run_result r = kit::run({"preview", "--screens", screens.string(), f_.root.string(), "b", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = fixture::lines_of(r.out);
    // Map b has an empty station list, so the station page is missing while the map view and the
    // menu are still taken.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_FALSE(fs::exists(screens / "station-page.png"));
    EXPECT_EQ(kit::read_png(screens / "menu.png").w, 480);
}

}  // namespace

namespace {

// A viewer that ends without showing its screens fails the run, and leaves DIR as it was, the
// screens of an earlier run in it too.
TEST_F(preview, screens_of_a_viewer_that_shows_none_fail_and_leave_the_folder_as_it_was)
{
    fs::path png = out_ / "a.png", screens = out_ / "screens";
    // A normal run first, so that the folder holds three screens that the failing runs could
    // damage.
    ASSERT_EQ(kit::run({"preview", "--screens", screens.string(), f_.root.string(), "0", png.string()}).status, 0);
    std::vector<std::string> before = kit::tree_of(screens);
    ASSERT_EQ(before.size(), 3u);
    fs::path quits = out_ / "quits-at-once";
    // 64 is the status the viewer is expected to end with, as the first row's message shows. This
    // script ends with it but draws nothing, so it passes the test of the status and has to be
    // caught by the missing screen.
    fixture::write_file(quits, "#!/bin/sh\nexit 64\n");
    fs::permissions(quits, fs::perms::owner_all);
    struct row {
        std::string viewer;
        const char *message;
    } rows[] = {
        {"/bin/true", "the viewer /bin/true ended with status 0 instead of 64"},
        {quits.string(), "the viewer did not show the map view at start\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.viewer);
        kit::run_result got = kit::run({"preview", "--screens", screens.string(), "--viewer", r.viewer,
                                        f_.root.string(), "0", png.string()}, 150);
        EXPECT_EQ(got.status, 1) << got.err;
        EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
        // The one line left is the summary of the map's picture, which does not depend on the
        // viewer.
        EXPECT_EQ(fixture::lines_of(got.out).size(), 1u) << "a screen was listed:\n" << got.out;
        EXPECT_EQ(kit::tree_of(screens), before);
    }
}

// The menu's column is as wide as the first map's name: past half the screen the tap that
// chooses a map moves in; from the screen's width on none can, the menu could not be left, and
// it is not taken, with a note. The other screens are taken as for any folder.
TEST_F(preview, screens_of_a_folder_whose_first_name_fills_the_screen)
{
    // At 12 pixels a letter the names are 36, 240, 432, 480 and 948 pixels wide on a screen of
    // 480: narrow, exactly half, past half, exactly full and far beyond. The menu is lost from 480
    // on.
    struct row {
        int letters;  // of W, 12 pixels each in the font
        bool menu;
    } rows[] = {{3, true}, {20, true}, {36, true}, {40, false}, {79, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.letters);
        f_.text("subway/maps.txt", std::string(static_cast<std::size_t>(r.letters), 'W') +
                                       " subway/a/\n나노선 subway/b/\n");
        // A new folder for each row, so that the menu.png of an earlier row cannot be taken for
        // one of this run.
        fs::path png = out_ / "a.png", screens = fixture::fresh_folder("preview-wide");
        kit::run_result got = kit::run({"preview", "--screens", screens.string(), f_.root.string(), "0",
                                        png.string()}, 150);
        ASSERT_EQ(got.status, 0) << got.err;
        std::vector<std::string> lines = fixture::lines_of(got.out);
        ASSERT_EQ(lines.size(), r.menu ? 4u : 3u) << got.out;
        EXPECT_EQ(lines[1], (screens / "map-view.png").string() + ": the map view at start");
        // The station page is the last line whether or not the menu was taken, so its place is not
        // given by number.
        EXPECT_EQ(lines.back(), (screens / "station-page.png").string() +
                                    ": the page of 가역, after 0 pans and a tap at (40, 136)");
        EXPECT_EQ(fs::exists(screens / "menu.png"), r.menu);
        // Both sides are truth values: the note must be there when the menu was not taken and must
        // be absent when it was.
        EXPECT_EQ(got.err.find((screens / "menu.png").string() +
                               ": note: not taken: no tap can choose a map in the menu") != std::string::npos,
                  !r.menu)
            << got.err;
        EXPECT_EQ(kit::read_png(screens / "station-page.png").w, 480);
    }
}

// A folder or file that cannot be read (a card's lost+found) is left out of the copy with a
// note naming it; the screens are taken without it.
TEST_F(preview, screens_leave_out_what_cannot_be_read)
{
    fs::create_directories(f_.root / "lost+found" / "inside");
    // The content has to be written before the permissions are taken away, as the folder could not
    // be entered afterwards.
    f_.bytes("lost+found/inside/x", "x");
    f_.bytes("notes.txt", "mine");
    fs::permissions(f_.root / "lost+found", fs::perms::none);
    fs::permissions(f_.root / "notes.txt", fs::perms::none);
    fs::path png = out_ / "a.png", screens = out_ / "screens";
    // Permission bits do not stop root, so under root both entries would be readable and no note
    // would appear.
    kit::run_result got = kit::run_as_plain_user(
        {"preview", "--screens", screens.string(), f_.root.string(), "0", png.string()}, 150);
    // Put back right after the run and before any check, so that the folder can be emptied later
    // even if a check fails. The file notes.txt needs no such step: deleting a file depends on the
    // permissions of its folder.
    fs::permissions(f_.root / "lost+found", fs::perms::owner_all);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(fixture::lines_of(got.out).size(), 4u) << got.out;
    // The text is joined to the root as if it were a path, so each note must begin with the full
    // path of what was left out.
    for (const char *note : {"lost+found: note: the folder cannot be read (Permission denied): left out of the copy\n",
                             "notes.txt: note: the file cannot be read (Permission denied): left out of the copy\n"})
        EXPECT_NE(got.err.find((f_.root / note).string()), std::string::npos) << got.err;
}

}  // namespace
