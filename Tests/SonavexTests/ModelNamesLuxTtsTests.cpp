/*
 * Checks how an environment variable picks the default build and how that choice reaches the list
 * of required files. The value is trimmed and lower-cased, then accepted if it is "ane" or "gpu";
 * the other values tried fall back to "gpu". The variable belongs to the whole process and
 * outlasts a test, so each test sets or clears it before reading.
 */
#include "Sonavex/ModelNames/ModelNamesLuxTts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace LuxTts = sonavex::ModelNames::LuxTts;
using testing::UnorderedElementsAre;

constexpr const char* variable = "SONAVEX_LUXTTS_VARIANT";

TEST(ModelNamesLuxTtsTest, EnvironmentChoosesTheDefaultBuild) {
    // Unset and empty both mean no override. Trimming touches the ends alone, so "a ne" is
    // refused, and a known name with something appended, such as "ane-state", doesn't match
    // either.
    const struct {
        const char* value;  // nullptr: unset
        std::optional<std::string> override;
    } cases[] = {
        {nullptr, std::nullopt}, {" ANE\n", "ane"},           {"\tGpu ", "gpu"},
        {"ane", "ane"},          {"cpu", std::nullopt},       {"", std::nullopt},
        {"a ne", std::nullopt},  {"ane-state", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // A null value can't be passed to setenv, hence the separate unset branch. The final 1
        // lets a row replace the value left by the row before it.
        if (c.value) {
            ASSERT_EQ(::setenv(variable, c.value, 1), 0);
        } else {
            ASSERT_EQ(::unsetenv(variable), 0);
        }
        EXPECT_EQ(LuxTts::variantOverride(), c.override);
        EXPECT_EQ(LuxTts::defaultVariant(), c.override.value_or("gpu"));
    }
}

TEST(ModelNamesLuxTtsTest, RequiredFilesWithoutVariantFollowTheEnvironmentOnEveryCall) {
    ASSERT_EQ(::setenv(variable, " ANE\n", 1), 0);
    EXPECT_THAT(LuxTts::requiredFiles(std::nullopt),
                UnorderedElementsAre("ane/TextEncoder.mlmodelc", "ane/FmDecoder.mlmodelc",
                                     "vocoder/Vocoder282.mlmodelc", "vocoder/Vocoder555.mlmodelc",
                                     "tokens.txt", "config.json"));

    // An unknown name gives the "gpu" files although the previous call returned "ane" ones, so the
    // choice must not be cached between calls.
    ASSERT_EQ(::setenv(variable, "metal", 1), 0);
    EXPECT_THAT(LuxTts::requiredFiles(std::nullopt),
                testing::IsSupersetOf({"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc"}));

    ASSERT_EQ(::unsetenv(variable), 0);
    EXPECT_THAT(LuxTts::requiredFiles(std::nullopt),
                testing::IsSupersetOf({"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc"}));
}

TEST(ModelNamesLuxTtsTest, GivenVariantIsUsedAsWritten) {
    // The environment says "ane" while the caller says "GPU": the argument wins and its capitals
    // go into the path unchanged, without the clean-up applied to the variable.
    ASSERT_EQ(::setenv(variable, "ane", 1), 0);
    const auto files = LuxTts::requiredFiles("GPU");
    EXPECT_EQ(files.size(), 6u);
    EXPECT_THAT(files,
                testing::IsSupersetOf({"GPU/TextEncoder.mlmodelc", "GPU/FmDecoder.mlmodelc"}));
    EXPECT_EQ(LuxTts::textEncoderFile("ane"), "ane/TextEncoder.mlmodelc");
    EXPECT_EQ(LuxTts::fmDecoderFile("gpu"), "gpu/FmDecoder.mlmodelc");
}

}  // namespace
