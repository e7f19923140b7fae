// The multilingual grapheme-to-phoneme model around scripted byte-level stand-ins: the prompt,
// greedy decoding, the bytes back to characters, loading and the "CI" rule; and its languages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/G2P/MultilingualG2PError.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::MultilingualG2PError;
using sonavex::MultilingualG2PLanguage;
using sonavex::MultilingualG2PModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using testsupport::g2p::byteIds;
using testsupport::g2p::LogitsFault;
using testsupport::g2p::ScriptedG2POptions;

namespace {

using Ids = std::vector<std::int32_t>;

// Answers the bytes of `text` whatever the word.
ScriptedG2POptions answering(const std::string& text) {
    auto options = testsupport::g2p::multilingualOptions();
    // The text is captured by copy because the script runs later, during prediction, when the
    // caller's string may be gone.
    options.script = [text](const Ids&) { return byteIds(text); };
    return options;
}

// Each test gets its own home directory and an environment without CI. The model can be built
// before any files exist, since it loads them on the first call and then keeps them. A test that
// installs other files therefore needs a new model to see them.
class MultilingualG2PModelTest : public ::testing::Test {
  protected:
    std::filesystem::path kokoro() const {
        return platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "kokoro";
    }

    std::shared_ptr<testsupport::g2p::G2PCallLog> install(ScriptedG2POptions options) {
        // The log pointer is copied before the options are moved away, so the test reads the same
        // log that the installed models write to.
        auto log = options.log;
        testsupport::g2p::writeMultilingualG2PModels(kokoro(), std::move(options));
        return log;
    }

    std::optional<std::vector<std::string>> french(const std::string& word) {
        return model.phonemize(word, MultilingualG2PLanguage::french);
    }

    // Declaration order matters here: the directory must exist before the override points at it,
    // and the override must outlast the model. Members are destroyed in reverse order, so the
    // directory goes last.
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride folders{root.path()};
    // With CI set, missing models give no result where these tests expect an error, so the
    // variable is removed even when the tests themselves run in CI.
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    MultilingualG2PModel model;
};

}  // namespace

TEST_F(MultilingualG2PModelTest, ThePromptIsTheLanguagesPrefixAndTheWordAsByteIds) {
    const auto log = install(answering("bɔ̃ʒuʁ"));

    // The combining tilde stays with its ɔ: the bytes are split into whole characters, so six
    // scalars give five phonemes.
    EXPECT_THAT(french("bonjour"), Optional(ElementsAre("b", "ɔ̃", "ʒ", "u", "ʁ")));

    EXPECT_THAT(log->encoderInputs(), ElementsAre(byteIds("<fra>: bonjour")));
    const auto prefixes = log->decoderPrefixes();
    // The answer is ten bytes long, and one more decoder run is needed to read the end id, so
    // eleven prefixes are logged. The assertion stops the test before front() and back() could
    // touch an empty list.
    ASSERT_EQ(prefixes.size(), byteIds("bɔ̃ʒuʁ").size() + 1);
    EXPECT_EQ(prefixes.front(), Ids{0});
    // Decoding starts from id 0 and feeds back every chosen id, so the last prefix is 0 followed
    // by all ten byte ids.
    Ids last{0};
    for (const auto id : byteIds("bɔ̃ʒuʁ")) {
        last.push_back(id);
    }
    EXPECT_EQ(prefixes.back(), last);
    EXPECT_THAT(log->violations(), IsEmpty());
}

TEST_F(MultilingualG2PModelTest, BlanksAndTabsAreDroppedAndALineBreakKept) {
    install(answering("a b\t\nc  "));
    EXPECT_THAT(french("x"), Optional(ElementsAre("a", "b", "\n", "c")));

    // The fixture's model already holds the first script, so the second answer needs a new one.
    // Bytes that decode to nothing but blanks give an empty list, which differs from the missing
    // result of an answer without bytes.
    MultilingualG2PModel onlyBlanks;
    install(answering(" \t "));
    EXPECT_THAT(onlyBlanks.phonemize("x", MultilingualG2PLanguage::spanish), Optional(IsEmpty()));
}

TEST_F(MultilingualG2PModelTest, IdsThatAreNoBytesAreSkipped) {
    auto options = testsupport::g2p::multilingualOptions();
    // A byte's id is its value plus 3, so bytes take the ids 3 to 258. Here 0 and 2 lie below that
    // range, 259 is the first id above it and 300 is well beyond; decoding goes on past all of
    // them.
    options.script = [](const Ids&) { return Ids{0, 2, 3 + 'o', 259, 300, 3 + 'k'}; };
    // The scores must reach beyond id 300, or the decoder could never choose it.
    options.vocabularySize = 400;
    install(options);

    EXPECT_THAT(french("x"), Optional(ElementsAre("o", "k")));
}

TEST_F(MultilingualG2PModelTest, EmptyOrBrokenBytesGiveNoResult) {
    struct Case {
        const char* name;
        Ids script;
    };
    // Ill-formed UTF-8 discards the whole answer and is not repaired: in the cut character, the
    // good 'a' before the lead byte 0xC3 is lost as well. 0xC0 0x80 is a two-byte form of NUL,
    // which UTF-8 forbids.
    const std::vector<Case> cases = {
        {"the end id first", {}},
        {"only special ids", {0, 2}},
        {"a lone continuation byte", {3 + 0x80}},
        {"a character cut in two", {3 + 'a', 3 + 0xC3}},
        {"an overlong form", {3 + 0xC0, 3 + 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = testsupport::g2p::multilingualOptions();
        options.script = [script = c.script](const Ids&) { return script; };
        install(options);
        // A model that has loaded keeps its files, so reusing one would test the first script
        // again and again.
        MultilingualG2PModel fresh;
        EXPECT_EQ(fresh.phonemize("x", MultilingualG2PLanguage::italian), std::nullopt);
    }
}

TEST_F(MultilingualG2PModelTest, ADecoderThatNeverEndsStopsAfter128Steps) {
    auto options = answering("a");
    options.fault = LogitsFault::neverEnds;
    const auto log = install(options);

    const auto result = french("x");

    // The prefix starts with one id and grows by one a step, so run 128 sees 128 ids: the start id
    // and 127 answers. The id chosen in that last run is part of the result but is never fed back.
    // Reaching the limit returns what was decoded and is not an error.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 128u);
    EXPECT_EQ(log->decoderPrefixes().size(), 128u);
    EXPECT_EQ(log->decoderPrefixes().back().size(), 128u);
}

TEST_F(MultilingualG2PModelTest, OutputsOfTheWrongShapeFailThePrediction) {
    struct Case {
        const char* name;
        LogitsFault fault;
        std::optional<std::string> encoderOutput;
        MultilingualG2PError error;
    };
    // The logits need the expected name, the expected rank and a row for each id of the prefix. A
    // fault in them is reported as the decoder's, and hidden states under another name as the
    // encoder's.
    const std::vector<Case> cases = {
        {"renamed logits", LogitsFault::renamed, std::nullopt,
         MultilingualG2PError::decoderPredictionFailed()},
        {"logits of rank 2", LogitsFault::rankTwo, std::nullopt,
         MultilingualG2PError::decoderPredictionFailed()},
        {"fewer rows than ids", LogitsFault::fewerRows, std::nullopt,
         MultilingualG2PError::decoderPredictionFailed()},
        {"renamed hidden states", LogitsFault::none, "encoder_hidden_states",
         MultilingualG2PError::encoderPredictionFailed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = answering("ab");
        options.fault = c.fault;
        options.encoderOutputName = c.encoderOutput;
        install(options);
        MultilingualG2PModel fresh;
        try {
            fresh.phonemize("ab", MultilingualG2PLanguage::french);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no failure";
        } catch (const MultilingualG2PError& error) {
            EXPECT_EQ(error, c.error);
        }
    }
    EXPECT_STREQ(MultilingualG2PError::encoderPredictionFailed().what(),
                 "Multilingual G2P encoder prediction failed.");
    EXPECT_STREQ(MultilingualG2PError::decoderPredictionFailed().what(),
                 "Multilingual G2P decoder prediction failed.");
}

TEST_F(MultilingualG2PModelTest, HalfPrecisionNanTiesAndNoScores) {
    // NaN scores and ties must not change the chosen ids, whether the logits are read as 16-bit or
    // 32-bit floats.
    for (const auto type : {platform::ml::MLMultiArrayDataType::float16,
                            platform::ml::MLMultiArrayDataType::float32}) {
        auto options = answering("ʁa");
        options.logitsType = type;
        options.fault = LogitsFault::nanAndTies;
        install(options);
        MultilingualG2PModel fresh;
        EXPECT_THAT(fresh.phonemize("ra", MultilingualG2PLanguage::french),
                    Optional(ElementsAre("ʁ", "a")));
    }
    auto options = answering("a");
    // With no scores in a row there is no id to choose, so the answer is empty. That gives no
    // result, unlike logits of the wrong shape, which throw.
    options.vocabularySize = 0;
    install(options);
    MultilingualG2PModel noScores;
    EXPECT_EQ(noScores.phonemize("x", MultilingualG2PLanguage::french), std::nullopt);
}

TEST_F(MultilingualG2PModelTest, OddWordsNeverCrash) {
    auto options = answering("a");
    // The limit lets the short prompts through and makes the encoder refuse the very long one at
    // the end.
    options.maxInputLength = 512;
    const auto log = install(options);

    // An empty word is still predicted, from the language prefix alone.
    EXPECT_THAT(french(""), Optional(ElementsAre("a")));
    EXPECT_THAT(french("\u0301\U0001F600"), Optional(ElementsAre("a")));
    EXPECT_THAT(french("a\xFF"), Optional(ElementsAre("a")));
    // The ill-formed byte is replaced by U+FFFD before encoding, so the encoder gets that
    // character's three bytes and never 0xFF itself.
    EXPECT_EQ(log->encoderInputs().back(), byteIds("<fra>: a\uFFFD"));
    try {
        french(std::string(100000, 'a'));
        ADD_FAILURE() << "the encoder took 100,000 bytes";
    } catch (const MultilingualG2PError& error) {
        EXPECT_EQ(error, MultilingualG2PError::encoderPredictionFailed());
    }
}

TEST_F(MultilingualG2PModelTest, LoadsBothModelsOnTheCpuOnlyAndOnceForConcurrentFirstCalls) {
    // The capture and the recorder must exist before the first call, because that call does the
    // loading they observe.
    const platform::log::ScopedLogCapture capture;
    const testsupport::ModelLoadRecorder recorder;
    auto options = answering("a");
    options.gate = std::make_shared<testsupport::PredictionGate>();
    install(options);

    auto first = std::async(std::launch::async, [&] { return french("x"); });
    // Waiting for the first call to reach the gate makes sure it is under way before the second
    // starts. The gate is shared through its pointer, so opening it here releases the installed
    // models.
    ASSERT_TRUE(options.gate->waitForArrivals(1));
    auto second = std::async(std::launch::async, [&] { return french("y"); });
    options.gate->open();

    EXPECT_THAT(first.get(), Optional(ElementsAre("a")));
    EXPECT_THAT(second.get(), Optional(ElementsAre("a")));
    // Two loads are one encoder and one decoder; a second load by the other call would make it
    // four.
    ASSERT_EQ(recorder.loads().size(), 2u);
    EXPECT_EQ(recorder.unitsOf("MultilingualG2PEncoder.mlmodelc"),
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(recorder.unitsOf("MultilingualG2PDecoder.mlmodelc"),
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_THAT(capture.messages("MultilingualG2PModel"),
                ElementsAre("Loaded multilingual G2P CoreML models from " + kokoro().string()));
}

// With both models missing, the error names the encoder. Later only the decoder is missing, which
// is enough to make the model unavailable.
TEST_F(MultilingualG2PModelTest, MissingModelsAreNamedAndInCIGiveNoResult) {
    const auto encoder = kokoro() / "MultilingualG2PEncoder.mlmodelc";
    const auto expected = MultilingualG2PError::modelLoadFailed(
        "MultilingualG2PEncoder.mlmodelc not found at " + encoder.string());
    try {
        french("x");
        ADD_FAILURE() << "loaded";
    } catch (const MultilingualG2PError& error) {
        EXPECT_EQ(error, expected);
        EXPECT_EQ(std::string(error.what()),
                  "Failed to load multilingual G2P CoreML model: "
                  "MultilingualG2PEncoder.mlmodelc not found at " +
                      encoder.string());
    }

    testsupport::g2p::writeMultilingualG2PModels(kokoro());
    std::filesystem::remove_all(kokoro() / "MultilingualG2PDecoder.mlmodelc");
    const platform::log::ScopedLogCapture capture;
    {
        // The inner variable overrides the fixture's removal of CI until the block ends. Only
        // phonemize turns the failure into a missing result, with one message for each word;
        // ensureModelsAvailable still throws.
        const testsupport::ScopedEnvironmentVariable ci("CI", "1");
        EXPECT_EQ(french("été"), std::nullopt);
        EXPECT_EQ(french("nuit"), std::nullopt);
        EXPECT_THROW(model.ensureModelsAvailable(), MultilingualG2PError);
    }
    EXPECT_THAT(capture.messages("MultilingualG2PModel"),
                ElementsAre("Multilingual G2P unavailable in CI, returning nil for word: été",
                            "Multilingual G2P unavailable in CI, returning nil for word: nuit"));
}

TEST(MultilingualG2PLanguageTest, CodesPrefixesAndVoices) {
    using Language = MultilingualG2PLanguage;
    struct Case {
        Language language;
        std::string code;
        std::vector<std::string> voices;
    };
    const std::vector<Case> cases = {
        {Language::americanEnglish, "eng-us", {"af_heart", "am_adam"}},
        {Language::britishEnglish, "eng-uk", {"bf_emma", "bm_george"}},
        {Language::spanish, "spa", {"ef_dora", "em_alex"}},
        {Language::french, "fra", {"ff_siwis", "fm_x"}},
        {Language::hindi, "hin", {"hf_alpha", "hm_omega"}},
        {Language::italian, "ita", {"if_sara", "im_nicola"}},
        {Language::japanese, "jpn", {"jf_alpha", "jm_kumo"}},
        {Language::brazilianPortuguese, "por-bz", {"pf_dora", "pm_alex"}},
        {Language::mandarinChinese, "cmn", {"zf_xiaobei", "zm_yunjian"}},
    };
    // The sizes must match before the loop, which indexes both lists; this also makes a newly
    // added language fail until it gets a row here. Rows must follow the order of allCases.
    ASSERT_EQ(sonavex::allCases<Language>().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sonavex::allCases<Language>()[i], c.language);
        EXPECT_EQ(sonavex::charsiuCode(c.language), c.code);
        EXPECT_EQ(sonavex::fromString<Language>(c.code), c.language);
        EXPECT_EQ(sonavex::prefix(c.language), "<" + c.code + ">: ");
        for (const auto& voice : c.voices) {
            EXPECT_EQ(sonavex::fromKokoroVoice(voice), c.language) << voice;
        }
    }
    for (const std::string voice :
         {"", "f", "FF_siwis", "Af_heart", "xx_voice", "a\u0301f", "af\u0301_heart"}) {
        EXPECT_EQ(sonavex::fromKokoroVoice(voice), std::nullopt) << voice;
    }
    EXPECT_EQ(sonavex::fromKokoroVoice("ff"), Language::french);
    EXPECT_EQ(sonavex::fromString<Language>("FRA"), std::nullopt);
}
