// The shared checks: each accepts what it should, refuses the rest by throwing what the family's
// maker returns for the record of the fault (or for nothing, from a maker without arguments),
// and the checked arithmetic gives up on any partial result that overflows or passes its limit.

#include "Sonavex/Shared/ConfigChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavex {
namespace {

using Limits = std::numeric_limits<std::int64_t>;

// A type of its own, so that refusalOf catches refusals alone; an exception of another type
// escapes and fails the test.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Words every record so that a test can tell which check refused, with which facts.
struct RecordingMaker {
    // The record carries both ends even when the check has just one: requireAtLeast(0, 1) reports
    // the range [1, 9223372036854775807], the upper end being the largest 64-bit value.
    Refused operator()(const ConfigChecks::OutOfRange& f) const {
        return Refused(std::string(f.field) + " " + std::to_string(f.value) + " outside [" +
                       std::to_string(f.minimum) + ", " + std::to_string(f.maximum) + "]");
    }
    Refused operator()(const ConfigChecks::NotFinite& f) const {
        return Refused(std::string(f.field) + " not finite");
    }
    Refused operator()(const ConfigChecks::BeyondInt32& f) const {
        return Refused(std::string(f.field) + " " + std::to_string(f.value) + " beyond 32 bits");
    }
    Refused operator()(const ConfigChecks::TooLarge& f) const {
        return Refused(std::string(f.what) + " too large");
    }
    Refused operator()(const ConfigChecks::NoDimensions& f) const {
        return Refused(std::string(f.field) + " no dimensions");
    }
    Refused operator()(const ConfigChecks::BadDimension& f) const {
        // Only the extent is worded, so a dimension of 0 and one of 9 against a limit of 8 read
        // alike except for the number.
        return Refused(std::string(f.field) + " dimension " + std::to_string(f.extent));
    }
};

// The refusal's message, or none when the check accepted.
std::optional<std::string> refusalOf(const std::function<void()>& check) {
    // Turns a throw into a value, so accepting and refusing cases can share one table and one
    // comparison.
    try {
        check();
    } catch (const Refused& refused) {
        return refused.what();
    }
    return std::nullopt;
}

TEST(ConfigChecksTest, EachCheckAcceptsItsRangeAndRefusesWithTheMakersRecord) {
    const RecordingMaker maker;
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::int64_t> goodShape{2, 3, 4};
    const std::vector<std::int64_t> emptyShape{};
    const std::vector<std::int64_t> zeroShape{2, 0, 4};
    // The product is 72, below the limit of 100 used with it, so only the bound of 8 on a single
    // dimension can refuse this shape.
    const std::vector<std::int64_t> wideShape{2, 9, 4};
    // With a limit of 24 elements, 5 * 5 = 25 is already past it, although the full product would
    // be 0.
    const std::vector<std::int64_t> largeShape{5, 5, 0};
    struct Case {
        const char* name;
        // The checks run later, inside refusalOf, and capture the maker and the shapes by
        // reference, so those must outlive the table.
        std::function<void()> check;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"at least, equal", [&] { ConfigChecks::requireAtLeast(1, 1, "n", maker); }, std::nullopt},
        {"at least, below", [&] { ConfigChecks::requireAtLeast(0, 1, "n", maker); },
         "n 0 outside [1, 9223372036854775807]"},
        {"at least, the lowest count",
         [&] { ConfigChecks::requireAtLeast(Limits::min(), 0, "n", maker); },
         "n -9223372036854775808 outside [0, 9223372036854775807]"},
        {"within, both ends",
         [&] {
             // The range is closed: -2 and 5 themselves pass, while the next cases show -3 and 6
             // refused.
             ConfigChecks::requireWithin(-2, -2, 5, "w", maker);
             ConfigChecks::requireWithin(5, -2, 5, "w", maker);
         },
         std::nullopt},
        {"within, above", [&] { ConfigChecks::requireWithin(6, -2, 5, "w", maker); },
         "w 6 outside [-2, 5]"},
        {"within, below", [&] { ConfigChecks::requireWithin(-3, -2, 5, "w", maker); },
         "w -3 outside [-2, 5]"},
        {"finite, largest", [&] { ConfigChecks::requireFinite(1e308, "r", maker); }, std::nullopt},
        {"finite, NaN", [&] { ConfigChecks::requireFinite(nan, "r", maker); }, "r not finite"},
        {"finite, -inf", [&] { ConfigChecks::requireFinite(-infinity, "r", maker); },
         "r not finite"},
        {"32 bits, both ends",
         [&] {
             // The two ends of the 32-bit range pass; the cases after this one step a single unit
             // beyond either end.
             ConfigChecks::requireInt32(std::numeric_limits<std::int32_t>::min(), "i", maker);
             ConfigChecks::requireInt32(std::numeric_limits<std::int32_t>::max(), "i", maker);
         },
         std::nullopt},
        {"32 bits, 2^31", [&] { ConfigChecks::requireInt32(std::int64_t{1} << 31, "i", maker); },
         "i 2147483648 beyond 32 bits"},
        {"32 bits, below",
         [&] { ConfigChecks::requireInt32(-(std::int64_t{1} << 31) - 1, "i", maker); },
         "i -2147483649 beyond 32 bits"},
        {"product within its limit",
         [&] {
             // The limit is inclusive: 2 * 3 * 4 = 24 passes a limit of 24 and the result is
             // returned, while the next case refuses it at 23.
             EXPECT_EQ(ConfigChecks::product({2, 3, 4}, 24, "p", maker), 24);
         },
         std::nullopt},
        {"product past its limit",
         [&] {
             ConfigChecks::product({2, 3, 4}, 23, "p", maker);
         },
         "p too large"},
        {"product overflowing",
         [&] {
             // 2^32 * 2^31 = 2^63, one more than the largest 64-bit value. The limit is that
             // largest value, so the refusal has to come from detecting the overflow, not from
             // comparing a wrapped result.
             ConfigChecks::product({std::int64_t{1} << 32, std::int64_t{1} << 31}, Limits::max(),
                                   "p", maker);
         },
         "p too large"},
        {"sum within its limit",
         [&] {
             // As with the product, a sum equal to its limit is accepted; 7 + 9 = 16 in the next
             // case is one too many.
             EXPECT_EQ(ConfigChecks::sum({7, 8}, 15, "s", maker), 15);
         },
         std::nullopt},
        {"sum past its limit",
         [&] {
             ConfigChecks::sum({7, 9}, 15, "s", maker);
         },
         "s too large"},
        {"sum overflowing",
         [&] {
             // The first value alone meets the limit, so it is the addition of 1 that must be
             // caught before it wraps to a negative number.
             ConfigChecks::sum({Limits::max(), 1}, Limits::max(), "s", maker);
         },
         "s too large"},
        {"shape", [&] { ConfigChecks::requireShape(goodShape, 8, 24, "shape", maker); },
         std::nullopt},
        {"shape without dimensions",
         [&] { ConfigChecks::requireShape(emptyShape, 8, 24, "shape", maker); },
         "shape no dimensions"},
        {"shape with a zero", [&] { ConfigChecks::requireShape(zeroShape, 8, 24, "shape", maker); },
         "shape dimension 0"},
        {"shape with a dimension too wide",
         [&] { ConfigChecks::requireShape(wideShape, 8, 100, "shape", maker); },
         "shape dimension 9"},
        // The dimensions are taken in order: the elements pass the limit before the zero.
        {"shape too large before a zero",
         [&] { ConfigChecks::requireShape(largeShape, 8, 24, "shape", maker); }, "shape too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted case compares two empty optionals; a refused one compares the whole message,
        // so a refusal by the wrong check also fails.
        EXPECT_EQ(refusalOf(c.check), c.refusal);
    }
}

TEST(ConfigChecksTest, AMakerWithoutArgumentsIsCalledOnlyToRefuse) {
    int calls = 0;
    const auto maker = [&] {
        // Counts the calls, because building an error must cost nothing while the checks pass.
        ++calls;
        return Refused("the family's own words");
    };
    ConfigChecks::require(true, maker);
    ConfigChecks::requireAtLeast(3, 1, "n", maker);
    // 4 * 5 = 20 sits exactly on the limit, the closest a product can come without needing the
    // maker.
    ConfigChecks::product({4, 5}, 20, "p", maker);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(refusalOf([&] { ConfigChecks::require(false, maker); }), "the family's own words");
    EXPECT_EQ(refusalOf([&] {
                  ConfigChecks::product({4, 6}, 20, "p", maker);
              }),
              "the family's own words");
    // Two refusals, two calls: the maker runs once per refusal.
    EXPECT_EQ(calls, 2);
}

TEST(ConfigChecksTest, CheckedArithmeticGivesUpOnAnyPartialOverflow) {
    const std::int64_t root = 3037000499;  // the largest whose square fits 64 bits
    struct Case {
        // An empty optional in the two expected fields means that the arithmetic gave up. Product
        // and sum are listed side by side because the same values can overflow one and not the
        // other.
        std::vector<std::int64_t> values;
        std::optional<std::int64_t> product;
        std::optional<std::int64_t> sum;
    };
    // No values give the neutral elements, 1 and 0. The lowest value times -1 is 2^63, which does
    // not fit, and adding -1 to it falls below the range. In the last row the exact sum is 2^63 -
    // 2, which would fit, but the first two values already overflow.
    const Case cases[] = {
        {{}, 1, 0},
        {{root, root}, root * root, 2 * root},
        {{root + 1, root + 1}, std::nullopt, 2 * root + 2},
        {{Limits::max(), 1}, Limits::max(), std::nullopt},
        {{Limits::min(), -1}, std::nullopt, std::nullopt},
        {{Limits::max(), -1}, -Limits::max(), Limits::max() - 1},
        // A later zero does not excuse an overflow before it.
        {{std::int64_t{1} << 40, std::int64_t{1} << 40, 0}, std::nullopt, std::int64_t{1} << 41},
        {{Limits::max(), Limits::max(), Limits::min()}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigChecks::checkedProduct(c.values), c.product)
            << ::testing::PrintToString(c.values);
        EXPECT_EQ(ConfigChecks::checkedSum(c.values), c.sum) << ::testing::PrintToString(c.values);
    }
    // The limit binds partial results too: 100 passes 99 before the zero brings the product back
    // to 0.
    EXPECT_EQ(ConfigChecks::productWithin(std::vector<std::int64_t>{100, 0}, 99), std::nullopt);
    // The final sum is 50, but the running sum of 100 has already passed the limit, so the order
    // of the values matters.
    EXPECT_EQ(ConfigChecks::sumWithin(std::vector<std::int64_t>{100, -50}, 99), std::nullopt);

    EXPECT_EQ(ConfigChecks::checkedDifference(Limits::min(), 1), std::nullopt);
    // -1 - (2^63 - 1) is exactly -2^63, the lowest value, so this difference still fits.
    EXPECT_EQ(ConfigChecks::checkedDifference(-1, Limits::max()), Limits::min());
    // The saturating forms stop at the end that the exact result lies beyond, instead of giving
    // up.
    EXPECT_EQ(ConfigChecks::saturatingSum(Limits::max(), 1), Limits::max());
    EXPECT_EQ(ConfigChecks::saturatingSum(Limits::min(), -1), Limits::min());
    EXPECT_EQ(ConfigChecks::saturatingSum(-5, 3), -2);
    EXPECT_EQ(ConfigChecks::saturatingProduct(Limits::max(), 2), Limits::max());
    // For products the sign of the exact result picks the end: two negative factors overflow
    // upwards, and a mixed pair, as in the next line, downwards.
    EXPECT_EQ(ConfigChecks::saturatingProduct(Limits::min(), -1), Limits::max());
    EXPECT_EQ(ConfigChecks::saturatingProduct(Limits::max(), -2), Limits::min());
    EXPECT_EQ(ConfigChecks::saturatingProduct(-4, 5), -20);
}

TEST(ConfigChecksTest, RealsFitSixtyFourBitsBelowTwoToTheSixtyThird) {
    // A double holds 2^63 exactly but not 2^63 - 1, which rounds up to it. The upper bound
    // therefore has to be tested as strictly below 2^63, while -2^63 is itself a valid value.
    const double twoTo63 = 9223372036854775808.0;
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(ConfigChecks::fitsInt64(-twoTo63));
    // The nearest double below 2^63 is 2^63 - 1024, the largest one that converts.
    EXPECT_TRUE(ConfigChecks::fitsInt64(std::nextafter(twoTo63, 0.0)));
    EXPECT_FALSE(ConfigChecks::fitsInt64(twoTo63));
    EXPECT_FALSE(ConfigChecks::fitsInt64(std::nextafter(-twoTo63, -infinity)));
    EXPECT_FALSE(ConfigChecks::fitsInt64(nan));
    EXPECT_FALSE(ConfigChecks::fitsInt64(infinity));

    // Fractions are cut towards zero, so -2.9 gives -2 where rounding down would give -3.
    EXPECT_EQ(ConfigChecks::saturatingInt64(-2.9), -2);
    EXPECT_EQ(ConfigChecks::saturatingInt64(2.9), 2);
    EXPECT_EQ(ConfigChecks::saturatingInt64(twoTo63), Limits::max());
    EXPECT_EQ(ConfigChecks::saturatingInt64(-infinity), Limits::min());
    EXPECT_EQ(ConfigChecks::saturatingInt64(-twoTo63), Limits::min());
    // NaN lies beyond neither end, so it gets 0 and not a limit.
    EXPECT_EQ(ConfigChecks::saturatingInt64(nan), 0);
}

}  // namespace
}  // namespace sonavex
