// The rescorer value and its records: the settings with the adaptive boost and the
// environment, how a rescorer is made, the raw values of its enumerations, and the words it
// groups token timings into.

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/Environment.h"
#include "Platform/System/StandardFolders.h"
#include "RescorerHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/WordMark.h"

using sonavex::CtcKeywordSpotter;
using sonavex::CtcModels;
using sonavex::CtcTokenizer;
using sonavex::CustomVocabularyContext;
using sonavex::IndexRange;
using sonavex::TokenTiming;
using sonavex::VocabularyBoostingSession;
using sonavex::VocabularyRescorer;
using Config = VocabularyRescorer::Config;
using Origin = VocabularyRescorer::CandidateOrigin;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;
using WordTiming = VocabularyRescorer::WordTiming;
using ::testing::ElementsAre;

namespace {

using testsupport::wordMark;

using ScopedVariable = testsupport::ScopedEnvironmentVariable;

constexpr const char* rescorerVariables[] = {"SONVX_CBW_TAPER_PIVOT", "SONVX_CBW_TAPER_EXP",
                                             "SONVX_SPOTTER_MIN_SIM", "SONVX_SPOTTER_MIN_SIM_MULTI",
                                             "SONVX_SPOTTER_RESCUE"};

void clearRescorerVariables() {
    for (const char* name : rescorerVariables) {
        platform::system::setEnvironmentValue(name, std::nullopt);
    }
}

Config adaptive(std::int64_t pivot, float exponent) {
    return Config(true, 3, pivot, exponent, 0.0f, 0.0f, true);
}

TokenTiming piece(std::string text, double start, double end) {
    return {std::move(text), 0, start, end, 1.0f};
}

}  // namespace

// --- Adaptive boost ---

TEST(VocabularyRescorerConfigTest, AdaptiveBoostFollowsTheTokenCount) {
    struct Case {
        const char* name;
        Config config;
        std::int64_t tokens;
        float cbw;
    };
    const float base = 4.5f;
    const Case cases[] = {
        // The default pivot of 1 never tapers: up to the reference the base, then more.
        {"one token", adaptive(1, 2.0f), 1, 4.5f},
        {"the reference", adaptive(1, 2.0f), 3, 4.5f},
        {"one beyond the reference", adaptive(1, 2.0f), 4,
         4.5f * (1.0f + 0.3f * std::log2(4.0f / 3.0f))},
        {"six tokens", adaptive(1, 2.0f), 6, 5.85f},
        {"twelve tokens", adaptive(1, 2.0f), 12, 7.2f},
        // Pivot 5, exponent 2: the short ones are held back.
        {"pivot 5, one token", adaptive(5, 2.0f), 1, 0.18f},
        {"pivot 5, no token counts as one", adaptive(5, 2.0f), 0, 0.18f},
        {"pivot 5, four tokens", adaptive(5, 2.0f), 4, 2.88f},
        {"pivot 5, five tokens", adaptive(5, 2.0f), 5,
         4.5f * (1.0f + 0.3f * std::log2(5.0f / 3.0f))},
        // A pivot below 2 does nothing, whatever the exponent.
        {"pivot 0", adaptive(0, 9.0f), 1, 4.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.config.adaptiveCbw(base, c.tokens), c.cbw, 1e-5f) << c.name;
    }
    EXPECT_NEAR(adaptive(5, 2.0f).adaptiveCbw(base, 5), 5.49f, 0.01f);
}

TEST(VocabularyRescorerConfigTest, WithoutAdaptiveBoostEveryTermGetsTheBase) {
    const Config fixed(false, 3, 5, 2.0f, 0.0f, 0.0f, true);
    for (const std::int64_t tokens :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{4}, std::int64_t{1000000},
          std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(fixed.adaptiveCbw(4.5f, tokens), 4.5f) << tokens;
    }
}

TEST(VocabularyRescorerConfigTest, TheMemberwiseInitializerStoresValuesAsGiven) {
    const Config config(false, -2, 7, -1.5f, 2.5f, -0.25f, false);
    EXPECT_FALSE(config.useAdaptiveThresholds());
    EXPECT_EQ(config.referenceTokenCount(), -2);
    EXPECT_EQ(config.shortTermCbwTaperPivot(), 7);
    EXPECT_EQ(config.shortTermCbwTaperExponent(), -1.5f);
    EXPECT_EQ(config.spotterRescueMinSimilarity(), 2.5f);
    EXPECT_EQ(config.spotterRescueMultiWordMinSimilarity(), -0.25f);
    EXPECT_FALSE(config.spotterRescueEnabled());
}

// --- Settings from the environment ---

TEST(VocabularyRescorerConfigTest, TheDefaultsWithoutAnEnvironment) {
    clearRescorerVariables();
    EXPECT_EQ(Config::fromEnvironment(), Config(true, 3, 1, 2.0f, 0.0f, 0.0f, true));
    EXPECT_EQ(VocabularyBoostingSession::itnConfigFromEnvironment(),
              Config(true, 3, 1, 2.0f, 0.3f, 0.5f, true));
}

TEST(VocabularyRescorerConfigTest, TheEnvironmentSetsTheTaperAndTheRescue) {
    const ScopedVariable pivot("SONVX_CBW_TAPER_PIVOT", "4");
    const ScopedVariable exponent("SONVX_CBW_TAPER_EXP", "1.5");
    const ScopedVariable single("SONVX_SPOTTER_MIN_SIM", "0.25");
    const ScopedVariable multi("SONVX_SPOTTER_MIN_SIM_MULTI", "0.75");
    const ScopedVariable rescue("SONVX_SPOTTER_RESCUE", "off");
    EXPECT_EQ(Config::fromEnvironment(), Config(true, 3, 4, 1.5f, 0.25f, 0.75f, false));
    // The settings of the recognizers that normalise their own text keep their rescue floors.
    EXPECT_EQ(VocabularyBoostingSession::itnConfigFromEnvironment(),
              Config(true, 3, 4, 1.5f, 0.3f, 0.5f, false));
}

TEST(VocabularyRescorerConfigTest, UnreadableVariablesTakeTheirDefaults) {
    const ScopedVariable pivot("SONVX_CBW_TAPER_PIVOT", "4.5");
    const ScopedVariable exponent("SONVX_CBW_TAPER_EXP", "steep");
    const ScopedVariable single("SONVX_SPOTTER_MIN_SIM", "");
    const ScopedVariable multi("SONVX_SPOTTER_MIN_SIM_MULTI", " 0.5");
    const ScopedVariable rescue("SONVX_SPOTTER_RESCUE", "maybe");
    EXPECT_EQ(Config::fromEnvironment(), Config(true, 3, 1, 2.0f, 0.0f, 0.0f, true));
}

TEST(VocabularyRescorerConfigTest, TheProcessDefaultsAreReadOnceOnFirstUse) {
    const ScopedVariable rescue("SONVX_SPOTTER_RESCUE", "no");
    const ScopedVariable pivot("SONVX_CBW_TAPER_PIVOT", "6");
    const Config first = Config::defaultConfig();
    const Config itn = VocabularyBoostingSession::itnDefaultConfig();
    EXPECT_EQ(first, Config::fromEnvironment());
    EXPECT_FALSE(first.spotterRescueEnabled());
    EXPECT_EQ(itn.shortTermCbwTaperPivot(), 6);

    platform::system::setEnvironmentValue("SONVX_SPOTTER_RESCUE", "yes");
    platform::system::setEnvironmentValue("SONVX_CBW_TAPER_PIVOT", std::nullopt);
    EXPECT_EQ(Config::defaultConfig(), first);
    EXPECT_EQ(VocabularyBoostingSession::itnDefaultConfig(), itn);
    EXPECT_EQ(&Config::defaultConfig(), &Config::defaultConfig());
}

// --- Making a rescorer ---

TEST(VocabularyRescorerCreateTest, LoadsTheTokenizerOfTheFolderAndKeepsEverythingElse) {
    const sonavex::tests::LetterRescorerHarness harness;
    CustomVocabularyContext vocabulary;
    vocabulary.terms = {harness.term("zelda")};
    vocabulary.minSimilarity = 0.7f;
    const Config config(false, 5, 2, 3.0f, 0.1f, 0.2f, false);

    const auto rescorer =
        VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, sonavex::tests::letterBlank),
                                   vocabulary, config, harness.tokenizerFolder());

    EXPECT_EQ(rescorer.logger.category(), "VocabularyRescorer");
    EXPECT_EQ(rescorer.spotter.blankId(), sonavex::tests::letterBlank);
    EXPECT_EQ(rescorer.vocabulary, vocabulary);
    EXPECT_EQ(rescorer.config, config);
    EXPECT_FALSE(rescorer.debugMode);
    ASSERT_TRUE(rescorer.ctcTokenizer);
    EXPECT_EQ(rescorer.ctcTokenizer->encode("ab"), (std::vector<int>{1, 2, 3}));
}

TEST(VocabularyRescorerCreateTest, FailsWithTheTokenizersError) {
    const testsupport::TemporaryDirectory empty;
    try {
        VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, 29), {}, Config::defaultConfig(),
                                   empty.path());
        FAIL() << "made a rescorer without a tokenizer";
    } catch (const CtcTokenizer::Error& error) {
        EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
        EXPECT_EQ(std::string(error.what()),
                  "tokenizer.json not found at " + (empty / "tokenizer.json").string());
    }
    empty.write("tokenizer.json", "{\"model\": 3}");
    try {
        VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, 29), {}, Config::defaultConfig(),
                                   empty.path());
        FAIL() << "made a rescorer with a broken tokenizer";
    } catch (const CtcTokenizer::Error& error) {
        EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::initializationFailed);
    }
}

TEST(VocabularyRescorerCreateTest, WithoutAFolderTheDefaultCtcModelFolderIsUsed) {
    const testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders{root.path()};
    const auto folder = CtcTokenizer::getCtcModelDirectory();
    // Nothing there yet: the default folder was looked in.
    try {
        VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, 29), {}, Config::defaultConfig(),
                                   std::nullopt);
        FAIL() << "found a tokenizer in an empty folder";
    } catch (const CtcTokenizer::Error& error) {
        EXPECT_EQ(error.path(), folder / "tokenizer.json");
    }
    testsupport::ctc::writeCtcModelFolder(folder);
    const auto rescorer = VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, 1024), {},
                                                     Config::defaultConfig(), std::nullopt);
    EXPECT_TRUE(rescorer.ctcTokenizer);
}

// --- Records ---

TEST(VocabularyRescorerRecordsTest, EnumerationsAreReadFromTheirExactRawValues) {
    EXPECT_EQ(sonavex::fromString<Origin>("spotterRescue"), Origin::spotterRescue);
    EXPECT_EQ(sonavex::fromString<Origin>("SpotterRescue"), std::nullopt);
    EXPECT_EQ(sonavex::fromString<Origin>("termCentricMultiWord"), Origin::termCentricMultiWord);
    EXPECT_EQ(sonavex::fromString<Outcome>("supersededByOverlap"), Outcome::supersededByOverlap);
    EXPECT_EQ(sonavex::fromString<Outcome>(" applied"), std::nullopt);
    for (const Origin origin : sonavex::allCases<Origin>()) {
        EXPECT_EQ(sonavex::fromString<Origin>(sonavex::toString(origin)), origin);
    }
    for (const Outcome outcome : sonavex::allCases<Outcome>()) {
        EXPECT_EQ(sonavex::fromString<Outcome>(sonavex::toString(outcome)), outcome);
    }
    EXPECT_EQ(sonavex::toString(Origin::termCentricSingleWord), "termCentricSingleWord");
    EXPECT_EQ(sonavex::toString(Outcome::rejectedByComparison), "rejectedByComparison");
}

TEST(VocabularyRescorerRecordsTest, AnOutputIsModifiedExactlyWhenItHoldsReplacements) {
    VocabularyRescorer::RescoreOutput unchanged("text", {});
    EXPECT_FALSE(unchanged.wasModified());
    EXPECT_TRUE(unchanged.detectedTerms.empty());
    unchanged.detectedTerms.push_back("term");
    EXPECT_EQ(unchanged.text(), "text");

    const VocabularyRescorer::RescoreOutput changed(
        "Term", {{"tarm", -3.0f, "Term", 1.5f, true, "CTC-vs-CTC"}}, {"term"});
    EXPECT_TRUE(changed.wasModified());
    EXPECT_EQ(changed.replacements().front().replacementWord, "Term");
    EXPECT_EQ(changed.detectedTerms, std::vector<std::string>{"term"});
}

// --- Word timings ---

TEST(VocabularyRescorerWordTimingsTest, PiecesAreGroupedIntoWordsAtEachWordStart) {
    // Both ways of marking a word start are taken, and punctuation stays with its word.
    for (const std::string& start : {wordMark, std::string(" ")}) {
        SCOPED_TRACE(start == wordMark ? "the mark" : "a space");
        const std::vector<TokenTiming> tokens = {
            piece(start + "Hel", 0.1, 0.2), piece("lo", 0.2, 0.3), piece(",", 0.3, 0.35),
            piece(start + "wor", 0.5, 0.6), piece("ld", 0.6, 0.7)};
        EXPECT_THAT(VocabularyRescorer::buildWordTimings(tokens),
                    ElementsAre(WordTiming{"Hello,", 0.1, 0.35, IndexRange{0, 3}},
                                WordTiming{"world", 0.5, 0.7, IndexRange{3, 5}}));
    }
}

TEST(VocabularyRescorerWordTimingsTest, FillerPiecesBelongToNoWord) {
    struct Case {
        const char* name;
        std::vector<TokenTiming> tokens;
        std::vector<WordTiming> words;
    };
    const Case cases[] = {
        {"no tokens", {}, {}},
        {"only fillers", {piece("<blank>", 0, 1), piece("<pad>", 1, 2), piece("", 2, 3)}, {}},
        {"a first token without a mark",
         {piece("ab", 0.0, 0.1), piece("c", 0.1, 0.2), piece(wordMark + "d", 0.3, 0.4)},
         {{"abc", 0.0, 0.2, IndexRange{0, 2}}, {"d", 0.3, 0.4, IndexRange{2, 3}}}},
        {"a pad inside a word",
         {piece(wordMark + "ab", 0.0, 0.1), piece("<pad>", 0.1, 0.2), piece("c", 0.2, 0.3)},
         {{"abc", 0.0, 0.3, std::nullopt}}},
        {"fillers before and after a word",
         {piece("<blank>", 0.0, 0.1), piece(wordMark + "ab", 0.1, 0.2), piece("c", 0.2, 0.3),
          piece("<pad>", 0.3, 0.4), piece(wordMark + "d", 0.4, 0.5)},
         {{"abc", 0.1, 0.3, IndexRange{1, 3}}, {"d", 0.4, 0.5, IndexRange{4, 5}}}},
        {"a filler after a word's last token only",
         {piece(wordMark + "ab", 0.0, 0.1), piece("", 0.1, 0.2)},
         {{"ab", 0.0, 0.1, IndexRange{0, 1}}}},
        {"a lone mark with pieces after it",
         {piece(wordMark, 0.0, 0.1), piece("ok", 0.1, 0.2)},
         {{"ok", 0.0, 0.2, IndexRange{0, 2}}}},
        {"a lone mark alone is no word",
         {piece(wordMark + "a", 0.0, 0.1), piece(wordMark, 0.1, 0.2),
          piece(wordMark + "b", 0.2, 0.3)},
         {{"a", 0.0, 0.1, IndexRange{0, 1}}, {"b", 0.2, 0.3, IndexRange{2, 3}}}},
        {"spaces and tabs are trimmed",
         {piece(wordMark + " \tab", 0.0, 0.1), piece("\t ", 0.1, 0.2),
          piece(wordMark + "\t", 0.2, 0.3)},
         {{"ab", 0.0, 0.2, IndexRange{0, 2}}}},
        {"only the first mark is taken off",
         {piece(wordMark + wordMark + "x", 0.0, 0.1)},
         {{wordMark + "x", 0.0, 0.1, IndexRange{0, 1}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyRescorer::buildWordTimings(c.tokens), c.words) << c.name;
    }
}
