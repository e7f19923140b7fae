// The unified window layout: its derived values for the published layouts, the layouts that
// cannot stream, and the encoder precisions.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/Decoder/ProcessingFailure.h"
#include "SonavexTests/ASR/Parakeet/Unified/UnifiedHarness.h"

namespace {

using sonavex::UnifiedConfig;
using sonavex::UnifiedEncoderPrecision;

using unifiedtest::layout;

// Each row fixes the left context at 70 frames, which layout() sets, and varies only the chunk and
// right context. With 1280 samples a frame at 16 kHz, a frame lasts 80 ms, and the expected
// numbers follow from that.
TEST(UnifiedConfigTest, DerivedValuesOfThePublishedLayouts) {
    struct Case {
        std::int64_t chunk, right;
        std::string suffix;
        std::int64_t windowSamples, latencyMs, chunkSamples, rightSamples;
    };
    // For 70_13_13 the window is (70 + 13 + 13) * 1280 = 122880 samples. The latency counts the
    // chunk and the right context but not the left: 26 * 80 = 2080 ms. The 7_1 row has unequal
    // parts, so swapping chunk and right would show up in its sample counts.
    const Case cases[] = {
        {13, 13, "70_13_13", 122880, 2080, 16640, 16640},
        {7, 7, "70_7_7", 107520, 1120, 8960, 8960},
        {2, 2, "70_2_2", 94720, 320, 2560, 2560},
        {7, 1, "70_7_1", 99840, 640, 8960, 1280},
    };
    for (const auto& c : cases) {
        const auto config = layout(c.chunk, c.right);
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(config.contextSuffix(), c.suffix);
        EXPECT_EQ(config.windowSamples(), c.windowSamples);
        EXPECT_EQ(config.latencyMs(), c.latencyMs);
        EXPECT_EQ(config.chunkSamples(), c.chunkSamples);
        EXPECT_EQ(config.rightSamples(), c.rightSamples);
        EXPECT_NO_THROW(config.validate());
    }
    // The latency truncates.
    auto odd = layout(1, 0);
    // One frame of one sample at 3 Hz lasts 1000 / 3 = 333.3 ms, so the fraction is dropped.
    odd.sampleRate = 3;
    odd.frameSamples = 1;
    EXPECT_EQ(odd.latencyMs(), 333);
}

TEST(UnifiedConfigTest, LayoutsThatCannotStreamAreRefusedNamingTheField) {
    struct Case {
        std::string name;
        void (*change)(UnifiedConfig&);
        std::string field;
    };
    // The last two rows overflow at different steps. Half the 64-bit maximum per frame overflows
    // only once multiplied by the 96 frames, while a maximal left context already overflows in the
    // sum of frames. The blank of 1 << 31 is one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {"no chunk frames", [](UnifiedConfig& c) { c.chunkFrames = 0; }, "chunkFrames"},
        {"negative left frames", [](UnifiedConfig& c) { c.leftFrames = -1; }, "leftFrames"},
        {"negative right frames", [](UnifiedConfig& c) { c.rightFrames = -5; }, "rightFrames"},
        {"no frame samples", [](UnifiedConfig& c) { c.frameSamples = 0; }, "frameSamples"},
        {"negative sample rate", [](UnifiedConfig& c) { c.sampleRate = -16000; }, "sampleRate"},
        {"no bands", [](UnifiedConfig& c) { c.melFeatures = 0; }, "melFeatures"},
        {"no decoder layers", [](UnifiedConfig& c) { c.decoderLayers = 0; }, "decoderLayers"},
        {"negative symbols", [](UnifiedConfig& c) { c.maxSymbolsPerFrame = -1; },
         "maxSymbolsPerFrame"},
        {"blank beyond 32 bits", [](UnifiedConfig& c) { c.blankIdx = std::int64_t{1} << 31; },
         "blankIdx"},
        {"a window that overflows",
         [](UnifiedConfig& c) { c.frameSamples = std::numeric_limits<std::int64_t>::max() / 2; },
         "windowSamples"},
        {"frames that overflow",
         [](UnifiedConfig& c) { c.leftFrames = std::numeric_limits<std::int64_t>::max(); },
         "frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid layout is built anew for each case, so the one changed field is the only reason
        // for a refusal.
        auto config = layout(13, 13);
        c.change(config);
        // The match is case-sensitive: "frames" in the last row is not satisfied by a message that
        // merely names leftFrames.
        EXPECT_THAT(decodertest::processingFailure([&] { config.validate(); }),
                    ::testing::AllOf(::testing::StartsWith("Invalid unified configuration: "),
                                     ::testing::HasSubstr(c.field)));
    }
    // Zero context and a symbol limit of 0 still stream.
    auto bare = layout(1, 0);
    bare.leftFrames = 0;
    bare.maxSymbolsPerFrame = 0;
    EXPECT_NO_THROW(bare.validate());
}

TEST(UnifiedEncoderPrecisionTest, RawValuesAreExact) {
    EXPECT_THAT(
        sonavex::allCases<UnifiedEncoderPrecision>(),
        ::testing::ElementsAre(UnifiedEncoderPrecision::int8, UnifiedEncoderPrecision::fp16));
    EXPECT_EQ(sonavex::toString(UnifiedEncoderPrecision::fp16), "fp16");
    EXPECT_EQ(sonavex::fromString<UnifiedEncoderPrecision>("int8"), UnifiedEncoderPrecision::int8);
    // Parsing takes the exact raw value: a different case, a leading space or an empty string
    // gives no precision rather than a default.
    for (const char* other : {"INT8", "fp32", "", " fp16"}) {
        EXPECT_EQ(sonavex::fromString<UnifiedEncoderPrecision>(other), std::nullopt) << other;
    }
}

}  // namespace
