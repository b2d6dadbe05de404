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
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long long number(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::atoll(v) : -1;
}

long long written = 0;
int renames = 0;
long long writes = 0;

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
    if (done == 0 && number("SUBWAY_KIT_KILL_AFTER_EXCHANGE") == 1)
        ::kill(::getpid(), SIGKILL);
    return done;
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
    if (fd > 2 && ++writes == kill_at)
        ::kill(::getpid(), SIGKILL);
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
