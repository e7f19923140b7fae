// The multilingual Chatterbox constants and the messages of the error both Chatterbox
// synthesizers report.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

using sonavex::ChatterboxError;
namespace constants = sonavex::ChatterboxConstants;

namespace {

// Compares bit patterns for the two values that binary floats cannot hold exactly: 0x3F4CCCCD is
// the float nearest 0.8 and 0x3D4CCCCD the one nearest 0.05, so a default that is off by a single
// rounding step fails. The other three, 0.5, 2 and 1, are exact in binary, and plain equality is
// enough for them.
TEST(ChatterboxConstantsTests, FloatDefaultsAreTheNearestSinglePrecisionValues) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(constants::temperature), 0x3F4CCCCDu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(constants::minP), 0x3D4CCCCDu);
    EXPECT_EQ(constants::cfgWeight, 0.5f);
    EXPECT_EQ(constants::repetitionPenalty, 2.0f);
    EXPECT_EQ(constants::topP, 1.0f);
}

// The sizes pin both sets, so adding a language means changing a count here and also the list of
// 18 codes spelled out in the "language" description case below. The loop proves the sets are
// disjoint: a code in both would be offered and refused at once.
TEST(ChatterboxConstantsTests, LanguageSetsHoldTheirCodesAndDoNotMeet) {
    EXPECT_EQ(constants::supportedLanguages().size(), 18u);
    EXPECT_EQ(constants::unsupportedLanguages().size(), 5u);
    for (const auto& code : constants::unsupportedLanguages()) {
        EXPECT_FALSE(constants::supportedLanguages().contains(code)) << code;
    }
    EXPECT_TRUE(constants::supportedLanguages().contains(std::string(constants::defaultLanguage)));
}

// One error and the exact text it must report. The name becomes the suffix of the generated test
// name, so it has to be unique and made of letters, digits or underscores.
struct DescriptionCase {
    const char* name;
    ChatterboxError error;
    std::string description;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DescriptionCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class ChatterboxErrorDescriptionTests : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ChatterboxErrorDescriptionTests, ReadsExactly) {
    // Wrapping what() in a string compares characters; two C strings would be compared by address.
    EXPECT_EQ(std::string(GetParam().error.what()), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatterboxErrorDescriptionTests,
    ::testing::Values(
        DescriptionCase{"download", ChatterboxError::downloadFailed("offline"),
                        "Chatterbox download failed: offline"},
        DescriptionCase{"model", ChatterboxError::modelNotFound("flow"),
                        "Chatterbox model not found: flow"},
        DescriptionCase{"asset", ChatterboxError::malformedAsset("x: truncated header"),
                        "Chatterbox asset is malformed: x: truncated header"},
        DescriptionCase{"processing", ChatterboxError::processingFailed("flow output missing"),
                        "Chatterbox synthesis failed: flow output missing"},
        DescriptionCase{"language", ChatterboxError::unsupportedLanguage("zh"),
                        "Chatterbox language 'zh' is not supported by the Sonavex frontend yet "
                        "(needs language-specific text preprocessing). Supported: ar, da, de, "
                        "el, en, es, fi, fr, hi, it, ms, nl, no, pl, pt, sv, sw, tr"},
        DescriptionCase{"text", ChatterboxError::textTooLong(300, 221),
                        "Text tokenizes to 300 BPE tokens but the usable budget is 221 (the "
                        "prefill window minus the voice's conditioning); split the text"},
        DescriptionCase{"generation", ChatterboxError::generationTooLong(480, 466),
                        "Generated 480 speech tokens but the usable budget is 466 \u2248 18.6 s "
                        "of audio (the flow bucket minus the voice's prompt tokens); split the "
                        "text or load ChatterboxNanoOutputCapacity.extended (Nano only)"},
        DescriptionCase{"generationBudgetZero", ChatterboxError::generationTooLong(1, 0),
                        "Generated 1 speech tokens but the usable budget is 0 \u2248 0.0 s of "
                        "audio (the flow bucket minus the voice's prompt tokens); split the text "
                        "or load ChatterboxNanoOutputCapacity.extended (Nano only)"},
        DescriptionCase{"generationOneSecond", ChatterboxError::generationTooLong(26, 25),
                        "Generated 26 speech tokens but the usable budget is 25 \u2248 1.0 s of "
                        "audio (the flow bucket minus the voice's prompt tokens); split the text "
                        "or load ChatterboxNanoOutputCapacity.extended (Nano only)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The message accessor returns the bare payload ("ru"), not the sentence that what() builds around
// it. Equality takes in the case as well as the payload: two errors carrying "a" differ when one
// is a processing failure and the other a malformed asset.
TEST(ChatterboxErrorTests, KeepsItsCaseAndPayload) {
    const auto error = ChatterboxError::generationTooLong(480, 466);
    EXPECT_EQ(error.errorCase(), ChatterboxError::Case::generationTooLong);
    EXPECT_EQ(error.tokenCount(), 480);
    EXPECT_EQ(error.budget(), 466);
    EXPECT_EQ(ChatterboxError::unsupportedLanguage("ru").message(), "ru");
    EXPECT_EQ(ChatterboxError::processingFailed("a"), ChatterboxError::processingFailed("a"));
    EXPECT_FALSE(ChatterboxError::processingFailed("a") == ChatterboxError::malformedAsset("a"));
}

}  // namespace
