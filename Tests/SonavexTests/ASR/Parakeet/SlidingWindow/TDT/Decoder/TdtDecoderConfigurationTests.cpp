/*
 * Covers the settings that steer the decoder: the table that turns a duration index into a frame
 * advance, and the blank id. Lookups are tested directly first, then through whole decoding calls
 * whose logged joint frames and prediction tokens reveal the effect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "DecoderHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV2.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDurationMapping.h"
#include "Sonavex/Shared/ASRError.h"

using namespace decodertest;
using sonavex::TdtDurationMapping;
using ::testing::ElementsAre;

TEST(TdtDurationMappingTest, BinsMapIndicesToFramesAndRefuseOthers) {
    const std::vector<int> bins = {0, 1, 2, 3, 4};
    EXPECT_EQ(TdtDurationMapping::mapDurationBin(3, bins), 3);
    // In the first table index and value coincide; here index 2 gives 5, which shows that the
    // bin's value is returned and not the index.
    const std::vector<int> custom = {0, 2, 5};
    EXPECT_EQ(TdtDurationMapping::mapDurationBin(2, custom), 5);
    for (const int index : {5, -1}) {
        try {
            TdtDurationMapping::mapDurationBin(index, bins);
            ADD_FAILURE() << index;
        } catch (const sonavex::ASRError& error) {
            EXPECT_EQ(error.detail(), "Duration bin index out of range: " + std::to_string(index));
        }
    }
}

// Blanks lead to frame 2, whose duration index 7 has no bin. The error leaves the decoding call,
// so the caller gets no partial hypothesis.
TEST(TdtDurationMappingTest, AnOutOfRangeDurationEndsTheDecodingCall) {
    DecoderHarness harness(answersByFrame({{2, token(5, 7)}}, blankStep()));
    sonavex::TdtDecoderState state = harness.freshState();
    EXPECT_THROW(harness.decode(harness.window(6), state), sonavex::ASRError);
}

// Token 5 at frame 0 has index 1, so it lasts 3 frames. The blank at frame 3 has index 2 and
// advances 6 to frame 9; the next blank reaches 15, past the 12 frames.
TEST(TdtDurationMappingTest, CustomBinsSetTheFrameAdvance) {
    DecoderHarness harness(answersByFrame({{0, token(5, 1)}}, blankStep(2)),
                           {.tdtConfig = {.durationBins = {1, 3, 6}}});
    sonavex::TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(12), state);
    EXPECT_THAT(hypothesis.tokenDurations, ElementsAre(3));
    EXPECT_THAT(harness.log->jointFrames(), ElementsAre(0, 3, 9));
}

TEST(TdtDecoderV2Test, TheEnglishDecoderUsesBlank1024AndKeepsEveryOtherSetting) {
    sonavex::ASRConfig::Options options;
    // The blank id passed in is 8192, so the 1024 expected below can only come from the decoder
    // replacing it.
    options.tdtConfig = {.maxSymbolsPerStep = 3,
                         .durationBins = {0, 2, 4},
                         .blankId = 8192,
                         .maxTokensPerChunk = 77,
                         .consecutiveBlankLimit = 2};
    options.encoderHiddenSize = 640;
    const sonavex::TdtDecoderV2 decoder{sonavex::ASRConfig(options)};
    EXPECT_EQ(decoder.config.tdtConfig.blankId, 1024);
    EXPECT_EQ(decoder.config.tdtConfig.durationBins, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(decoder.config.tdtConfig.maxSymbolsPerStep, 3);
    EXPECT_EQ(decoder.config.tdtConfig.maxTokensPerChunk, 77);
    EXPECT_EQ(decoder.config.tdtConfig.consecutiveBlankLimit, 2);
    EXPECT_EQ(decoder.config.encoderHiddenSize, 640);
}

TEST(TdtDecoderV2Test, DecodingUnderTheEnglishConfigurationTreats1024AsBlank) {
    // The fallback is token(1024) rather than blankStep, whose 8192 is an ordinary token under
    // this configuration. The network is primed with 1024 and then advanced once, on 8192.
    DecoderHarness harness(
        answersByFrame({{0, token(1024)}, {1, token(8192)}, {2, token(1024)}}, token(1024)),
        {.tdtConfig = {.blankId = 1024}});
    sonavex::TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(4), state);
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(8192));
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(1024, 8192));
}
