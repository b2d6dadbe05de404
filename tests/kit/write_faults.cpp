// Preloaded into subway-data by the tests of its writer, to give it the file systems and the
// faults a test folder cannot have of itself.
//
// Environment:
//   SUBWAY_KIT_NO_EXCHANGE=1     renameat2 fails with EINVAL, as on FAT, which cannot exchange
//                                two names in one step
//   SUBWAY_KIT_FULL_AFTER=N      writes to files fail with ENOSPC once N bytes are written
//   SUBWAY_KIT_KILL_AT_RENAME=N  SIGKILL just before the Nth rename
//   SUBWAY_KIT_KILL_AT_WRITE=N   SIGKILL just before the Nth write to a file (not to the
//                                standard output or error)
//   SUBWAY_KIT_KILL_AFTER_EXCHANGE=1  SIGKILL right after an exchange of two names
//   SUBWAY_KIT_RUN_AT_WRITE=N    just before the Nth write to a file, runs the shell command
//   SUBWAY_KIT_RUN=COMMAND       COMMAND (without this module) and waits for it: a second run,
//                                or someone moving DEST, while the kit writes
//   SUBWAY_KIT_NO_LINKS=1        link and linkat fail with EPERM, as on FAT, which has no
//                                second names for a file
//   SUBWAY_KIT_AFTER_EXCHANGE_FAILS=NAME  once two names were exchanged, every call of NAME
//                                (fsync or unlinkat) fails with EIO
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>

namespace {

long long number(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::atoll(v) : -1;
}

long long written = 0;
int renames = 0;
long long writes = 0;
bool exchanged = false;

bool fails_after_exchange(const char *call)
{
    const char *v = std::getenv("SUBWAY_KIT_AFTER_EXCHANGE_FAILS");
    return exchanged && v && std::string(v) == call;
}

// The command, run as the kit's neighbour: without this module, so that it is not itself
// faulted.
void run_neighbour()
{
    const char *command = std::getenv("SUBWAY_KIT_RUN");
    if (!command)
        return;
    std::string c = command;
    ::unsetenv("LD_PRELOAD");
    for (const char *v : {"SUBWAY_KIT_RUN", "SUBWAY_KIT_RUN_AT_WRITE"})
        ::unsetenv(v);
    if (std::system(c.c_str()) == -1)
        ::_exit(125);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int renameat2(int from_dir, const char *from, int to_dir,
                                                     const char *to, unsigned int flags)
{
    using renameat2_fn = int (*)(int, const char *, int, const char *, unsigned int);
    static renameat2_fn real = reinterpret_cast<renameat2_fn>(dlsym(RTLD_NEXT, "renameat2"));
    if (number("SUBWAY_KIT_NO_EXCHANGE") == 1) {
        errno = EINVAL;
        return -1;
    }
    int done = real(from_dir, from, to_dir, to, flags);
    if (done == 0 && (flags & RENAME_EXCHANGE))
        exchanged = true;
    if (done == 0 && number("SUBWAY_KIT_KILL_AFTER_EXCHANGE") == 1)
        ::kill(::getpid(), SIGKILL);
    return done;
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    using fsync_fn = int (*)(int);
    static fsync_fn real = reinterpret_cast<fsync_fn>(dlsym(RTLD_NEXT, "fsync"));
    if (fails_after_exchange("fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int unlinkat(int dir, const char *name, int flags)
{
    using unlinkat_fn = int (*)(int, const char *, int);
    static unlinkat_fn real = reinterpret_cast<unlinkat_fn>(dlsym(RTLD_NEXT, "unlinkat"));
    if (fails_after_exchange("unlinkat")) {
        errno = EIO;
        return -1;
    }
    return real(dir, name, flags);
}

__attribute__((visibility("default"))) int link(const char *from, const char *to)
{
    using link_fn = int (*)(const char *, const char *);
    static link_fn real = reinterpret_cast<link_fn>(dlsym(RTLD_NEXT, "link"));
    if (number("SUBWAY_KIT_NO_LINKS") == 1) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

__attribute__((visibility("default"))) int linkat(int from_dir, const char *from, int to_dir,
                                                  const char *to, int flags)
{
    using linkat_fn = int (*)(int, const char *, int, const char *, int);
    static linkat_fn real = reinterpret_cast<linkat_fn>(dlsym(RTLD_NEXT, "linkat"));
    if (number("SUBWAY_KIT_NO_LINKS") == 1) {
        errno = EPERM;
        return -1;
    }
    return real(from_dir, from, to_dir, to, flags);
}

__attribute__((visibility("default"))) int rename(const char *from, const char *to)
{
    using rename_fn = int (*)(const char *, const char *);
    static rename_fn real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    if (++renames == number("SUBWAY_KIT_KILL_AT_RENAME"))
        ::kill(::getpid(), SIGKILL);
    return real(from, to);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void *bytes, size_t n)
{
    using write_fn = ssize_t (*)(int, const void *, size_t);
    static write_fn real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
    static const long long full_after = number("SUBWAY_KIT_FULL_AFTER");
    static const long long kill_at = number("SUBWAY_KIT_KILL_AT_WRITE");
    static const long long run_at = number("SUBWAY_KIT_RUN_AT_WRITE");
    if (fd > 2 && ++writes == kill_at)
        ::kill(::getpid(), SIGKILL);
    if (fd > 2 && writes == run_at)
        run_neighbour();
    if (fd > 2 && full_after >= 0) {
        if (written >= full_after) {
            errno = ENOSPC;
            return -1;
        }
        written += static_cast<long long>(n);
    }
    return real(fd, bytes, n);
}

}  // extern "C"
