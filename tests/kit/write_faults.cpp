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
//   SUBWAY_KIT_ROOM=BYTES,FILES  statvfs reports BYTES and FILES free (a small or full disk)
//   SUBWAY_KIT_LINK_AT=NAME      at the first open or openat that walks through a folder NAME
//   SUBWAY_KIT_LINK_UNDER=TEXT   lying in a folder whose path holds TEXT, that folder is
//   SUBWAY_KIT_LINK_TO=FOLDER    swapped for a link to FOLDER for the call, and put back after:
//                                a folder replaced between the kit's look and its open
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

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

// The folder that a swap for a link replaced for one call, to be put back after it.
struct swapped {
    int at = AT_FDCWD;
    std::string folder, aside;
    bool done = false;
};

bool link_swapped = false;

// The folder the descriptor at stands for ("." resolved for AT_FDCWD), or "" when unknown.
std::string folder_of(int at)
{
    char link[64], path[4096];
    if (at == AT_FDCWD)
        return ::getcwd(path, sizeof path) ? std::string(path) : std::string();
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", at);
    ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0)
        return {};
    path[n] = '\0';
    return path;
}

// Where path, opened from at, walks through a folder named SUBWAY_KIT_LINK_AT inside a folder
// whose path holds SUBWAY_KIT_LINK_UNDER, that folder is renamed aside and a link to
// SUBWAY_KIT_LINK_TO put in its place; once only.
swapped swap_for_link(int at, const char *path)
{
    swapped s;
    const char *name = std::getenv("SUBWAY_KIT_LINK_AT");
    const char *under = std::getenv("SUBWAY_KIT_LINK_UNDER");
    const char *to = std::getenv("SUBWAY_KIT_LINK_TO");
    if (link_swapped || !name || !under || !to || !path)
        return s;
    std::string p = path, n = name;
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        if (p.compare(start, end - start, n) == 0 && end - start == n.size()) {
            std::string folder = p.substr(0, end);
            std::string parent = p.substr(0, start);
            std::string where = parent.empty() || parent[0] != '/' ? folder_of(at) + "/" + parent
                                                                    : parent;
            struct stat st;
            if (where.find(under) == std::string::npos ||
                ::fstatat(at, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                return s;
            s.at = at;
            s.folder = folder;
            s.aside = folder + ".swapped-aside";
            if (::renameat(at, folder.c_str(), at, s.aside.c_str()) != 0)
                return s;
            if (::symlinkat(to, at, folder.c_str()) != 0) {
                ::renameat(at, s.aside.c_str(), at, folder.c_str());
                return s;
            }
            link_swapped = s.done = true;
            return s;
        }
        start = end + 1;
    }
    return s;
}

void put_back(const swapped &s)
{
    if (!s.done)
        return;
    int saved = errno;
    ::unlinkat(s.at, s.folder.c_str(), 0);
    ::renameat(s.at, s.aside.c_str(), s.at, s.folder.c_str());
    errno = saved;
}

int mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

// SUBWAY_KIT_ROOM's small file system over what the real one says.
void report_room(struct statvfs *st)
{
    const char *room = std::getenv("SUBWAY_KIT_ROOM");
    unsigned long long bytes = 0, files = 0;
    if (!room || std::sscanf(room, "%llu,%llu", &bytes, &files) != 2)
        return;
    unsigned long long unit = st->f_frsize ? st->f_frsize : 4096;
    st->f_bavail = st->f_bfree = bytes / unit;
    st->f_favail = st->f_ffree = files;
    if (st->f_files < files)
        st->f_files = files;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int statvfs(const char *path, struct statvfs *st)
{
    using statvfs_fn = int (*)(const char *, struct statvfs *);
    static statvfs_fn real = reinterpret_cast<statvfs_fn>(dlsym(RTLD_NEXT, "statvfs"));
    int done = real(path, st);
    if (done == 0)
        report_room(st);
    return done;
}

__attribute__((visibility("default"))) int fstatvfs(int fd, struct statvfs *st)
{
    using fstatvfs_fn = int (*)(int, struct statvfs *);
    static fstatvfs_fn real = reinterpret_cast<fstatvfs_fn>(dlsym(RTLD_NEXT, "fstatvfs"));
    int done = real(fd, st);
    if (done == 0)
        report_room(st);
    return done;
}

__attribute__((visibility("default"))) int open(const char *path, int flags, ...)
{
    using open_fn = int (*)(const char *, int, ...);
    static open_fn real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    int mode = mode_of(flags, args);
    va_end(args);
    swapped s = swap_for_link(AT_FDCWD, path);
    int fd = real(path, flags, mode);
    put_back(s);
    return fd;
}

__attribute__((visibility("default"))) int openat(int at, const char *path, int flags, ...)
{
    using openat_fn = int (*)(int, const char *, int, ...);
    static openat_fn real = reinterpret_cast<openat_fn>(dlsym(RTLD_NEXT, "openat"));
    va_list args;
    va_start(args, flags);
    int mode = mode_of(flags, args);
    va_end(args);
    swapped s = swap_for_link(at, path);
    int fd = real(at, path, flags, mode);
    put_back(s);
    return fd;
}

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
