// Tests of the kit's check verb: a small folder the viewer takes without complaint, spoiled one
// way per case, must give exactly the findings of that case, at their lines, and the status.
#include <climits>
#include <cstdint>
#include <functional>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "corpus.h"

#include "support.h"

namespace {

namespace fs = std::filesystem;
using fixture::euckr;
using folder = fixture::device_folder;
using fixture::font_copy;
using fixture::read_file;
using fixture::write_file;

// Two maps with two and one stations, every page and picture in place.
void make_clean(folder &f)
{
    f.device({{"가노선", "a", 800, 600, 120, 90, 0xFFFFFF, "가역 400 300 ga.txt\n나역 500 300 na.txt\n",
               {{"ga.txt", "가역\n[안내]\n가역입니다.\n"}, {"na.txt", "나역\n[안내]\n나역입니다.\n"}}},
              {"나노선", "b", 600, 400, 120, 80, 0xFFFFFF, "다역 100 100 다역.txt\n",
               {{"다역.txt", "다역\n본문\n"}}}});
    // A missing page picture is a finding of its own, so the pictures must be in place before a
    // case spoils anything; otherwise the extra warnings would break the count in every case.
    f.page_pictures();
}

// A bitmap's headers, with as many bytes of rows after them as given.
std::string raw_bmp(long w, long h, int bits, int compression, std::size_t data_bytes,
                    int palette = 0)
{
    // The header fields and the bytes of rows are set independently of each other, so a header can
    // promise more than the file holds. With 800 x 600 at 24 bits the rows need 2400 * 600 =
    // 1,440,000 bytes; passing 1000 gives the picture that ends before its rows.
    badbmp::bmp_fields s;
    s.width = w;
    // The height goes through unchanged, sign included. The case with INT_MIN relies on that: its
    // magnitude, 2147483648, does not fit in an int, and check must still print it as the height.
    s.height = h;
    s.bits = static_cast<std::uint32_t>(bits);
    s.compression = static_cast<std::uint32_t>(compression);
    // One count serves both the header's field and the number of palette entries built, so the two
    // agree. The 8-bit cases pass 256; the 16-bit and 24-bit ones leave it at 0.
    s.colours_used = static_cast<std::uint32_t>(palette);
    s.palette_entries = palette;
    // This is the number of bytes really appended, not the number that the width, height and depth
    // call for.
    s.image_size = static_cast<std::uint32_t>(data_bytes);
    s.rows = std::string(data_bytes, '\0');
    return badbmp::build(s);
}

// One line of check's output, taken apart. The findings of a case are compared by position, so
// they stand in the order in which check prints them, which is not always the order of the files:
// a thumbnail's note comes before a warning about the same map's station list.
struct expected {
    std::string path;    // under the root; empty for the root itself
    // 0 stands for a finding about the file as a whole; the expected head then has no ":LINE"
    // after the path. Lines count from 1.
    int line;
    // One of "error", "warning" or "note", matched as a whole word between the path and the
    // message.
    std::string level;
    std::string part;    // part of the message; each '@' stands for the root and a "/"
};

// One way to spoil the folder and what check must say about it. In the tables below the status is
// 1 as soon as one finding is an error, and 0 when there are only warnings, notes or nothing. The
// last two fields have defaults, so a row names them only when it needs them; a row that wants
// exact without options writes {} in between.
struct check_case {
    const char *what;
    // Called after make_clean, on a folder of the case's own. It runs later than the table is
    // built, inside run_cases, so what it captures by reference must live until run_cases returns;
    // the path strings at the top of each test do.
    std::function<void(folder &)> spoil;
    std::vector<expected> findings;
    int status;
    // Placed between "check" and the folder on the command line.
    std::vector<std::string> options = {};
    bool exact = false;  // each line is its head and part, nothing more
};

// Runs check on a spoiled copy of the clean folder; the findings must be exactly those expected.
void run_cases(const std::vector<check_case> &cases)
{
    // The cases share nothing but the scratch area: a folder is built, spoiled and checked for
    // each, so one case's damage does not reach the next and rows can be added or moved freely.
    for (const check_case &c : cases) {
        SCOPED_TRACE(c.what);
        folder f{fixture::fresh_folder("check")};
        make_clean(f);
        c.spoil(f);
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(f.root.string());
        // Taken after the spoiling and before the run, so that a difference afterwards can come
        // only from check itself, for example a thumbnail or settings file it wrote.
        std::vector<std::string> before = kit::tree_of(f.root);
        // The limit matters for the FIFO cases: opening a FIFO to read blocks until a writer
        // comes, and a check that did so would come back as timed_out instead of holding up the
        // whole test program.
        kit::run_result r = kit::run(args, 60);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(kit::tree_of(f.root), before) << "check changes nothing";
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines = fixture::lines_of(r.out);
        // Asserted, not expected, since back() and pop_back() on an empty vector are undefined.
        ASSERT_FALSE(lines.empty());
        std::string summary = lines.back();
        lines.pop_back();
        // Only the start of the summary is compared here, because the counts of maps, stations and
        // pages differ from case to case. Tests that care about the counts compare the whole
        // output themselves.
        EXPECT_EQ(summary.rfind(f.root.string() + ": ", 0), 0u) << summary;
        // The loop below indexes the findings by output line, so the counts must agree first. A
        // failed ASSERT returns from run_cases, which means that the cases after this one in the
        // same table are not run either; the trace names the case that stopped it.
        ASSERT_EQ(lines.size(), c.findings.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); i++) {
            const expected &e = c.findings[i];
            std::string where = e.path.empty() ? f.root.string() : (f.root / e.path).string();
            if (e.line > 0)
                where += ":" + std::to_string(e.line);
            std::string head = where + ": " + e.level + ": ";
            std::string part;
            // The root is known only once the folder exists, after the table was written, so
            // messages that quote a full path carry a placeholder. "(see
            // @subway/a/stationlist.txt:1)" becomes "(see <root>/subway/a/stationlist.txt:1)". It
            // follows that a message with a real '@' in it cannot be expected here.
            for (char ch : e.part)
                part += ch == '@' ? f.root.string() + "/" : std::string(1, ch);
            EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i] << "\nexpected " << head;
            EXPECT_NE(lines[i].find(part), std::string::npos) << lines[i] << "\nexpected " << part;
            if (c.exact) {
                // Catches what the search above lets pass: words added after the part, such as a
                // second reference or advice on where to move a station.
                EXPECT_EQ(lines[i], head + part);
            }
        }
    }
}

// A catalogue of n maps, each its own folder: links to subway/a/ in the folder. The first name
// is the widest, as the menu's column needs.
std::string many_maps(folder &f, int n)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        std::string name = "m" + std::to_string(i);
        std::error_code ec;
        // A path of its own for each map is needed because two records with the same path draw a
        // warning that both show the same map. The link's target is relative, so it is resolved
        // from subway/, where the link lies, and leads to subway/a.
        fs::create_directory_symlink("a", f.root / "subway" / name, ec);
        // The first name has four syllables of 13 pixels, 52 in all; the others have two syllables
        // and one or two digits. Were a later name wider than the first, each such line would add
        // a warning about the menu's column.
        text += (i == 0 ? std::string("지도모음") : "지도" + std::to_string(i)) + " subway/" + name + "/\n";
    }
    return text;
}

// The ground the other tests stand on: if the unspoiled folder had a finding, that finding would
// turn up in the cases of run_cases as well, and each would fail for a reason other than its own.
TEST(check, clean_folder_has_no_findings)
{
    folder f{fixture::fresh_folder("clean")};
    make_clean(f);
    kit::run_result r = kit::run({"check", f.root.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole output is compared, so nothing may precede the summary. The counts come from
    // make_clean: two stations in folder a and one in b, each with its own page.
    EXPECT_EQ(r.out, f.root.string() +
                         ": 2 maps, 3 stations, 3 pages checked: 0 errors, 0 warnings, 0 notes\n");
}

// The numbers in the menu cases come from a row height and a syllable width of 13 pixels. 21 rows
// make 21 * 13 = 273, one more than the screen's 272, so a full menu of 21 already draws the
// warning. The column is as wide as the first name: 가노선 gives 3 * 13 = 39, and 나노선순환선 needs 6 * 13
// = 78. With the two names swapped in width there is no finding.
TEST(check, catalogue_and_settings)
{
    // Rows that need broken EUC-KR write raw bytes and convert only the sound pieces. Byte
    // positions in messages count from 1: 나 takes two bytes, so a stray \x80 after it is byte 3.
    // Lengths are in bytes too: "subway/", 240 letters and the closing slash make a prefix of 248.
    // A name's length limit is tried with 85 letters, of which the message must show the first 79.
    run_cases({
        {"no catalogue", [](folder &f) { f.remove("subway/maps.txt"); },
         {{"subway/maps.txt", 0, "error", "the catalogue is missing: the viewer stops at start"}}, 1},
        {"an empty catalogue", [](folder &f) { f.text("subway/maps.txt", "\n\n"); },
         {{"subway/maps.txt", 0, "error", "holds no map"}}, 1},
        {"a name without its prefix", [](folder &f) { f.append("subway/maps.txt", "다노선\n"); },
         {{"subway/maps.txt", 3, "error", "the last name, \"다노선\", has no folder prefix"}}, 1},
        {"more than 21 maps", [](folder &f) { f.text("subway/maps.txt", many_maps(f, 23)); },
         {{"subway/maps.txt", 21, "warning", "the menu is 273 pixels tall, over the screen's 272: the row of this map shows only in part"},
          {"subway/maps.txt", 22, "error", "more than 21 maps: the viewer ignores 2 maps from \"지도21\" on"}},
         1},
        {"a menu taller than the screen", [](folder &f) { f.text("subway/maps.txt", many_maps(f, 21)); },
         {{"subway/maps.txt", 21, "warning", "the menu is 273 pixels tall"}}, 0},
        {"a name wider than the menu's column, the first name's width",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선순환선 subway/b/\n"); },
         {{"subway/maps.txt", 2, "warning", "the name \"나노선순환선\" is 78 pixels wide in the menu, wider than its column of 39 pixels (the first name's width): it runs past the column over the map, where a tap does nothing; put the widest name first, or shorten this one"}},
         0},
        {"the widest name first", [](folder &f) { f.text("subway/maps.txt", "가노선순환선 subway/a/\n나노선 subway/b/\n"); },
         {}, 0},
        {"a name over 79 bytes",
         [](folder &f) { f.text("subway/maps.txt", std::string(85, 'i') + " subway/a/\n나노선 subway/b/\n"); },
         {{"subway/maps.txt", 1, "warning", "the name is 85 bytes, over 79: the viewer cuts it to \"" + std::string(79, 'i') + "\""}},
         0},
        {"a name that is not EUC-KR",
         [](folder &f) { f.bytes("subway/maps.txt", euckr("가노선 subway/a/\n나") + "\x80" + euckr("노선 subway/b/\n")); },
         {{"subway/maps.txt", 2, "error", "is not valid EUC-KR from byte 3: the menu and the title show \"나\" for it"}}, 1},
        {"a first name that shows nothing",
         [](folder &f) { f.bytes("subway/maps.txt", "\x80" + euckr("가 subway/a/\n나노선 subway/b/\n")); },
         {{"subway/maps.txt", 1, "error", "show nothing for it; as the first name it also decides the menu's width; its title cannot be tapped"}}, 1},
        {"a prefix over 240 bytes",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/" + std::string(240, 'x') + "/\n"); },
         {{"subway/maps.txt", 2, "error", "the folder prefix is 248 bytes, over 240"}}, 1},
        {"a prefix without its slash",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/b\n"); },
         {{"subway/maps.txt", 2, "error", "does not end in \"/\": the viewer looks for \"subway/b\" followed by \"subway.bmp\""}}, 1},
        {"a folder that does not exist",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/c/\n"); },
         {{"subway/maps.txt", 2, "error", "the folder subway/c/ does not exist"}}, 1},
        {"a folder outside the device root",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선 /media/card/b/\n"); },
         {{"subway/maps.txt", 2, "error", "is not under the device root /mnt/hd/user/"}}, 1},
        {"device prefixes map onto the root",
         [](folder &f) { f.text("subway/maps.txt", "가노선 /mnt/hd/user/subway/a/\n나노선 /mnt/hd/user/subway/b/\n"); },
         {}, 0},
        {"another device root",
         [](folder &f) { f.text("subway/maps.txt", "가노선 /sd/data/subway/a/\n나노선 /sd/data/subway/b/\n"); },
         {}, 0, {"--device-root", "/sd/data"}},
        {"a prefix that is not ASCII",
         [](folder &f) {
             // The pictures and the list under the EUC-KR bytes, the page under UTF-8.
             f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/나/\n");
             // The whole of folder b moves, its page included, under a name made of raw EUC-KR
             // bytes, just as the catalogue spells it.
             fs::rename(f.root / "subway/b", f.root / ("subway/" + euckr("나")));
             // This is a second folder, named in UTF-8, beside the renamed one, and it holds the
             // page alone. Without it the page would be reported missing as well, and the case
             // would have two findings instead of the one about plain ASCII.
             f.text("subway/나/다역.txt", "다역\n본문\n");
         },
         {{"subway/maps.txt", 2, "warning", "the folder prefix is not plain ASCII"}}, 0},
        {"a map index out of range", [](folder &f) { f.bytes("subway/sub_data.txt", "5 1.000000"); },
         {{"subway/sub_data.txt", 1, "warning", "the map index 5 is not one of the catalogue's 0 to 1: the viewer starts on map 0"}}, 0},
        {"a zoom factor the viewer replaces", [](folder &f) { f.bytes("subway/sub_data.txt", "1 2.5"); },
         {{"subway/sub_data.txt", 1, "warning", "the zoom factor 2.5 is not between 0.1 and 1.0: the viewer starts at 100 %"}}, 0},
        {"settings the viewer keeps", [](folder &f) { f.bytes("subway/sub_data.txt", "1 0.700000"); },
         {}, 0},
    });
}

// What counts as a valid prefix depends on --device-root. Without the option, relative prefixes
// and those under /mnt/hd/user/ both pass. With an absolute root given, only prefixes under it
// pass and a relative one is an error; with "./" it is the other way round. The root may be given
// with or without its closing slash, and "." means the same as "./". A map with a refused prefix
// is not looked into, so it brings no further findings.
TEST(check, catalogue_prefixes_against_the_device_root)
{
    const std::string cat = "subway/maps.txt";
    // Starts with the quote that closes the prefix, since each row puts the opening quote and its
    // own prefix in front.
    const std::string relative = "\" is relative, not under the device root /mnt/hd/user/: the viewer "
                                 "there opens it from the folder it is started in, not from the data "
                                 "folder (its map is not checked)";
    // Builds the spoiling function for a pair of prefixes. The inner lambda copies both strings:
    // it is called from run_cases, long after the parameters a and b of this call are gone.
    auto prefixes = [](const std::string &a, const std::string &b) {
        return [=](folder &f) { f.text("subway/maps.txt", "가노선 " + a + "\n나노선 " + b + "\n"); };
    };
    run_cases({
        {"relative prefixes without --device-root", prefixes("./subway/a/", "subway/b/"), {}, 0, {}, true},
        {"device prefixes without --device-root",
         prefixes("/mnt/hd/user/subway/a/", "/mnt/hd/user/./subway/b/"), {}, 0, {}, true},
        {"relative prefixes under --device-root ./", prefixes("./subway/a/", "subway/b/"), {}, 0,
         {"--device-root", "./"}, true},
        {"relative prefixes under --device-root .", prefixes("./subway/a/", "subway/b/"), {}, 0,
         {"--device-root", "."}, true},
        {"relative prefixes are outside a device root given",
         prefixes("./subway/a/", "subway/b/"),
         {{cat, 1, "error", "the folder prefix \"./subway/a/" + relative},
          {cat, 2, "error", "the folder prefix \"subway/b/" + relative}},
         1, {"--device-root", "/mnt/hd/user/"}, true},
        {"device prefixes under the device root given, one relative",
         prefixes("/mnt/hd/user/subway/a/", "./subway/b/"),
         {{cat, 2, "error", "the folder prefix \"./subway/b/" + relative}},
         1, {"--device-root", "/mnt/hd/user"}, true},
        {"device prefixes outside --device-root ./",
         prefixes("/mnt/hd/user/subway/a/", "subway/b/"),
         {{cat, 1, "error", "the folder \"/mnt/hd/user/subway/a/\" is not under the device root ./: a "
                            "viewer reading its data from there cannot open it (its map is not checked)"}},
         1, {"--device-root", "./"}, true},
        {"a prefix under another device root than the one given",
         prefixes("/sd/data/subway/a/", "/mnt/hd/user/subway/b/"),
         {{cat, 1, "error", "the folder \"/sd/data/subway/a/\" is not under the device root /mnt/hd/user/: a "
                            "viewer reading its data from there cannot open it (its map is not checked)"}},
         1, {"--device-root", "/mnt/hd/user/"}, true},
        {"paths in findings leave out ./",
         [](folder &f) {
             // The prefix has a "./" at its start and another in the middle. Both must be gone
             // from the path at the head of a finding and from the one quoted inside the message,
             // where the page is looked for at subway/a/na.txt.
             f.text("subway/maps.txt", "가노선 ./subway/./a/\n나노선 subway/b/\n");
             // A clean map would print no path at all, so two files are taken away to get one
             // finding at the file itself and one that quotes a path in its text.
             f.remove("subway/a/na.txt");
             f.remove("subway/a/thumb.bmp");
         },
         {{"subway/a/thumb.bmp", 0, "note", "no thumbnail: the viewer makes one of 87 x 65 from the map"},
          {"subway/a/stationlist.txt", 2, "warning", "the information file \"na.txt\" is missing: the "
                                                     "viewer looks for subway/a/na.txt, and a tap on \"나역\" does nothing"}},
         0, {}, true},
    });
}

// Run directly and not through run_cases, because the summary's counts are the point: 4 maps are
// named, but the stations stay at 3, as each folder is counted once.
TEST(check, a_folder_named_twice_is_checked_once)
{
    folder f{fixture::fresh_folder("twice")};
    make_clean(f);
    f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/b/\n다노선\n./subway/a/\n라노선 subway/b/\n");
    // Gives folder a one warning of its own. If the folder were checked again for its second name,
    // that warning would appear twice and the total would be 4, not 3. The missing page also
    // brings the pages checked down from 3 to 2.
    f.remove("subway/a/na.txt");
    kit::run_result r = kit::run({"check", f.root.string()});
    std::string root = f.root.string();
    EXPECT_EQ(r.status, 0) << r.out;
    // The full text fixes the order as well: what is found inside a map's folder comes before the
    // warnings about names that repeat a folder.
    EXPECT_EQ(r.out,
              root + "/subway/a/stationlist.txt:2: warning: the information file \"na.txt\" is missing: the "
                     "viewer looks for subway/a/na.txt, and a tap on \"나역\" does nothing\n" +
                  root + "/subway/maps.txt:4: warning: the folder subway/a/ is the one of \"가노선\" too: "
                         "both names show the same map, checked there (see " + root + "/subway/maps.txt:1)\n" +
                  root + "/subway/maps.txt:5: warning: the folder subway/b/ is the one of \"나노선\" too: "
                         "both names show the same map, checked there (see " + root + "/subway/maps.txt:2)\n" +
                  root + ": 4 maps, 3 stations, 2 pages checked: 0 errors, 3 warnings, 0 notes\n");
}

// The limits follow from SDL's 16-bit pitch of at most 65535 bytes: at 4 bytes a pixel a row holds
// 16383 pixels, and a thumbnail of 30000 pixels at 3 bytes needs 90000. The oversized bitmaps are
// written without any rows, yet give one finding, about their size, so the size has to be judged
// before the rows. A thumbnail w pixels wide leaves 480 - w + 1 columns of the title free, at
// least 1: 475 leaves 6, an error, and 470 leaves 11, a warning.
TEST(check, map_pictures)
{
    const std::string grey = "the viewer shows a plain grey picture instead";
    // The budget rows depend on sums in MiB. The 800 x 600 map at 3 bytes a pixel is 1,440,000
    // bytes, about 1.4; the 8-bit one of 1600 x 1200 is 1,920,000, about 1.8. Each part is rounded
    // on its own for the message, so the parts shown may miss the total by a tenth: 1.4 + 0.2 +
    // 0.0 + 9.7 is 11.3, while the message says 11.4. A budget just below the total makes the
    // finding appear for that map alone.
    run_cases({
        {"no map picture", [](folder &f) { f.remove("subway/a/subway.bmp"); },
         {{"subway/a/subway.bmp", 0, "error", "the map picture is missing: " + grey}}, 1},
        {"a map picture that is no bitmap", [](folder &f) { f.bytes("subway/a/subway.bmp", "GIF89a"); },
         {{"subway/a/subway.bmp", 0, "error", "is not a Windows bitmap, or its header is cut short: " + grey}}, 1},
        {"a map picture of no width: one error, its stations not measured against it",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(0, 600, 24, 0, 0)); },
         {{"subway/a/subway.bmp", 0, "error", "the map picture has no pixels (0 x 600): " + grey}}, 1},
        {"a map picture too wide for the 32-bit copy",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(20000, 300, 24, 0, 0)); },
         {{"subway/a/subway.bmp", 0, "error", "is 20000 pixels wide, over 16383"}}, 1},
        {"a map picture too tall for the view",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(100, 40000, 24, 0, 0)); },
         {{"subway/a/subway.bmp", 0, "error", "is 40000 pixels tall, over 32767"}}, 1},
        {"a map picture cut short",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(800, 600, 24, 0, 1000)); },
         {{"subway/a/subway.bmp", 0, "error", "ends before the rows its header promises"}}, 1},
        {"a map picture SDL refuses",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(800, 600, 8, 1, 800 * 600, 256)); },
         {{"subway/a/subway.bmp", 0, "error", "cannot be loaded by SDL (Compressed BMP files not supported)"}}, 1},
        {"a map smaller than the screen", [](folder &f) { f.bmp("subway/b/subway.bmp", 400, 300); },
         {{"subway/b/subway.bmp", 0, "warning", "the map picture is 400 x 300, smaller than the 480 x 272 screen: the view shows black borders"}}, 0},
        {"a map over the memory budget", [](folder &) {},
         {{"subway/a/subway.bmp", 0, "error", "the viewer holds 11.4 MiB at its peak with this map (picture 1.4 MiB, view 0.2 MiB, thumbnail 0.0 MiB, the viewer itself 9.7 MiB), over the budget of 11.0 MiB"}},
         1, {"--budget", "11"}},
        {"a 16-bit map: read as loaded, its tables counted",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(800, 600, 16, 0, 1600 * 600)); },
         {{"subway/a/subway.bmp", 0, "error", "the viewer holds 11.3 MiB at its peak with this map (picture 1.3 MiB, view 0.2 MiB, thumbnail 0.0 MiB, the viewer itself 9.7 MiB), over the budget of 11.0 MiB"}},
         1, {"--budget", "11"}},
        {"an 8-bit map: read as loaded, no copy",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(1600, 1200, 8, 0, 1600 * 1200, 256)); },
         {{"subway/a/subway.bmp", 0, "error", "the viewer holds 11.8 MiB at its peak with this map (picture 1.8 MiB, view 0.2 MiB, thumbnail 0.0 MiB, the viewer itself 9.7 MiB), over the budget of 11.0 MiB"}},
         1, {"--budget", "11"}},
        {"a large thumbnail of its own counted",
         [](folder &f) {
             // Takes folder a out of the catalogue. Its larger picture brings the viewer to 11.4
             // MiB, over the 10.8 allowed here, and would add a second finding.
             f.text("subway/maps.txt", "나노선 subway/b/\n");
             // 400 x 272 pixels at 3 bytes are 326,400 bytes, the 0.3 MiB in the message. The
             // picture starts at screen column 81, right of the title, which ends at column 38, so
             // no warning about the title joins in.
             f.bmp("subway/b/thumb.bmp", 400, 272);
         },
         {{"subway/b/subway.bmp", 0, "error", "the viewer holds 11.0 MiB at its peak with this map (picture 0.7 MiB, view 0.2 MiB, thumbnail 0.3 MiB, the viewer itself 9.7 MiB), over the budget of 10.8 MiB"}},
         1, {"--budget", "10.8"}},
        {"no thumbnail", [](folder &f) { f.remove("subway/a/thumb.bmp"); },
         {{"subway/a/thumb.bmp", 0, "note", "no thumbnail: the viewer makes one of 87 x 65 from the map"}}, 0},
        {"a thumbnail that cannot be loaded", [](folder &f) { f.bytes("subway/a/thumb.bmp", "BM"); },
         {{"subway/a/thumb.bmp", 0, "warning", "the thumbnail is not a Windows bitmap, or its header is cut short: the viewer makes one of 87 x 65"}}, 0},
        {"a thumbnail with rows too long for SDL",
         [](folder &f) { f.bytes("subway/a/thumb.bmp", raw_bmp(30000, 10, 24, 0, 0)); },
         {{"subway/a/thumb.bmp", 0, "warning", "has rows longer than the 65535 bytes a 16-bit pitch holds"}}, 0},
        {"a thumbnail as wide as the screen", [](folder &f) { f.bmp("subway/a/thumb.bmp", 480, 30); },
         {{"subway/a/thumb.bmp", 0, "error", "the thumbnail (480 x 30) leaves 1 pixel column of the title label of \"가노선\" to tap: the menu can hardly be opened on this map"}}, 1},
        {"a thumbnail wider than the screen", [](folder &f) { f.bmp("subway/a/thumb.bmp", 600, 30); },
         {{"subway/a/thumb.bmp", 0, "error", "the thumbnail (600 x 30) leaves 1 pixel column"}}, 1},
        {"a thumbnail leaving a few columns", [](folder &f) { f.bmp("subway/a/thumb.bmp", 475, 30); },
         {{"subway/a/thumb.bmp", 0, "error", "leaves 6 pixel columns"}}, 1},
        {"a thumbnail over part of the title", [](folder &f) { f.bmp("subway/a/thumb.bmp", 470, 30); },
         {{"subway/a/thumb.bmp", 0, "warning", "covers part of the title label of \"가노선\": taps there move the view"}}, 0},
        {"a made thumbnail under a long title",
         [](folder &f) {
             // The name is 481 pixels wide, so it does two things at once: it overruns the menu's
             // column of 39 pixels, and as a title it reaches under a thumbnail of ordinary size.
             f.text("subway/maps.txt", "가노선 subway/a/\n" + std::string(40, 'W') + " subway/b/\n");
             // With no file of its own the map gets a made thumbnail of 97 x 65, which starts at
             // column 480 - 97 + 1 = 384. The warning about the title must use that size, although
             // there is no picture to measure.
             f.remove("subway/b/thumb.bmp");
         },
         {{"subway/maps.txt", 2, "warning", "is 481 pixels wide in the menu, wider than its column of 39 pixels"},
          {"subway/maps.txt", 2, "warning", "the thumbnail (97 x 65) covers part of the title label"},
          {"subway/b/thumb.bmp", 0, "note", "no thumbnail"}}, 0},
        {"a thumbnail taller than the screen", [](folder &f) { f.bmp("subway/a/thumb.bmp", 120, 300); },
         {{"subway/a/thumb.bmp", 0, "warning", "the thumbnail is 300 pixels tall, taller than the 272-pixel screen"}}, 0},
    });
}

// Station lists of any length that are otherwise without fault. A hit area is 13 x 13 points, so
// stations 14 apart do not overlap, and rows of 40 keep x between 100 and 646. With 260 stations
// the last row is at y = 100 + 14 * 6 = 184. All of this lies inside the 800 x 600 picture and
// clear of the title, and ga.txt exists, so the number of records is the only thing left to
// complain about.
std::string grid_of_stations(int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += "역" + std::to_string(i) + " " + std::to_string(100 + 14 * (i % 40)) + " " +
                std::to_string(100 + 14 * (i / 40)) + " ga.txt\n";
    return text;
}

// A station's hit area reaches 6 pixels to each side: 13 x 13 = 169 points. Earlier stations win
// where areas overlap: one at (404, 297) shares 9 columns and 10 rows with 가역 at (400, 300), hence
// 90 points lost. Fewer than 49 reachable points, a quarter taken as 7 x 7, makes a station hard
// to tap. At (799, 599) exactly 7 x 7 remain and there is no finding; at (799, 600) 7 x 6 = 42
// remain.
TEST(check, station_lists)
{
    const std::string list = "subway/a/stationlist.txt";
    const std::string two = "가역 400 300 ga.txt\n나역 500 300 na.txt\n";
    // The advice puts the area just clear of what covers it. For a station beyond the right edge
    // that is x = 793, as 793 + 6 = 799 is the last column; under the thumbnail, whose last row is
    // 89, it is y = 96, as 96 - 6 = 90. No position is offered where earlier stations take the
    // points.
    const std::string whole = "the nearest position where a tap reaches all of its hit area";
    // Worked through for 마역 at (20, 6), whose area spans columns 14 to 26 and rows 0 to 12. 라역 at
    // (10, 6) reaches column 16 and takes 3 * 13 = 39 points. Of the other 10 columns the title
    // covers rows 1 to 12, which is 120 points, and row 0 leaves 10. The sum is 169: a point lost
    // to an earlier station is not counted again under the title.
    run_cases({
        {"no station list", [](folder &f) { f.remove("subway/b/stationlist.txt"); },
         {{"subway/b/stationlist.txt", 0, "warning", "there is no station list: the map has no stations"}}, 0},
        {"a record without a position",
         [&](folder &f) { f.text(list, two + "라역 x 5 ga.txt 마역 1 2 ga.txt\n"); },
         {{list, 3, "error", "record 3 (\"라역\") has no position, x or y is not a number: the viewer skips it to the end of its line"}}, 1},
        {"a field over 255 bytes",
         [&](folder &f) { f.text(list, two + std::string(300, 'n') + " 200 200 ga.txt\n"); },
         {{list, 3, "error", "record 3 (\"" + std::string(255, 'n')}}, 1},
        {"a path over 255 bytes",
         [&](folder &f) { f.text(list, two + "라역 200 200 " + std::string(250, 'f') + "\n"); },
         {{list, 3, "error", "record 3 (\"라역\"): the folder prefix and the file name make a path longer than 255 bytes"}}, 1},
        {"a record cut short by the end of the file",
         [&](folder &f) { f.text(list, two + "\n라역 10"); },
         {{list, 4, "warning", "the file ends inside the record \"라역\": the viewer drops it"}}, 0},
        {"more than 256 stations", [&](folder &f) { f.text(list, grid_of_stations(260)); },
         {{list, 257, "error", "more than 256 stations: the viewer ignores 4 records from here on"}}, 1},
        {"records the viewer skips do not count toward the 256",
         [&](folder &f) {
             // Two records the viewer skips, one without a position and one with a 300-byte name,
             // then 256 good ones. Were the skipped ones counted, the list would have 258 records
             // and a third finding about too many stations.
             f.text(list, "라역 x 5 ga.txt\n" + std::string(300, 'n') + " 1 1 ga.txt\n" + grid_of_stations(256));
         },
         {{list, 1, "error", "record 1 (\"라역\") has no position"},
          {list, 2, "error", "record 2 (\"" + std::string(255, 'n')}}, 1},
        {"and the 257th kept record is the first ignored",
         [&](folder &f) { f.text(list, "라역 x 5 ga.txt\n" + grid_of_stations(257)); },
         {{list, 1, "error", "record 1 (\"라역\") has no position"},
          {list, 258, "error", "more than 256 stations: the viewer ignores 1 record from here on"}}, 1},
        {"a station far outside the picture",
         [&](folder &f) { f.text(list, two + "라역 900 300 ga.txt\n"); },
         {{list, 3, "error", "\"라역\" is at (900, 300), outside the 800 x 600 picture: no tap reaches it"}}, 1},
        {"a station just outside the picture",
         [&](folder &f) { f.text(list, two + "라역 803 300 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is at (803, 300), outside the 800 x 600 picture"},
          {list, 3, "warning", "\"라역\" is hard to tap: at any one pan a tap reaches only 39 of the 169 points of its hit area, fewer than 49 (the rest: 130 past the screen's edge); move it to (793, 300), 10 pixels left: " + whole}},
         0, {}, true},
        {"a station under an earlier one",
         [&](folder &f) { f.text(list, two + "라역 404 297 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is reachable only in part: 90 of the 169 points of its hit area open \"가역\" instead (see @subway/a/stationlist.txt:1)"}}, 0, {}, true},
        {"a station covered by earlier ones",
         [&](folder &f) { f.text(list, two + "라역 450 300 ga.txt\n마역 450 300 ga.txt\n"); },
         {{list, 4, "error", "\"마역\" can never be tapped: the hit area of \"라역\", earlier in the list, covers all of its own (see @subway/a/stationlist.txt:3)"}}, 1, {}, true},
        {"a station between two earlier ones",
         [&](folder &f) { f.text(list, two + "라역 406 300 ga.txt\n마역 403 300 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is reachable only in part"},
          {list, 4, "error", "\"마역\" can never be tapped: the hit area of \"가역\", \"라역\", earlier in the list, covers all of its own (see @subway/a/stationlist.txt:1) (see @subway/a/stationlist.txt:3)"}}, 1},
        // The thumbnail takes screen columns from 361 and rows to 89, the title label
        // columns to 38 and rows 1 to 12; the view pans to x 320 and y 328 at most.
        {"a station under the thumbnail",
         [&](folder &f) { f.text(list, two + "라역 795 5 ga.txt\n"); },
         {{list, 3, "error", "at 100 % \"라역\" can only be under the thumbnail, whatever the pan, and zoomed out further into its corner: a tap never reaches it; move it to (793, 96), 2 pixels left and 91 pixels down: " + whole}},
         1, {}, true},
        {"a station beside the thumbnail",
         [&](folder &f) { f.text(list, two + "라역 795 100 ga.txt\n"); },
         {}, 0},
        {"a station under the title, reached by the screen's top pixel row alone",
         [&](folder &f) { f.text(list, two + "라역 10 6 ga.txt\n마역 20 6 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is hard to tap: at any one pan a tap reaches only 13 of the 169 points of its hit area, fewer than 49 (the rest: 156 under the title label); move it to (10, 19), 13 pixels down: " + whole},
          {list, 4, "warning", "\"마역\" is reachable only in part: 39 of the 169 points of its hit area open \"라역\" instead (see @subway/a/stationlist.txt:3)"},
          {list, 4, "warning", "\"마역\" is hard to tap: at any one pan a tap reaches only 10 of the 169 points of its hit area, fewer than 49 (the rest: 39 in earlier stations' hit areas, 120 under the title label); move it to (20, 19), 13 pixels down: " + whole}},
         0, {}, true},
        {"a station under the title alone", [&](folder &f) { f.text(list, two + "라역 20 6 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is hard to tap: at any one pan a tap reaches only 13 of the 169 points of its hit area, fewer than 49 (the rest: 156 under the title label); move it to (20, 19), 13 pixels down: " + whole}},
         0, {}, true},
        {"a station right of the title", [&](folder &f) { f.text(list, two + "라역 46 6 ga.txt\n"); }, {}, 0},
        {"a station below the title", [&](folder &f) { f.text(list, two + "라역 20 19 ga.txt\n"); }, {}, 0},
        {"a station at the picture's corner keeps a quarter of its area",
         [&](folder &f) { f.text(list, two + "라역 799 599 ga.txt\n"); }, {}, 0},
        {"a station one pixel further keeps fewer points",
         [&](folder &f) { f.text(list, two + "라역 799 600 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is at (799, 600), outside the 800 x 600 picture"},
          {list, 3, "warning", "\"라역\" is hard to tap: at any one pan a tap reaches only 42 of the 169 points of its hit area, fewer than 49 (the rest: 127 past the screen's edge); move it to (793, 593), 6 pixels left and 7 pixels up: " + whole}},
         0, {}, true},
        {"a station whose earlier neighbour leaves it a sliver",
         [&](folder &f) { f.text(list, two + "라역 402 300 ga.txt\n"); },
         {{list, 3, "warning", "\"라역\" is reachable only in part: 143 of the 169 points of its hit area open \"가역\" instead (see @subway/a/stationlist.txt:1)"},
          {list, 3, "warning", "\"라역\" is hard to tap: at any one pan a tap reaches only 26 of the 169 points of its hit area, fewer than 49 (the rest: 143 in earlier stations' hit areas)"}},
         0, {}, true},
        {"a missing information file", [](folder &f) { f.remove("subway/a/na.txt"); },
         {{list, 2, "warning", "the information file \"na.txt\" is missing: the viewer looks for subway/a/na.txt, and a tap on \"나역\" does nothing"}}, 0},
        {"a Korean information file under its EUC-KR name",
         [](folder &f) { fs::rename(f.root / "subway/b/다역.txt", f.root / ("subway/b/" + euckr("다역.txt"))); },
         {{"subway/b/stationlist.txt", 1, "warning", "the information file \"다역.txt\" is missing: the viewer looks for subway/b/다역.txt"}}, 0},
        {"a file name that is not EUC-KR",
         [&](folder &f) { f.bytes(list, euckr(two + "라역 200 200 ") + "\x80.txt\n"); },
         {{list, 3, "error", "the file name \"\\x80.txt\" is not valid EUC-KR: the viewer never opens the page of \"라역\""}}, 1},
        {"a file name with a code KS X 1001 leaves empty",
         [&](folder &f) { f.bytes(list, euckr(two + "라역 200 200 ") + "\xA2\xE9.txt\n"); },
         {{list, 3, "error", "the file name \"\\xA2\\xE9.txt\" holds a code that KS X 1001 leaves empty: the viewer never opens the page of \"라역\""}}, 1},
    });
}

std::string lines_of_x(int n)
{
    std::string text = "제목\n";
    for (int i = 1; i < n; i++)
        text += "x\n";
    return text;
}

// Two limits meet here, one in bytes and one in pixels. A row takes 127 bytes: a line of 127
// passes and one of 130 is split. A title of 254 bytes is 127 for the title and 127 for one body
// line, so it gets the title's warning and no other. The text column is 440 pixels: 40 letters W
// at 11 pixels just fit, 41 make 451. In bold the same 40 come to 481, so as a title they are too
// wide.
TEST(check, information_pages)
{
    const std::string ga = "subway/a/ga.txt";
    run_cases({
        {"a line that is not EUC-KR",
         [&](folder &f) { f.bytes(ga, euckr("가역\n[안내]\n가역") + "\x80\n" + euckr("끝\n") + "\xFF\n"); },
         {{ga, 3, "error", "the line is not valid EUC-KR from byte 5: the page shows only what comes before (and 1 more line)"}}, 1},
        {"a line over 127 bytes",
         [&](folder &f) { f.text(ga, "가역\n" + std::string(130, 'l') + "\n본문\n"); },
         {{ga, 2, "warning", "the line is 130 bytes, over 127: the page shows the rest on the next row"}}, 0},
        {"a line of exactly 127 bytes", [&](folder &f) { f.text(ga, "가역\n" + std::string(127, 'l') + "\n본문\n"); },
         {}, 0},
        {"a last line without its line end", [&](folder &f) { f.text(ga, "가역\n[안내]\n가역입니다."); },
         {}, 0},
        {"a last line of exactly 127 bytes without its line end",
         [&](folder &f) { f.text(ga, "가역\n" + std::string(127, 'l')); }, {}, 0},
        {"a title over 127 bytes",
         [&](folder &f) { f.text(ga, std::string(128, 'l') + "\n본문\n"); },
         {{ga, 1, "warning", "the title is 128 bytes, over 127: the page shows the rest at the top of the body, not in bold"}}, 0},
        {"a title of 254 bytes, the longest whose rest is one body line",
         [&](folder &f) { f.text(ga, std::string(254, 'l')); },
         {{ga, 1, "warning", "the title is 254 bytes, over 127: the page shows the rest at the top of the body, not in bold"}}, 0},
        {"more than 1023 lines", [&](folder &f) { f.text(ga, lines_of_x(1030)); },
         {{ga, 1024, "warning", "the file is longer than the 1023 rows the page holds: the viewer never shows it from here on"}}, 0},
        {"exactly 1023 lines", [&](folder &f) { f.text(ga, lines_of_x(1023)); }, {}, 0},
        {"no title", [&](folder &f) { f.text(ga, "\n[안내]\n본문\n"); },
         {{ga, 1, "warning", "the title line is empty: the page shows no title"}}, 0},
        {"an empty page", [&](folder &f) { f.text(ga, ""); },
         {{ga, 1, "warning", "the title line is empty"}}, 0},
        {"a line as wide as the text column",
         [&](folder &f) { f.text(ga, "가역\n본문\n" + std::string(40, 'W') + "\n"); }, {}, 0},
        {"a line wider than the text column",
         [&](folder &f) { f.text(ga, "가역\n본문\n" + std::string(41, 'W') + "\n" + std::string(50, 'W') + "\n"); },
         {{ga, 3, "warning", "the line is 451 pixels wide, over the page's 440-pixel text column: it runs under the scroll bar (and 1 more line)"}}, 0},
        {"a title wider than the text column in bold",
         [&](folder &f) { f.text(ga, std::string(40, 'W') + "\n본문\n"); },
         {{ga, 1, "warning", "the line is 481 pixels wide, over the page's 440-pixel text column"}}, 0},
    });
}

// The pictures of the page are warnings, because the page still works without them; a font that is
// missing or cannot be opened is an error, because the viewer does not start. The exit icon is
// drawn at (456, 4): 24 pixels of width end exactly at 480, and 30 run over. A height of 23 is the
// largest that stays off the arrow below it, and 24 already draws the warning.
TEST(check, page_pictures_and_font)
{
    run_cases({
        {"no background", [](folder &f) { f.remove("subway/info_back.bmp"); },
         {{"subway/info_back.bmp", 0, "warning", "the picture is missing: the page is cleared to white instead"}}, 0},
        {"no exit icon", [](folder &f) { f.remove("subway/exit.bmp"); },
         {{"subway/exit.bmp", 0, "warning", "no exit icon is drawn; a tap within 24 x 24 pixels of (456, 4) still leaves the page"}}, 0},
        {"no up arrow", [](folder &f) { f.remove("subway/scrolltop.bmp"); },
         {{"subway/scrolltop.bmp", 0, "warning", "the scroll bar has no up arrow; its taps still scroll"}}, 0},
        {"no down arrow", [](folder &f) { f.remove("subway/scrollbtm.bmp"); },
         {{"subway/scrollbtm.bmp", 0, "warning", "the scroll bar has no down arrow"}}, 0},
        {"a background that cannot be loaded", [](folder &f) { f.bytes("subway/info_back.bmp", "not a picture"); },
         {{"subway/info_back.bmp", 0, "warning", "the picture cannot be loaded, the viewer's bitmap check refuses it: the page is cleared to white"}}, 0},
        {"a background smaller than the screen", [](folder &f) { f.bmp("subway/info_back.bmp", 400, 272); },
         {{"subway/info_back.bmp", 0, "warning", "the background is 400 x 272, smaller than the screen: the map shows through"}}, 0},
        {"a background larger than the screen", [](folder &f) { f.bmp("subway/info_back.bmp", 500, 300); },
         {{"subway/info_back.bmp", 0, "warning", "larger than the screen: only its top-left 480 x 272 shows"}}, 0},
        {"an exit icon over the up arrow", [](folder &f) { f.bmp("subway/exit.bmp", 20, 24); },
         {{"subway/exit.bmp", 0, "warning", "the exit icon is 20 x 24: its tap area reaches down over the scroll-up arrow"}}, 0},
        {"an exit icon of the largest height", [](folder &f) { f.bmp("subway/exit.bmp", 24, 23); }, {}, 0},
        {"an exit icon too wide", [](folder &f) { f.bmp("subway/exit.bmp", 30, 20); },
         {{"subway/exit.bmp", 0, "warning", "the exit icon is 30 x 20: at (456, 4) it runs past the screen's right edge"}}, 0},
        {"an arrow of the wrong size", [](folder &f) { f.bmp("subway/scrollbtm.bmp", 16, 20); },
         {{"subway/scrollbtm.bmp", 0, "warning", "the arrow is 16 x 20, not the 16 x 16 of its place"}}, 0},
        {"no font", [](folder &f) { f.remove("gulim.ttf"); },
         {{"gulim.ttf", 0, "error", "the font is missing: the viewer stops at start with \"Font not found !\""}}, 1},
        {"a font SDL_ttf cannot open", [](folder &f) { f.bytes("gulim.ttf", "not a font"); },
         {{"gulim.ttf", 0, "error", "SDL_ttf cannot open the font"}}, 1},
        {"a map name without a glyph", [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나€노선 subway/b/\n"); },
         {{"subway/maps.txt", 2, "warning", "the font has no glyph for U+20AC '€': a box is drawn for it"},
          {"subway/maps.txt", 2, "warning", "the name \"나€노선\" is 52 pixels wide in the menu"}}, 0},
        {"page characters without a glyph",
         [](folder &f) { f.text("subway/a/ga.txt", "가역 €\n[안내]\n가역\t입니다 €\n®\n"); },
         {{"subway/a/ga.txt", 1, "warning", "the font has no glyph for U+20AC '€': a box is drawn for it (used 2 times in this file)"},
          {"subway/a/ga.txt", 3, "warning", "the font has no glyph for U+0009 (a control character)"},
          {"subway/a/ga.txt", 4, "warning", "the font has no glyph for U+00AE '®'"}},
         0},
    });
}

// What may stand where a file of the folder should be.
void put_fifo(folder &f, const std::string &under)
{
    // The clean folder already has a file at this path, and mkfifo fails when the name is taken.
    f.remove(under);
    // A failed ASSERT in one of these helpers returns from the helper only; run_cases goes on and
    // checks the folder without the FIFO, so the line to look at first is this one's failure.
    ASSERT_EQ(::mkfifo((f.root / under).c_str(), 0600), 0) << under;
}

void put_socket(folder &f, const std::string &under)
{
    f.remove(under);
    // Zeroed as a whole, which also supplies the end of the path: string::copy writes no
    // terminating zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (f.root / under).string();
    // A socket's path must fit in the small fixed array of sockaddr_un, and strictly less leaves
    // room for the closing zero. The path includes the scratch root, so a deep scratch folder
    // fails here and is not cut to a wrong name.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind is what creates the entry in the file system. The entry stays after the descriptor is
    // closed, and nothing needs to listen on it for check to find a socket there.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << under;
    ::close(s);
}

void put_folder(folder &f, const std::string &under)
{
    f.remove(under);
    // Makes the folder itself and one inside it, so what stands at the file's place is a folder
    // that is not empty.
    fs::create_directories(f.root / under / "inner");
}

void put_link(folder &f, const std::string &under, const fs::path &to)
{
    // The path may be a file or, as for subway/b, a whole folder with its contents; either way the
    // name must be free before the link is made.
    f.remove(under);
    // The target comes first and the link second. The targets used below are absolute, so where
    // they lead does not depend on where the link lies.
    fs::create_symlink(to, f.root / under);
}

// A file of the given size, its holes read as zeros; the file system stores none of them. A
// 32-bit build's files end at 2 GiB, which is as far past every bound.
void put_sparse(folder &f, const std::string &under, const std::string &start, std::uintmax_t size)
{
    // The start is written first and the file then grown to its size, which keeps these bytes and
    // reads as zeros from there on. The size has to be larger than the start; a smaller one would
    // cut it off.
    f.bytes(under, start);
    std::uintmax_t most = static_cast<std::uintmax_t>(std::numeric_limits<off_t>::max());
    // Where off_t has 64 bits the size is taken as given. With 32 bits the case that asks for 4
    // GiB gets 2^31 - 1 bytes, since a larger size could not be set.
    fs::resize_file(f.root / under, std::min(size, most));
}

// A folder beside the root, for links out of it.
fs::path beside()
{
    // The name is also written out in the cases that use "..": subway/../../check-beside/b/ climbs
    // from subway/ past the root into the scratch root. It works only while the tests' folders lie
    // directly in the scratch root and this name stays as it is.
    fs::path b = fixture::scratch_root() / "check-beside";
    // Made by the first case that asks for it and shared by the later ones, which link to it but
    // do not write to it.
    if (!fs::exists(b)) {
        // The targets really exist. The finding expected is that the path leaves the folder; if
        // the files were absent, a check that followed the link could pass by reporting a missing
        // file.
        fixture::write_file(b / "secret.txt", "secret\n");
        fixture::write_file(b / "b" / "stationlist.txt", "다역 100 100 다역.txt\n");
    }
    return b;
}

// Entries that could make a reader hang, read without end or leave the folder. Each case expects
// one finding that says what stands there, and the time limit in run_cases turns a hang into a
// failure. Trouble with a page is reported at the station's line in the list, and trouble with a
// map's folder at its line in the catalogue, since that is where the name is written.
TEST(check, hostile_folders)
{
    const std::string list = "subway/a/stationlist.txt";
    const std::string waits = "is a FIFO, not a file: the viewer waits for ever opening it";
    // Followed by the path as the data spells it and, for a link, by " leads to " and the target.
    // A path that leaves by ".." is quoted without a target.
    const std::string outside = "the viewer would read outside the data folder: ";
    const std::string grey = "the viewer shows a plain grey picture instead";
    const std::string font_stop = "the viewer stops at start with \"Font not found !\"";
    // Not const, unlike the tables passed straight to run_cases: the device cases at the end are
    // added only where they can be made. The oversized files pass their limits narrowly, the font
    // by a single byte with (64 << 20) + 1 against 67108864. Pages, settings and pictures have no
    // such error: they are read as far as they are used, and the rest is ignored.
    std::vector<check_case> cases = {
        // A FIFO where each file should be: never opened, so check does not wait.
        {"a FIFO for the catalogue", [](folder &f) { put_fifo(f, "subway/maps.txt"); },
         {{"subway/maps.txt", 0, "error", "the catalogue " + waits}}, 1},
        {"a FIFO for the font", [](folder &f) { put_fifo(f, "gulim.ttf"); },
         {{"gulim.ttf", 0, "error", "the font " + waits}}, 1},
        {"a FIFO for the settings", [](folder &f) { put_fifo(f, "subway/sub_data.txt"); },
         {{"subway/sub_data.txt", 0, "error", "the settings file " + waits}}, 1},
        {"a FIFO for a map picture", [](folder &f) { put_fifo(f, "subway/a/subway.bmp"); },
         {{"subway/a/subway.bmp", 0, "error", "the map picture " + waits}}, 1},
        {"a FIFO for a thumbnail", [](folder &f) { put_fifo(f, "subway/a/thumb.bmp"); },
         {{"subway/a/thumb.bmp", 0, "error", "the thumbnail " + waits}}, 1},
        {"a FIFO for a station list", [&](folder &f) { put_fifo(f, list); },
         {{list, 0, "error", "the station list " + waits}}, 1},
        {"a FIFO for a page", [](folder &f) { put_fifo(f, "subway/a/ga.txt"); },
         {{list, 1, "error", "the information file \"ga.txt\" " + waits}}, 1},
        {"a FIFO for a page picture", [](folder &f) { put_fifo(f, "subway/exit.bmp"); },
         {{"subway/exit.bmp", 0, "error", "the picture " + waits}}, 1},
        // A socket or a folder: said what it is, and what the viewer makes of it.
        {"a socket for the catalogue", [](folder &f) { put_socket(f, "subway/maps.txt"); },
         {{"subway/maps.txt", 0, "error", "the catalogue is a socket, not a file: the viewer finds no map in it"}}, 1},
        {"a folder for the catalogue", [](folder &f) { put_folder(f, "subway/maps.txt"); },
         {{"subway/maps.txt", 0, "error", "the catalogue is a folder, not a file: the viewer finds no map in it"}}, 1},
        {"a FIFO for a map's folder", [](folder &f) { put_fifo(f, "subway/b"); },
         {{"subway/maps.txt", 2, "error", "the folder subway/b/ is a FIFO, not a folder: its map is not checked"}}, 1},
        {"a file for a map's folder", [](folder &f) { f.remove("subway/b"); f.bytes("subway/b", "x"); },
         {{"subway/maps.txt", 2, "error", "the folder subway/b/ is a file, not a folder: its map is not checked"}}, 1},
        {"a folder for the font", [](folder &f) { put_folder(f, "gulim.ttf"); },
         {{"gulim.ttf", 0, "error", "the font is a folder, not a file: " + font_stop}}, 1},
        {"a socket for the settings", [](folder &f) { put_socket(f, "subway/sub_data.txt"); },
         {{"subway/sub_data.txt", 0, "warning", "the settings file is a socket, not a file: the viewer starts on map 0 at 100 %"}}, 0},
        {"a folder for a map picture", [](folder &f) { put_folder(f, "subway/a/subway.bmp"); },
         {{"subway/a/subway.bmp", 0, "error", "the map picture is a folder, not a file: " + grey}}, 1},
        {"a socket for a thumbnail", [](folder &f) { put_socket(f, "subway/a/thumb.bmp"); },
         {{"subway/a/thumb.bmp", 0, "warning", "the thumbnail is a socket, not a file: the viewer makes one of 87 x 65 from the map"}}, 0},
        {"a folder for a station list", [&](folder &f) { put_folder(f, list); },
         {{list, 0, "warning", "the station list is a folder, not a file: the map has no stations"}}, 0},
        {"a socket for a page", [](folder &f) { put_socket(f, "subway/a/na.txt"); },
         {{list, 2, "warning", "the information file \"na.txt\" is a socket, not a file: a tap on \"나역\" shows no text"}}, 0},
        {"a folder for a page picture", [](folder &f) { put_folder(f, "subway/info_back.bmp"); },
         {{"subway/info_back.bmp", 0, "warning", "the picture is a folder, not a file: the page is cleared to white instead"}}, 0},
        // Links to /dev/zero: outside the folder, so never read.
        {"the catalogue a link to /dev/zero", [](folder &f) { put_link(f, "subway/maps.txt", "/dev/zero"); },
         {{"subway/maps.txt", 0, "error", outside + "subway/maps.txt leads to /dev/zero"}}, 1},
        {"the font a link to /dev/zero", [](folder &f) { put_link(f, "gulim.ttf", "/dev/zero"); },
         {{"gulim.ttf", 0, "error", outside + "gulim.ttf leads to /dev/zero"}}, 1},
        {"a map picture a link to /dev/zero", [](folder &f) { put_link(f, "subway/a/subway.bmp", "/dev/zero"); },
         {{"subway/a/subway.bmp", 0, "error", outside + "subway/a/subway.bmp leads to /dev/zero"}}, 1},
        {"a station list a link to /dev/zero", [&](folder &f) { put_link(f, list, "/dev/zero"); },
         {{list, 0, "error", outside + list + " leads to /dev/zero"}}, 1},
        {"a page a link to /dev/zero", [](folder &f) { put_link(f, "subway/a/ga.txt", "/dev/zero"); },
         {{list, 1, "error", outside + "subway/a/ga.txt leads to /dev/zero"}}, 1},
        {"the settings a link to /dev/zero", [](folder &f) { put_link(f, "subway/sub_data.txt", "/dev/zero"); },
         {{"subway/sub_data.txt", 0, "error", outside + "subway/sub_data.txt leads to /dev/zero"}}, 1},
        // Larger than any the viewer uses: a finding, not a read to the end.
        {"an oversized catalogue",
         [](folder &f) { f.bytes("subway/maps.txt", euckr("가노선 subway/a/\n") + std::string(688128, ' ')); },
         {{"subway/maps.txt", 0, "error", "the catalogue is larger than the 688128 bytes the kit reads of it: it is not checked"}}, 1},
        {"an oversized station list",
         [&](folder &f) { f.bytes(list, euckr("가역 400 300 ga.txt\n") + std::string(3145728, '\n')); },
         {{list, 0, "error", "the station list is larger than the 3145728 bytes the kit reads of it: it is not checked"}}, 1},
        {"an oversized font", [](folder &f) { put_sparse(f, "gulim.ttf", "", (64 << 20) + 1); },
         {{"gulim.ttf", 0, "error", "the font is larger than the 67108864 bytes the kit reads of it: it is not checked"}}, 1},
        {"an oversized page: read as far as the page reads",
         [](folder &f) { f.text("subway/a/ga.txt", lines_of_x(1 << 20)); },
         {{"subway/a/ga.txt", 1024, "warning", "the file is longer than the 1023 rows the page holds"}}, 0},
        {"oversized settings: the viewer reads their start",
         [](folder &f) { put_sparse(f, "subway/sub_data.txt", "1 0.700000 ", 64 << 20); }, {}, 0},
        {"a map picture far longer than its rows: read to its rows",
         [](folder &f) {
             // Read before put_sparse replaces the file at the same path. It is the sound 600 x
             // 400 picture, so header and rows are good and only the zeros after them are too
             // many.
             std::string start = fixture::read_file(f.root / "subway/b/subway.bmp");
             // The LL is needed: shifting a 32-bit int by 32 is undefined. The size is 4 GiB,
             // which a check that read the whole file would have to take into memory.
             put_sparse(f, "subway/b/subway.bmp", start, 1LL << 32);
         },
         {}, 0},
        // Paths that leave the folder, by ".." or by a link.
        {"a catalogue prefix with ..",
         [](folder &f) { f.text("subway/maps.txt", "가노선 subway/a/\n나노선 subway/../../check-beside/b/\n"); },
         {{"subway/maps.txt", 2, "error", outside + "subway/../../check-beside/b/"}}, 1},
        {"a catalogue folder that is a link out",
         [](folder &f) { put_link(f, "subway/b", beside() / "b"); },
         {{"subway/maps.txt", 2, "error", outside + "subway/b/ leads to " + (beside() / "b").string()}}, 1},
        {"a station's file name with ..",
         [&](folder &f) { f.text(list, "가역 400 300 ga.txt\n나역 500 300 ../../../check-beside/secret.txt\n"); },
         {{list, 2, "error", outside + "subway/a/../../../check-beside/secret.txt"}}, 1},
        {"a page that is a link out",
         [](folder &f) { put_link(f, "subway/a/na.txt", beside() / "secret.txt"); },
         {{list, 2, "error", outside + "subway/a/na.txt leads to " + (beside() / "secret.txt").string()}}, 1},
        // Numbers at the ends of what the files can hold.
        {"stations at the ends of int",
         [&](folder &f) {
             // Both coordinates sit at the ends of a 32-bit int, where adding the 6 pixels of the
             // hit area to 2147483647, or taking them from -2147483648, would overflow. The
             // numbers must come out unchanged in the message, with one error for each station and
             // no advice on where to move it.
             f.text(list, "가역 400 300 ga.txt\n나역 500 300 na.txt\n라역 2147483647 -2147483648 ga.txt\n"
                          "마역 -2147483648 2147483647 ga.txt\n");
         },
         {{list, 3, "error", "\"라역\" is at (2147483647, -2147483648), outside the 800 x 600 picture: no tap reaches it"},
          {list, 4, "error", "\"마역\" is at (-2147483648, 2147483647), outside the 800 x 600 picture: no tap reaches it"}}, 1},
        {"a bitmap height of -2^31",
         [](folder &f) { f.bytes("subway/a/subway.bmp", raw_bmp(800, INT_MIN, 24, 0, 0)); },
         {{"subway/a/subway.bmp", 0, "error", "the map picture is 2147483648 pixels tall, over 32767, as far as the view can address: " + grey}}, 1},
    };
    // A device node, where this user may make one.
    folder probe{fixture::fresh_folder("mknod-probe")};
    // Making a device node usually takes special rights, so one is tried in a folder of its own
    // first. Device 1, 3 is /dev/null on Linux. Where the call fails the two cases are left out
    // and the others run as before.
    if (::mknod((probe.root / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        auto put_device = [](folder &f, const std::string &under) {
            // As with the FIFO, the name has to be free, because mknod does not replace an
            // existing file.
            f.remove(under);
            ASSERT_EQ(::mknod((f.root / under).c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        };
        // The lambda copies put_device, which lives only in this block; run_cases calls it after
        // the block has ended, when a reference would no longer be valid.
        cases.push_back({"a device for the catalogue", [=](folder &f) { put_device(f, "subway/maps.txt"); },
                         {{"subway/maps.txt", 0, "error", "the catalogue is a device, not a file"}}, 1});
        cases.push_back({"a device for a page", [=](folder &f) { put_device(f, "subway/a/ga.txt"); },
                         {{list, 1, "warning", "the information file \"ga.txt\" is a device, not a file"}}, 0});
    }
    // Called last, once the table has its final length.
    run_cases(cases);
}

// Status 2 means that there was nothing to check, as against 1 for a folder that was checked and
// has errors.
TEST(check, unreadable_roots)
{
    fs::path none = fixture::scratch_root() / "no-such-folder";
    kit::run_result r = kit::run({"check", none.string()});
    EXPECT_EQ(r.status, 2);
    // The reason goes to standard output in the form of a finding, and the closing line says "not
    // checked" in place of the counts, so that a summary with 0 errors cannot be mistaken for a
    // clean result.
    EXPECT_EQ(r.out, none.string() + ": error: cannot read the data folder: No such file or directory\n" +
                         none.string() + ": not checked\n");
    // A plain file given as the root exists and can be opened, so it takes a different path from
    // the missing folder: the message has to say "not a folder" and not repeat a system error.
    fs::path file = fixture::fresh_folder("root-file") / "plain";
    write_file(file, "x");
    r = kit::run({"check", file.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(": error: cannot read the data folder: not a folder"), std::string::npos);
}

// The real samples are checked in two forms, one with relative prefixes and one with prefixes
// under KIT_DEVICE_ROOT, and each needs its own --device-root, as a prefix outside the root given
// is an error. A change to a rule of check that the samples break shows up here.
TEST(check, the_sample_data_checks_clean)
{
    kit::run_result r = kit::run({"check", "--device-root", "./", KIT_REAL_SAMPLE});
    EXPECT_EQ(r.status, 0) << r.out;
    // The comparison of the whole output below covers this and the next line too; these two tell
    // at once which level a failure has, and the output printed with them shows where.
    EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
    // The one map without a thumbnail of its own, as the samples intend.
    EXPECT_EQ(r.out, std::string(KIT_REAL_SAMPLE) +
                         "/subway/daegu/thumb.bmp: note: no thumbnail: the viewer makes one of 85 x 65 from the map\n" +
                         KIT_REAL_SAMPLE + ": 3 maps, 279 stations, 279 pages checked: 0 errors, 0 warnings, 1 note\n");
    // For the device form only the counts are compared. They equal those of the relative form, as
    // it is the same three maps and 279 stations.
    r = kit::run({"check", "--device-root", KIT_DEVICE_ROOT, KIT_DEVICE_SAMPLE});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(": 3 maps, 279 stations, 279 pages checked: 0 errors, 0 warnings, 1 note"),
              std::string::npos) << r.out;
}

// Mistakes on the command line are told apart from findings by where they go: the message is on
// standard error and standard output stays empty.
TEST(check, bad_arguments)
{
    struct bad {
        std::vector<std::string> args;
        // Looked for anywhere in standard error. The three that end in "\n" also fix that nothing
        // follows the message on its line.
        const char *message;
    };
    // The budget rows try the ends of what a double can hold. 400 nines overflow and must be
    // refused as too large; a 1 after 400 zeros becomes 0 and must be refused as not above 0.
    // 0.0000001 MiB is a valid number but only about a tenth of a byte. "12k" and "0x20" must be
    // refused as a whole, though a lenient parser would take 12 or 32 from them. Each element
    // names its type so that the braces form one list the loop can walk.
    for (const bad &b : {bad{{"check"}, "usage: subway-data check"},
                         bad{{"check", "a", "b"}, "usage: subway-data check"},
                         bad{{"check", "--budget"}, "--budget needs a value"},
                         bad{{"check", "--budget", "0", "x"}, "--budget '0': the budget, a number of MiB, must be above 0"},
                         bad{{"check", "--budget", "12k", "x"}, "--budget '12k': the budget, a number of MiB, is not a decimal number"},
                         bad{{"check", "--budget", "0x20", "x"}, "--budget '0x20': the budget, a number of MiB, is not a decimal number"},
                         bad{{"check", "--budget", std::string(400, '9'), "x"}, "must be at most 1048576\n"},
                         bad{{"check", "--budget", "0." + std::string(400, '0') + "1", "x"}, "must be above 0\n"},
                         bad{{"check", "--budget", "0.0000001", "x"}, "must be at least one byte\n"},
                         bad{{"check", "--device-root", "mnt", "x"}, "the device root must be an absolute folder"},
                         bad{{"check", "--frobnicate", "x"}, "unknown option '--frobnicate'"}}) {
        // The folder "x" need not exist. Options are judged before the folder is looked at;
        // otherwise the message about an unreadable data folder would be on standard output, which
        // has to be empty.
        kit::run_result r = kit::run(b.args);
        EXPECT_EQ(r.status, 2) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Asked for, the help is a success: status 0 and standard output, unlike the usage line for a
    // missing folder.
    kit::run_result r = kit::run({"check", "--help"});
    EXPECT_EQ(r.status, 0);
    // The line format the help promises is the one run_cases puts together as the head, so a
    // change to the format has to be made in both places.
    EXPECT_NE(r.out.find("PATH[:LINE]: error|warning|note: message"), std::string::npos);
}

}  // namespace
