// The bounded reading's fuzz target on its seeds and on the inputs that once broke it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "bounded_targets.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

class BoundedFuzzInputs : public ::testing::TestWithParam<fuzz::target> {};

TEST_P(BoundedFuzzInputs, SeedsAndRegressionsKeepEveryInvariant)
{
    const fuzz::target &t = GetParam();
    int seeds = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        fs::path dir = fs::path(KIT_FUZZ_DIR) / kind / t.name;
        if (!fs::is_directory(dir))
            continue;
        for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
            std::string bytes = kit::slurp(e.path());
            const char *broken =
                t.run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
            EXPECT_EQ(broken, nullptr) << e.path() << ": " << (broken ? broken : "");
            seeds += std::string(kind) == "corpus";
        }
    }
    EXPECT_GT(seeds, 0) << "no seeds for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, BoundedFuzzInputs, ::testing::ValuesIn(fuzz::bounded_targets),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
