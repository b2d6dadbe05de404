// The pipeline import and draw share: one finding printer, one rule pass over the model, one
// writer that writes nothing while there is an error; rows of both verbs side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/device/finding.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Checks how findings are printed, ordered and counted, then drives the import and draw verbs
// through kit::run on small sources written to disk. A table row's make function fills a source
// folder with import_source or draw_source, and often spoils one part of it. failed_run then runs
// the verb onto a destination that already holds a file, and checks that the run fails and changes
// nothing there. The test compares the output with the row's expected text once under() has put
// the real source path in. A separate test runs the unspoilt fixtures to success, so a broken
// fixture cannot pass for a broken rule.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// The printer: one finding is one line, whatever bytes came from outside

TEST(FindingPrinter, ShowsEveryOutsideByteSafelyOnOneLine)
{
    // One printed finding: what names the row in a failure message, f goes in, and line is the
    // exact text expected back, without a line end.
    struct row {
        const char *what;
        finding f;
        std::string line;
    };
    // Builds a finding in one expression so that each table row fits on a line or two. A line or
    // column of 0 stands for "not known", and the rows expect it to be left out of the printed
    // place.
    auto at = [](std::string path, int line, int column, level l, std::string message) {
        finding f;
        f.path = std::move(path);
        f.line = line;
        f.column = column;
        f.severity = l;
        f.message = std::move(message);
        return f;
    };
    // Escapes are expected byte by byte as \xNN, with short forms for line end, carriage return
    // and tab. The NUL row passes a length of 4, since a plain C string would end at the NUL.
    // "\xc2\x9b" is split from "31m" because a hex escape takes in every hex digit that follows
    // and would swallow the 3 and the 1. The cut sequence is the first two bytes of the three that
    // make 가 (EA B0 80), so a printer that only looked at lead bytes would let it through.
    const std::vector<row> rows = {
        {"a file as a whole", at("m/map.png", 0, 0, level::error, "is cut"), "m/map.png: error: is cut"},
        {"a line", at("maps.csv", 3, 0, level::warning, "w"), "maps.csv:3: warning: w"},
        {"a line and a column", at("a.txt", 2, 4, level::note, "n"), "a.txt:2:4: note: n"},
        {"a column without a line is not told", at("a.txt", 0, 4, level::note, "n"), "a.txt: note: n"},
        {"Korean text stays as it is", at("지도/역.txt", 1, 0, level::error, "\"가역\" 똠"),
         "지도/역.txt:1: error: \"가역\" 똠"},
        {"a line end in a message cannot start a forged finding",
         at("maps.csv", 2, 0, level::error, "name \"a\nmaps.csv:1: error: forged\""),
         "maps.csv:2: error: name \"a\\nmaps.csv:1: error: forged\""},
        {"carriage return and tab", at("x", 0, 0, level::error, "a\rb\tc"), "x: error: a\\rb\\tc"},
        {"a terminal escape", at("x", 0, 0, level::error, "\x1b[31mred"), "x: error: \\x1b[31mred"},
        {"NUL and DEL", at("x", 0, 0, level::error, std::string("a\0b\x7f", 4)),
         "x: error: a\\x00b\\x7f"},
        {"a byte that is no UTF-8", at("x", 0, 0, level::error, "\xff\xfe"), "x: error: \\xff\\xfe"},
        {"an overlong form", at("x", 0, 0, level::error, "\xc0\xaf"), "x: error: \\xc0\\xaf"},
        {"a cut sequence", at("x", 0, 0, level::error, "\xea\xb0"), "x: error: \\xea\\xb0"},
        {"a C1 control (CSI)", at("x", 0, 0, level::error, "\xc2\x9b" "31m"), "x: error: \\xc2\\x9b31m"},
        {"a path with a line end", at("a\nb.txt", 1, 0, level::error, "m"), "a\\nb.txt:1: error: m"},
    };
    // EXPECT rather than ASSERT, so one bad row does not hide the result of the rows after it.
    for (const row &r : rows)
        EXPECT_EQ(finding_line(r.f), r.line) << r.what;

    // Related places follow the message as "(see path:line)" in the order they were added. They
    // obey the rules of the main place: a column of 0 is left out, and a line end in the path is
    // escaped, so a second path cannot break the line either.
    finding with = at("maps.csv", 3, 0, level::error, "one folder");
    with.related.push_back({"maps.csv", 2, 0});
    with.related.push_back({"other\n.csv", 7, 5});
    EXPECT_EQ(finding_line(with),
              "maps.csv:3: error: one folder (see maps.csv:2) (see other\\n.csv:7:5)");
}

// Files are ranked by their place in the list handed to in_file_order, not by name: maps.csv comes
// before b.txt because the list says so. A path that is not in the list, here "stray", goes last.
// A listed file without findings, here a.txt, adds nothing.
TEST(FindingPrinter, OrdersByFileAsReadThenByLineKeepingTiesInOrder)
{
    // Severity is left at the finding's default, and the counts further down depend on that
    // default being error.
    auto at = [](std::string path, int line, std::string message) {
        finding f;
        f.path = std::move(path);
        f.line = line;
        f.message = std::move(message);
        return f;
    };
    std::vector<finding> found = {at("b.txt", 3, "b3"), at("maps.csv", 23, "m23"),
                                  at("stray", 0, "s"),  at("maps.csv", 6, "m6 first"),
                                  at("b.txt", 1, "b1"), at("maps.csv", 6, "m6 second"),
                                  at("maps.csv", 0, "m0")};
    std::vector<std::string> order;
    for (const finding &f : in_file_order(found, {"maps.csv", "a.txt", "b.txt"}))
        order.push_back(f.message);
    EXPECT_EQ(order, (std::vector<std::string>{"m0", "m6 first", "m6 second", "m23", "b1", "b3", "s"}));

    // Of the seven findings one becomes a warning and one a note, which leaves 5 errors. The text
    // also pins the singular and plural forms: "5 errors" but "1 warning" and "1 note".
    std::vector<finding> counted = found;
    counted[0].severity = level::warning;
    counted[2].severity = level::note;
    finding_counts c = count_findings(counted);
    EXPECT_EQ(counts_text(c), "5 errors, 1 warning, 1 note");
    EXPECT_TRUE(has_error(counted));
    // A list of just the warning and the note has no error, so neither severity may count as one.
    EXPECT_FALSE(has_error({counted[0], counted[2]}));
}

// ---------------------------------------------------------------------------------------------
// The rule pass and the writer, once for every front end

// A SOURCE for import: maps.csv naming each folder given, each with a 600 x 400 picture and
// the stations given (name,x,y), each with its page.
struct import_source {
    // Folder that stands for SOURCE. The struct holds nothing else, so a temporary such as
    // import_source{r}.map("m") does the whole job, and several calls on one root build several
    // maps.
    fs::path root;
    void map(const std::string &folder, const std::string &stations = "가,100,100\n")
    {
        fixture::device_folder f{root};
        f.bmp(folder + "/map.bmp", 600, 400);
        fixture::write_file(root / folder / "stations.csv", "name,x,y\n" + stations);
        // Each station gets a page named after it, taken from the text before the first comma. A
        // row that later points a station at another page file leaves this one unused, which is
        // why some expected outputs carry a "not used" note for 가.txt.
        for (const std::string &row : fixture::lines_of(stations)) {
            std::string name = row.substr(0, row.find(','));
            fixture::write_file(root / folder / (name + ".txt"), name + " 역\n");
        }
    }
};

// Sources for draw: catalogue.txt and a map.txt per folder, 800 x 600 on a grid of 20.
struct draw_source {
    fs::path root;
    // last_x is the third station's column in grid units, and the grid of 20 turns it into pixels:
    // 30 gives 600, 39 gives 780, still inside the 800 wide picture, 40 gives 800, just outside,
    // and 50 gives 1000. catalogue.txt is left to the caller.
    void map(const std::string &folder, int last_x = 30)
    {
        fixture::write_file(root / folder / "map.txt",
                  "name 시험\ntitle 시험 노선도\nsize 800 600\ngrid 20\nthumb yes\nfiles ascii\n"
                  "legend 26 14\nline a 가선 #0052A4 남색 end end\n"
                  "station 가역 10 10 n\nstation 나역 20 10 n\nstation 다역 " +
                      std::to_string(last_x) + " 10 n\npath a 가역 나역 다역\n");
    }
};

// part with each '@' made root's path and a "/"
std::string under(const fs::path &root, const std::string &part)
{
    // An '@' is replaced wherever it stands, so a "(see @maps.csv:2)" inside a message is filled
    // in as well. There is no way to write a literal '@' in an expected line. Going byte by byte
    // does not harm Korean text, as no byte of a multi-byte UTF-8 character has the value of '@'.
    std::string out;
    for (char c : part)
        out += c == '@' ? root.string() + "/" : std::string(1, c);
    return out;
}

// text of file with its first from replaced by to
void edit(const fs::path &file, const std::string &from, const std::string &to)
{
    std::string text = fixture::read_file(file);
    std::size_t at = text.find(from);
    // The check keeps a fixture change from silently turning an edit into nothing, after which the
    // row would run on an unspoilt source. ASSERT_NE returns from edit alone, so the caller
    // carries on with the file as it was, and the test is already marked failed.
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    fixture::write_file(file, text);
}

// Runs verb on the source make fills, onto a DEST that holds what the device saved; the run
// must fail and write nothing. Its output is returned.
kit::run_result failed_run(const char *verb, const std::function<void(const fs::path &)> &make,
                           fs::path *root_out, fs::path *dest_out)
{
    // The checks below are EXPECTs because ASSERT macros need a function that returns void, and
    // this one returns the run. The two folders go back through pointers, since callers need their
    // paths to build the expected text.
    fs::path root = fixture::fresh_folder("pipeline_source");
    fs::path dest = fixture::fresh_folder("pipeline_dest");
    fixture::write_file(dest / "subway/sub_data.txt", "0 1\n");  // what the device saved
    // Taken after the device's file is in place and before the run, so that this file counts as
    // part of what must survive.
    std::vector<std::string> before = kit::tree_of(dest);
    make(root);
    kit::run_result r = kit::run({verb, "--data-root", "./", root.string(), dest.string()}, 120);
    // Status 1 is the ordinary refusal over faults in the source. A crash or some other failure
    // would show as a different status, with both output streams printed to explain it.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "; " + dest.string() + " is left as it was")) << r.out;
    EXPECT_FALSE(contains(r.out, "written to")) << r.out;
    EXPECT_EQ(kit::tree_of(dest), before) << "nothing is written";
    // These names are joined straight onto the destination's path, without a slash, so they are
    // neighbours of the folder and not inside it. The tree comparison above cannot see them, and a
    // leftover there has to be looked for on its own.
    for (const char *beside : {".subway-data-new", ".subway-data-old"})
        EXPECT_FALSE(fs::exists(dest.string() + beside)) << beside;
    *root_out = root;
    *dest_out = dest;
    return r;
}

// A rule as one front end meets it: the source that breaks it and every line of the run.
struct verb_case {
    // Called with the source root after the destination has been prepared. It writes whatever the
    // row needs there, catalogue included.
    std::function<void(const fs::path &root)> make;
    std::vector<std::string> said;       // the findings, each '@' standing for the source
                                         // folder and a "/"
    std::string counts;                  // as the last line counts them
};

struct rule_case {
    const char *rule;
    verb_case import, draw;
};

// Used to reach byte limits with Korean text. 가 is two bytes in EUC-KR but three in UTF-8, so 40
// of them are 80 bytes by the viewer's count and 120 in the source file.
std::string repeated(const std::string &s, int n)
{
    std::string out;
    for (int k = 0; k < n; k++)
        out += s;
    return out;
}

// The rule pass is one for every front end: each rule broken in import's sources and in
// draw's gives the same finding, at the line of the file that broke it, and nothing written.
// A rule one front end's sources cannot break (a blank in a map name: draw's name record is
// one word) is a row of the next table, for the front end that can.
TEST(Pipeline, EachRuleIsOneForEveryFrontEndAndAFaultWritesNothing)
{
    // The long tails of messages are kept here once because both verbs must print them word for
    // word. A difference between the verbs then shows up as a failed row.
    const std::string fat = " on the device, whose FAT card takes names that differ only in case "
                            "for one: give another name";
    const std::string allowed = ": only letters a-z and A-Z, digits, '_', '-' and '.': the viewer "
                                "opens the picture under the EUC-KR name and the pages under the "
                                "UTF-8 one";
    // With "./subway/" before it and a slash after it the prefix is 9 + 240 + 1 = 250 bytes, over
    // the limit of 240. The name itself still fits the 255 bytes that common file systems allow,
    // so the source folder can be created.
    const std::string long_folder(240, 'f');
    const std::string long_name = repeated("가", 40);
    // 128 syllables of two bytes make 256 in EUC-KR, one more than the 255 allowed.
    const std::string too_long_station = repeated("가", 128);
    const std::string reserved =
        " must be a plain file name without blanks or control characters, not beginning with '.' "
        "and not, in any case, one of subway.bmp, thumb.bmp, stationlist.txt, maps.txt, "
        "sub_data.txt, info_back.bmp, exit.bmp, scrolltop.bmp, scrollbtm.bmp, gulim.ttf";
    // Rows that capture by reference use the strings above, which is sound because the table is
    // run inside this same test. The expected lines are the complete list for a run, in printed
    // order, so a row must also name side effects such as notes on unused pages.
    const std::vector<rule_case> cases = {
        {"folders that differ only in case are one folder on the card",
         {[](const fs::path &r) {
              // The two folders differ only in case, so the source has to lie on a file system
              // that tells case apart for both to exist. The later name is the one at fault, and
              // the earlier one is given as the related place.
              fixture::write_file(r / "maps.csv", "name,folder\n항구,harbour\n큰항구,Harbour\n");
              import_source{r}.map("harbour");
              import_source{r}.map("Harbour");
          },
          {"@maps.csv:3: error: folder \"Harbour\" is the folder \"harbour\"" + fat + " (see @maps.csv:2)"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "harbour\nHarbour\n");
              draw_source{r}.map("harbour");
              draw_source{r}.map("Harbour");
          },
          {"@catalogue.txt:2: error: folder \"Harbour\" is the folder \"harbour\"" + fat +
           " (see @catalogue.txt:1)"},
          "1 error, 0 warnings, 0 notes"}},
        {"a folder named twice",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n하나,m\n둘,m\n");
              import_source{r}.map("m");
          },
          {"@maps.csv:3: error: folder \"m\": named twice in the catalogue (see @maps.csv:2)"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "m\nm\n");
              draw_source{r}.map("m");
          },
          {"@catalogue.txt:2: error: folder \"m\": named twice in the catalogue (see @catalogue.txt:1)"},
          "1 error, 0 warnings, 0 notes"}},
        {"a folder named as the device's own file, in another case",
         {[](const fs::path &r) {
              // Each character of this name is allowed in a folder name, so only the comparison
              // with the device's own files, made without regard to case, can refuse it.
              fixture::write_file(r / "maps.csv", "name,folder\n설정,Sub_Data.txt\n");
              import_source{r}.map("Sub_Data.txt");
          },
          {"@maps.csv:2: error: folder \"Sub_Data.txt\": is the name of the device's own file "
           "sub_data.txt (in any case), which the folder would take the place of"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "Sub_Data.txt\n");
              draw_source{r}.map("Sub_Data.txt");
          },
          {"@catalogue.txt:1: error: folder \"Sub_Data.txt\": is the name of the device's own file "
           "sub_data.txt (in any case), which the folder would take the place of"},
          "1 error, 0 warnings, 0 notes"}},
        {"a folder name with a character not allowed, named",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,a+b\n");
              import_source{r}.map("a+b");
          },
          {"@maps.csv:2: error: folder \"a+b\": character 2, '+' (U+002B), is not allowed" + allowed},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "a+b\n");
              draw_source{r}.map("a+b");
          },
          {"@catalogue.txt:1: error: folder \"a+b\": character 2, '+' (U+002B), is not allowed" + allowed},
          "1 error, 0 warnings, 0 notes"}},
        {"a folder name beginning with '-'",
         {[](const fs::path &r) {
              // '-' is in the allowed set, so the fault here is its place at the front. The row
              // shows that this gives a message of its own and not the one about characters.
              fixture::write_file(r / "maps.csv", "name,folder\n시험,-n\n");
              import_source{r}.map("-n");
          },
          {"@maps.csv:2: error: folder \"-n\": may not begin with '.' or '-'"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "-n\n");
              draw_source{r}.map("-n");
          },
          {"@catalogue.txt:1: error: folder \"-n\": may not begin with '.' or '-'"},
          "1 error, 0 warnings, 0 notes"}},
        {"a catalogue prefix over 240 bytes, and the page paths under it over 255",
         {[&](const fs::path &r) {
              // One long folder breaks two limits. The prefix is 250 bytes, and the page path adds
              // 가.txt, 6 bytes in EUC-KR, to make 256, one over 255. The prefix fault does not
              // stop the stations from being checked.
              fixture::write_file(r / "maps.csv", "name,folder\n시험," + long_folder + "\n");
              import_source{r}.map(long_folder);
          },
          {"@maps.csv:2: error: folder \"" + long_folder + "\": the catalogue prefix ./subway/" +
               long_folder + "/ is longer than 240 bytes",
           "@" + long_folder + "/stations.csv:2: error: the page's path ./subway/" + long_folder +
               "/가.txt is longer than 255 bytes in EUC-KR"},
          "2 errors, 0 warnings, 0 notes"},
         {[&](const fs::path &r) {
              // With "files ascii" the pages are called s0001.txt and so on, 9 bytes each, so the
              // path is 250 + 9 = 259. Each of the three stations is told at its own line, 9 to
              // 11, which with the prefix makes 4 errors.
              fixture::write_file(r / "catalogue.txt", long_folder + "\n");
              draw_source{r}.map(long_folder);
          },
          {"@catalogue.txt:1: error: folder \"" + long_folder + "\": the catalogue prefix ./subway/" +
               long_folder + "/ is longer than 240 bytes",
           "@" + long_folder + "/map.txt:9: error: the page's path ./subway/" + long_folder +
               "/s0001.txt is longer than 255 bytes in EUC-KR",
           "@" + long_folder + "/map.txt:10: error: the page's path ./subway/" + long_folder +
               "/s0002.txt is longer than 255 bytes in EUC-KR",
           "@" + long_folder + "/map.txt:11: error: the page's path ./subway/" + long_folder +
               "/s0003.txt is longer than 255 bytes in EUC-KR"},
          "4 errors, 0 warnings, 0 notes"}},
        {"a map name over the 79 bytes the viewer keeps",
         {[&](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n" + long_name + ",m\n");
              import_source{r}.map("m");
          },
          {"@maps.csv:2: error: map name \"" + long_name + "\" is 80 bytes in EUC-KR; the viewer keeps 79"},
          "1 error, 0 warnings, 0 notes"},
         {[&](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              edit(r / "t/map.txt", "name 시험", "name " + long_name);
          },
          {"@t/map.txt:1: error: map name \"" + long_name + "\" is 80 bytes in EUC-KR; the viewer keeps 79"},
          "1 error, 0 warnings, 0 notes"}},
        {"22 maps, one more than the viewer reads",
         {[](const fs::path &r) {
              std::string csv = "name,folder\n";
              for (int k = 1; k <= 22; k++)
                  csv += "지도" + std::to_string(k) + ",m" + std::to_string(k) + "\n";
              fixture::write_file(r / "maps.csv", csv);
              for (int k = 1; k <= 22; k++)
                  import_source{r}.map("m" + std::to_string(k));
          },
          {"@maps.csv:23: error: more than 21 maps; the viewer reads only the first 21"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              std::string catalogue;
              for (int k = 1; k <= 22; k++) {
                  catalogue += "m" + std::to_string(k) + "\n";
                  draw_source{r}.map("m" + std::to_string(k));
              }
              fixture::write_file(r / "catalogue.txt", catalogue);
          },
          {"@catalogue.txt:22: error: more than 21 maps; the viewer reads only the first 21"},
          "1 error, 0 warnings, 0 notes"}},
        {"257 stations, one more than the viewer reads",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              std::string rows;
              for (int k = 0; k < 257; k++)
                  rows += "역" + std::to_string(k) + "," + std::to_string(10 + 2 * k) + ",100\n";
              import_source{r}.map("m", rows);
          },
          {"@m/stations.csv:258: error: more than 256 stations; the viewer reads only the first 256"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              std::string stations, path = "path a";
              for (int k = 0; k < 257; k++) {
                  stations += "station 역" + std::to_string(k) + " " + std::to_string(1 + k) + " 10 n\n";
                  path += " 역" + std::to_string(k);
              }
              // The last station is at column 257, which the grid of 20 turns into pixel 5140. The
              // picture is widened to 6000 to hold it, or the row would also collect stations
              // outside the picture.
              edit(r / "t/map.txt", "size 800 600", "size 6000 600");
              edit(r / "t/map.txt", "station 가역 10 10 n\nstation 나역 20 10 n\nstation 다역 30 10 n\n"
                                    "path a 가역 나역 다역\n", stations + path + "\n");
          },
          {"@t/map.txt:265: error: more than 256 stations; the viewer reads only the first 256"},
          "1 error, 0 warnings, 0 notes"}},
        {"a station name over 255 bytes",
         {[&](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              import_source{r}.map("m");
              // 가 has an empty file field and is still given its page 가.txt, as the absence of a
              // "not used" note shows. The overlong station names a short page file, since its own
              // name with .txt would be too long for a file name.
              fixture::write_file(r / "m/stations.csv", "name,x,y,file\n가,100,100,\n" + too_long_station +
                                                  ",200,100,s.txt\n");
              fixture::write_file(r / "m/s.txt", "역\n");
          },
          {"@m/stations.csv:3: error: station name \"" + too_long_station +
           "\" is longer than 255 bytes in EUC-KR"},
          "1 error, 0 warnings, 0 notes"},
         {[&](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              edit(r / "t/map.txt", "station 다역 30 10 n", "station " + too_long_station + " 30 10 n 다역");
              // The path refers to stations by name, so it has to change together with the station
              // record.
              edit(r / "t/map.txt", "나역 다역", "나역 " + too_long_station);
          },
          // and the page's title, the station's name, is too wide for the page
          {"@t/map.txt:11: error: page of " + too_long_station + ": line 1: the title is 1710 "
           "pixels wide in bold; the page has room for 440 (the title is never wrapped: shorten it)",
           "@t/map.txt:11: error: station name \"" + too_long_station +
           "\" is longer than 255 bytes in EUC-KR"},
          "2 errors, 0 warnings, 0 notes"}},
        {"a station on the picture's right edge, x = w",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              // Pixels are counted from 0, so a picture 600 wide ends at x = 599 and x = 600 is
              // the first position outside. The clean run further down puts a station at 599, 399
              // to hold the other side of this limit.
              import_source{r}.map("m", "가,100,100\n나,600,100\n");
          },
          {"@m/stations.csv:3: error: station \"나\" at 600, 100 is outside the 600 x 400 map picture"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t", 40);
          },
          {"@t/map.txt:11: error: station \"다역\" at 800, 200 is outside the 800 x 600 map picture"},
          "1 error, 0 warnings, 0 notes"}},
        {"a station far outside the picture",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              import_source{r}.map("m", "가,100,100\n나,1000,100\n");
          },
          {"@m/stations.csv:3: error: station \"나\" at 1000, 100 is outside the 600 x 400 map picture"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t", 50);
          },
          {"@t/map.txt:11: error: station \"다역\" at 1000, 200 is outside the 800 x 600 map picture"},
          "1 error, 0 warnings, 0 notes"}},
        {"a map picture without a width gives that one error, none for the stations on it",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              import_source{r}.map("m", "가,100,100\n나,200,100\n다,300,100\n");
              // The width is the 4 bytes at offset 18 of a BMP: 14 bytes of file header, then the
              // 4 byte size field of the info header. The height after it is left alone, hence "0
              // x 400" in the message. With no usable width every station could be called outside,
              // so the expected single error shows that those follow-up findings are held back.
              std::string bmp = fixture::read_file(r / "m/map.bmp");
              bmp.replace(18, 4, std::string(4, '\0'));  // the info header's width
              fixture::write_file(r / "m/map.bmp", bmp);
          },
          {"@m/map.bmp: error: its bitmap header gives no size (0 x 400)"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              // draw refuses the size already at its record, so the wording differs from import's,
              // which reads it from a bitmap. What the two share is that the stations add no
              // errors of their own.
              edit(r / "t/map.txt", "size 800 600", "size 0 600");
          },
          {"@t/map.txt:3: error: the picture must be larger than 480 x 272 and at most 8000 x 8000"},
          "1 error, 0 warnings, 0 notes"}},
        {"a page named as the folder's own file",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              import_source{r}.map("m");
              // The reserved name is stationlist.txt, and the different case shows that it is
              // matched in any case. The station no longer uses 가.txt, which the fixture made, so
              // that file earns a note beside the error.
              fixture::write_file(r / "m/stations.csv", "name,x,y,file\n가,100,100,StationList.txt\n");
              fixture::write_file(r / "m/StationList.txt", "가 역\n");
          },
          {"@m/stations.csv:2: error: page file name \"StationList.txt\"" + reserved,
           "@m/가.txt: note: not used: no station of the table names it as its page, and it is "
           "no picture or table the import reads"},
          "1 error, 0 warnings, 1 note"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              // "files korean" makes page names out of station names, so a station called
              // StationList gets the page StationList.txt. With "files ascii" the name would be
              // s0001.txt and the rule could not be broken this way.
              edit(r / "t/map.txt", "files ascii", "files korean");
              edit(r / "t/map.txt", "station 가역", "station StationList");
              edit(r / "t/map.txt", "path a 가역", "path a StationList");
          },
          {"@t/map.txt:9: error: page file name \"StationList.txt\"" + reserved},
          "1 error, 0 warnings, 0 notes"}},
        {"two pages that are one name on the device",
         {[](const fs::path &r) {
              fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
              import_source{r}.map("m");
              // Both page files are really there with different contents, so the fault is not a
              // missing page but two names that fall together on the device. As with folders, the
              // later row is at fault and the earlier one is the related place.
              fixture::write_file(r / "m/stations.csv", "name,x,y,file\n가,100,100,ab.txt\n나,200,100,AB.txt\n");
              fixture::write_file(r / "m/ab.txt", "가 역\n");
              fixture::write_file(r / "m/AB.txt", "나 역\n");
          },
          {"@m/stations.csv:3: error: page files \"ab.txt\" and \"AB.txt\" have one name on the "
           "device (see @m/stations.csv:2)",
           "@m/가.txt: note: not used: no station of the table names it as its page, and it is "
           "no picture or table the import reads"},
          "1 error, 0 warnings, 1 note"},
         {[](const fs::path &r) {
              fixture::write_file(r / "catalogue.txt", "t\n");
              draw_source{r}.map("t");
              // The change to names taken from stations is needed here too: ab and AB then give
              // ab.txt and AB.txt. The path is edited to match, so that the collision is the one
              // fault of the run.
              edit(r / "t/map.txt", "files ascii", "files korean");
              edit(r / "t/map.txt", "station 가역", "station ab");
              edit(r / "t/map.txt", "station 나역", "station AB");
              edit(r / "t/map.txt", "path a 가역 나역", "path a ab AB");
          },
          {"@t/map.txt:10: error: page files \"ab.txt\" and \"AB.txt\" have one name on the "
           "device (see @t/map.txt:9)"},
          "1 error, 0 warnings, 0 notes"}},
        {"a catalogue of no map",
         {[](const fs::path &r) { fixture::write_file(r / "maps.csv", "name,folder\n"); },
          {"@maps.csv: error: names no map: the viewer needs one at least"},
          "1 error, 0 warnings, 0 notes"},
         {[](const fs::path &r) { fixture::write_file(r / "catalogue.txt", "# nothing yet\n"); },
          {"@catalogue.txt: error: names no map: the viewer needs one at least"},
          "1 error, 0 warnings, 0 notes"}},
    };
    for (const rule_case &c : cases) {
        for (const char *verb : {"import", "draw"}) {
            // A reference into the table, chosen by verb, so that both halves of a row go through
            // the same steps and the same comparison.
            const verb_case &v = std::string(verb) == "import" ? c.import : c.draw;
            SCOPED_TRACE(std::string(verb) + ": " + c.rule);
            fs::path root, dest;
            kit::run_result r = failed_run(verb, v.make, &root, &dest);
            std::vector<std::string> said;
            for (const std::string &line : v.said)
                said.push_back(under(root, line));
            // The closing line is built in full, counts and both paths included, so a finding that
            // was printed but not counted, or counted but not printed, fails the row.
            said.push_back("subway-data " + std::string(verb) + ": " + v.counts + " in " +
                           root.string() + "; " + dest.string() + " is left as it was");
            // Whole lists are compared. An extra line, a missing one or two in the wrong order all
            // fail, which the search for fragments in the next test would not catch in every case.
            EXPECT_EQ(fixture::lines_of(r.out), said);
        }
    }
}

// A looser form of the row above: one verb, and fragments of the output to be found in order in
// place of complete lines. It suits faults that just one front end can meet, and messages with
// figures the test does not want to pin.
struct front_end_case {
    const char *what;
    const char *verb;                                // "import" or "draw"
    std::function<void(const fs::path &root)> make;
    std::vector<std::string> said;                   // in this order, each '@' standing for
                                                     // the source folder and a "/"
};

// Faults of each front end's own sources, and of the check on the staged folder: each told,
// in the order of the files and lines, and nothing written.
TEST(Pipeline, EachFrontEndsOwnFaultsAreToldInFileOrderAndWriteNothing)
{
    // A fragment that ends in a line end also pins the end of the message, as in "is missing" with
    // nothing after it. One without it leaves the rest open. The last fragment of a row is the
    // start of the counts, which rules out further errors that no fragment mentions.
    const std::vector<front_end_case> cases = {
        {"import: no maps.csv, one fault told once", "import", [](const fs::path &) {},
         {"@maps.csv: error: is missing\n", "1 error, "}},
        {"draw: a fault in each of two maps, both told, with the rules' of the others", "draw",
         [](const fs::path &r) {
             // a and b fail while their text is read, and c is readable but has a station at 40 *
             // 20 = 800, outside the picture. All three must be told in one run, so a reading
             // fault in one map may not keep the rules from the others. Columns count characters,
             // not bytes: the colour in "line a 가선 #0052G4" is at 11, where bytes would give 15.
             fixture::write_file(r / "catalogue.txt", "a\nb\nc\n");
             for (const char *id : {"a", "b", "c"})
                 draw_source{r}.map(id, std::string(id) == "c" ? 40 : 30);
             for (const char *id : {"a", "b"}) {
                 std::string text = fixture::read_file(r / id / "map.txt");
                 text.replace(text.find("#0052A4"), 7, "#0052G4");
                 fixture::write_file(r / id / "map.txt", text);
             }
         },
         {"@a/map.txt:8:11: error: colour \"#0052G4\" is not #rrggbb",
          "@b/map.txt:8:11: error: colour \"#0052G4\" is not #rrggbb",
          "@c/map.txt:11: error: station \"다역\" at 800, 200 is outside", "3 errors, "}},
        {"draw: every fault of one map.txt in one run, each told once at its line", "draw",
         [](const fs::path &r) {
             fixture::write_file(r / "catalogue.txt", "t\n");
             draw_source{r}.map("t");
             std::string text = fixture::read_file(r / "t/map.txt");
             text.replace(text.find("thumb yes"), 9, "thumb maybe");
             text.replace(text.find("가역 10 10 n"), 12, "가역 10 10 q");
             fixture::write_file(r / "t/map.txt", text + "bogus record\n");
         },
         // the spoilt station's path is not told again as naming an unknown station
         {"@t/map.txt:5:7: error: expected: thumb yes|no\n",
          "@t/map.txt:9:18: error: label side \"q\" is not one of n ne e se s sw w nw\n",
          "@t/map.txt:13:1: error: unknown record \"bogus\"\n", "3 errors, 0 warnings"}},
        {"draw: a map over the memory budget, found by the check of the staged folder", "draw",
         [](const fs::path &r) {
             fixture::write_file(r / "catalogue.txt", "t\n");
             draw_source{r}.map("t");
             std::string text = fixture::read_file(r / "t/map.txt");
             // 3000 x 3000 is within the 8000 x 8000 that draw accepts, and the stations stay
             // inside it, so the map gets past the reader and the rules and is stopped by the
             // memory budget alone.
             text.replace(text.find("size 800 600"), 12, "size 3000 3000");
             fixture::write_file(r / "t/map.txt", text);
         },
         {"@t/map.txt: error: the viewer holds ", "over the budget of 32.0 MiB", "1 error, "}},
        {"import: a station name over 255 bytes, a page path over 255", "import",
         [](const fs::path &r) {
             // The file name is 250 letters long, which a source folder can hold, but
             // "./subway/m/" before it makes 11 + 250 = 261 bytes, over the 255 for a path on the
             // device.
             std::string name, file(250, 'p');
             for (int k = 0; k < 128; k++)
                 name += "가";
             fixture::write_file(r / "maps.csv", "name,folder\n시험,m\n");
             import_source{r}.map("m");
             fixture::write_file(r / "m/stations.csv", "name,x,y,file\n가,100,100,\n" + name +
                                                 ",200,100,s.txt\n나,300,100," + file + "\n");
             fixture::write_file(r / "m/s.txt", "역\n");
             fixture::write_file(r / "m" / file, "나 역\n");
         },
         {"@m/stations.csv:3: error: station name \"", "\" is longer than 255 bytes in EUC-KR",
          "@m/stations.csv:4: error: the page's path ./subway/m/" + std::string(250, 'p') +
              " is longer than 255 bytes in EUC-KR", "2 errors, "}},
        {"import: every fault of the run, in file order, counted once", "import",
         [](const fs::path &r) {
             // Two faults in the catalogue and one in a station table, at x = 700 in a 600 wide
             // picture. No folder "-n" is made, and the count of 3 shows that its absence is not
             // told on top of the bad name.
             fixture::write_file(r / "maps.csv", "name,folder\n하나 둘,m\n셋,-n\n");
             import_source{r}.map("m", "가,100,100\n나,700,100\n");
         },
         {"@maps.csv:2: error: map name \"하나 둘\" has a blank",
          "@maps.csv:3: error: folder \"-n\": may not begin with '.' or '-'",
          "@m/stations.csv:3: error: station \"나\" at 700, 100 is outside",
          "3 errors, 0 warnings, 0 notes in"}},
    };
    for (const front_end_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::path root, dest;
        kit::run_result r = failed_run(c.verb, c.make, &root, &dest);
        std::size_t at = 0;
        for (const std::string &part : c.said) {
            // The search goes on from where the last fragment was found, which is what makes the
            // order count. It starts at that match and not after it, so neighbouring fragments
            // have to differ: two equal ones would both be satisfied by one place.
            std::size_t found = r.out.find(under(root, part), at);
            EXPECT_NE(found, std::string::npos) << "\"" << under(root, part) << "\" in\n" << r.out;
            // After a miss the position stays where it was, so the remaining fragments are still
            // looked for and one missing finding does not make the others look missing.
            if (found != std::string::npos)
                at = found;
        }
    }
}

// The same fixtures write cleanly, so that each row above fails for its own fault only.
TEST(Pipeline, TheFixturesOfEveryFrontEndWriteCleanly)
{
    for (const char *verb : {"import", "draw"}) {
        SCOPED_TRACE(verb);
        fs::path root = fixture::fresh_folder("pipeline_source");
        fs::path dest = fixture::fresh_folder("pipeline_dest");
        if (std::string(verb) == "import") {
            fixture::write_file(root / "maps.csv", "name,folder\n항구,harbour\n언덕,Hills\n");
            // 599, 399 is the last pixel of the 600 x 400 picture, the nearest allowed neighbour
            // of the position refused at x = 600.
            import_source{root}.map("harbour", "가,100,100\n나,599,399\n");
            import_source{root}.map("Hills");
        } else {
            fixture::write_file(root / "catalogue.txt", "harbour\nHills\n");
            // Column 39 is pixel 780, the last grid position inside the 800 wide picture. Column
            // 40 is the one the rule table expects to be refused.
            draw_source{root}.map("harbour", 39);
            draw_source{root}.map("Hills");
        }
        kit::run_result r = kit::run({verb, "--data-root", "./", root.string(), dest.string()}, 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "2 maps, ")) << r.out;
        EXPECT_TRUE(contains(r.out, "written to " + dest.string())) << r.out;
        std::vector<std::string> out = fixture::lines_of(r.out);
        // Has to be an ASSERT, since calling back() on an empty vector is undefined.
        ASSERT_FALSE(out.empty());
        // rfind with position 0 can match only at the start, so this tests that the last line
        // begins with the destination and the number of maps.
        EXPECT_EQ(out.back().rfind(dest.string() + ": 2 maps, ", 0), 0u) << out.back();
        // One file is looked for in each map's folder, so a run that reported two maps but wrote
        // one would fail. "Hills" keeps its capital letter on the way to the destination.
        EXPECT_TRUE(fs::is_regular_file(dest / "subway/harbour/subway.bmp"));
        EXPECT_TRUE(fs::is_regular_file(dest / "subway/Hills/stationlist.txt"));
    }
}

// Bytes of SOURCE that reach a message cannot start a line of their own, nor reach the
// terminal as control sequences: a line end in a quoted field, one from an image map's
// character reference, a file name with a line end and an escape.
TEST(Pipeline, NoByteOfTheSourceForgesAFindingOrReachesTheTerminalRaw)
{
    fs::path root = fixture::fresh_folder("pipeline_source");
    fs::path dest = fixture::fresh_folder("pipeline_dest");
    fixture::write_file(root / "maps.csv", "name,folder\n\"하나\nmaps.csv:1: error: forged\",m\n");
    import_source{root}.map("m");
    // The station table goes so that the image map written next is the folder's source of
    // stations. Its &#10; is a line end once the character reference is decoded, so the raw file
    // looks harmless while the station's name does not.
    fs::remove(root / "m/stations.csv");
    fixture::write_file(root / "m/stations.html",
              "<map name=\"m\"><area shape=\"circle\" coords=\"100,100,5\" "
              "alt=\"가&#10;m/stations.html:1: error: forged\" href=\"가.txt\"></map>\n");
    // The file name itself carries a line end and an escape sequence, which needs a file system
    // that allows such bytes, as Linux ones do. No station uses the file, so the import has to
    // print its name in a note.
    fixture::write_file(root / "m/note\n: error: forged\x1b[2J.txt", "a stray note\n");
    kit::run_result r = kit::run({"import", "--data-root", "./", root.string(), dest.string()}, 120);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::vector<std::string> out = fixture::lines_of(r.out);
    ASSERT_FALSE(out.empty());
    // A genuine line begins with the source folder's path or with the program's own prefix. The
    // forged texts begin with neither, so a line end let through raw gives a line that fails here.
    for (const std::string &line : out) {
        EXPECT_TRUE(line.rfind(root.string(), 0) == 0 || line.rfind("subway-data import: ", 0) == 0)
            << line;
        EXPECT_FALSE(contains(line, "\x1b[")) << "an escape reaches the terminal: " << line;
    }
    // the map name's control character is named, not shown; the file name is shown escaped
    EXPECT_TRUE(contains(r.out, "maps.csv:2: error: map name has a control character (U+000A)"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "m/note\\n: error: forged\\x1b[2J.txt: note: not used")) << r.out;
    // Wider than the check on each line: it covers the error stream too, and an ESC byte on its
    // own, whether or not a bracket follows it.
    EXPECT_FALSE(contains(r.out + r.err, "\x1b")) << r.out;
}

}  // namespace
