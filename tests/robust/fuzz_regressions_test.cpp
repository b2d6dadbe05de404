// Every seed of every fuzz target and every input that ever broke one, run through it again; and
// the malformed bitmap corpus with its seeded mutants through the picture target.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.h"

#include "corpus.h"
#include "targets.h"

#ifndef SUBWAY_FUZZ_DIR
#error "SUBWAY_FUZZ_DIR names the fuzz folder of the sources"
#endif

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(const std::string &target, const char *kind)
{
    std::vector<fs::path> out;
    fs::path dir = fs::path(SUBWAY_FUZZ_DIR) / kind / target;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename() != "README")
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

const char *run(const fuzz::target &t, const std::string &bytes)
{
    return t.run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

class FuzzInputs : public ::testing::TestWithParam<fuzz::target> {};

TEST_P(FuzzInputs, SeedsAndRegressionsKeepEveryInvariant)
{
    const fuzz::target &t = GetParam();
    std::vector<fs::path> seeds = inputs_of(t.name, "corpus");
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << t.name;
    std::vector<fs::path> all = seeds;
    for (const auto &p : inputs_of(t.name, "regressions"))
        all.push_back(p);
    for (const auto &path : all) {
        std::string bytes = fixture::read_file(path);
        const char *broken = run(t, bytes);
        EXPECT_EQ(broken, nullptr) << path << ": " << (broken ? broken : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(fuzz::targets),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

const fuzz::target &picture_target()
{
    for (const auto &t : fuzz::targets)
        if (std::string(t.name) == "picture")
            return t;
    throw std::logic_error("no picture target");
}

TEST(BitmapCorpus, EveryCraftedPictureAndMutantKeepsThePictureTargetsInvariants)
{
    std::vector<badbmp::picture> all = badbmp::crafted();
    for (auto &m : badbmp::mutants(1, 300))
        all.push_back(m);
    for (const auto &p : all) {
        const char *broken = run(picture_target(), p.bytes);
        EXPECT_EQ(broken, nullptr) << p.name << " (" << p.what << "): " << (broken ? broken : "");
    }
}

}  // namespace
