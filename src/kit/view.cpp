// view: the desktop viewer's own window on any data folder, run in a working copy of it; with
// --pick, each tap on the map is printed as a line for a station table.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "kit/base/config.h"
#include "kit/folder.h"
#include "kit/glyphs.h"
#include "kit/kit.h"
#include "kit/viewer_tools.h"
#include "kit/working_copy.h"

namespace {

constexpr int PICK_FD = 3;                    // where the viewer's preload writes the picks: this stdout
constexpr int DISPLAY_ANSWER_SECONDS = 10;    // an X server's address that drops packets never answers
constexpr int DISPLAY_TRIES = 5;              // 100 ms apart

constexpr unsigned VIEWER_QUIT_SECONDS = 5;     // the viewer's menu and pages wait for a tap

volatile sig_atomic_t viewer_pid = 0;
volatile sig_atomic_t viewer_killed = 0;

// A quit request for the kit is the viewer's: it saves in the copy and leaves, and the kit then
// removes the copy. A closed terminal (SIGHUP) asks as SIGTERM does. The viewer takes the request
// only in its map view; elsewhere it is killed a few seconds later.
void pass_on(int signal_number)
{
    if (viewer_pid > 0) {
        kill(viewer_pid, signal_number == SIGHUP ? SIGTERM : signal_number);
        alarm(VIEWER_QUIT_SECONDS);
    }
}

void kill_viewer(int)
{
    if (viewer_pid > 0) {
        viewer_killed = 1;
        kill(viewer_pid, SIGKILL);
    }
}

int fail(const std::string &message, int status)
{
    std::fprintf(stderr, "subway-data view: %s\n", message.c_str());
    return status;
}

void print_notes(const std::vector<std::string> &notes)
{
    for (const std::string &n : notes)
        std::fprintf(stderr, "%s\n", n.c_str());
}

// An environment value in a message: printable ASCII, at most 100 bytes of it.
std::string shown(const char *value)
{
    std::string out;
    for (const char *c = value; *c && out.size() < 100; c++)
        out += *c >= 0x20 && *c < 0x7f ? *c : '?';
    return out;
}

std::string with_preload(const std::string &library)
{
    const char *old = std::getenv("LD_PRELOAD");
    return old && *old ? library + " " + old : library;
}

long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// SDL's X11 driver tried on DISPLAY in a child process that is given up after
// DISPLAY_ANSWER_SECONDS. Without a server SDL would go on to its other drivers and draw the map
// as text art on the terminal. The child stays connected until the kit closes its end of the
// line to it (or ends): a server whose last client leaves starts over (Xvfb, xvfb-run), and
// then refuses the viewer for a moment.
struct display_probe {
    pid_t pid = -1;
    int line = -1;      // the kit's end
    bool answered = true;
    bool opens = false;
};

void start_display_probe(display_probe *probe)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    std::fflush(nullptr);
    pid_t kit = getpid();
    probe->pid = fork();
    if (probe->pid == 0) {
        close(ends[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != kit)
            _exit(1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // SDL opens the display twice, closing the first: a server that starts over when its
        // last client leaves drops the second while it does. A few tries outlast that.
        char yes = 'n';
        for (int tries = 0; tries < DISPLAY_TRIES && yes == 'n'; tries++) {
            if (tries > 0) {
                SDL_Quit();
                poll(nullptr, 0, 100);
            }
            yes = SDL_Init(SDL_INIT_VIDEO) == 0 ? 'y' : 'n';
        }
        if (write(ends[1], &yes, 1) == 1 && yes == 'y') {
            char rest;
            while (read(ends[1], &rest, 1) < 0 && errno == EINTR)
                ;
        }
        _exit(0);
    }
    close(ends[1]);
    if (probe->pid < 0) {
        close(ends[0]);
        return;
    }
    probe->line = ends[0];
    char got = 'n';
    long long deadline = now_ms() + DISPLAY_ANSWER_SECONDS * 1000LL;
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0) {
            probe->answered = false;
            break;
        }
        struct pollfd p = {probe->line, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && read(probe->line, &got, 1) != 1)
            got = 'n';
        if (ready != 0)
            break;
    }
    probe->opens = probe->answered && got == 'y';
}

void end_display_probe(display_probe *probe)
{
    if (probe->line >= 0)
        close(probe->line);
    if (probe->pid > 0) {
        if (!probe->answered)
            kill(probe->pid, SIGKILL);
        while (waitpid(probe->pid, nullptr, 0) < 0 && errno == EINTR)
            ;
    }
    probe->line = -1;
    probe->pid = -1;
}

// Ends the probe when the view ends, however it returns.
struct probe_closer {
    display_probe *probe;
    ~probe_closer() { end_display_probe(probe); }
};

[[noreturn]] void start_viewer(const viewer_tools &tools, const working_copy &copy,
                               const std::string &title, bool pick, bool use_x11, int out_fd,
                               pid_t kit)
{
    // The viewer ends with the kit, even when the kit is killed outright, wherever it is (its
    // menu and pages take no quit request); a kit that died before this line is seen as a new
    // parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != kit)
        _exit(127);
    // A closed terminal ends the viewer through the kit, which passes it on as SIGTERM.
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The viewer holds the copy's lock too: a viewer that outlives the kit keeps its copy.
    if (copy.lock_fd >= 0)
        fcntl(copy.lock_fd, F_SETFD, 0);
    if (chdir(copy.dir.c_str()) != 0)
        _exit(127);
    setenv("LD_PRELOAD", with_preload(tools.view).c_str(), 1);
    setenv("SUBWAY_VIEW_TITLE", title.c_str(), 1);
    if (use_x11)
        setenv("SDL_VIDEODRIVER", "x11", 1);
    if (pick) {
        if (dup2(STDOUT_FILENO, PICK_FD) < 0)
            _exit(127);
        setenv("SUBWAY_VIEW_PICK", std::to_string(PICK_FD).c_str(), 1);
    } else {
        unsetenv("SUBWAY_VIEW_PICK");
    }
    if (dup2(out_fd, STDOUT_FILENO) < 0)
        _exit(127);
    close(out_fd);
    char *argv[] = {const_cast<char *>(tools.viewer.c_str()), nullptr};
    execv(tools.viewer.c_str(), argv);
    std::fprintf(stderr, "subway-data view: cannot start %s: %s\n", tools.viewer.c_str(),
                 std::strerror(errno));
    _exit(127);
}

// The viewer's lines, EUC-KR as its data holds them, in UTF-8 on standard error with verbose;
// else only the last ones are kept, for a viewer that fails. Standard output carries only the
// picks.
void read_viewer_lines(int fd, bool verbose, std::deque<std::string> *kept)
{
    std::FILE *from = fdopen(fd, "r");
    if (!from) {
        close(fd);
        return;
    }
    std::string line;
    for (int c; (c = std::fgetc(from)) != EOF || !line.empty();) {
        if (c != EOF && c != '\n') {
            if (line.size() < VIEWER_LINE_BYTES)
                line += static_cast<char>(c);
            continue;
        }
        if (verbose) {
            std::fprintf(stderr, "%s\n", display_text(line).c_str());
        } else {
            kept->push_back(line);
            if (kept->size() > VIEWER_LINES_KEPT)
                kept->pop_front();
        }
        line.clear();
        if (c == EOF)
            break;
    }
    std::fclose(from);
}

}  // namespace

int kit_view(const verb_args &args)
{
    const std::string &root = args.operands[0];
    std::string wanted = args.operands.size() > 1 ? args.operands[1] : "";
    std::string device_root = args.value("device-root");
    bool pick = !args.value("pick").empty();
    bool verbose = !args.value("verbose").empty();

    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(root + ": cannot read the data folder", 2);
    catalogue cat = read_catalogue_of(root, device_root);
    if (cat.state.state == file_state::outside)
        return fail("the viewer would read outside the data folder: " + cat.file.local, 1);
    if (!cat.found)
        return fail(cat.file.local + ": the catalogue cannot be read (subway-data check tells more)", 1);
    int index = -1;
    if (!wanted.empty()) {
        const catalogue_map *m = find_map(cat, wanted);
        if (!m)
            return fail(no_such_map(cat, wanted), 1);
        index = m->index;
    }
    // Without a display SDL falls back to drawing the map as text art on the terminal.
    const char *display = std::getenv("DISPLAY"), *driver = std::getenv("SDL_VIDEODRIVER");
    bool driver_named = driver && *driver;
    if ((!display || !*display) && !driver_named)
        return fail("no display to show the viewer's window on: DISPLAY is not set (SDL_VIDEODRIVER "
                    "names another of SDL's video drivers; ./run-viewer FOLDER saves the viewer's "
                    "screens instead)",
                    1);
    bool use_x11 = !driver_named || !strcasecmp(driver, "x11");
    display_probe probe;
    probe_closer closer{&probe};
    if (use_x11) {
        if (display && *display)
            start_display_probe(&probe);
        if (!probe.opens)
            return fail("no display to show the viewer's window on: DISPLAY=" +
                            shown(display ? display : "") +
                            (probe.answered ? " reaches no X server that lets a window open"
                                            : " did not answer within " +
                                                  std::to_string(DISPLAY_ANSWER_SECONDS) + " s"),
                        1);
    }
    viewer_tools tools;
    std::string error;
    if (!find_viewer_tools(args.value("viewer"), tools_for::view, &tools, &error))
        return fail(error, 1);

    working_copy copy;
    bool made = make_working_copy(root, cat, device_root, index, &copy, &error);
    print_notes(copy.notes);
    if (!made)
        return fail(error, 1);

    std::error_code ec;
    std::string title = "subway-data view: " + std::filesystem::absolute(root, ec).lexically_normal().string();
    int lines[2];
    if (pipe(lines) != 0)
        return fail(std::string("cannot start the viewer: ") + std::strerror(errno), 1);
    std::fflush(nullptr);
    // The signals wait while the viewer starts, so none is lost before its pid is known.
    const int asks[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};
    struct sigaction pass = {}, old[4] = {};
    pass.sa_handler = pass_on;
    sigset_t held, before;
    sigemptyset(&held);
    for (int i = 0; i < 4; i++) {
        sigaddset(&held, asks[i]);
        pass.sa_handler = asks[i] == SIGALRM ? kill_viewer : pass_on;
        sigaction(asks[i], &pass, &old[i]);
    }
    sigprocmask(SIG_BLOCK, &held, &before);
    pid_t kit = getpid();
    pid_t child = fork();
    if (child == 0) {
        close(lines[0]);
        start_viewer(tools, copy, title, pick, use_x11 && !driver_named, lines[1], kit);
    }
    close(lines[1]);
    if (child > 0)
        viewer_pid = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) {
        close(lines[0]);
        for (int i = 0; i < 4; i++)
            sigaction(asks[i], &old[i], nullptr);
        return fail(std::string("cannot start the viewer: ") + std::strerror(errno), 1);
    }

    std::deque<std::string> kept;
    read_viewer_lines(lines[0], verbose, &kept);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    viewer_pid = 0;
    alarm(0);
    for (int i = 0; i < 4; i++)
        sigaction(asks[i], &old[i], nullptr);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 64)
        return 0;
    if (!kept.empty()) {
        std::fprintf(stderr, "subway-data view: the viewer's last lines:\n");
        for (const std::string &line : kept)
            std::fprintf(stderr, "  %s\n", display_text(line).c_str());
    }
    if (WIFEXITED(status))
        return fail("the viewer " + tools.viewer + " ended with status " +
                        std::to_string(WEXITSTATUS(status)) + " instead of 64",
                    1);
    if (viewer_killed)
        return fail("the viewer " + tools.viewer + " did not end within " +
                        std::to_string(VIEWER_QUIT_SECONDS) + " s of the quit request, and was killed",
                    1);
    return fail("the viewer " + tools.viewer + " ended by signal " +
                    std::to_string(WTERMSIG(status)),
                1);
}
