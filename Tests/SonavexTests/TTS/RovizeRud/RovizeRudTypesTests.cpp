// The variants, versions, constants, stages, timings, results and error texts of the Kokoro
// synthesizer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudVersion.h"

using namespace sonavex;
namespace constants = sonavex::RovizeRudConstants;

namespace {

// Linear search through the variant's voice list. The tests use it for a variant's own default
// voice and also to ask whether a voice of one language appears in another variant's list.
bool knows(RovizeRudVariant variant, const std::string& voice) {
    const auto& voices = knownVoices(variant);
    return std::find(voices.begin(), voices.end(), voice) != voices.end();
}

}  // namespace

// Lookup from text is exact and case-sensitive: "French" and "V3" give nullopt, and so does an
// empty string, instead of falling back to some default variant or version.
TEST(RovizeRudVariantTest, RawValuesMatchExactly) {
    EXPECT_EQ(rovizeRudVariant("english"), RovizeRudVariant::english);
    EXPECT_EQ(rovizeRudVariant("French"), std::nullopt);
    EXPECT_EQ(rovizeRudVariant(""), std::nullopt);
    // The round trip keeps rawValue and the lookup inverse to each other. A variant added to
    // allRovizeRudVariants but forgotten in one of the two functions fails here.
    for (const RovizeRudVariant variant : allRovizeRudVariants) {
        EXPECT_EQ(rovizeRudVariant(rawValue(variant)), variant);
    }
    EXPECT_EQ(rovizeRudVersion("v3"), RovizeRudVersion::v3);
    EXPECT_EQ(rovizeRudVersion("legacy"), RovizeRudVersion::legacy);
    EXPECT_EQ(rovizeRudVersion("V3"), std::nullopt);
}

TEST(RovizeRudVariantTest, EachVariantHasItsRepositoryFolderAndVoices) {
    struct Row {
        RovizeRudVariant variant;
        Repo repo;
        bool voicesSubdir;
        std::string defaultVoice;
        std::size_t voiceCount;
    };
    // English, Spanish and French share one repository and keep their voices outside a voices
    // subfolder; Mandarin and Japanese each have a repository of their own with the subfolder. A
    // variant added to the enum needs a row here, since this loop does not walk
    // allRovizeRudVariants.
    const std::vector<Row> rows{
        {RovizeRudVariant::english, Repo::rovizeRud, false, "af_heart", 54},
        {RovizeRudVariant::mandarin, Repo::rovizeRudZh, true, "zf_001", 103},
        {RovizeRudVariant::japanese, Repo::rovizeRudJa, true, "jf_alpha", 5},
        {RovizeRudVariant::spanish, Repo::rovizeRud, false, "ef_dora", 3},
        {RovizeRudVariant::french, Repo::rovizeRud, false, "ff_siwis", 1},
    };
    for (const Row& row : rows) {
        // Puts the variant's name into a failure message, because the five rows run through the
        // same expectations.
        SCOPED_TRACE(rawValue(row.variant));
        EXPECT_EQ(repo(row.variant), row.repo);
        EXPECT_EQ(useVoicesSubdir(row.variant), row.voicesSubdir);
        EXPECT_EQ(defaultVoice(row.variant), row.defaultVoice);
        EXPECT_EQ(knownVoices(row.variant).size(), row.voiceCount);
        EXPECT_TRUE(knows(row.variant, row.defaultVoice));
        const auto& voices = knownVoices(row.variant);
        // A set drops repeats, so equal sizes mean that no voice is listed twice. The count above
        // would not notice a duplicate that stands in for a missing voice.
        EXPECT_EQ(std::set<std::string>(voices.begin(), voices.end()).size(), voices.size());
    }
    // The English list also holds voices of other languages, so a voice may belong to two
    // variants, as ef_dora does. The prefix does not decide it either: zf_xiaobei is known to
    // English but not to Mandarin, whose own voices include numbered zf_ names.
    EXPECT_TRUE(knows(RovizeRudVariant::english, "ef_dora"));
    EXPECT_TRUE(knows(RovizeRudVariant::spanish, "ef_dora"));
    EXPECT_TRUE(knows(RovizeRudVariant::english, "zf_xiaobei"));
    EXPECT_FALSE(knows(RovizeRudVariant::mandarin, "zf_xiaobei"));
}

TEST(RovizeRudVariantTest, MandarinVoicesAreTheThreeEnglishOnesThenTheNumberedOnesInOrder) {
    const auto& voices = constants::mandarinVoices();
    ASSERT_EQ(voices.size(), 103u);
    EXPECT_THAT(std::vector<std::string>(voices.begin(), voices.begin() + 5),
                ::testing::ElementsAre("af_maple", "af_sol", "bf_vale", "zf_001", "zf_002"));
    // Three unnumbered voices come first, then 55 zf_ voices at indexes 3 to 57, then the zm_
    // voices from index 58. That leaves 103 - 3 - 55 = 45 zm_ voices, the last of them zm_100.
    EXPECT_EQ(voices[3 + 54], "zf_099");
    EXPECT_EQ(voices[3 + 55], "zm_009");
    EXPECT_EQ(voices.back(), "zm_100");
    // rfind with start position 0 can match only at the front, so this counts names that begin
    // with zf_ and not names that merely contain it.
    EXPECT_EQ(std::count_if(voices.begin(), voices.end(),
                            [](const std::string& voice) { return voice.rfind("zf_", 0) == 0; }),
              55);
    // Plain text order is also numeric order here because the numbers are padded to three digits;
    // without the padding, "zf_10" would sort before "zf_9".
    EXPECT_TRUE(std::is_sorted(voices.begin() + 3, voices.end()));
    const auto& english = constants::englishVoices();
    // Indexes 10 and 11 pin the place where the af_ names end and the am_ names begin, so a voice
    // inserted or dropped before that point shifts both checks.
    EXPECT_EQ(english[10], "af_sky");
    EXPECT_EQ(english[11], "am_adam");
    EXPECT_EQ(english.back(), "zm_yunyang");
    EXPECT_THAT(
        constants::japaneseG2PFiles,
        ::testing::ElementsAre("sys.dic", "unk.dic", "char.bin", "matrix.bin", "ja_words.txt"));
}

TEST(RovizeRudConstantsTest, LimitsAgreeWithOneAnother) {
    EXPECT_EQ(constants::sampleRate, 24000);
    // Other constants hang on the phoneme limit of 510: an input holds two tokens more, 512, and a
    // voice pack has one row for each possible count from 1 to 510. Changing one of them alone
    // breaks the match between text length, model input and voice table.
    EXPECT_EQ(constants::maxInputTokens, constants::maxPhonemeLength + 2);
    EXPECT_EQ(constants::voicePackRows, constants::maxPhonemeLength);
    EXPECT_EQ(constants::voicePackCols, 256);
    EXPECT_EQ(constants::maxAcousticFrames, 2000);
    // Begin and end markers share one id, so the id by itself cannot tell which end of a sequence
    // it marks.
    EXPECT_EQ(constants::bosTokenId, constants::eosTokenId);
}

TEST(RovizeRudErrorTest, EveryCaseWritesItsDescription) {
    // A stored exception lets the predictionFailed case below show that the text of the underlying
    // error is appended to the stage's message.
    const auto failure = std::make_exception_ptr(std::runtime_error("the model broke"));
    // Each description is compared in full, so the wording, the quotes and the punctuation are
    // part of the contract. An empty list of available voices still ends in "Available: " with its
    // trailing space, and two voices are joined with a comma and a space.
    const std::vector<std::pair<RovizeRudError, std::string>> cases{
        {RovizeRudError::modelNotLoaded("KokoroTail_v2.mlmodelc"),
         "RovizeRud model 'KokoroTail_v2.mlmodelc' not loaded. Call initialize() first."},
        {RovizeRudError::downloadFailed("offline"), "RovizeRud download failed: offline"},
        {RovizeRudError::vocabMissing("/cache/vocab.json"),
         "RovizeRud vocab.json not found at /cache/vocab.json."},
        {RovizeRudError::vocabParseFailed("/cache/vocab.json", "expected top-level JSON object"),
         "RovizeRud vocab.json at /cache/vocab.json is malformed: expected top-level JSON "
         "object"},
        {RovizeRudError::voicePackMissing("/cache/af_heart.bin"),
         "RovizeRud voice pack not found at /cache/af_heart.bin."},
        {RovizeRudError::voiceNotFound("xx", RovizeRudVariant::french, {"ff_siwis"}),
         "RovizeRud voice 'xx' is not available for the french variant. Available: ff_siwis"},
        {RovizeRudError::voiceNotFound("xx", RovizeRudVariant::japanese, {"jf_alpha", "jm_kumo"}),
         "RovizeRud voice 'xx' is not available for the japanese variant. Available: "
         "jf_alpha, jm_kumo"},
        {RovizeRudError::voiceNotFound("xx", RovizeRudVariant::french, {}),
         "RovizeRud voice 'xx' is not available for the french variant. Available: "},
        {RovizeRudError::invalidVoicePack("bad"), "RovizeRud voice pack is invalid: bad"},
        {RovizeRudError::phonemeSequenceTooLong(600),
         "RovizeRud phoneme sequence has 600 characters (max 510)."},
        {RovizeRudError::inputProcessingFailed("no text"),
         "RovizeRud input processing failed: no text"},
        {RovizeRudError::acousticFramesExceedCap(2001, 2000),
         "RovizeRud PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input."},
        {RovizeRudError::predictionFailed("noise", failure),
         "RovizeRud stage 'noise' failed: the model broke"},
        {RovizeRudError::unexpectedOutputShape("tail", "MLMultiArray for 'audio'", "nil"),
         "RovizeRud stage 'tail' returned unexpected shape (expected MLMultiArray for 'audio', "
         "got nil)."},
        {RovizeRudError::nonFiniteModelOutput("postAlbert", "duration"),
         "RovizeRud stage 'postAlbert' returned non-finite values in 'duration'. The CoreML "
         "runtime mis-executed the model on this OS (seen on iOS 27 betas, see Sonavex issue "
         "#738)."},
        {RovizeRudError::audioConversionFailed("too long"),
         "RovizeRud audio conversion failed: too long"},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(std::string(error.what()), description);
    }
    const auto wrapped = RovizeRudError::predictionFailed("noise", failure);
    // Exception pointers compare equal when they refer to the same exception object, so this shows
    // that the original failure is handed back and not a new one with the same text.
    EXPECT_EQ(wrapped.underlyingError(), failure);
    // The numbers stay readable as values of their own, so a caller need not parse them out of the
    // message.
    EXPECT_EQ(RovizeRudError::acousticFramesExceedCap(2001, 2000).count(), 2001);
    EXPECT_EQ(RovizeRudError::acousticFramesExceedCap(2001, 2000).cap(), 2000);
    // Equality looks at the payload as well as the case. The tests that compare whole errors with
    // EXPECT_EQ rely on this to check the message too.
    EXPECT_FALSE(RovizeRudError::invalidVoicePack("a") == RovizeRudError::invalidVoicePack("b"));
}

TEST(RovizeRudStageTest, StagesRunInOrderWithTheirBundles) {
    std::vector<std::string> names;
    std::vector<std::string> bundles;
    // The names are collected in the order of allRovizeRudStages, so the ElementsAre checks below
    // fix the order of the stages as well as their spelling.
    for (const RovizeRudStage stage : allRovizeRudStages) {
        names.push_back(rawValue(stage));
        bundles.push_back(bundleName(stage));
        EXPECT_EQ(rovizeRudStage(rawValue(stage)), stage);
    }
    EXPECT_THAT(names, ::testing::ElementsAre("albert", "postAlbert", "alignment", "prosody",
                                              "noise", "vocoder", "tail"));
    // Only prosody, noise and tail carry the _v2 suffix, so a bundle name cannot be built from the
    // stage name by one rule.
    EXPECT_THAT(bundles,
                ::testing::ElementsAre("KokoroAlbert.mlmodelc", "KokoroPostAlbert.mlmodelc",
                                       "KokoroAlignment.mlmodelc", "KokoroProsody_v2.mlmodelc",
                                       "KokoroNoise_v2.mlmodelc", "KokoroVocoder.mlmodelc",
                                       "KokoroTail_v2.mlmodelc"));
    // The lookup accepts the raw value alone: neither a capitalised form nor the bundle's file
    // name finds a stage.
    EXPECT_EQ(rovizeRudStage("PostAlbert"), std::nullopt);
    EXPECT_EQ(rovizeRudStage("Albert"), std::nullopt);
    EXPECT_EQ(rovizeRudStage("KokoroAlbert.mlmodelc"), std::nullopt);
}

TEST(RovizeRudStageTest, TotalAddsAllTenTimes) {
    // Ten different values make a forgotten or doubly counted field change the sum: 1 + 2 + ... +
    // 10 = 55. Such small whole numbers are exact in floating point, so plain equality is enough.
    const RovizeRudStageTimings timings{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(timings.totalMs(), 55.0);
    EXPECT_EQ(RovizeRudStageTimings{}.totalMs(), 0.0);
}

TEST(RovizeRudSynthesisResultTest, JoiningNothingGivesAnEmptyResultAt24kHz) {
    // With no first part to take a sample rate from, the result falls back to 24000. The fast
    // vocoder flag is false here, although a rule of "all parts used it" would hold trivially for
    // an empty list.
    const auto joined = RovizeRudSynthesisResult::concatenating({});
    EXPECT_TRUE(joined.samples.empty());
    EXPECT_EQ(joined.sampleRate, 24000);
    EXPECT_EQ(joined.encoderTokens, 0);
    EXPECT_EQ(joined.acousticFrames, 0);
    EXPECT_TRUE(joined.inputIds.empty());
    EXPECT_TRUE(joined.predictedDurations.empty());
    EXPECT_EQ(joined.timings, RovizeRudStageTimings{});
    EXPECT_FALSE(joined.usedFastVocoder);
}

TEST(RovizeRudSynthesisResultTest, JoiningAppendsAndSumsInOrder) {
    // The fields are set by position: samples, sample rate, encoder tokens, acoustic frames,
    // timings, input ids, predicted durations, the two texts and the fast vocoder flag. The two
    // results differ in each of these fields, so a value taken from the wrong part shows up.
    RovizeRudSynthesisResult first{
        {0.5F, -0.5F}, 16000, 3,     4,   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {0, 7, 0},     {4},   "one", "a", true};
    RovizeRudSynthesisResult second{
        {0.25F},      24000,  4,     5,   {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
        {0, 8, 9, 0}, {2, 3}, "two", "b", false};
    const auto joined = RovizeRudSynthesisResult::concatenating({first, second});
    EXPECT_THAT(joined.samples, ::testing::ElementsAre(0.5F, -0.5F, 0.25F));
    // The rate comes from the first part, and the samples are appended as they are, without
    // resampling. Parts of different rates, as here, would therefore play the later ones at the
    // wrong speed; callers should join parts of one rate.
    EXPECT_EQ(joined.sampleRate, 16000);
    EXPECT_EQ(joined.encoderTokens, 7);
    EXPECT_EQ(joined.acousticFrames, 9);
    // The ids are appended whole, including the zeros at both ends of each part, so two zeros meet
    // at the seam.
    EXPECT_THAT(joined.inputIds, ::testing::ElementsAre(0, 7, 0, 0, 8, 9, 0));
    EXPECT_THAT(joined.predictedDurations, ::testing::ElementsAre(4, 2, 3));
    // Timings are added field by field: 1 + 10 = 11 up to 10 + 10 = 20.
    EXPECT_EQ(joined.timings, (RovizeRudStageTimings{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The two texts are not joined. One becomes nullopt and the other empty, even though both
    // parts had them.
    EXPECT_EQ(joined.normalizedText, std::nullopt);
    EXPECT_EQ(joined.phonemes, "");
    // The flag survives only when both parts have it: true with false gives false, while true with
    // true gives true on the next line.
    EXPECT_FALSE(joined.usedFastVocoder);
    EXPECT_TRUE(RovizeRudSynthesisResult::concatenating({first, first}).usedFastVocoder);
    // Duration is the sample count over the result's own rate, here one sample at 24000 per
    // second.
    EXPECT_DOUBLE_EQ(second.durationSeconds(), 1.0 / 24000.0);
}
