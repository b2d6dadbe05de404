// view: the desktop viewer's own window on any data folder, run in a working copy of it; with
// --pick, each tap on the map is printed as a line for a station table.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/folder.h"
#include "kit/glyphs.h"
#include "kit/kit.h"
#include "kit/viewer_tools.h"
#include "kit/working_copy.h"

namespace {

constexpr int PICK_FD = 3;  // where the viewer's preload writes the picks: this stdout

volatile sig_atomic_t viewer_pid = 0;

// A quit request for the kit is the viewer's: it saves in the copy and leaves, and the kit
// then removes the copy.
void pass_on(int signal_number)
{
    if (viewer_pid > 0)
        kill(viewer_pid, signal_number);
}

int fail(const std::string &message, int status)
{
    std::fprintf(stderr, "subway-data view: %s\n", message.c_str());
    return status;
}

std::string with_preload(const std::string &library)
{
    const char *old = std::getenv("LD_PRELOAD");
    return old && *old ? library + " " + old : library;
}

[[noreturn]] void start_viewer(const viewer_tools &tools, const std::string &dir,
                               const std::string &title, bool pick, int out_fd)
{
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    setenv("LD_PRELOAD", with_preload(tools.view).c_str(), 1);
    setenv("SUBWAY_VIEW_TITLE", title.c_str(), 1);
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

}  // namespace

int kit_view(const verb_args &args)
{
    const std::string &root = args.operands[0];
    std::string wanted = args.operands.size() > 1 ? args.operands[1] : "";
    std::string device_root = args.value("device-root");
    bool pick = !args.value("pick").empty();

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
    if ((!display || !*display) && (!driver || !*driver))
        return fail("no display to show the viewer's window on: DISPLAY is not set (SDL_VIDEODRIVER "
                    "names another of SDL's video drivers; ./run-viewer FOLDER saves the viewer's "
                    "screens instead)",
                    1);
    viewer_tools tools;
    std::string error;
    if (!find_viewer_tools(args.value("viewer"), tools_for::view, &tools, &error))
        return fail(error, 1);

    working_copy copy;
    if (!make_working_copy(root, cat, device_root, index, &copy, &error))
        return fail(error, 1);

    std::error_code ec;
    std::string title = "subway-data view: " + std::filesystem::absolute(root, ec).lexically_normal().string();
    int lines[2];
    if (pipe(lines) != 0)
        return fail(std::string("cannot start the viewer: ") + std::strerror(errno), 1);
    std::fflush(nullptr);
    struct sigaction pass = {}, old_int = {}, old_term = {};
    pass.sa_handler = pass_on;
    sigaction(SIGINT, &pass, &old_int);
    sigaction(SIGTERM, &pass, &old_term);
    pid_t child = fork();
    if (child == 0) {
        close(lines[0]);
        start_viewer(tools, copy.dir, title, pick, lines[1]);
    }
    close(lines[1]);
    if (child < 0) {
        close(lines[0]);
        return fail(std::string("cannot start the viewer: ") + std::strerror(errno), 1);
    }
    viewer_pid = child;

    // The viewer's own lines, EUC-KR as its data holds them, go to standard error in UTF-8:
    // standard output carries only the picks.
    if (std::FILE *from = fdopen(lines[0], "r")) {
        std::string line;
        for (int c; (c = std::fgetc(from)) != EOF || !line.empty();) {
            if (c != EOF && c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            std::fprintf(stderr, "%s\n", display_text(line).c_str());
            line.clear();
            if (c == EOF)
                break;
        }
        std::fclose(from);
    } else {
        close(lines[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    viewer_pid = 0;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 64)
        return 0;
    if (WIFEXITED(status))
        return fail("the viewer " + tools.viewer + " ended with status " +
                        std::to_string(WEXITSTATUS(status)) + " instead of 64",
                    1);
    return fail("the viewer " + tools.viewer + " ended by signal " +
                    std::to_string(WTERMSIG(status)),
                1);
}
