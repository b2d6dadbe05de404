// Preloaded into the viewer where the kernel's address-space limit cannot be had (qemu-user takes
// setrlimit(RLIMIT_AS) and limits nothing): malloc and its kin fail with ENOMEM once the live
// heap would pass a budget, and the most the heap held is written out at exit.
//
// Environment:
//   SUBWAY_HEAP_MB=M           the budget of live heap, in MiB
//   SUBWAY_HEAP_PEAK_FILE=F    "HeapPeak <kB>" written to F at exit
//   SUBWAY_HEAP_FAIL_BYTES=B   allocations of exactly B bytes fail, once the first
//   SUBWAY_HEAP_FAIL_SKIP=K    K of them (default 0) have succeeded, and at most
//   SUBWAY_HEAP_FAIL_TIMES=N   N times (default every one): one picture chosen by its size
//
// It must not be loaded into a program built with AddressSanitizer, whose allocator it would
// bypass.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace {

// Plain counters: the viewer allocates from one thread, and ARMv5 has no 8-byte atomics.
long long live = 0;
long long peak = 0;
long long budget = -1;  // bytes; -1 while unlimited
long long fail_bytes = -1;
long long fail_skip = 0;
long long fail_times = -1;  // -1: every one

void count(long long delta)
{
    live += delta;
    if (live > peak)
        peak = live;
}

// An allocation of a new block that is to fail, with ENOMEM.
bool chosen(long long size)
{
    if (size != fail_bytes || fail_times == 0)
        return false;
    if (fail_skip > 0) {
        fail_skip--;
        return false;
    }
    if (fail_times > 0)
        fail_times--;
    errno = ENOMEM;
    return true;
}

bool fits(long long more)
{
    if (budget < 0 || live + more <= budget)
        return true;
    errno = ENOMEM;
    return false;
}

long long usable(void *p) { return p ? static_cast<long long>(malloc_usable_size(p)) : 0; }

__attribute__((constructor)) void start()
{
    // getenv allocates nothing, so the budget is in force before the program's first malloc.
    if (const char *mb = std::getenv("SUBWAY_HEAP_MB"))
        budget = std::atoll(mb) << 20;
    if (const char *b = std::getenv("SUBWAY_HEAP_FAIL_BYTES"))
        fail_bytes = std::atoll(b);
    if (const char *k = std::getenv("SUBWAY_HEAP_FAIL_SKIP"))
        fail_skip = std::atoll(k);
    if (const char *n = std::getenv("SUBWAY_HEAP_FAIL_TIMES"))
        fail_times = std::atoll(n);
}

__attribute__((destructor)) void finish()
{
    const char *file = std::getenv("SUBWAY_HEAP_PEAK_FILE");
    if (!file)
        return;
    budget = -1;
    if (std::FILE *out = std::fopen(file, "w")) {
        std::fprintf(out, "HeapPeak %lld\n", peak >> 10);
        std::fclose(out);
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void *malloc(std::size_t size)
{
    if (chosen(static_cast<long long>(size)) || !fits(static_cast<long long>(size)))
        return nullptr;
    void *p = __libc_malloc(size);
    count(usable(p));
    return p;
}

__attribute__((visibility("default"))) void *calloc(std::size_t n, std::size_t size)
{
    if (size != 0 && n > static_cast<std::size_t>(-1) / size)
        return __libc_calloc(n, size);  // lets the C library report the overflow
    if (chosen(static_cast<long long>(n * size)) || !fits(static_cast<long long>(n * size)))
        return nullptr;
    void *p = __libc_calloc(n, size);
    count(usable(p));
    return p;
}

__attribute__((visibility("default"))) void *realloc(void *old, std::size_t size)
{
    long long before = usable(old);
    if (size > 0 && !fits(static_cast<long long>(size) - before))
        return nullptr;
    void *p = __libc_realloc(old, size);
    if (p || size == 0)
        count(usable(p) - before);
    return p;
}

__attribute__((visibility("default"))) void free(void *p)
{
    count(-usable(p));
    __libc_free(p);
}

__attribute__((visibility("default"))) void *memalign(std::size_t alignment, std::size_t size)
{
    if (chosen(static_cast<long long>(size)) || !fits(static_cast<long long>(size)))
        return nullptr;
    void *p = __libc_memalign(alignment, size);
    count(usable(p));
    return p;
}

__attribute__((visibility("default"))) void *aligned_alloc(std::size_t alignment,
                                                           std::size_t size)
{
    return memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void **out, std::size_t alignment,
                                                          std::size_t size)
{
    void *p = memalign(alignment, size);
    if (!p && size != 0)
        return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
