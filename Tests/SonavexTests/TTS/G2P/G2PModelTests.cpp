// The English grapheme-to-phoneme model around scripted encoder and decoder stand-ins: encoding,
// greedy decoding, the mapping to phonemes, the vocabulary file, loading and the "CI" rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/G2PModelError.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::G2PModel;
using sonavex::G2PModelError;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Optional;
using testsupport::g2p::LogitsFault;
using testsupport::g2p::ScriptedG2POptions;

namespace {

using Ids = std::vector<std::int32_t>;

// Letters a to z are ids 4 to 29 and read as their capitals; "ʃ" is 40.
std::string vocabularyJSON(const std::string& extra = {}) {
    std::string graphemes = R"("<pad>": 0, "<s>": 1, "</s>": 2, "<unk>": 3)";
    // The key "x" is no number and has to be skipped without failing the load. The id 40 lies
    // outside the letters, so a phoneme can be tested that no letter maps to.
    std::string phonemes = R"("x": "not a number", "40": "ʃ")";
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // a becomes 4 and z becomes 29, right after the four special ids 0 to 3.
        const int id = letter - 'a' + 4;
        graphemes += ", \"" + std::string(1, letter) + "\": " + std::to_string(id);
        phonemes += ", \"" + std::to_string(id) + "\": \"" +
                    std::string(1, static_cast<char>(letter - 'a' + 'A')) + "\"";
    }
    // `extra` follows the second object directly, so it has to begin with a comma when it isn't
    // empty.
    return "{\"grapheme_to_id\": {" + graphemes + "}, \"id_to_phoneme\": {" + phonemes + "}" +
           extra + "}";
}

// Has to follow the same numbering as vocabularyJSON, and holds for a to z only.
std::int32_t idOf(char letter) {
    return letter - 'a' + 4;
}

// A home of its own, with the model folder "Models/kokoro" of the synthesis cache inside it.
class G2PModelTest : public ::testing::Test {
  protected:
    // Built from the overridden home, so it lies inside the temporary folder and the real cache is
    // never touched.
    std::filesystem::path kokoro() const {
        return platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "kokoro";
    }

    void writeVocabulary(const std::string& json) const {
        std::filesystem::create_directories(kokoro());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a model reads it.
        std::ofstream(kokoro() / "g2p_vocab.json") << json;
    }

    // The vocabulary above and stand-ins with `options`.
    std::shared_ptr<testsupport::g2p::G2PCallLog> install(ScriptedG2POptions options = {}) {
        writeVocabulary(vocabularyJSON());
        auto log = options.log;
        testsupport::g2p::writeEnglishG2PModels(kokoro(), std::move(options));
        return log;
    }

    // Runs one word that has to fail and hands back the error to compare. Other exception types
    // pass through. The return after ADD_FAILURE only satisfies the signature, as the test has
    // failed by then.
    G2PModelError failureOf(const std::string& word) {
        try {
            model.phonemize(word);
        } catch (const G2PModelError& error) {
            return error;
        }
        ADD_FAILURE() << "no failure for " << word;
        return G2PModelError::decoderPredictionFailed();
    }

    // The order of these members matters: the override needs the folder's path, and members go in
    // reverse order, so the model is gone before the override ends and the folder is removed.
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride folders{root.path()};
    // With CI set, a failed load gives no result instead of an exception, which would break the
    // failure tests on a build server.
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    G2PModel model;
};

}  // namespace

TEST_F(G2PModelTest, EncodesEachCharacterAndDecodesGreedilyOverTheWholePrefix) {
    const auto log = install();

    EXPECT_THAT(model.phonemize("hello"), Optional(ElementsAre("H", "E", "L", "L", "O")));

    const Ids word{1, idOf('h'), idOf('e'), idOf('l'), idOf('l'), idOf('o'), 2};
    EXPECT_THAT(log->encoderInputs(), ElementsAre(word));
    // The decoder gets the whole prefix again at each step, starting from the begin id alone. Five
    // phonemes take six calls: the last prefix holds all five, and its answer is the end id.
    EXPECT_THAT(log->decoderPrefixes(),
                ElementsAre(Ids{1}, Ids{1, idOf('h')}, Ids{1, idOf('h'), idOf('e')},
                            Ids{1, idOf('h'), idOf('e'), idOf('l')},
                            Ids{1, idOf('h'), idOf('e'), idOf('l'), idOf('l')},
                            Ids{1, idOf('h'), idOf('e'), idOf('l'), idOf('l'), idOf('o')}));
    EXPECT_THAT(log->violations(), ::testing::IsEmpty());
}

TEST_F(G2PModelTest, UnknownCharactersBecomeTheUnknownIdAndAreNotSpoken) {
    const auto log = install();
    const std::string combined = "e\u0301";  // one character the vocabulary lacks

    // The digit, the combined letter and the emoji count as one character each, whatever their
    // byte length, so three unknown ids stand between a and b.
    EXPECT_THAT(model.phonemize("a7" + combined + "\U0001F600b"), Optional(ElementsAre("A", "B")));
    EXPECT_THAT(log->encoderInputs(), ElementsAre(Ids{1, idOf('a'), 3, 3, 3, idOf('b'), 2}));

    // When no id maps to a phoneme the result is no value, not an empty list.
    EXPECT_THAT(model.phonemize("A"), std::nullopt);  // no case folding
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape. The broken byte counts as one unknown character.
    EXPECT_THAT(model.phonemize("a\xFF"
                                "b"),
                Optional(ElementsAre("A", "B")));
    EXPECT_THAT(log->encoderInputs().back(), ElementsAre(1, idOf('a'), 3, idOf('b'), 2));
}

TEST_F(G2PModelTest, TheEmptyWordIsStillDecoded) {
    const auto log = install();

    EXPECT_EQ(model.phonemize(""), std::nullopt);
    // Only the begin and end ids go in, and a single decoder step answers with the end.
    EXPECT_THAT(log->encoderInputs(), ElementsAre(Ids{1, 2}));
    EXPECT_THAT(log->decoderPrefixes(), ElementsAre(Ids{1}));
}

TEST_F(G2PModelTest, MappingSkipsSpecialAndUnmappedIds) {
    ScriptedG2POptions options;
    // 0, 1 and 3 are special ids and 99 has no phoneme, so four of the seven are left out without
    // ending the word or failing it.
    options.script = [](const Ids&) { return Ids{idOf('a'), 0, 1, 3, 99, 40, idOf('b')}; };
    install(options);

    EXPECT_THAT(model.phonemize("x"), Optional(ElementsAre("A", "ʃ", "B")));
}

TEST_F(G2PModelTest, ADecoderThatNeverEndsStopsAfterSixtyFourSteps) {
    ScriptedG2POptions options;
    options.script = [](const Ids&) { return Ids{idOf('a')}; };
    options.fault = LogitsFault::neverEnds;
    const auto log = install(options);

    const auto phonemes = model.phonemize("a");

    // Every step adds an "A", also the last one. The final prefix is 64 long since it holds the
    // begin id and the 63 phonemes found before that step.
    EXPECT_THAT(phonemes, Optional(ElementsAreArray(std::vector<std::string>(64, "A"))));
    EXPECT_EQ(log->decoderPrefixes().size(), 64u);
    EXPECT_EQ(log->decoderPrefixes().back().size(), 64u);
}

TEST_F(G2PModelTest, TheVocabularyNamesTheSpecialIds) {
    // An id written as 41.0 is accepted, and one that isn't a number, like the pad id here,
    // doesn't fail the load.
    writeVocabulary(vocabularyJSON(R"(, "bos_token_id": 40, "eos_token_id": 41.0,
                                      "unk_token_id": 42, "pad_token_id": "x")"));
    ScriptedG2POptions options;
    options.startId = 40;
    options.endId = 41;
    options.script = [](const Ids&) { return Ids{idOf('a'), 1, 2, 3, 42}; };
    const auto log = options.log;
    // Called directly because install() would write the plain vocabulary over the one above.
    testsupport::g2p::writeEnglishG2PModels(kokoro(), options);

    // 1, 2 and 3 are plain ids here, without phonemes; 40 is the begin id and is not spoken.
    EXPECT_THAT(model.phonemize("a?"), Optional(ElementsAre("A")));
    EXPECT_THAT(log->encoderInputs(), ElementsAre(Ids{40, idOf('a'), 42, 41}));
    EXPECT_THAT(log->violations(), ::testing::IsEmpty());
}

TEST_F(G2PModelTest, OutputsOfTheWrongShapeFailThePrediction) {
    struct Case {
        const char* name;
        LogitsFault fault;
        std::optional<std::string> encoderOutput;
        G2PModelError error;
    };
    const std::vector<Case> cases = {
        {"renamed logits", LogitsFault::renamed, std::nullopt,
         G2PModelError::decoderPredictionFailed()},
        {"logits of rank 2", LogitsFault::rankTwo, std::nullopt,
         G2PModelError::decoderPredictionFailed()},
        {"fewer rows than ids", LogitsFault::fewerRows, std::nullopt,
         G2PModelError::decoderPredictionFailed()},
        {"renamed hidden states", LogitsFault::none, "hidden",
         G2PModelError::encoderPredictionFailed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedG2POptions options;
        options.fault = c.fault;
        options.encoderOutputName = c.encoderOutput;
        install(options);
        G2PModel fresh;
        try {
            fresh.phonemize("ab");
            ADD_FAILURE() << "no failure";
        } catch (const G2PModelError& error) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(error.what(), std::string(c.error.what()));
        }
    }
    EXPECT_STREQ(G2PModelError::encoderPredictionFailed().what(), "G2P encoder prediction failed.");
    EXPECT_STREQ(G2PModelError::decoderPredictionFailed().what(), "G2P decoder prediction failed.");
}

TEST_F(G2PModelTest, HalfPrecisionNanAndTiedScoresPickAsTheyShould) {
    // Each ordered comparison with NaN is false, so a running maximum that started on one would
    // never leave it. Both number types have to give the same letters.
    for (const auto type : {platform::ml::MLMultiArrayDataType::float16,
                            platform::ml::MLMultiArrayDataType::float32}) {
        ScriptedG2POptions options;
        options.logitsType = type;
        options.fault = LogitsFault::nanAndTies;
        install(options);
        G2PModel fresh;
        EXPECT_THAT(fresh.phonemize("cab"), Optional(ElementsAre("C", "A", "B")));
    }
}

TEST_F(G2PModelTest, NoScoresAtAllGiveNoPhonemes) {
    ScriptedG2POptions options;
    // With no scores there is nothing to pick and the end id never comes up, so decoding runs to
    // its limit of 64 steps and yields nothing.
    options.vocabularySize = 0;
    const auto log = install(options);

    EXPECT_EQ(model.phonemize("ab"), std::nullopt);
    EXPECT_EQ(log->decoderPrefixes().size(), 64u);
}

TEST_F(G2PModelTest, AWordTheEncoderRefusesFailsItsPrediction) {
    ScriptedG2POptions options;
    options.maxInputLength = 512;
    install(options);

    // With the begin and end ids the word makes 100,002 ids, far above the limit of 512.
    EXPECT_EQ(failureOf(std::string(100000, 'a')), G2PModelError::encoderPredictionFailed());
    // The same model goes on working: a refused word doesn't spoil what is loaded.
    EXPECT_THAT(model.phonemize("ok"), Optional(ElementsAre("O", "K")));
}

TEST_F(G2PModelTest, LoadsBothModelsOnTheCpuOnlyAndOnceForConcurrentFirstCalls) {
    const testsupport::ModelLoadRecorder recorder;
    ScriptedG2POptions options;
    // The gate holds a prediction until it is opened, which keeps the first call unfinished while
    // the second one starts.
    options.gate = std::make_shared<testsupport::PredictionGate>();
    install(options);

    auto first = std::async(std::launch::async, [&] { return model.phonemize("ab"); });
    ASSERT_TRUE(options.gate->waitForArrivals(1));
    auto second = std::async(std::launch::async, [&] { return model.phonemize("ba"); });
    options.gate->open();

    EXPECT_THAT(first.get(), Optional(ElementsAre("A", "B")));
    EXPECT_THAT(second.get(), Optional(ElementsAre("B", "A")));
    // One load for the encoder and one for the decoder, shared by both calls; loading per call
    // would give four.
    ASSERT_EQ(recorder.loads().size(), 2u);
    EXPECT_EQ(recorder.unitsOf("G2PEncoder.mlmodelc"), platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(recorder.unitsOf("G2PDecoder.mlmodelc"), platform::ml::MLComputeUnits::cpuOnly);
}

TEST_F(G2PModelTest, MissingFilesAreNamedWithTheirPaths) {
    // The files are looked for in a fixed order: vocabulary, encoder, decoder. Each step below
    // adds the one just reported, so the next one is named.
    EXPECT_EQ(failureOf("a"),
              G2PModelError::vocabLoadFailed("g2p_vocab.json not found at " +
                                             (kokoro() / "g2p_vocab.json").string()));
    EXPECT_THROW(model.ensureModelsAvailable(), G2PModelError);

    writeVocabulary(vocabularyJSON());
    const auto error = failureOf("a");
    EXPECT_EQ(error, G2PModelError::modelLoadFailed("G2PEncoder.mlmodelc not found at " +
                                                    (kokoro() / "G2PEncoder.mlmodelc").string()));
    // what() puts a general sentence in front of the detail that the error was made with.
    EXPECT_EQ(std::string(error.what()),
              "Failed to load G2P CoreML model: G2PEncoder.mlmodelc not found at " +
                  (kokoro() / "G2PEncoder.mlmodelc").string());

    testsupport::g2p::writeEnglishG2PModels(kokoro());
    std::filesystem::remove_all(kokoro() / "G2PDecoder.mlmodelc");
    EXPECT_EQ(failureOf("a"),
              G2PModelError::modelLoadFailed("G2PDecoder.mlmodelc not found at " +
                                             (kokoro() / "G2PDecoder.mlmodelc").string()));

    // The next call tries again.
    testsupport::g2p::writeEnglishG2PModels(kokoro());
    // The same model object failed three times before this, so a failed load must not be
    // remembered.
    EXPECT_THAT(model.phonemize("a"), Optional(ElementsAre("A")));
}

TEST_F(G2PModelTest, InCIAFailedLoadGivesNoResultWithOneWarningPerCall) {
    const platform::log::ScopedLogCapture capture;
    {
        // Overrides the unset CI of the fixture until the inner block ends, so the call for
        // "gamma" below throws again.
        const testsupport::ScopedEnvironmentVariable ci("CI", "true");
        EXPECT_EQ(model.phonemize("alpha"), std::nullopt);
        EXPECT_EQ(model.phonemize("beta"), std::nullopt);
        // The rule for CI covers phonemize only. This call still throws, and it adds no warning to
        // the two checked below.
        EXPECT_THROW(model.ensureModelsAvailable(), G2PModelError);
    }
    std::vector<std::string> warnings;
    for (const auto& entry : capture.entries()) {
        if (entry.category == "G2PModel") {
            EXPECT_EQ(entry.subsystem, "com.sonavex.tts");
            EXPECT_EQ(entry.type, platform::log::LogType::error);
            warnings.push_back(entry.message);
        }
    }
    EXPECT_THAT(warnings, ElementsAre("G2P unavailable in CI, returning nil for word: alpha",
                                      "G2P unavailable in CI, returning nil for word: beta"));
    EXPECT_THROW(model.phonemize("gamma"), G2PModelError);
}

TEST_F(G2PModelTest, LogsTheVocabularyAndTheModelsOnce) {
    // The capture has to begin before the first word, because the files are loaded then and not
    // when the model is made.
    const platform::log::ScopedLogCapture capture;
    install();
    model.phonemize("a");
    model.phonemize("b");
    EXPECT_THAT(
        capture.messages("G2PModel"),
        ElementsAre("Loaded G2P vocab (26 graphemes, 27 phonemes)", "Loaded G2P CoreML models"));
}
