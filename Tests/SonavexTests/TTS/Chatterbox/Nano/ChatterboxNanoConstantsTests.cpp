// The Nano constants, the two output capacities and the generation budget tied to them.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"

using sonavex::ChatterboxNanoOutputCapacity;
namespace nanoConstants = sonavex::ChatterboxNanoConstants;

namespace {

// Pins the sampling defaults bit for bit, the strings that name each capacity, and the arithmetic
// that ties a capacity to its buckets and budget. The tests are independent and share no state.
// Comparing bit patterns instead of decimals catches a default that was rounded through another
// type: 0x3F4CCCCD is the float nearest 0.8, 0x3F733333 the one nearest 0.95 and 0x3F99999A the
// one nearest 1.2.
TEST(ChatterboxNanoConstantsTests, FloatDefaultsAreTheNearestSinglePrecisionValues) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nanoConstants::temperature), 0x3F4CCCCDu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nanoConstants::topP), 0x3F733333u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nanoConstants::repetitionPenalty), 0x3F99999Au);
    EXPECT_EQ(nanoConstants::layerCacheCount, 1179648);
}

TEST(ChatterboxNanoConstantsTests, CapacitiesReadOnlyTheirExactRawValues) {
    EXPECT_EQ(sonavex::fromString<ChatterboxNanoOutputCapacity>("standard"),
              ChatterboxNanoOutputCapacity::standard);
    EXPECT_EQ(sonavex::fromString<ChatterboxNanoOutputCapacity>("extended"),
              ChatterboxNanoOutputCapacity::extended);
    // Matching is exact: a different case, an empty string or a leading space gives nullopt, not a
    // default capacity.
    EXPECT_EQ(sonavex::fromString<ChatterboxNanoOutputCapacity>("Extended"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<ChatterboxNanoOutputCapacity>(""), std::nullopt);
    EXPECT_EQ(sonavex::fromString<ChatterboxNanoOutputCapacity>(" standard"), std::nullopt);
}

struct ChatterboxNanoBudgetCase {
    ChatterboxNanoOutputCapacity capacity;
    std::int64_t promptTokens;
    std::int64_t budget;
};

TEST(ChatterboxNanoConstantsTests, BudgetLeavesRoomForPromptAndSilenceAndNeverGoesNegative) {
    // The budget is the token bucket less 3 silence tokens less the prompt, floored at zero.
    // Standard with no prompt gives 500 - 3 = 497, a prompt of 498 would give -1 and so reads 0,
    // and extended with 600 gives 1000 - 3 - 600 = 397.
    const ChatterboxNanoBudgetCase cases[] = {
        {ChatterboxNanoOutputCapacity::standard, 0, 497},
        {ChatterboxNanoOutputCapacity::extended, 0, 997},
        {ChatterboxNanoOutputCapacity::standard, 497, 0},
        {ChatterboxNanoOutputCapacity::standard, 498, 0},
        {ChatterboxNanoOutputCapacity::standard, 600, 0},
        {ChatterboxNanoOutputCapacity::extended, 600, 397},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::generationBudget(c.capacity, c.promptTokens), c.budget)
            << sonavex::toString(c.capacity) << " " << c.promptTokens;
    }
    EXPECT_EQ(sonavex::flowTokenBucket(ChatterboxNanoOutputCapacity::standard), 500);
    EXPECT_EQ(sonavex::flowTokenBucket(ChatterboxNanoOutputCapacity::extended), 1000);
    // Each flow token becomes two mel frames, so a mel bucket is twice its token bucket.
    EXPECT_EQ(sonavex::melFrameBucket(ChatterboxNanoOutputCapacity::standard), 1000);
    EXPECT_EQ(sonavex::melFrameBucket(ChatterboxNanoOutputCapacity::extended), 2000);
}

}  // namespace
