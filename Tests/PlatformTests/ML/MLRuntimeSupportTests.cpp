// The answer to whether the runtime runs stateful and multi-function models, and the switch
// that stands for a system without them.

#include <gtest/gtest.h>

#include "Platform/ML/MLRuntimeSupport.h"

namespace {

using platform::ml::runsStatefulAndMultiFunctionModels;
using platform::ml::setRunsStatefulAndMultiFunctionModels;

TEST(MLRuntimeSupportTest, TheRuntimeRunsStatefulAndMultiFunctionModelsUntilSwitchedOff) {
    EXPECT_TRUE(runsStatefulAndMultiFunctionModels());
    setRunsStatefulAndMultiFunctionModels(false);
    EXPECT_FALSE(runsStatefulAndMultiFunctionModels());
    setRunsStatefulAndMultiFunctionModels(true);
    EXPECT_TRUE(runsStatefulAndMultiFunctionModels());
}

}  // namespace
