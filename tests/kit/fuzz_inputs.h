// A fuzz target run on its seeds and on the inputs that once broke it, for the kit's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

// Target is a fuzz target's entry: its name (also its folders' under KIT_FUZZ_DIR) and run(),
// which returns the invariant an input broke, or nullptr.
template <typename Target>
void expect_inputs_keep_every_invariant(const Target &t)
{
    namespace fs = std::filesystem;
    int seeds = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        fs::path dir = fs::path(KIT_FUZZ_DIR) / kind / t.name;
        if (!fs::is_directory(dir))
            continue;
        for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
            std::string bytes = fixture::read_file(e.path());
            const char *broken =
                t.run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
            EXPECT_EQ(broken, nullptr) << e.path() << ": " << (broken ? broken : "");
            seeds += std::string(kind) == "corpus";
        }
    }
    EXPECT_GT(seeds, 0) << "no seeds for " << t.name;
}
