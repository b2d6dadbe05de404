// The kit's test helpers.
#include "support.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <png.h>
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace kit {

namespace {

// Starts subway-data with args, its output going to the two logs; with plain, as plain_user()
// says; with as_nobody, as NOBODY when this process is root.
pid_t spawn(const std::vector<std::string> &args, const fs::path &out_log, const fs::path &err_log,
            bool plain = false, bool as_nobody = false)
{
    // The command line is built from the outside in: the setpriv words, the emulator, the kit,
    // then its arguments. Each program starts the one after it.
    std::vector<std::string> words;
    if (plain)
        words = plain_user();
    // Split at white space, so the emulator may bring options of its own, but its path cannot
    // contain a blank. Unset or empty adds no words.
    if (const char *emulator = std::getenv("HARNESS_EMULATOR")) {
        std::istringstream split(emulator);
        for (std::string w; split >> w;)
            words.push_back(w);
    }
    words.push_back(KIT_EXE);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of words, so words must not change from here until execv.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The lists are complete before the fork, so the child need not allocate. It leaves by _exit,
    // which neither runs the parent's exit handlers nor flushes its buffered output a second time.
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before the user changes, since NOBODY may have no right to create files in the
        // log folder.
        int o = open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        // The user goes last: once root's user ID is given up, the process may no longer change
        // its groups.
        if (as_nobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
             setresuid(NOBODY, NOBODY, NOBODY) != 0))
            _exit(125);
        // execv does not search PATH, so the first word, be it setpriv, the emulator or the kit,
        // has to be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // This is -1 when fork failed. Callers must test for that before waiting, because waitpid and
    // kill take -1 to mean many processes.
    return pid;
}

// Waits for pid at most after_ms, then kills it.
run_result wait_or_kill(pid_t pid, int after_ms, bool *killed, const fs::path &out_log,
                        const fs::path &err_log)
{
    run_result r;
    *killed = false;
    int status = 0;
    const int step_us = 200;
    // waited adds up the sleeps asked for, not clock time, so the real limit is somewhat longer.
    // With after_ms 50 the kill comes after 250 sleeps of 200 microseconds.
    for (long waited = 0;; waited += step_us) {
        // Asked before the time is looked at, so a child that has already ended counts as ended
        // even when after_ms is 0.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return r;
        if (after_ms >= 0 && waited >= static_cast<long>(after_ms) * 1000) {
            kill(pid, SIGKILL);
            // Reaps the killed child; without this it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            *killed = true;
            r.timed_out = true;
            break;
        }
        usleep(step_us);
    }
    // A child that died of a signal of its own keeps status -1 with timed_out false, which tells a
    // crash from a run that was cut off.
    if (!*killed && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = fixture::read_file(out_log);
    r.err = fixture::read_file(err_log);
    fs::remove(out_log);
    fs::remove(err_log);
    return r;
}

// Shared by the run functions to give each run its own log names. They are unique within this
// process only.
int timed_runs = 0;

}  // namespace

run_result run_killed_after(const std::vector<std::string> &args, int after_ms, bool *killed)
{
    // The child opens its logs in this folder and does not create it.
    fs::create_directories(fixture::scratch_root());
    std::string tag = "timed-" + std::to_string(timed_runs++);
    fs::path out_log = fixture::scratch_root() / ("stdout-" + tag + ".log");
    fs::path err_log = fixture::scratch_root() / ("stderr-" + tag + ".log");
    pid_t pid = spawn(args, out_log, err_log);
    if (pid < 0) {
        *killed = false;
        return {};
    }
    return wait_or_kill(pid, after_ms, killed, out_log, err_log);
}

run_result run(const std::vector<std::string> &args, int timeout_seconds)
{
    bool killed = false;
    // Turns "no limit" from 0 into the negative value wait_or_kill expects; 5 seconds become 5000
    // ms. killed can be dropped because timed_out says the same.
    return run_killed_after(args, timeout_seconds > 0 ? timeout_seconds * 1000 : -1, &killed);
}

run_result run(const std::vector<std::string> &args) { return run(args, 0); }

run_result run_as_nobody(const std::vector<std::string> &args)
{
    fs::create_directories(fixture::scratch_root());
    std::string tag = "nobody-" + std::to_string(timed_runs++);
    fs::path out_log = fixture::scratch_root() / ("stdout-" + tag + ".log");
    fs::path err_log = fixture::scratch_root() / ("stderr-" + tag + ".log");
    pid_t pid = spawn(args, out_log, err_log, false, true);
    if (pid < 0)
        return {};
    bool killed = false;
    return wait_or_kill(pid, -1, &killed, out_log, err_log);
}

std::vector<std::string> plain_user()
{
    if (geteuid() != 0)
        return {};
    // The process stays user 0, unlike in run_as_nobody, and so still owns root's files. Root's
    // capabilities are limited by the bounding set when the next program is executed, which is
    // when the two are lost. The "--" keeps setpriv from reading the kit's options as its own.
    return {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
}

run_result run_as_plain_user(const std::vector<std::string> &args, int timeout_seconds)
{
    fs::create_directories(fixture::scratch_root());
    std::string tag = "plain-" + std::to_string(timed_runs++);
    fs::path out_log = fixture::scratch_root() / ("stdout-" + tag + ".log");
    fs::path err_log = fixture::scratch_root() / ("stderr-" + tag + ".log");
    pid_t pid = spawn(args, out_log, err_log, true);
    bool killed = false;
    if (pid < 0)
        return {};
    return wait_or_kill(pid, timeout_seconds * 1000, &killed, out_log, err_log);
}

std::vector<std::string> tree_of(const fs::path &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The status is that of the path itself, so a root that is a dangling link still counts as
    // existing.
    if (!fs::exists(fs::symlink_status(root, ec)))
        return out;
    // Without the option to follow folder links the walk stays inside root. An error ends it, and
    // what was gathered so far is returned.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), root).string();
        fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            out.push_back(name + ": link -> " + fs::read_symlink(it->path()).string());
        } else if (fs::is_directory(st)) {
            out.push_back(name + ": folder");
        } else if (fs::is_fifo(st)) {
            // Told apart before any reading, since opening a FIFO that has no writer would block
            // the test.
            out.push_back(name + ": FIFO");
        } else if (!fs::is_regular_file(st)) {
            out.push_back(name + ": other");
        } else {
            // The bytes themselves, but only the size of files too large to read in a test,
            // such as a sparse picture of gigabytes.
            std::uintmax_t size = fs::file_size(it->path(), ec);
            out.push_back(name + ": file " + std::to_string(size) + " " +
                          (size <= (64u << 20) ? fixture::read_file(it->path()) : std::string()));
        }
    }
    // Folder order is unspecified; sorted, two listings can be compared directly.
    std::sort(out.begin(), out.end());
    return out;
}

bool png_picture::is(int x, int y, unsigned char r, unsigned char g, unsigned char b) const
{
    // at() does no check of its own. An unreadable picture is 0 by 0, so it answers false for any
    // place.
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    const unsigned char *p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

png_picture read_png(const fs::path &p)
{
    png_picture out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str()))
        return out;
    // Must be set before PNG_IMAGE_SIZE, which depends on it: three bytes a pixel, so 800 by 600
    // needs 1,440,000. libpng converts other kinds of PNG to this format.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    // Filled in only after a full read, so a file that breaks off halfway gives an empty picture,
    // not a partial one.
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    out.rgb = std::move(rgb);
    return out;
}

namespace {

class environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
    void TearDown() override
    {
        SDL_Quit();
    }
};
// Registered during static initialization, before the tests run. GoogleTest owns the environment
// and deletes it.
const ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new environment);

}  // namespace

}  // namespace kit
