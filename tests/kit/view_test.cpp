// Tests of the kit's view verb: the viewer's own window on a data folder through a working
// copy, run here headless under the harness, and its picks.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/working_copy.h"

#include "client.h"
#include "support.h"

#ifndef KIT_XVFB
#define KIT_XVFB ""  // no Xvfb where the tests were built
#endif

namespace {

namespace fs = std::filesystem;
using folder = fixture::device_folder;

// An X server of the test's own: Xvfb on the first free display, which it names once it is
// ready; stopped at the end. It starts over whenever its last client leaves, as under
// xvfb-run.
struct x_server {
    pid_t pid = -1;
    std::string display;  // ":N"; empty when it did not start

    x_server()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            std::string fd = std::to_string(ready[1]);
            execl(KIT_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
                  "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        for (;;) {
            struct pollfd p = {ready[0], POLLIN, 0};
            char c = 0;
            if (poll(&p, 1, 30000) <= 0 || read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~x_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Two maps, under the device root or relative to the folder; a 1000 x 800 map starts centred
// with its view at (260, 264), a 700 x 500 one at (110, 114), each station on the screen.
folder make_folder(const std::string &name, const std::string &prefix_root)
{
    folder f{fixture::fresh_folder(name)};
    fs::create_hard_link(fixture::font_copy(), f.root / "gulim.ttf");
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

harness::run_options view_options(const std::vector<std::string> &args, const std::string &script,
                                  const std::string &tmp)
{
    harness::run_options options;
    options.program = KIT_EXE;
    options.args = args;
    options.args.insert(options.args.begin(), "view");
    options.dir = fixture::fresh_folder("view-cwd").string();
    options.script = script;
    options.timeout_seconds = 60;
    // Past the run's own limit, so that a viewer left waiting shows as a run that never ended.
    options.extra_env = {"TMPDIR=" + tmp, "SUBWAY_HARNESS_TIMEOUT=90"};
    return options;
}

// subway-data view ARGS under the harness, which the kit passes on to the viewer it starts;
// in TMPDIR tmp, or a new one.
view_run view(const std::vector<std::string> &args, const std::string &script,
              const std::string &tmp = "")
{
    view_run v;
    v.tmp = tmp.empty() ? fixture::fresh_folder("view-tmp").string() : tmp;
    v.result = harness::run(view_options(args, script, v.tmp));
    v.picks = fixture::lines_of(v.result.out);
    return v;
}

std::vector<std::string> entries_of(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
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
        for (const char *a : {"--pick", "--verbose", "", "big"})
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

// Each pick is marked in the window until the view moves; a tap on the title or the thumbnail
// says what it did instead of picking.
TEST(View, PicksAreMarkedUntilTheViewMoves)
{
    folder f = make_folder("view-mark", "./");
    fs::path shots = fixture::fresh_folder("view-mark-shots");
    std::string picked = (shots / "picked.png").string(), panned = (shots / "panned.png").string();
    view_run v = view({"--pick", f.root.string(), "big"},
                      "tap 200 150\ntap 300 100\nidle 1\nsave " + picked +
                          "\nkey right\nframe 2\nsave " + panned +
                          "\ntap 10 10\n"     // the title
                          "tap 479 0\n"        // the thumbnail: the view moves
                          "frame 3\nkey tab\n");
    EXPECT_EQ(v.result.status, 0) << v.result.err;
    EXPECT_EQ(v.picks, (std::vector<std::string>{",460,414,", ",560,364,"}));
    kit::png_picture at_pick = kit::read_png(picked), after = kit::read_png(panned);
    ASSERT_EQ(at_pick.w, 480);
    ASSERT_EQ(after.w, 480);
    struct row {
        int x, y;
        int shade;  // 0 the bright cross, 1 its dark edge, 2 the white map
    } rows[] = {
        {204, 150, 0}, {200, 146, 0}, {194, 150, 0}, {200, 156, 0}, {300, 98, 0},
        {207, 150, 1}, {203, 151, 1}, {200, 143, 1},
        {200, 150, 2}, {201, 151, 2}, {203, 153, 2}, {208, 150, 2}, {250, 150, 2},
    };
    const unsigned char shades[3][3] = {{255, 0, 255}, {0, 0, 0}, {255, 255, 255}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        const unsigned char *want = shades[r.shade];
        EXPECT_TRUE(at_pick.is(r.x, r.y, want[0], want[1], want[2]));
        // Panned by 20: the marks are gone from both places.
        EXPECT_TRUE(after.is(r.x, r.y, 255, 255, 255));
        EXPECT_TRUE(after.is(r.x - 20, r.y, 255, 255, 255));
    }
    EXPECT_TRUE(has(v.result.err, "subway-data view: the tap at (10, 10) is on the map's name: while "
                                  "picking it opens no menu, and picks nothing\n"))
        << v.result.err;
    EXPECT_TRUE(has(v.result.err, "subway-data view: the tap at (479, 0) is on the thumbnail: it moves "
                                  "the view, and picks nothing\n"))
        << v.result.err;
}

TEST(View, WithoutAMapTheFolderOwnSettingsChooseIt)
{
    // The viewer's own lines only with --verbose.
    for (bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        folder f = make_folder("view-settings", "./");
        f.bytes("subway/sub_data.txt", "1 1.000000");
        std::vector<std::string> before = kit::tree_of(f.root);
        std::vector<std::string> args = {f.root.string()};
        if (verbose)
            args.insert(args.begin(), "--verbose");
        // Without --pick a tap on the station opens its page, whose exit leads back.
        view_run v = view(args, "tap 190 186\nframe 2\ntap 460 8\nframe 3\nkey tab\n");
        EXPECT_EQ(v.result.status, 0) << v.result.err;
        EXPECT_TRUE(v.picks.empty());
        for (const char *line : {"작은역 300 300", "k=0, filename=", "st_number="})
            EXPECT_EQ(has(v.result.err, line), verbose) << line << " in:\n" << v.result.err;
        if (!verbose) {
            EXPECT_EQ(v.result.err, "");
        }
        EXPECT_EQ(kit::tree_of(f.root), before) << "the viewer's save reached the folder";
    }
}

// A quit request, a closed terminal among them, ends the viewer, which saves in the copy, and
// the copy goes; killed outright, the kit takes the viewer with it, and the next view removes
// the copy it left.
TEST(View, EndsWithTheKitHoweverTheKitEnds)
{
    struct row {
        int signal_number;
        int status;
        bool copy_left;
    } rows[] = {
        {SIGTERM, 0, false},
        {SIGINT, 0, false},
        {SIGHUP, 0, false},
        {SIGKILL, 128 + SIGKILL, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(strsignal(r.signal_number));
        folder f = make_folder("view-signal", "./");
        std::vector<std::string> before = kit::tree_of(f.root);
        std::string tmp = fixture::fresh_folder("view-signal-tmp").string();
        // After the pick the viewer waits for a frame that never comes.
        harness::run_result got = harness::run_and_signal(
            view_options({"--pick", f.root.string(), "big"}, "tap 200 150\nframe 50\nkey tab\n", tmp),
            ",460,414,", r.signal_number, 0);
        ASSERT_TRUE(got.signal_sent) << got.err;
        EXPECT_EQ(got.status, r.status) << "the viewer held the kit's output open\n" << got.err;
        EXPECT_FALSE(has(got.err, "harness: ")) << got.err;
        EXPECT_EQ(kit::tree_of(f.root), before);
        std::vector<std::string> left = entries_of(tmp);
        EXPECT_EQ(left.size(), r.copy_left ? 1u : 0u) << "in " << tmp;
        if (!r.copy_left || left.size() != 1)
            continue;
        // The next run removes it, and says so.
        view_run next = view({f.root.string()}, "key tab\n", tmp);
        EXPECT_EQ(next.result.status, 0) << next.result.err;
        EXPECT_TRUE(has(next.result.err, tmp + "/" + left[0] +
                                             ": note: removed: the working copy of a run that was killed"))
            << next.result.err;
        EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
    }
}

// On a real X server the kit finds the display, and the viewer opens its window there; the
// picks are marked on its screen as under the dummy driver. The server starts over when its
// last client leaves, as under xvfb-run: the kit's own try of the display must not leave it so
// just as the viewer comes.
TEST(View, OpensItsWindowOnAnXServer)
{
    if (!*KIT_XVFB)
        GTEST_SKIP() << "no Xvfb to run an X server with (tools/setup.sh installs it)";
    x_server x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    folder f = make_folder("view-x11", "./");
    std::string tmp = fixture::fresh_folder("view-x11-tmp").string();
    std::string shot = (fixture::fresh_folder("view-x11-shots") / "picked.png").string();
    harness::run_options options =
        view_options({"--pick", "--verbose", f.root.string(), "big"}, "tap 200 150\nidle 1\nsave " + shot + "\nkey tab\n", tmp);
    options.extra_env.push_back("SDL_VIDEODRIVER=");
    options.extra_env.push_back("DISPLAY=" + x.display);
#ifdef KIT_X11_LEAKS
    const char *lsan = std::getenv("LSAN_OPTIONS");
    options.extra_env.push_back(std::string("LSAN_OPTIONS=") + (lsan && *lsan ? std::string(lsan) + ":" : "") +
                                "suppressions=" KIT_X11_LEAKS);
#endif
    harness::run_result got = harness::run(options);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(fixture::lines_of(got.out), std::vector<std::string>{",460,414,"});
    EXPECT_TRUE(has(got.err, "큰역 320 444")) << got.err;
    kit::png_picture screen = kit::read_png(shot);
    ASSERT_EQ(screen.w, 480);
    EXPECT_TRUE(screen.is(204, 150, 255, 0, 255));
    EXPECT_TRUE(screen.is(200, 150, 255, 255, 255));
    EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
}

// A folder or file that cannot be read (a card's lost+found) is left out of the copy with a
// note naming it, and the viewer runs without it.
TEST(View, LeavesOutWhatCannotBeRead)
{
    folder f = make_folder("view-unreadable", "./");
    fs::create_directories(f.root / "lost+found" / "inside");
    f.bytes("lost+found/inside/x", "x");
    f.bytes("subway/big/notes.txt", "mine");
    fs::permissions(f.root / "lost+found", fs::perms::none);
    fs::permissions(f.root / "subway/big/notes.txt", fs::perms::none);
    std::string tmp = fixture::fresh_folder("view-unreadable-tmp").string();
    harness::run_options options = view_options({"--pick", f.root.string(), "big"}, "tap 200 150\nkey tab\n", tmp);
    std::vector<std::string> words = kit::plain_user();
    if (!words.empty()) {
        options.args.insert(options.args.begin(), options.program);
        options.args.insert(options.args.begin(), words.begin() + 1, words.end());
        options.program = words[0];
    }
    harness::run_result got = harness::run(options);
    fs::permissions(f.root / "lost+found", fs::perms::owner_all);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(fixture::lines_of(got.out), std::vector<std::string>{",460,414,"});
    for (const char *note : {"lost+found: note: the folder cannot be read (Permission denied): left out of the copy\n",
                             "subway/big/notes.txt: note: the file cannot be read (Permission denied): left out of the copy\n"})
        EXPECT_TRUE(has(got.err, (f.root / note).string())) << got.err;
    EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
}

// Without --verbose a viewer that fails shows its last 20 lines, each cut to 4096 bytes.
TEST(View, AViewerThatFailsShowsItsLastLines)
{
    folder f = make_folder("view-failing", "./");
    fs::path failing = fixture::fresh_folder("view-failing-viewer") / "viewer";
    fixture::write_file(failing, "#!/bin/sh\ni=1\nwhile [ $i -le 25 ]; do echo \"line $i\"; i=$((i + 1)); done\n"
                       "head -c 10000 /dev/zero | tr '\\0' x\necho\nexit 3\n");
    fs::permissions(failing, fs::perms::owner_all);
    std::string tmp = fixture::fresh_folder("view-failing-tmp").string();
    harness::run_result got = harness::run(view_options({"--viewer", failing.string(), f.root.string()}, "key tab\n", tmp));
    EXPECT_EQ(got.status, 1);
    std::vector<std::string> lines = fixture::lines_of(got.err);
    ASSERT_EQ(lines.size(), 22u) << got.err;
    EXPECT_EQ(lines[0], "subway-data view: the viewer's last lines:");
    EXPECT_EQ(lines[1], "  line 7");
    EXPECT_EQ(lines[19], "  line 25");
    EXPECT_EQ(lines[20], "  " + std::string(4096, 'x'));
    EXPECT_EQ(lines[21], "subway-data view: the viewer " + failing.string() + " ended with status 3 instead of 64");
    EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
}

// A viewer that takes no quit request (its menu and pages wait for a tap) is killed a few
// seconds after the kit's, and killed at once with the kit.
TEST(View, AViewerThatTakesNoQuitRequestIsStoppedAllTheSame)
{
    folder f = make_folder("view-stubborn", "./");
    fs::path stubborn = fixture::fresh_folder("view-stubborn-viewer") / "viewer";
    fixture::write_file(stubborn, "#!/bin/sh\ntrap '' TERM HUP INT\nprintf ',1,1,\\n' >&3\nexec sleep 100\n");
    fs::permissions(stubborn, fs::perms::owner_all);
    struct row {
        int signal_number;
        int status;
        const char *message;
        std::size_t left;
    } rows[] = {
        {SIGHUP, 1, "did not end within 5 s of the quit request, and was killed", 0},
        {SIGKILL, 128 + SIGKILL, "", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(strsignal(r.signal_number));
        std::string tmp = fixture::fresh_folder("view-stubborn-tmp").string();
        harness::run_result got = harness::run_and_signal(
            view_options({"--pick", "--viewer", stubborn.string(), f.root.string()}, "key tab\n", tmp),
            ",1,1,", r.signal_number, 0);
        ASSERT_TRUE(got.signal_sent) << got.err;
        EXPECT_EQ(got.status, r.status) << got.err;
        EXPECT_TRUE(has(got.err, r.message)) << got.err;
        EXPECT_EQ(entries_of(tmp).size(), r.left);
    }
}

// Only the kit's own copies whose run has ended are removed; anything else in TMPDIR stays.
TEST(View, RemovesOnlyCopiesWhoseRunIsGone)
{
    folder f = make_folder("view-sweep", "./");
    fs::path tmp = fixture::fresh_folder("view-sweep-tmp");
    fs::path elsewhere = fixture::fresh_folder("view-sweep-elsewhere");
    const std::string mark = std::string(WORKING_COPY_MARK_LINE) + "\npid 1\n";
    auto marked = [&](const fs::path &dir, const std::string &text) {
        fs::create_directories(dir / "root" / "subway");
        fixture::write_file(dir / WORKING_COPY_MARK, text);
        fixture::write_file(dir / "root" / "subway" / "maps.txt", "x ./subway/x/\n");
    };
    struct row {
        const char *name;
        bool removed;
    } rows[] = {
        {"subway-data-Ab3xYz", true},    // marked, its lock free
        {"subway-data-locked", false},   // marked, its lock held: a run still going
        {"subway-data-nomark", false},   // no mark
        {"subway-data-othmrk", false},   // a mark of other words
        {"subway-data-afile1", false},   // a file, not a folder
        {"subway-data-link01", false},   // a link to a marked folder elsewhere
        {"subway-data-keep", false},     // not a name mkdtemp makes
        {"other-folder", false},         // marked, another name
    };
    marked(tmp / "subway-data-Ab3xYz", mark);
    marked(tmp / "subway-data-locked", mark);
    fs::create_directories(tmp / "subway-data-nomark" / "root");
    marked(tmp / "subway-data-othmrk", "something else\n");
    fixture::write_file(tmp / "subway-data-afile1", mark);
    marked(elsewhere / "subway-data-target", mark);
    fs::create_directory_symlink(elsewhere / "subway-data-target", tmp / "subway-data-link01");
    marked(tmp / "subway-data-keep", mark);
    marked(tmp / "other-folder", mark);
    int held = open((tmp / "subway-data-locked").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    view_run v = view({f.root.string()}, "key tab\n", tmp.string());
    close(held);
    EXPECT_EQ(v.result.status, 0) << v.result.err;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(!fs::exists(fs::symlink_status(tmp / r.name)), r.removed);
        EXPECT_EQ(has(v.result.err, (tmp / r.name).string() + ": note: removed"), r.removed) << v.result.err;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "subway-data-target" / WORKING_COPY_MARK));
    EXPECT_EQ(entries_of(tmp).size(), std::size(rows) - 1) << "the run's own copy was left";
}

TEST(View, FailuresSayWhy)
{
    folder f = make_folder("view-fail", "./");
    folder empty{fixture::fresh_folder("view-empty")};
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

// Without a display, or with one that reaches no X server, SDL would draw the map as text on
// the terminal or wait: the kit says so at once and starts nothing.
TEST(View, WithoutADisplayItSaysSoAndStartsNothing)
{
    folder f = make_folder("view-nodisplay", "./");
    struct row {
        const char *display;
        const char *driver;
        const char *message;
    } rows[] = {
        {"", "", "DISPLAY is not set"},
        {":4711", "", "DISPLAY=:4711 reaches no X server"},
        {"127.0.0.1:4711", "", "DISPLAY=127.0.0.1:4711 reaches no X server"},
        {":4711", "X11", "DISPLAY=:4711 reaches no X server"},
        {"", "x11", "DISPLAY= reaches no X server"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.display) + " " + r.driver);
        std::string tmp = fixture::fresh_folder("view-nodisplay-tmp").string();
        harness::run_options options;
        options.program = KIT_EXE;
        options.args = {"view", f.root.string()};
        options.dir = fixture::fresh_folder("view-nodisplay-cwd").string();
        options.preload = false;
        options.timeout_seconds = 60;
        options.extra_env = {std::string("SDL_VIDEODRIVER=") + r.driver,
                             std::string("DISPLAY=") + r.display, "TMPDIR=" + tmp};
        harness::run_result got = harness::run(options);
        EXPECT_EQ(got.status, 1);
        EXPECT_TRUE(has(got.err, std::string("subway-data view: no display to show the viewer's window on: ") +
                                     r.message))
            << got.err;
        EXPECT_TRUE(got.out.empty());
        EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
    }
}

}  // namespace
