// The classifier's output check and the softmax over the real options.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/Decision/Selvane/SelvaneError.h"
#include "Sonavex/Decision/Selvane/SelvaneOutput.h"

using sonavex::SelvaneError;
using sonavex::SelvaneOutput;

namespace {

// Lays the given values at the front of the 32 slots that the model has and leaves the rest zero,
// as padding. At most 32 values may be given, since the copy does not check for room.
std::vector<float> slots(std::initializer_list<float> leading) {
    std::vector<float> values(32, 0.0f);
    std::copy(leading.begin(), leading.end(), values.begin());
    return values;
}

}  // namespace

TEST(SelvaneOutputTest, TheRealOptionsAreRenormalisedFromTheirLogits) {
    // The model's own probabilities do not enter the softmax.
    const auto output =
        SelvaneOutput::make(slots({1.0f, 3.0f, 2.0f}), slots({0.9f, 0.05f, 0.05f}), 3);

    // The largest logit, 3, is subtracted first, which leaves exponents -2, 0 and -1 and a sum of
    // about 1.503. The probabilities are then about 0.090, 0.665 and 0.245. They are compared as
    // exact floats, so both sides have to round alike.
    const double sum = std::exp(-2.0) + 1.0 + std::exp(-1.0);
    EXPECT_EQ(output.selectedIndex, 1);
    EXPECT_THAT(output.probabilities,
                ::testing::ElementsAre(static_cast<float>(std::exp(-2.0) / sum),
                                       static_cast<float>(1.0 / sum),
                                       static_cast<float>(std::exp(-1.0) / sum)));
    // Raw values are cut to the three real options but not rescaled.
    EXPECT_THAT(output.rawProbabilities, ::testing::ElementsAre(0.9f, 0.05f, 0.05f));
    EXPECT_THAT(output.logits, ::testing::ElementsAre(1.0f, 3.0f, 2.0f));

    // Equal logits: the lowest index wins; huge ones do not overflow.
    EXPECT_EQ(SelvaneOutput::make(slots({5.0f, 5.0f}), slots({0.5f, 0.5f}), 2).selectedIndex, 0);
    // Taking exp of 3e38 directly would give infinity and then NaN. With the maximum subtracted
    // the exponents are 0 and about -1e37, so the result is 1 and 0.
    const auto huge = SelvaneOutput::make(slots({3e38f, 2.9e38f}), slots({1.0f}), 2);
    EXPECT_EQ(huge.selectedIndex, 0);
    EXPECT_FLOAT_EQ(huge.probabilities[0] + huge.probabilities[1], 1.0f);
}

TEST(SelvaneOutputTest, BadOutputsAreRefusedInOrder) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> logits;
        std::vector<float> probabilities;
        int options;
        std::string detail;
    };
    // The checks run in a fixed order: sizes, finite values, range, then mass on padding. An array
    // that is both short and full of NaN reports its size, and 1.5 in a padded slot reports the
    // range. The finite and range checks cover padded slots as well, not just the real options.
    const std::vector<Case> cases = {
        {"one option", slots({}), slots({}), 1, "Unexpected output size"},
        {"33 options", slots({}), slots({}), 33, "Unexpected output size"},
        {"31 logits", std::vector<float>(31, 0.0f), slots({}), 2, "Unexpected output size"},
        {"size before values", std::vector<float>(31, nan), slots({}), 2, "Unexpected output size"},
        {"an infinite logit", slots({infinity}), slots({}), 2,
         "Model outputs contain a nonfinite value"},
        {"a NaN logit in a padded slot", slots({0, 0, 0, nan}), slots({}), 2,
         "Model outputs contain a nonfinite value"},
        {"a NaN probability", slots({}), slots({nan}), 2,
         "Model outputs contain a nonfinite value"},
        {"a negative probability", slots({}), slots({-0.1f}), 2,
         "Probabilities must be between zero and one"},
        {"a probability above one, in a padded slot", slots({}), slots({0.5f, 0.5f, 1.5f}), 2,
         "Probabilities must be between zero and one"},
        {"mass in a padded slot", slots({}), slots({0.5f, 0.4f, 0.1f}), 2,
         "Padded options received probability mass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SelvaneOutput::make(c.logits, c.probabilities, c.options);
            ADD_FAILURE() << "accepted";
        } catch (const SelvaneError& error) {
            // Another exception type is not caught here and fails the test.
            EXPECT_EQ(error, SelvaneError::invalidOutput(c.detail));
        }
    }
}
