// The bounded reading's fuzz target on its seeds and on the inputs that once broke it.
#include <string>

#include <gtest/gtest.h>

#include "bounded_targets.h"
#include "fuzz_inputs.h"
#include "support.h"

namespace {

class BoundedFuzzInputs : public ::testing::TestWithParam<fuzz::target> {};

TEST_P(BoundedFuzzInputs, SeedsAndRegressionsKeepEveryInvariant)
{
    expect_inputs_keep_every_invariant(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Targets, BoundedFuzzInputs, ::testing::ValuesIn(fuzz::bounded_targets),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
