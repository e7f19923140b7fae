// The Canary recognizer around its scripted models: windows and their merge, the decoder's
// context and masks, greedy decoding with the full sequence at every step, the text, outputs
// outside the contract, and the models on the loopback hub.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Canary/CanaryConfig.h"
#include "Sonavex/ASR/Canary/CanaryManager.h"
#include "Sonavex/ASR/Canary/CanaryText.h"
#include "Sonavex/ASR/Canary/CanaryWindowDecoder.h"
#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTests/ASR/Paraformer/RecognizerFolders.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedCanaryModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace fs = std::filesystem;
using namespace sonavex;
using testsupport::canary::CanaryLog;
using testsupport::canary::CanaryScript;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

using testsupport::wordMark;
// A vector copy of the configured ids, since the manager takes its prompt by value as a vector. It
// has ten tokens, which the step counts and mask sums below rely on.
const std::vector<std::int32_t> prompt(CanaryConfig::promptEnTranscribePnc.begin(),
                                       CanaryConfig::promptEnTranscribePnc.end());

// Ids 5 and 6 carry the word mark and so start new words, while 8 and the letters 10 to 16 attach
// to what precedes them. Id 7 is a control tag. Ids 0 and 3 are left out on purpose: 3 is what the
// scripts answer to end decoding, and 0 is what scores without a usable maximum give. The key
// "word" is no number and must not stop the file from loading.
std::string vocabulary() {
    return R"({"5": ")" + wordMark + R"(Hello", "6": ")" + wordMark +
           R"(world", "7": "<|en|>", "8": "!",
               "10": "a", "11": "b", "12": "c", "13": "d", "14": "e", "15": "f", "16": "g",
               "word": "skipped"})";
}

// Lays out a complete model folder: four models and the vocabulary. Only the encoder's and
// decoder's names depend on the precision, so calls for several precisions can share one folder,
// each rewriting the common preprocessor, projection and vocabulary.
void writeCanaryFolder(const fs::path& folder, const CanaryScript& script,
                       CanaryPrecision precision = CanaryPrecision::int4,
                       std::int64_t promptLength = 10) {
    using namespace testsupport::canary;
    sonavex::tests::writeScriptedModel(folder, "Preprocessor", scriptedCanaryPreprocessor(script));
    sonavex::tests::writeScriptedModel(folder, std::string(encoderBaseName(precision)),
                                       scriptedCanaryEncoder(script));
    sonavex::tests::writeScriptedModel(folder, std::string(decoderBaseName(precision)),
                                       scriptedCanaryDecoder(script));
    sonavex::tests::writeScriptedModel(folder, "Projection",
                                       scriptedCanaryProjection(script, promptLength));
    platform::files::createFile(folder / "vocab.json", vocabulary());
}

// Each recognizer gets a folder of its own, named by a counter from "0", but all recognizers of
// one test write to the same log. A test that makes several must therefore look at the last record
// or subtract the count from before.
class CanaryManagerTest : public ::testing::Test {
  protected:
    std::unique_ptr<CanaryManager> manager(CanaryScript script,
                                           std::vector<std::int32_t> withPrompt = prompt) {
        // Set here, so a script that a test fills in needs no log and any it brought is replaced.
        script.log = log;
        const auto where = folder / std::to_string(made++);
        // The prompt's size has to be read before the prompt is moved into the manager below.
        writeCanaryFolder(where, script, CanaryPrecision::int4,
                          static_cast<std::int64_t>(withPrompt.size()));
        return std::make_unique<CanaryManager>(CanaryModels::load(where, CanaryPrecision::int4),
                                               std::move(withPrompt));
    }

    std::string transcriptionFailure(CanaryScript script, const std::vector<float>& audio) {
        // Loading and transcribing both run inside the lambda, so an ASRError from either is
        // caught and its text returned.
        return testsupport::failureOf<ASRError>(
                   [&] { manager(std::move(script))->transcribe(audio); })
            .what();
    }

    testsupport::TemporaryDirectory folder;
    int made = 0;
    const std::shared_ptr<CanaryLog> log = std::make_shared<CanaryLog>();
};

// Audio whose windows start with the given first samples.
std::vector<float> windowsStartingWith(std::size_t samples,
                                       std::vector<std::pair<std::size_t, float>> starts) {
    std::vector<float> audio(samples, 0.0f);
    for (const auto& [at, value] : starts) {
        // Starts beyond the audio are dropped, which lets one list of window starts serve audio of
        // several lengths.
        if (at < samples) {
            audio[at] = value;
        }
    }
    return audio;
}

}  // namespace

TEST_F(CanaryManagerTest, OneWindowDecodesGreedilyOverTheWholeSequence) {
    // "▁Hello ▁world <|en|> !" then the end.
    auto recognizer = manager({.token = [](float, std::int64_t step, std::int64_t) {
        // The tag 7 takes up a step but leaves no text, and 3 ends the decoding, so five steps
        // yield three visible pieces.
        const int said[] = {5, 6, 7, 8, 3};
        return step < 5 ? said[step] : 3;
    }});
    EXPECT_EQ(recognizer->transcribe(std::vector<float>(16000, 0.0f)), "Hello world!");
    const auto preprocessed = log->of("preprocessor");
    ASSERT_EQ(preprocessed.size(), 1u);
    EXPECT_EQ(preprocessed[0][0], 16000);
    EXPECT_EQ(log->of("encoder")[0][0], 1501);
    // Five steps, each over all 128 positions: the prompt and the tokens so far are unmasked;
    // the whole context (no "encoder_length") is.
    const auto decoded = log->of("decoder");
    ASSERT_EQ(decoded.size(), 5u);
    // The record holds the sequence length, the unmasked tokens, the unmasked context frames and a
    // probe value from the context. At the first step only the ten prompt tokens are open.
    EXPECT_EQ(decoded[0], (std::vector<double>{128, 10, 188, 5}));
    // By the fifth step the four tokens already said have joined the prompt: 10 + 4 = 14.
    EXPECT_EQ(decoded[4][1], 14);
}

TEST_F(CanaryManagerTest, LongAudioIsDecodedInWindowsJoinedWhereTheyOverlap) {
    // Window 1 (first sample 0.25): a b c d e; window 2 (0.5): b c d e f g, sharing four.
    const auto token = [](float window, std::int64_t step, std::int64_t) {
        // The merge must find the shared b c d e and append only f g. The scripts tell windows
        // apart by their first sample, with 0.4 lying between the two values used.
        const std::vector<int> first{10, 11, 12, 13, 14};
        const std::vector<int> second{11, 12, 13, 14, 15, 16};
        const auto& said = window < 0.4f ? first : second;
        return step < static_cast<std::int64_t>(said.size()) ? said[static_cast<std::size_t>(step)]
                                                             : 3;
    };
    struct Case {
        std::size_t samples;
        std::vector<double> lengths;
        std::string text;
    };
    // A window holds 240000 samples and the next starts 192000 later, so neighbours share 48000.
    // One sample over a full window opens a second of 240001 - 192000 = 48001 samples; 432001
    // likewise leaves 432001 - 384000 = 48001 for a third. That third window says the same as the
    // second, so the merge must add nothing.
    for (const auto& c : std::vector<Case>{{240000, {240000}, "abcde"},
                                           {240001, {240000, 48001}, "abcdefg"},
                                           {432001, {240000, 240000, 48001}, "abcdefg"}}) {
        SCOPED_TRACE(c.samples);
        auto recognizer = manager({.token = token});
        // The log still holds the windows of earlier cases, so this case's records begin at this
        // index.
        const auto before = log->of("preprocessor").size();
        const auto audio =
            windowsStartingWith(c.samples, {{0, 0.25f}, {192000, 0.5f}, {384000, 0.5f}});
        EXPECT_EQ(recognizer->transcribe(audio), c.text);
        const auto windows = log->of("preprocessor");
        ASSERT_EQ(windows.size() - before, c.lengths.size());
        for (std::size_t w = 0; w < c.lengths.size(); ++w) {
            EXPECT_EQ(windows[before + w][0], c.lengths[w]);
        }
    }
}

TEST_F(CanaryManagerTest, SequenceLengthPromptAndEndTokenLimitTheSteps) {
    // A decoder of 16 positions: 6 tokens at most after the 10-token prompt.
    auto short_ = manager(
        {.sequenceLength = 16, .token = [](float, std::int64_t, std::int64_t) { return 10; }});
    // Token 10 never ends the decoding, so only the room left stops it: 16 - 10 = 6 times "a".
    EXPECT_EQ(short_->transcribe(std::vector<float>(100, 0.0f)), "aaaaaa");
    EXPECT_EQ(log->of("decoder").back()[0], 16);
    // A decoder that declares no length has 128.
    auto undeclared = manager(
        {.sequenceLength = std::nullopt,
         .token = [](float, std::int64_t step, std::int64_t) { return step == 0 ? 8 : 3; }});
    EXPECT_EQ(undeclared->transcribe(std::vector<float>(100, 0.0f)), "!");
    EXPECT_EQ(log->of("decoder").back()[0], 128);
    // A prompt as long as the sequence: nothing is decoded.
    const auto steps = log->of("decoder").size();
    auto full = manager(
        {.sequenceLength = 10, .token = [](float, std::int64_t, std::int64_t) { return 10; }});
    EXPECT_EQ(full->transcribe(std::vector<float>(100, 0.0f)), "");
    EXPECT_EQ(log->of("decoder").size(), steps);
    // Scores that are all NaN pick token 0, which the vocabulary lacks.
    auto lost = manager({.sequenceLength = 12, .nanLogits = true});
    EXPECT_EQ(lost->transcribe(std::vector<float>(100, 0.0f)), "");
    // Folder "0" is the one written for the first recognizer of this test. Its models load, so the
    // exception comes from the empty prompt, when the manager is built and not at the first
    // transcription.
    EXPECT_THROW(CanaryManager(CanaryModels::load(folder / "0", CanaryPrecision::int4), {}),
                 std::invalid_argument);
}

TEST_F(CanaryManagerTest, TheContextIsTransposedAndMaskedByTheValidFrames) {
    // Despite its name, `masked` is the number of context frames left open to the decoder. The
    // reported length is held between 1 and 188: 0 becomes 1, 400 becomes 188, and no length at
    // all opens all 188.
    struct Case {
        const char* name;
        std::optional<double> encoderLength;
        bool transposed;
        Type type;
        double masked;
    };
    // The cases also cross both encoder layouts with both element types, since each combination is
    // read along another path. The text and the probe value must come out the same in all of them.
    for (const auto& c :
         std::vector<Case>{{"50 valid frames", 50.0, false, Type::float32, 50},
                           {"no valid frame counts one", 0.0, true, Type::float32, 1},
                           {"more than 188", 400.0, true, Type::float16, 188},
                           {"float16 without a length", std::nullopt, false, Type::float16, 188}}) {
        SCOPED_TRACE(c.name);
        auto recognizer = manager({.outputType = c.type,
                                   .encoderLength = c.encoderLength,
                                   .transposedEncoder = c.transposed,
                                   .token = [](float window, std::int64_t step, std::int64_t) {
                                       // Answering "Hello" only for a first sample of 0.5 proves
                                       // that the audio itself reached the decoder's script.
                                       return step == 0 && window == 0.5f ? 5 : 3;
                                   }});
        EXPECT_EQ(recognizer->transcribe(windowsStartingWith(1000, {{0, 0.5f}})), "Hello");
        const auto decoded = log->of("decoder").back();
        // The last record is enough, as every step of a window gets the same context.
        EXPECT_EQ(decoded[2], c.masked);
        // Frame 5's hidden value 1 is the frame index.
        EXPECT_EQ(decoded[3], 5);
    }
}

TEST_F(CanaryManagerTest, OutputsOutsideTheContractAreRefused) {
    const std::vector<float> audio(1000, 0.0f);
    // NaN and 1e30 stand for lengths that cannot be converted to an integer; such a conversion is
    // undefined in C++, so they have to be refused before it.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CanaryScript script;
        std::string message;
    };
    // The cases follow the order of the pipeline, from preprocessor to projection, and each breaks
    // a single output so that the message must name the model at fault. The long number in the
    // second length case is 1e30 after rounding to float32. The shapes are one short in a single
    // dimension, or, for the logits, have no element to choose from.
    const std::vector<Case> cases = {
        {"no processed", {.processed = false}, "Canary preprocessor produced no `processed`"},
        {"a length that is no number",
         {.processedLength = nan},
         "Canary preprocessor `processed_length` holds nan, not a frame count"},
        {"a huge length",
         {.processedLength = 1e30},
         "Canary preprocessor `processed_length` holds 1000000015047466219876688855040.000000, "
         "not a frame count"},
        {"no encoder", {.encoder = false}, "Canary encoder produced no `encoder`"},
        {"fewer frames",
         {.encoderShape = platform::ml::MLShape{1, 1024, 187}},
         "Canary encoder `encoder` has the shape [1, 1024, 187], not at least [1, 1024, 188]"},
        {"an encoder length that is no number",
         {.encoderLength = nan},
         "Canary encoder `encoder_length` holds nan, not a frame count"},
        {"no decoder", {.decoder = false}, "Canary decoder produced no `decoder`"},
        {"fewer positions",
         {.decoderShape = platform::ml::MLShape{1, 64, 1024}},
         "Canary decoder `decoder` has the shape [1, 64, 1024], not at least [1, 128, 1024]"},
        {"no logits", {.logits = false}, "Canary projection produced no `logits`"},
        {"empty logits",
         {.logitsShape = platform::ml::MLShape{1, 0}},
         "Canary projection `logits` has the shape [1, 0], with no score"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix is the same for all of them, so the table lists only what differs.
        EXPECT_EQ(transcriptionFailure(c.script, audio), "ASR processing failed: " + c.message);
    }
}

TEST(CanaryTextTest, PiecesBecomeTextWithoutControlTags) {
    testsupport::TemporaryDirectory folder;
    const Tokenizer tokenizer(folder.write("vocab.json", vocabulary()));
    struct Case {
        std::vector<int> ids;
        std::string text;
    };
    // The word mark becomes a space, except at the start of the text, where none may remain. Id 99
    // is not in the vocabulary and is passed over, so "Hello" and "!" meet directly.
    for (const auto& c :
         std::vector<Case>{{{5, 6, 7}, "Hello world"}, {{7, 5, 99, 8}, "Hello!"}, {{}, ""}}) {
        EXPECT_EQ(canaryText(c.ids, tokenizer), c.text);
    }
}

// A score wins only if it is strictly greater than the best so far, starting from the lowest
// finite float. That keeps the first of equal scores, lets NaN lose each comparison, and leaves
// index 0 when nothing exceeds the start, as with {-inf, lowest, lowest}.
TEST(CanaryArgmaxTest, FirstLargestNumberWinsAndNothingAboveTheFloorGivesZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float lowest = std::numeric_limits<float>::lowest();
    struct Case {
        std::vector<float> scores;
        int index;
    };
    const std::vector<Case> cases{
        {{0, 0, 0, 0}, 0},       {{1, 5, 5, 2}, 1},       {{nan, -3, nan, -1}, 3},
        {{nan, nan, nan}, 0},    {{-inf, -inf, -inf}, 0}, {{-inf, lowest, lowest}, 0},
        {{-inf, lowest, -7}, 2}, {{2, inf, inf}, 1},
    };
    for (const auto& c : cases) {
        const auto count = static_cast<std::int64_t>(c.scores.size());
        // The expected index is the same for both types, although the lowest float32 lies far
        // outside float16's range, which ends at 65504 in magnitude.
        for (const auto type : {Type::float32, Type::float16}) {
            // Contiguous, and every other element of a wider array.
            auto dense = platform::ml::MLMultiArray::make({1, count}, type);
            auto wide = platform::ml::MLMultiArray::make({1, 2 * count}, type);
            for (std::int64_t i = 0; i < count; ++i) {
                dense->setValue(i, c.scores[static_cast<std::size_t>(i)]);
                wide->setValue(2 * i, c.scores[static_cast<std::size_t>(i)]);
                // The gaps hold 1e4, more than any finite score in the table yet within float16's
                // range, so a reader that ignores the step would pick a wrong index.
                wide->setValue(2 * i + 1, 1e4);
            }
            // A step of 2 along the last dimension selects elements 0, 2, 4 and so on, exactly the
            // ones that were given the scores.
            const auto strided =
                platform::ml::MLMultiArray::view(*wide, 0, {1, count}, {2 * count, 2});
            SCOPED_TRACE(::testing::PrintToString(c.scores));
            EXPECT_EQ(canaryArgmax(*dense), c.index);
            EXPECT_EQ(canaryArgmax(*strided), c.index);
        }
    }
}

namespace {

// Serves one repository folder with all precisions side by side, so a download has to select the
// files of its own precision. The scripts say "Hello" and stop.
class CanaryDownloadTest : public sonavex::tests::ModelHubFixture {
  protected:
    CanaryDownloadTest() {
        const auto served_ = served / std::string(remotePath(Repo::canary1bV2));
        for (const auto precision : allCases<CanaryPrecision>()) {
            writeCanaryFolder(
                served_,
                {.token = [](float, std::int64_t step, std::int64_t) { return step == 0 ? 5 : 3; }},
                precision);
        }
    }
};

}  // namespace

TEST_F(CanaryDownloadTest, ModelsAreFetchedPerPrecisionAndCompleteFoldersAreKept) {
    const auto folderPath = CanaryModels::download(CanaryPrecision::int8);
    EXPECT_EQ(folderPath, models() / "canary-1b-v2");
    EXPECT_TRUE(CanaryModels::modelsExist(folderPath, CanaryPrecision::int8));
    EXPECT_FALSE(CanaryModels::modelsExist(folderPath, CanaryPrecision::fp16));
    // The int8 encoder is fetched once and the encoder without the suffix not at all, which shows
    // that the selection happens before downloading.
    EXPECT_EQ(requestPaths("/resolve/main/EncoderInt8.mlmodelc/coremldata.bin").size(), 1u);
    EXPECT_TRUE(requestPaths("/resolve/main/Encoder.mlmodelc/coremldata.bin").empty());

    const auto loaded = CanaryModels::load(folderPath, CanaryPrecision::int8);
    // The units are chosen per model: at int8 the encoder and the preprocessor stay on the CPU,
    // while the projection may use the Neural Engine.
    EXPECT_EQ(loaded.encoder->configuration().computeUnits, platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(loaded.preprocessor->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(loaded.projection->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    // The folder is complete by now, so loading through the manager must work without a single
    // request to the hub.
    const auto requests = hub.requests().size();
    EXPECT_EQ(CanaryManager::load(CanaryPrecision::int8)->transcribe(std::vector<float>(100, 0.0f)),
              "Hello");
    EXPECT_EQ(hub.requests().size(), requests);

    // A compiled model still holding a partial download is no complete folder.
    platform::files::createFile(folderPath / "DecoderInt8.mlmodelc/weights.bin.partial", "half");
    EXPECT_FALSE(CanaryModels::modelsExist(folderPath, CanaryPrecision::int8));
    CanaryModels::download(CanaryPrecision::int8);
    EXPECT_GT(hub.requests().size(), requests);

    // Forced: everything again.
    const auto before = requestPaths("/resolve/main/Preprocessor.mlmodelc/coremldata.bin").size();
    CanaryModels::download(CanaryPrecision::int8, true);
    EXPECT_EQ(requestPaths("/resolve/main/Preprocessor.mlmodelc/coremldata.bin").size(),
              before + 1);

    // A model only as a package loads, compiled for that load alone.
    const auto packaged = models() / "packaged";
    // This folder is written locally, so the hub plays no part in the package checks.
    writeCanaryFolder(packaged, {.token = [](float, std::int64_t, std::int64_t) { return 3; }},
                      CanaryPrecision::fp16);
    fs::remove_all(packaged / "Projection.mlmodelc");
    sonavex::tests::writeScriptedModel(packaged, "Projection",
                                       testsupport::canary::scriptedCanaryProjection({}, 10), true);
    EXPECT_TRUE(CanaryModels::load(packaged, CanaryPrecision::fp16).projection);
    // The compiled form must not be left beside the package, or later loads would find a model the
    // folder never had.
    EXPECT_FALSE(fs::exists(packaged / "Projection.mlmodelc"));
    fs::remove_all(packaged / "Projection.mlpackage");
    try {
        CanaryModels::load(packaged, CanaryPrecision::fp16);
        // Without this line the test would pass silently if the load succeeded, since the check on
        // the message sits in the handler.
        ADD_FAILURE() << "loaded without a projection";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: Canary model not found: Projection");
    }
}

TEST_F(CanaryDownloadTest, ALoadFromADamagedCacheFetchesTheModelsAgainOnce) {
    const auto folderPath = CanaryModels::download(CanaryPrecision::int8);
    // The file keeps its name and only its content is broken, so the damage shows when the model
    // is loaded.
    platform::files::writeAtomically(folderPath / "EncoderInt8.mlmodelc/coremldata.bin",
                                     "\x01\x02garbage");
    EXPECT_EQ(CanaryManager::load(CanaryPrecision::int8)->transcribe(std::vector<float>(100, 0.0f)),
              "Hello");
    // One request belongs to the download above and one to the recovery; a third would mean that
    // it was repeated.
    EXPECT_EQ(requestPaths("/resolve/main/EncoderInt8.mlmodelc/coremldata.bin").size(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}
