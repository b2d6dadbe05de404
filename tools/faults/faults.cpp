// Preloaded into the viewer to inject faults: a kill or a failure at a chosen step of the settings
// save, a limit on the address space, and the peak resident memory written out at exit.
//
// Environment:
//   SUBWAY_FAULT_SAVE_STEP=N     the Nth call of the save (mkstemp of sub_data.txt.XXXXXX is 1) ...
//   SUBWAY_FAULT_SAVE_ACTION=A   ... kill: SIGKILL before it; fail: it fails instead (errno EIO,
//                                EACCES for mkstemp); partial: half of the buffered bytes are
//                                written, then SIGKILL (for fflush)
//   SUBWAY_FAULT_TRACE=FILE      one line "N call" a step of the save, appended to FILE
//   SUBWAY_FAULT_LEAK_BYTES=B    B bytes allocated and lost for every event read
//   SUBWAY_FAULT_AS_MB=M         RLIMIT_AS of M MiB, set before main
//   SUBWAY_FAULT_PEAK_FILE=FILE  "VmHWM <kB>", "VmPeak <kB>", "FirstFrameRSS <kB>" and
//                                "MostFrameRSS <kB>" (resident memory at the first presented
//                                frame, and the most at any), "FirstFrameFDs <n>" and
//                                "MostFrameFDs <n>" (open file descriptors likewise) written at exit
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct save_state {
    bool armed = false;       // between the temporary file's creation and the folder's close
    int step = 0;
    int fault_step = 0;
    const char *action = "";
    const char *trace = nullptr;
    int temp_fd = -1;
    std::FILE *temp_file = nullptr;
    int folder_fd = -1;
    bool renamed = false;
};

save_state &state()
{
    static save_state s;
    return s;
}

template <typename F>
F real(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char message[] = "faults: a wrapped function is missing\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(96);
    }
    return reinterpret_cast<F>(f);
}

void trace_step(int n, const char *call)
{
    const char *file = state().trace;
    if (!file)
        return;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    char line[64];
    int len = std::snprintf(line, sizeof line, "%d %s\n", n, call);
    ssize_t ignored = write(fd, line, static_cast<std::size_t>(len));
    (void)ignored;
    ::close(fd);
}

enum class outcome { proceed, fail };

// Counts one step of the save; kills the process, or tells the caller to fail, at the chosen one.
outcome step(const char *call)
{
    save_state &s = state();
    int n = ++s.step;
    trace_step(n, call);
    if (n != s.fault_step)
        return outcome::proceed;
    if (std::strcmp(s.action, "kill") == 0)
        raise(SIGKILL);
    if (std::strcmp(s.action, "fail") == 0)
        return outcome::fail;
    return outcome::proceed;
}

bool is_settings_path(const char *path) { return path && std::strstr(path, "sub_data.txt"); }

__attribute__((constructor)) void start()
{
    save_state &s = state();
    if (const char *n = std::getenv("SUBWAY_FAULT_SAVE_STEP"))
        s.fault_step = std::atoi(n);
    if (const char *a = std::getenv("SUBWAY_FAULT_SAVE_ACTION"))
        s.action = a;
    s.trace = std::getenv("SUBWAY_FAULT_TRACE");
    if (const char *mb = std::getenv("SUBWAY_FAULT_AS_MB")) {
        rlim_t bytes = static_cast<rlim_t>(std::strtoull(mb, nullptr, 10)) << 20;
        struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(96);
    }
}

long resident_kb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        std::sscanf(line, "VmRSS: %ld", &kb);
    std::fclose(status);
    return kb;
}

// Open file descriptors, asked one by one (reading /proc/self/fd can fail under a user-mode
// emulator) up to a long run of closed ones: new descriptors take the lowest free numbers.
long open_descriptors()
{
    long n = 0;
    for (int fd = 0, closed = 0; closed < 256; fd++) {
        bool open = fcntl(fd, F_GETFD) != -1;
        n += open;
        closed = open ? 0 : closed + 1;
    }
    return n;
}

long first_frame_resident_kb = -1;
long most_frame_resident_kb = -1;
long first_frame_descriptors = -1;
long most_frame_descriptors = -1;

__attribute__((destructor)) void finish()
{
    const char *file = std::getenv("SUBWAY_FAULT_PEAK_FILE");
    if (!file)
        return;
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return;
    char line[256];
    long resident = -1, address_space = -1;
    while (std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "VmHWM: %ld", &resident);
        std::sscanf(line, "VmPeak: %ld", &address_space);
    }
    std::fclose(status);
    std::FILE *out = std::fopen(file, "w");
    if (!out)
        return;
    std::fprintf(out,
                 "VmHWM %ld\nVmPeak %ld\nFirstFrameRSS %ld\nMostFrameRSS %ld\nFirstFrameFDs %ld\n"
                 "MostFrameFDs %ld\n",
                 resident, address_space, first_frame_resident_kb, most_frame_resident_kb,
                 first_frame_descriptors, most_frame_descriptors);
    std::fclose(out);
}

}  // namespace

extern "C" {

// A leak of SUBWAY_FAULT_LEAK_BYTES for every event the program reads, for showing that the
// memory checks of the tests see one.
__attribute__((visibility("default"))) int SDL_PollEvent(void *event)
{
    static auto next = real<int (*)(void *)>("SDL_PollEvent");
    static const char *leak = std::getenv("SUBWAY_FAULT_LEAK_BYTES");
    static std::size_t bytes = leak ? std::strtoul(leak, nullptr, 10) : 0;
    int got = next(event);
    static void *lost_list = nullptr;  // chained, so that no compiler drops the allocations
    if (got && bytes >= sizeof(void *)) {
        void *lost = std::malloc(bytes);
        if (lost) {
            std::memset(lost, 1, bytes);
            *static_cast<void **>(lost) = lost_list;
            lost_list = lost;
        }
    }
    return got;
}

// The resident memory and the open descriptors at the first presented frame and the most at
// any frame: by the first, the program is up and a preloaded harness holds its parsed script,
// whose parsing also set the process's peak (VmHWM) before main.
__attribute__((visibility("default"))) void SDL_UpdateRect(void *surface, int x, int y,
                                                           unsigned w, unsigned h)
{
    static auto next = real<void (*)(void *, int, int, unsigned, unsigned)>("SDL_UpdateRect");
    static bool watched = std::getenv("SUBWAY_FAULT_PEAK_FILE") != nullptr;
    next(surface, x, y, w, h);
    if (!watched)
        return;
    long now = resident_kb();
    if (first_frame_resident_kb < 0)
        first_frame_resident_kb = now;
    if (now > most_frame_resident_kb)
        most_frame_resident_kb = now;
    long descriptors = open_descriptors();
    if (first_frame_descriptors < 0)
        first_frame_descriptors = descriptors;
    if (descriptors > most_frame_descriptors)
        most_frame_descriptors = descriptors;
}

__attribute__((visibility("default"))) int mkstemp(char *pattern)
{
    static auto next = real<int (*)(char *)>("mkstemp");
    save_state &s = state();
    if (!is_settings_path(pattern) || s.armed)
        return next(pattern);
    s.armed = true;
    if (step("mkstemp") == outcome::fail) {
        errno = EACCES;
        return -1;
    }
    s.temp_fd = next(pattern);
    return s.temp_fd;
}

__attribute__((visibility("default"))) mode_t umask(mode_t mask)
{
    static auto next = real<mode_t (*)(mode_t)>("umask");
    if (state().armed && !state().renamed)
        step("umask");  // cannot fail
    return next(mask);
}

__attribute__((visibility("default"))) int fchmod(int fd, mode_t mode)
{
    static auto next = real<int (*)(int, mode_t)>("fchmod");
    if (state().armed && fd == state().temp_fd && step("fchmod") == outcome::fail) {
        errno = EIO;
        return -1;
    }
    return next(fd, mode);
}

__attribute__((visibility("default"))) std::FILE *fdopen(int fd, const char *mode)
{
    static auto next = real<std::FILE *(*)(int, const char *)>("fdopen");
    save_state &s = state();
    if (!s.armed || fd != s.temp_fd)
        return next(fd, mode);
    if (step("fdopen") == outcome::fail) {
        errno = EIO;
        return nullptr;
    }
    s.temp_file = next(fd, mode);
    return s.temp_file;
}

// The save's one formatted write, by either name the compiler gives fprintf.
static int save_vfprintf(std::FILE *f, const char *format, va_list args)
{
    if (state().armed && f == state().temp_file && step("fprintf") == outcome::fail) {
        errno = ENOSPC;
        return -1;
    }
    return std::vfprintf(f, format, args);
}

__attribute__((visibility("default"))) int fprintf(std::FILE *f, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = save_vfprintf(f, format, args);
    va_end(args);
    return n;
}

__attribute__((visibility("default"))) int __fprintf_chk(std::FILE *f, int, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = save_vfprintf(f, format, args);
    va_end(args);
    return n;
}

__attribute__((visibility("default"))) int fflush(std::FILE *f)
{
    static auto next = real<int (*)(std::FILE *)>("fflush");
    save_state &s = state();
    if (!s.armed || !f || f != s.temp_file)
        return next(f);
    if (s.step + 1 == s.fault_step && std::strcmp(s.action, "partial") == 0) {
        // Half of what stdio holds reaches the file, then the process dies.
        trace_step(++s.step, "fflush");
        std::size_t pending = static_cast<std::size_t>(f->_IO_write_ptr - f->_IO_write_base);
        ssize_t ignored = write(fileno(f), f->_IO_write_base, pending / 2);
        (void)ignored;
        raise(SIGKILL);
    }
    if (step("fflush") == outcome::fail) {
        errno = ENOSPC;
        return EOF;
    }
    return next(f);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static auto next = real<int (*)(int)>("fsync");
    save_state &s = state();
    if (s.armed && (fd == s.temp_fd || fd == s.folder_fd) &&
        step(fd == s.temp_fd ? "fsync file" : "fsync folder") == outcome::fail) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

__attribute__((visibility("default"))) int fclose(std::FILE *f)
{
    static auto next = real<int (*)(std::FILE *)>("fclose");
    save_state &s = state();
    if (!s.armed || f != s.temp_file)
        return next(f);
    s.temp_file = nullptr;
    s.temp_fd = -1;
    bool fail = step("fclose") == outcome::fail;
    int result = next(f);  // the stream is gone either way, as after a failed last flush
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

__attribute__((visibility("default"))) int rename(const char *from, const char *to)
{
    static auto next = real<int (*)(const char *, const char *)>("rename");
    save_state &s = state();
    if (!s.armed || !is_settings_path(to))
        return next(from, to);
    if (step("rename") == outcome::fail) {
        errno = EIO;
        return -1;
    }
    int result = next(from, to);
    s.renamed = result == 0;
    return result;
}

__attribute__((visibility("default"))) int unlink(const char *path)
{
    static auto next = real<int (*)(const char *)>("unlink");
    save_state &s = state();
    if (s.armed && is_settings_path(path)) {
        step("unlink");
        s.armed = false;  // the save has given up
    }
    return next(path);
}

__attribute__((visibility("default"))) int open(const char *path, int flags, ...)
{
    static auto next = real<int (*)(const char *, int, ...)>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    save_state &s = state();
    if (!s.armed || !s.renamed || !(flags & O_DIRECTORY))
        return next(path, flags, mode);
    if (step("open folder") == outcome::fail) {
        errno = EIO;
        s.armed = false;
        return -1;
    }
    s.folder_fd = next(path, flags, mode);
    return s.folder_fd;
}

__attribute__((visibility("default"))) int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open(path, flags, mode);
}

__attribute__((visibility("default"))) int close(int fd)
{
    static auto next = real<int (*)(int)>("close");
    save_state &s = state();
    if (!s.armed || fd != s.folder_fd || fd < 0)
        return next(fd);
    s.armed = false;  // the last step of the save
    s.folder_fd = -1;
    if (step("close folder") == outcome::fail) {
        next(fd);
        errno = EIO;
        return -1;
    }
    return next(fd);
}

}  // extern "C"
