// The scripted model folders stand in for downloaded models: each version's folder must hold
// exactly the files loading looks for, load through the model runtime and honour the tensor
// contract end to end.

#include "SonavexTestSupport/ParakeetModelFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport::parakeet;
using sonavex::AsrModels;
using sonavex::AsrModelVersion;
using sonavex::ParakeetEncoderPrecision;
using ::testing::ElementsAre;

namespace {

// Runs a 15 s window through the folder's front end and returns features named "encoder" and
// "encoder_length", whichever way the version splits its models. The folder must hold the int8
// encoder's file name when the encoder is separate.
std::shared_ptr<platform::ml::MLFeatureProvider> runFrontEnd(const std::filesystem::path& folder,
                                                             AsrModelVersion version,
                                                             std::int64_t audioLength) {
    auto samples = MLMultiArray::make({1, maxWindowSamples}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 16000; i < 32000; ++i) {
        // The sign alternates while the magnitude stays at 0.5, a value floats hold exactly, so
        // the tests can compare the loudness with plain equality.
        samples->setValue(i, i % 2 == 0 ? 0.5 : -0.5);  // one loud second
    }
    // The window keeps its full size whatever audioLength is; the length travels as a separate
    // input that says how much of it counts as audio.
    const platform::ml::MLDictionaryFeatureProvider input(
        {{"audio_signal", MLFeatureValue::fromMultiArray(samples)},
         {"audio_length", MLFeatureValue::fromMultiArray(scalarInt32(audioLength))}});
    const auto preprocessor = platform::ml::MLModel::load(folder / "Preprocessor.mlmodelc");
    auto output = preprocessor->prediction(input);
    // A fused preprocessor has already done the encoder's work, so its output is the final one.
    // Otherwise that output is handed unchanged to the encoder, whose input names must match it.
    if (sonavex::hasFusedEncoder(version)) {
        return output;
    }
    const auto files = AsrModels::getModelFileNames(version, ParakeetEncoderPrecision::int8);
    return platform::ml::MLModel::load(folder / files.encoder)->prediction(*output);
}

}  // namespace

TEST(ParakeetModelFoldersTest, EveryVersionsFolderHoldsItsRequiredFilesAndVocabulary) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        for (const auto precision : sonavex::allCases<ParakeetEncoderPrecision>()) {
            SCOPED_TRACE(std::string(sonavex::toString(version)) + " " +
                         std::string(sonavex::toString(precision)));
            // A new cache for each pair of version and precision, so a file missing from one
            // folder cannot be covered by one written for an earlier pair.
            testsupport::TemporaryDirectory cache;
            const auto folder =
                writeCachedParakeetModels(cache.path(), version, {.encoderPrecision = precision});
            // The folder was written from the cache path, while repoPath is given a path one level
            // below it; both must lead to the same place, or loading would look elsewhere.
            EXPECT_EQ(folder, AsrModels::repoPath(cache / "any", version));
            for (const auto& file : AsrModels::getRequiredModels(version, precision)) {
                // Loading proves more than existence: the file must also be accepted by the model
                // runtime.
                EXPECT_NO_THROW(platform::ml::MLModel::load(folder / file)) << file;
            }
            const auto files = AsrModels::getModelFileNames(version, precision);
            const auto vocabulary = AsrModels::parseVocabulary(folder / files.vocabulary);
            // Ids run from 0 to one below the blank, so the blank's id equals the number of
            // pieces.
            EXPECT_EQ(vocabulary.size(), static_cast<std::size_t>(sonavex::blankId(version)));
            // The three bytes are U+2581 in UTF-8, the mark SentencePiece puts at the start of a
            // word.
            EXPECT_EQ(vocabulary.at(7), "\xE2\x96\x81w7");
        }
    }
}

TEST(ParakeetModelFoldersTest, BothVocabularyFormatsReadBackAlike) {
    // Id 1 is left out on purpose, since the two formats treat a gap differently. The second
    // literal is split because "c" is a hex digit and would otherwise be read as part of the \x81
    // escape.
    const sonavex::TokenVocabulary pieces = {{0, "a"},
                                             {2,
                                              "\xE2\x96\x81"
                                              "c"}};
    for (const auto format : {VocabularyFormat::pieceArray, VocabularyFormat::idObject}) {
        testsupport::TemporaryDirectory cache;
        const auto folder =
            writeCachedParakeetModels(cache.path(), AsrModelVersion::tdtJa,
                                      {.vocabularyFormat = format, .vocabulary = pieces});
        auto read = AsrModels::parseVocabulary(folder / "vocab.json");
        if (format == VocabularyFormat::pieceArray) {
            EXPECT_EQ(read.at(1), "");  // the array form fills the gap
            // Once the filler is checked it is removed, so one comparison with the original pieces
            // serves both formats.
            read.erase(1);
        }
        EXPECT_EQ(read, pieces);
    }
}

TEST(ParakeetModelFoldersTest, TheFrontEndsMarkEachFrameWithItsIndexLengthAndLoudness) {
    for (const auto version : {AsrModelVersion::v3, AsrModelVersion::tdtCtc110m}) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        testsupport::TemporaryDirectory cache;
        const auto folder = writeCachedParakeetModels(cache.path(), version);
        // 40000 samples at 1280 per frame are 31.25 frames, rounded up to the 32 expected below.
        // The window's 240000 give 187.5, hence 188.
        const auto output = runFrontEnd(folder, version, 40000);
        const auto encoder = output->featureValue("encoder")->multiArrayValue();
        const int hidden = sonavex::encoderHiddenSize(version);
        EXPECT_EQ(encoder->shape(), (MLShape{1, hidden, 188}));  // 15 s
        EXPECT_EQ(output->featureValue("encoder_length")->multiArrayValue()->value(0), 32);
        // Indices are batch, feature, frame. Feature 0 carries the frame's own index, feature 1
        // the valid length and feature 2 the loudness, so a swapped axis or a wrong stride shows
        // up as a wrong number.
        EXPECT_EQ(encoder->value(MLShape{0, 0, 57}), 57);
        EXPECT_EQ(encoder->value(MLShape{0, 1, 57}), 32);
        EXPECT_EQ(encoder->value(MLShape{0, 2, 5}), 0);     // silence
        // Frame 15 covers samples 19200 to 20479, well inside the loud second; frame 5 ends at
        // sample 7679, before it starts.
        EXPECT_EQ(encoder->value(MLShape{0, 2, 15}), 0.5);  // the loud second, frames 12 to 24
        EXPECT_EQ(encoder->value(MLShape{0, 2, 100}), 0);   // past the audio length
    }
}

TEST(ParakeetModelFoldersTest, AScriptedFolderDecodesThroughTheGreedyDecoder) {
    testsupport::TemporaryDirectory cache;
    // The scripted models write to this log while decoding, and the test reads it afterwards.
    auto log = std::make_shared<ScriptedModelLog>();
    const auto version = AsrModelVersion::ultra;
    const auto folder = writeCachedParakeetModels(
        cache.path(), version,
        {.script = answersByFrame({{13, {.token = 7, .probability = 0.9f, .duration = 2}}},
                                  {.token = 8192, .probability = 1, .duration = 1}),
         .log = log});
    const auto files = AsrModels::getModelFileNames(version, ParakeetEncoderPrecision::int8);
    // The full window's length is passed, so the encoder length agrees with the 188 audio frames
    // given to the decoder below.
    const auto output = runFrontEnd(folder, version, 240000);

    sonavex::TdtDecoderV3 decoder{sonavex::ASRConfig{}};
    sonavex::TdtDecoderState state =
        sonavex::TdtDecoderState::make(sonavex::decoderLayers(version));
    const auto hypothesis = decoder.decodeWithTimings(
        {.encoderOutput = output->featureValue("encoder")->multiArrayValue(),
         .encoderSequenceLength =
             static_cast<int>(output->featureValue("encoder_length")->multiArrayValue()->value(0)),
         .actualAudioFrames = 188,
         .decoderModel = platform::ml::MLModel::load(folder / files.decoder),
         .jointModel = platform::ml::MLModel::load(folder / files.joint),
         .isLastChunk = true},
        state);
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(7));
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(13));
    EXPECT_GE(log->jointQueries().size(), 188u);
    // Frames 0 to 12 each advance by one, so query 13 is the one for frame 13. It starts at sample
    // 16640, inside the loud second, and its level of 0.5 shows that encoder features reach the
    // joint model intact.
    EXPECT_EQ(log->jointQueries()[13].level, 0.5f);
}
