// The corpus writer's command line: a usage message for help and for bad arguments, and no folder
// written then.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"

#ifndef SUBWAY_BADBMP_PATH
#error "SUBWAY_BADBMP_PATH names the corpus writer"
#endif

namespace {

namespace fs = std::filesystem;

struct arguments_case {
    const char *name;
    std::vector<std::string> args;
    int status;
    bool usage_on_stdout;     // help asked for: stdout, status 0; otherwise stderr, status 2
};

void PrintTo(const arguments_case &c, std::ostream *os) { *os << c.name; }

class BadbmpArguments : public ::testing::TestWithParam<arguments_case> {};

TEST_P(BadbmpArguments, GiveTheUsageAndWriteNothing)
{
    const arguments_case &c = GetParam();
    harness::run_options o;
    o.program = SUBWAY_BADBMP_PATH;
    o.args = c.args;
    o.dir = harness::make_temp_dir("badbmp-args");
    o.preload = false;
    harness::run_result r = harness::run(o);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string &usage = c.usage_on_stdout ? r.out : r.err;
    EXPECT_EQ(usage.rfind("usage: badbmp FOLDER [MUTANTS [SEED]]\n", 0), 0u) << usage;
    EXPECT_EQ(c.usage_on_stdout ? r.err : r.out, "");
    EXPECT_TRUE(fs::is_empty(o.dir)) << "nothing written in " << o.dir;
    fs::remove_all(o.dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadbmpArguments,
    ::testing::Values(arguments_case{"help", {"--help"}, 0, true},
                      arguments_case{"short_help", {"-h"}, 0, true},
                      arguments_case{"none", {}, 2, false},
                      arguments_case{"an_option", {"--out"}, 2, false},
                      arguments_case{"empty_folder", {""}, 2, false},
                      arguments_case{"mutants_not_a_number", {"corpus", "ten"}, 2, false},
                      arguments_case{"mutants_negative", {"corpus", "-3"}, 2, false},
                      arguments_case{"mutants_half_a_number", {"corpus", "12x"}, 2, false},
                      arguments_case{"seed_not_a_number", {"corpus", "3", "seed"}, 2, false},
                      arguments_case{"too_many", {"corpus", "3", "4", "5"}, 2, false}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(BadbmpArguments, AFolderAndCountsWriteTheCorpus)
{
    harness::run_options o;
    o.program = SUBWAY_BADBMP_PATH;
    o.dir = harness::make_temp_dir("badbmp-args");
    o.args = {"corpus", "3", "7"};
    o.preload = false;
    harness::run_result r = harness::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(o.dir + "/corpus/index.txt"));
    std::size_t pictures = 0;
    for (const auto &entry : fs::directory_iterator(o.dir + "/corpus"))
        pictures += entry.path().extension() == ".bmp";
    EXPECT_EQ(r.out, std::to_string(pictures) + " pictures in corpus\n");
    EXPECT_GT(pictures, 3u);
    fs::remove_all(o.dir);
}

}  // namespace
