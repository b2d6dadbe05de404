// The libFuzzer entry of one target, chosen by FUZZ_ENTRY at build time.
#include <cstdio>
#include <cstdlib>

#include "bounded_targets.h"
#include "feed_targets.h"
#include "import_targets.h"
#include "targets.h"

#ifndef FUZZ_ENTRY
#error "FUZZ_ENTRY names the target, e.g. fuzz::catalogue"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const char *broken = FUZZ_ENTRY(data, size)) {
        std::fprintf(stderr, "fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
