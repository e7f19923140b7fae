// Greedy CTC ids, buckets, and raw texts read as tags, language and text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceConfig.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceTags.h"

using namespace sonavex;

// The comparison is with the previous raw id, blanks included, and the blanks themselves are
// dropped afterwards. In 7, 7, 0, 7, 9, 9 the second 7 repeats its neighbour and goes, the third
// follows a blank and stays, and the 9s become one: 7, 7, 9.
TEST(SenseVoiceTagsTest, BlanksSeparateRepeatsAndAdjacentRepeatsCollapse) {
    struct Case {
        std::vector<int> ids;
        std::vector<int> kept;
    };
    for (const auto& c : std::vector<Case>{{{7, 7, 0, 7, 9, 9}, {7, 7, 9}},
                                           {{0, 0, 0}, {}},
                                           {{5, 0, 0, 5, 5, 6, 0}, {5, 5, 6}},
                                           {{}, {}}}) {
        EXPECT_EQ(SenseVoiceTags::collapsedIds(c.ids), c.kept);
    }
}

// A bucket's size is an inclusive limit: 128 frames stay in 128 and 129 move to 256. Above the
// largest bucket the answer is still 1800, so the caller has to cut the frames down to it.
TEST(SenseVoiceTagsTest, BothRecognizersPickTheFirstBucketThatHoldsTheFrames) {
    struct Case {
        std::int64_t frames;
        std::int64_t bucket;
    };
    for (const auto& c : std::vector<Case>{{0, 128},
                                           {100, 128},
                                           {128, 128},
                                           {129, 256},
                                           {512, 512},
                                           {513, 1024},
                                           {1800, 1800},
                                           {2000, 1800}}) {
        EXPECT_EQ(SenseVoiceConfig::pickBucket(c.frames), c.bucket) << c.frames;
        EXPECT_EQ(ParaformerConfig::pickEncoderBucket(c.frames), c.bucket) << c.frames;
    }
}

TEST(SenseVoiceTagsTest, RawTextsGiveTagsLanguageAndText) {
    struct Case {
        std::string raw;
        std::vector<std::string> tags;
        // No tag at all gives nullopt, while an empty tag such as "<||>" gives a language that is
        // present but empty.
        std::optional<std::string> language;
        std::string text;
    };
    // "en" is chosen even after "HAPPY", but "HAPPY" is used when no language tag follows it. A
    // tag with a bar inside, or one that is never closed, stays in the text as it was written.
    const std::vector<Case> cases = {
        {"<|en|><|NEUTRAL|><|Speech|><|withitn|>Hello there.",
         {"en", "NEUTRAL", "Speech", "withitn"},
         "en",
         "Hello there."},
        {"<|HAPPY|><|en|> hi", {"HAPPY", "en"}, "en", "hi"},
        {"<|HAPPY|><|Speech|> hi", {"HAPPY", "Speech"}, "HAPPY", "hi"},
        {"no tags at all", {}, std::nullopt, "no tags at all"},
        {" <|nospeech|> <|zh|>\t", {"nospeech", "zh"}, "nospeech", ""},
        {"<||>a<|b|c|>d<|e", {""}, "", "a<|b|c|>d<|e"},
        {"", {}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto parsed = SenseVoiceTags::parse(c.raw);
        EXPECT_EQ(parsed.tags, c.tags);
        EXPECT_EQ(parsed.language, c.language);
        EXPECT_EQ(parsed.text, c.text);
    }
}
