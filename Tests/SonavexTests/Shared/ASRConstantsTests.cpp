/*
 * Pins the fixed numbers of speech recognition and the small calculations built on them. Constants
 * that depend on each other are compared through their formula, so changing one without the others
 * fails. The rest covers rounding at frame boundaries and the choice of vocabulary tokens that
 * count as sentence-final punctuation.
 */
#include "Sonavex/Shared/ASRConstants.h"

#include <gtest/gtest.h>

using sonavex::ASRConstants;

TEST(ASRConstantsTest, GeometryHoldsTogether) {
    EXPECT_EQ(ASRConstants::samplesPerEncoderFrame, 1280);
    EXPECT_EQ(ASRConstants::maxModelSamples,
              static_cast<int>(ASRConstants::sampleRate * ASRConstants::maxDurationSeconds));
    EXPECT_DOUBLE_EQ(ASRConstants::secondsPerEncoderFrame,
                     double(ASRConstants::samplesPerEncoderFrame) / ASRConstants::sampleRate);
    // Three bytes, the UTF-8 length of the one-character word-start mark.
    EXPECT_EQ(ASRConstants::sentencePieceWordBoundary.size(), 3u);
    EXPECT_EQ(ASRConstants::punctuationTokens, (std::array<int, 3>{7883, 7956, 8020}));
    EXPECT_EQ(ASRConstants::sentenceFinalPunctuation().size(), 6u);
}

TEST(ASRConstantsTest, EncoderFramesRoundUpAndMinimumSamplesTruncate) {
    // A started frame counts as a whole one: 1281 samples need 2 frames, and 240000 / 1280 = 187.5
    // gives 188. Zero samples give zero frames.
    const std::pair<int, int> frames[] = {{0, 0}, {1, 1}, {1280, 1}, {1281, 2}, {240000, 188}};
    for (const auto& [samples, expected] : frames) {
        EXPECT_EQ(ASRConstants::calculateEncoderFrames(samples), expected) << samples;
    }
    // The minimum follows the sample rate at 0.3 seconds: 16000 × 0.3 = 4800.
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(44100), 13230);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(22050), 6615);
}

TEST(ASRConstantsTest, PunctuationIdsAllowOneLeadingMarkOrSpace) {
    const std::unordered_map<int, std::string> vocabulary = {
        {1, "\xE2\x96\x81?"},              // word-start mark and question mark
        {2, "?"},                          // bare question mark
        {3, "?!"},                         // two marks of punctuation
        {4, " ."},                         // one space and a full stop
        {5, "\xE2\x96\x81\xE2\x96\x81."},  // two word-start marks
        {6, "\xE3\x80\x82"},               // ideographic full stop
        {7, "\xEF\xBC\x81"},               // full-width exclamation mark
        {8, "\xE2\x96\x81the"},
        {9, ","},
        {10, "  !"},
    };
    // One leading mark or space is allowed, two are not, which drops 5 and 10. Token 3 fails for
    // having two marks, and 9 because a comma does not end a sentence.
    EXPECT_EQ(ASRConstants::punctuationTokenIds(vocabulary),
              (std::unordered_set<int>{1, 2, 4, 6, 7}));
    EXPECT_TRUE(ASRConstants::punctuationTokenIds({}).empty());
}
