// Tests of the kit's view verb: the viewer's own window on a data folder through a working
// copy, run here headless under the harness, and its picks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using kit::folder;

// Two maps, under the device root or relative to the folder; a 1000 x 800 map starts centred
// with its view at (260, 264), a 700 x 500 one at (110, 114), each station on the screen.
folder make_folder(const std::string &name, const std::string &prefix_root)
{
    folder f{kit::fresh_folder(name)};
    fs::create_hard_link(kit::font_copy(), f.root / "gulim.ttf");
    f.text("subway/maps.txt", "큰지도 " + prefix_root + "subway/big/\n작은지도 " + prefix_root +
                                  "subway/small/\n");
    f.bmp("subway/big/subway.bmp", 1000, 800);
    f.text("subway/big/stationlist.txt", "큰역 320 444 a.txt\n");
    f.text("subway/big/a.txt", "큰역\n");
    f.bmp("subway/small/subway.bmp", 700, 500);
    f.text("subway/small/stationlist.txt", "작은역 300 300 a.txt\n");
    f.text("subway/small/a.txt", "작은역\n");
    return f;
}

struct view_run {
    harness::run_result result;
    std::vector<std::string> picks;  // standard output's lines
    std::string tmp;                 // the TMPDIR it had, for its leftovers
};

// subway-data view ARGS under the harness, which the kit passes on to the viewer it starts.
view_run view(const std::vector<std::string> &args, const std::string &script)
{
    view_run v;
    v.tmp = kit::fresh_folder("view-tmp").string();
    harness::run_options options;
    options.program = KIT_EXE;
    options.args = args;
    options.args.insert(options.args.begin(), "view");
    options.dir = kit::fresh_folder("view-cwd").string();
    options.script = script;
    options.timeout_seconds = 60;
    options.extra_env = {"TMPDIR=" + v.tmp, "SUBWAY_HARNESS_TIMEOUT=30"};
    v.result = harness::run(options);
    v.picks = kit::lines_of(v.result.out);
    return v;
}

TEST(View, PicksOnAFolderOfEitherKindOfPrefixAndLeavesItAsItWas)
{
    struct row {
        const char *prefix_root;
        std::vector<std::string> options;
    } rows[] = {
        {KIT_DEVICE_ROOT, {}},
        {"./", {}},
        {"/sd/maps/", {"--device-root", "/sd/maps"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.prefix_root);
        folder f = make_folder("view-pick", r.prefix_root);
        std::vector<std::string> before = kit::tree_of(f.root);
        std::vector<std::string> args = r.options;
        for (const char *a : {"--pick", "", "big"})
            if (*a)
                args.push_back(a);
        args.insert(args.end() - 1, f.root.string());
        view_run v = view(args, "tap 200 150\n"
                                "key right\nkey down\nframe 3\n"
                                "tap 40 160\n"     // on the station: a pick, no page
                                "tap 10 10\n"      // the title: no menu
                                "key tab\n");
        EXPECT_EQ(v.result.status, 0) << v.result.err;
        EXPECT_EQ(v.picks, (std::vector<std::string>{",460,414,", ",320,444,"}));
        // The viewer's lines, in UTF-8 on standard error; its station line is the big map's.
        EXPECT_NE(v.result.err.find("큰역 320 444"), std::string::npos) << v.result.err;
        EXPECT_EQ(v.result.err.find("k="), std::string::npos) << "a page opened";
        EXPECT_EQ(kit::tree_of(f.root), before);
        EXPECT_TRUE(fs::is_empty(v.tmp)) << "the working copy was left in " << v.tmp;
    }
}

TEST(View, WithoutAMapTheFolderOwnSettingsChooseIt)
{
    folder f = make_folder("view-settings", "./");
    f.bytes("subway/sub_data.txt", "1 1.000000");
    std::vector<std::string> before = kit::tree_of(f.root);
    // Without --pick a tap on the station opens its page, whose exit leads back.
    view_run v = view({f.root.string()},
                      "tap 190 186\nframe 2\ntap 460 8\nframe 3\nkey tab\n");
    EXPECT_EQ(v.result.status, 0) << v.result.err;
    EXPECT_TRUE(v.picks.empty());
    EXPECT_NE(v.result.err.find("작은역 300 300"), std::string::npos) << v.result.err;
    EXPECT_NE(v.result.err.find("k=0, filename="), std::string::npos) << v.result.err;
    EXPECT_EQ(kit::tree_of(f.root), before) << "the viewer's save reached the folder";
}

TEST(View, FailuresSayWhy)
{
    folder f = make_folder("view-fail", "./");
    folder empty{kit::fresh_folder("view-empty")};
    struct row {
        std::vector<std::string> args;
        int status;
        const char *message;
    } rows[] = {
        {{f.root.string(), "nowhere"}, 1, "no map 'nowhere'"},
        {{(f.root / "missing").string()}, 2, "cannot read the data folder"},
        {{empty.root.string()}, 1, "the catalogue cannot be read"},
        {{f.root.string(), "big", "more"}, 2, "one argument too many: 'more'"},
        {{"--viewer", (f.root / "gulim.ttf").string(), f.root.string()}, 1, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args.back());
        kit::run_result got = kit::run([&] {
            std::vector<std::string> a = {"view"};
            a.insert(a.end(), r.args.begin(), r.args.end());
            return a;
        }(), 60);
        EXPECT_EQ(got.status, r.status) << got.err;
        EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
        EXPECT_TRUE(got.out.empty());
    }
}

TEST(View, WithoutADisplayItSaysSoAndStartsNothing)
{
    folder f = make_folder("view-nodisplay", "./");
    harness::run_options options;
    options.program = KIT_EXE;
    options.args = {"view", f.root.string()};
    options.dir = kit::fresh_folder("view-nodisplay-cwd").string();
    options.preload = false;
    options.extra_env = {"SDL_VIDEODRIVER=", "DISPLAY="};
    harness::run_result r = harness::run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no display to show the viewer's window on"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

}  // namespace
