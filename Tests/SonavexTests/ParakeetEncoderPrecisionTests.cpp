/*
 * Checks that variant texts map to encoder precisions and that each precision names its own
 * compiled encoder file. The texts and file names must agree with what the resolver picks for
 * parakeetV3.
 */
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Sonavex/ModelNames/ModelNamesParakeet.h"

namespace {

using sonavex::allCases;
using sonavex::fromString;
using sonavex::ParakeetEncoderPrecision;

TEST(ParakeetEncoderPrecisionTest, RawValuesAreTheVariantTexts) {
    EXPECT_EQ(fromString<ParakeetEncoderPrecision>("int8-v2"), ParakeetEncoderPrecision::int8V2);
    EXPECT_EQ(fromString<ParakeetEncoderPrecision>("int4"), ParakeetEncoderPrecision::int4);
    // Matching is exact: an underscore for the hyphen, or upper case, gives no value instead of a
    // near match.
    EXPECT_EQ(fromString<ParakeetEncoderPrecision>("int8_v2"), std::nullopt);
    EXPECT_EQ(fromString<ParakeetEncoderPrecision>("INT4"), std::nullopt);
    // The order of the cases is fixed too. The parentheses around the expected vector keep its
    // commas from splitting the macro's arguments.
    EXPECT_EQ(std::vector(allCases<ParakeetEncoderPrecision>().begin(),
                          allCases<ParakeetEncoderPrecision>().end()),
              (std::vector{ParakeetEncoderPrecision::int8, ParakeetEncoderPrecision::int8V2,
                           ParakeetEncoderPrecision::int4}));
}

TEST(ParakeetEncoderPrecisionTest, EachPrecisionHasItsOwnCompiledEncoder) {
    std::set<std::string_view> files;
    for (const auto precision : allCases<ParakeetEncoderPrecision>()) {
        const std::string_view file = encoderFileName(precision);
        EXPECT_TRUE(file.ends_with(".mlmodelc")) << file;
        // insert() reports false for a name already in the set, so two precisions sharing a file
        // fail here.
        EXPECT_TRUE(files.insert(file).second) << file;
    }
    EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int8), "Encoder.mlmodelc");
    EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int8V2), "Encoder_v2.mlmodelc");
    EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int4), "EncoderInt4.mlmodelc");
}

}  // namespace
