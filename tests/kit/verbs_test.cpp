// Tests of subway-data itself: its verbs, their help, and wrong or hostile input to each.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/options.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and judges it by its exit status, its two streams and
// the files it leaves; only the number test calls a function, decimal_value, directly. Most cases
// are rows of tables, with SCOPED_TRACE or a label naming the row that failed. The data root test
// chains the verbs, since check and preview read the folder that draw has just written. The noise
// test damages a data folder's files from a fixed seed and accepts a report but no crash.
TEST(verbs, usage_and_help)
{
    struct call {
        std::vector<std::string> args;
        int status;
        const char *out, *err;  // parts of what each stream shows, or null for nothing
    };
    for (const call &c : {
             call{{}, 2, nullptr, "usage: subway-data VERB [OPTIONS] ARGS..."},
             call{{"--help"}, 0, "subway-data check [--device-root DIR] [--budget MIB] ROOT", nullptr},
             call{{"frobnicate"}, 2, nullptr, "subway-data: unknown verb 'frobnicate'"},
             call{{"check", "--help"}, 0, "usage: subway-data check", nullptr},
             call{{"preview", "--help"}, 0, "usage: subway-data preview", nullptr},
             call{{"draw", "--help"}, 0, "usage: subway-data draw", nullptr},
             call{{"check", "-h"}, 0, "usage: subway-data check", nullptr},
             call{{"import", "-h"}, 0, "usage: subway-data import", nullptr},
         }) {
        kit::run_result r = kit::run(c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        if (c.out)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
        else
            EXPECT_EQ(r.out, "") << what;
        if (c.err)
            EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << what;
    }
}

// The same rules for every verb's command line: each case is status, the one stream that
// speaks, and nothing written, neither where the arguments point nor in the current folder
// (where an empty DEST or ROOT would have led).
TEST(verbs, every_verb_reads_its_command_line_by_the_same_rules)
{
    fs::path work = fixture::fresh_folder("arguments");
    fs::path cwd = fixture::fresh_folder("arguments_cwd");
    fs::path dest = work / "dest", out = work / "out.png", shots = work / "shots";
    // Made beforehand so that each good command line names a real folder, and so that an empty
    // listing later means nothing was written into it.
    fs::create_directories(dest);
    // draw's and import's SOURCE need not be sound: no case gets as far as reading it
    const std::string source = KIT_SAMPLE_SOURCES, root = KIT_REAL_SAMPLE;
    struct verb {
        const char *name;
        std::vector<std::string> good;  // a command line that would run
        const char *root_option;        // the data root, under the verb's name for it
        const char *noun;               // what the messages call it
        const char *path_option;        // an option naming a file or folder
    };
    // The good arguments are the base the cases are built from, each adding or spoiling one thing.
    // check is the one verb with a single argument.
    const std::vector<verb> verbs = {
        {"check", {root}, "--device-root", "the device root", "--budget"},
        {"preview", {root, "0", out.string()}, "--device-root", "the device root", "--screens"},
        {"import", {source, dest.string()}, "--data-root", "the data root", "--font"},
        {"draw", {source, dest.string()}, "--data-root", "the data root", "--font"},
    };
    struct outcome {
        std::vector<std::string> args;  // after the verb
        int status;
        std::string out, err;           // how the one stream that is not empty starts, or a part
    };
    for (const verb &v : verbs) {
        // Puts words around the verb's good arguments without changing them, so a case can place
        // an option before or after: good_with({"--"}, {"-h"}) for check gives "--", ROOT, "-h".
        auto good_with = [&](std::vector<std::string> before, std::vector<std::string> after) {
            before.insert(before.end(), v.good.begin(), v.good.end());
            before.insert(before.end(), after.begin(), after.end());
            return before;
        };
        // The bracket that opens the options belongs to the match, so a usage line with another
        // verb or without options would not pass.
        std::string usage = std::string("usage: subway-data ") + v.name + " [";
        std::string ro = v.root_option, noun = v.noun;
        // After "--" an "-h" is an ordinary argument and so one too many, while a plain "--help"
        // is obeyed even after the arguments. The root is refused when empty, when relative
        // ("mnt/", "../x/"), with a blank in it and with bytes beyond ASCII; one of these uses the
        // "=" form, so both ways of giving a value are covered.
        std::vector<outcome> outcomes = {
            {{"-h"}, 0, usage, ""},
            {{"--help"}, 0, usage, ""},
            {good_with({}, {"--help"}), 0, usage, ""},  // options come anywhere
            {good_with({"--"}, {"-h"}), 2, "", "one argument too many: '-h'"},
            {good_with({"--frobnicate"}, {}), 2, "", "unknown option '--frobnicate'"},
            {good_with({"-x"}, {}), 2, "", "unknown option '-x'"},
            {{"--help=1"}, 2, "", "--help takes no value"},
            {{}, 2, "", "no arguments"},
            {good_with({}, {"extra"}), 2, "", "one argument too many: 'extra'"},
            {good_with({}, {ro}), 2, "", ro + " needs a value"},
            {good_with({ro, ""}, {}), 2, "", ro + " '': " + noun + " is empty"},
            {good_with({ro, "mnt/"}, {}), 2, "", noun + " must be an absolute folder"},
            {good_with({ro, "../x/"}, {}), 2, "", noun + " must be an absolute folder"},
            {good_with({ro + "=/mnt/hd user/"}, {}), 2, "", "only printable ASCII without blanks"},
            {good_with({ro, "/mnt/\xEB\x8D\xB0/"}, {}), 2, "", "only printable ASCII without blanks"},
            {good_with({v.path_option, ""}, {}), 2, "", "needs a value that is not empty"},
        };
        // Left out for check, whose single argument would already be a full command line.
        if (v.good.size() > 1)
            outcomes.push_back({{v.good[0]}, 2, "", "too few arguments"});
        // Empties one argument at a time, so each position is shown to refuse an empty path. For
        // preview that includes the "0" in the middle.
        for (std::size_t i = 0; i < v.good.size(); i++) {
            std::vector<std::string> args = v.good;
            args[i] = "";
            outcomes.push_back({args, 2, "", "an empty argument names no file or folder"});
        }
        for (const outcome &o : outcomes) {
            std::vector<std::string> args = o.args;
            args.insert(args.begin(), v.name);
            std::string what;
            for (const std::string &a : args)
                what += " '" + a + "'";
            SCOPED_TRACE(what);
            std::string here = fs::current_path().string();
            // The kit inherits this folder, so a stray relative path would leave its traces here.
            // A relative path to the program itself would also be looked up from here.
            ASSERT_EQ(chdir(cwd.c_str()), 0);
            kit::run_result r = kit::run(args);
            // Back before anything else is checked. Failing to return ends the test, as the cases
            // after it would start from the wrong folder.
            ASSERT_EQ(chdir(here.c_str()), 0);
            EXPECT_EQ(r.status, o.status) << r.err;
            // Exactly one of the two streams is expected to speak. A case with text in out wants
            // it at the very start of standard output and silence on the other.
            if (!o.out.empty()) {
                EXPECT_EQ(r.out.rfind(o.out, 0), 0u) << r.out;
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.out, "");
                // rfind with position 0 matches only at the start, so the message must open with
                // the program and the verb, while the reason may stand anywhere after that.
                EXPECT_EQ(r.err.rfind(std::string("subway-data ") + v.name + ": ", 0), 0u) << r.err;
                EXPECT_NE(r.err.find(o.err), std::string::npos) << r.err;
                // the verb's usage follows the message
                EXPECT_NE(r.err.find("\n" + usage), std::string::npos) << r.err;
            }
            EXPECT_EQ(kit::tree_of(dest), std::vector<std::string>{});
            EXPECT_EQ(kit::tree_of(cwd), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

// One data root for every verb: the form draw writes the catalogue with is the form check and
// preview name it by, and the default is the build's device root for all of them.
TEST(verbs, a_number_is_plain_decimal_digits_within_its_bounds)
{
    // The upper bound belongs to the range and zero does not. 400 nines are too large for a double
    // and are still reported as above the bound; a one after 400 decimal zeros is too small for a
    // double and is reported as not above 0. Signs, blanks, exponents, hexadecimal and the names
    // of special values are refused as not decimal.
    const struct {
        std::string text;
        double value;    // when taken
        const char *why;  // when refused
    } rows[] = {
        {"32", 32, nullptr},
        {"2.5", 2.5, nullptr},
        {".5", 0.5, nullptr},
        {"7.", 7, nullptr},
        {"0032", 32, nullptr},
        {"1048576", 1048576, nullptr},
        {"1048576.5", 0, "must be at most 1048576"},
        {std::string(400, '9'), 0, "must be at most 1048576"},
        {"0", 0, "must be above 0"},
        {"0.000", 0, "must be above 0"},
        {"0." + std::string(400, '0') + "1", 0, "must be above 0"},
        {"0x20", 0, "is not a decimal number"},
        {"1e3", 0, "is not a decimal number"},
        {"-1", 0, "is not a decimal number"},
        {"+1", 0, "is not a decimal number"},
        {" 32", 0, "is not a decimal number"},
        {"inf", 0, "is not a decimal number"},
        {"nan", 0, "is not a decimal number"},
        {"1.2.3", 0, "is not a decimal number"},
        {".", 0, "is not a decimal number"},
        {"", 0, "is not a decimal number"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text.substr(0, 40));
        // No accepted number is negative, so finding -1 again after a refusal shows that the
        // output was left alone.
        double v = -1;
        std::string why;
        EXPECT_EQ(decimal_value(r.text, 1048576, &v, &why), r.why == nullptr);
        if (r.why) {
            EXPECT_EQ(why, r.why);
            EXPECT_EQ(v, -1);
        } else {
            // Compared exactly, which is sound because the accepted values, such as 2.5 and 0.5,
            // have exact binary forms.
            EXPECT_EQ(v, r.value);
        }
    }
}

TEST(verbs, a_data_root_means_the_same_to_every_verb)
{
    // One source serves the forms below; only the folder drawn into is new for each of them.
    fs::path source = fixture::fresh_folder("root_source");
    fixture::write_file(source / "catalogue.txt", "t\n");
    fixture::write_file(source / "t" / "map.txt", "name 시험\ntitle 시험 노선도\nnote 시험용 자료입니다.\n"
                                        "size 800 600\ngrid 20\nthumb yes\nfiles ascii\n"
                                        "legend 26 14\nline a 가선 #0052A4 남색 end more\n"
                                        "station 가역 10 10 n\nstation 나역 20 10 n\n"
                                        "path a 가역 나역\n");
    // ROOT stands for the option's name, which differs between the verbs.
    struct form {
        std::vector<std::string> option;  // as given to every verb; none for the default
        std::string prefix;               // what the catalogue then holds
    };
    const std::string device_root = KIT_DEVICE_ROOT;
    // A root without its closing slash gains one, so "." and "./" give the same catalogue, as do
    // "/sd/x" and "/sd/x/". The default is joined to "subway/t/" as it is, so KIT_DEVICE_ROOT has
    // to end in a slash.
    for (const form &f : {form{{}, device_root + "subway/t/"},
                          form{{"ROOT", "./"}, "./subway/t/"},
                          form{{"ROOT", "."}, "./subway/t/"},
                          form{{"ROOT", "/sd/x"}, "/sd/x/subway/t/"},
                          form{{"ROOT=/sd/x/"}, "/sd/x/subway/t/"}}) {
        std::string shown = f.option.empty() ? "(default)" : f.option.back();
        SCOPED_TRACE(shown);
        fs::path dest = fixture::fresh_folder("root_dest");
        // Replaces the first four letters and keeps the rest, so "ROOT=/sd/x/" becomes
        // "--data-root=/sd/x/" for draw and "--device-root=/sd/x/" for check. The option goes in
        // right after the verb; a separate value such as "./" does not begin with ROOT and stays
        // as it is.
        auto with = [&](const char *option, std::vector<std::string> args) {
            std::vector<std::string> given = f.option;
            for (std::string &a : given)
                if (a.rfind("ROOT", 0) == 0)
                    a = option + a.substr(4);
            args.insert(args.begin() + 1, given.begin(), given.end());
            return args;
        };
        kit::run_result r = kit::run(with("--data-root", {"draw", source.string(), dest.string()}));
        // Ends the test on failure, because check and preview need the folder draw has written.
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole file is compared: the map's name in EUC-KR, a blank, the prefix and a line
        // end.
        EXPECT_EQ(fixture::read_file(dest / "subway/maps.txt"), fixture::euckr("시험") + " " + f.prefix + "\n");

        // Given the same root as draw, check has to find the map, both stations and both pages
        // through the paths in the catalogue.
        r = kit::run(with("--device-root", {"check", dest.string()}));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(": 1 map, 2 stations, 2 pages checked: 0 errors"), std::string::npos)
            << r.out;
        fs::path png = dest.parent_path() / "root.png";
        r = kit::run(with("--device-root", {"preview", dest.string(), "0", png.string()}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("2 stations: 2 tappable"), std::string::npos) << r.out;
    }
}

// Every file of a data folder replaced by noise or cut short: check and preview report, and
// never crash.
TEST(verbs, noise_in_every_file_is_reported_not_a_crash)
{
    // A fixed seed, and a generator whose sequence the standard defines, so a failing round can be
    // run again with the same bytes.
    std::mt19937 random(20240611);
    const std::vector<std::string> files = {
        "subway/maps.txt", "subway/sub_data.txt", "subway/a/subway.bmp", "subway/a/thumb.bmp",
        "subway/a/stationlist.txt", "subway/a/a.txt", "subway/info_back.bmp", "subway/exit.bmp"};
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        // The folder is built anew in each round, so damage does not pile up from one round to the
        // next.
        fixture::device_folder f{fixture::fresh_folder("noise")};
        f.device({{"가노선", "a", 500, 300, 100, 60, 0xFFFFFF,
                   "가역 100 100 a.txt\n나역 200 100 a.txt\n", {{"a.txt", "가역\n본문\n"}}}});
        f.page_pictures(0xFFFFFF, false);
        for (const std::string &file : files) {
            std::string bytes = fixture::read_file(f.root / file);
            switch (random() % 3) {
            case 0:  // cut short
                // The new length runs from 0 to one less than the old, so the file is always
                // shorter. An empty file is handled apart, since taking a remainder by 0 is
                // undefined.
                bytes.resize(bytes.empty() ? 0 : random() % bytes.size());
                break;
            case 1:  // bytes changed here and there
                // Positions may repeat and a byte may get its old value, so fewer than eight bytes
                // can differ.
                for (int i = 0; i < 8 && !bytes.empty(); i++)
                    bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
                break;
            default:  // noise
                // From 0 to 299 bytes, so the file may also end up empty.
                bytes.assign(random() % 300, '\0');
                for (char &b : bytes)
                    b = static_cast<char>(random() & 0xFF);
            }
            f.bytes(file, bytes);
        }
        kit::run_result r = kit::run({"check", f.root.string()});
        // Both are allowed because some damage does no harm. A kit that died of a signal gives -1
        // and fails here, as does status 2, the one for a wrong command line.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        std::vector<std::string> lines = fixture::lines_of(r.out);
        // Needed before lines.back(), which is undefined on an empty list.
        ASSERT_FALSE(lines.empty());
        // The closing summary has to be there, which shows that check got through to its end and
        // did not stop at the first bad file.
        EXPECT_EQ(lines.back().rfind(f.root.string() + ": ", 0), 0u) << r.out;
        EXPECT_NE(lines.back().find(" checked: "), std::string::npos) << r.out;
        fs::path png = f.root.parent_path() / "noise.png";
        // Removes the picture of an earlier round, which would otherwise pass for this one's.
        fs::remove(png);
        r = kit::run({"preview", f.root.string(), "0", png.string()});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        // Holds both ways: success must leave a picture, and a failed preview must not leave one
        // behind.
        EXPECT_EQ(r.status == 0, fs::exists(png)) << r.err;
    }
}

}  // namespace
