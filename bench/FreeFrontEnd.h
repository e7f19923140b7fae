#pragma once

// The front end of a recognizer around models that cost nothing, for the benchmark programs:
// the preprocessor and the encoder return at once and hand back arrays they keep, so that what
// is measured is what comes after them; and a prediction network that costs nothing either. A
// full window is 15 s, 188 encoder frames.

#include <filesystem>
#include <utility>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace bench {

using namespace testsupport::parakeet;

inline constexpr int hiddenSize = 1024;
inline constexpr int windowFrames = 188;

inline ProgrammaticModel freePreprocessor() {
    auto mel = MLMultiArray::make({1, melBins, maxWindowSamples / samplesPerMelHop + 1},
                                  MLMultiArrayDataType::float32);
    auto melLength = scalarInt32(maxWindowSamples / samplesPerMelHop + 1);
    return {MLModelDescription::withFeatures({audioSignalInput(), intArray("audio_length", {1})},
                                             {floatArray("mel"), intArray("mel_length", {1})}),
            [mel, melLength](const MLFeatureProvider&, platform::ml::MLState*) {
                return MLFeatureDictionary{
                    {"mel", MLFeatureValue::fromMultiArray(mel)},
                    {"mel_length", MLFeatureValue::fromMultiArray(melLength)}};
            }};
}

// A full window of frames in the scripted models' frame encoding.
inline ProgrammaticModel freeEncoder() {
    auto frames = scriptedEncoderOutput(hiddenSize, windowFrames, windowFrames);
    auto length = scalarInt32(windowFrames);
    return {
        MLModelDescription::withFeatures({floatArray("mel"), intArray("mel_length", {1})},
                                         {floatArray("encoder"), intArray("encoder_length", {1})}),
        [frames, length](const MLFeatureProvider&, platform::ml::MLState*) {
            return MLFeatureDictionary{{"encoder", MLFeatureValue::fromMultiArray(frames)},
                                       {"encoder_length", MLFeatureValue::fromMultiArray(length)}};
        }};
}

// The prediction network keeps its outputs per thread: workers may call it at once, and a
// decoder state takes the recurrent arrays over.
inline ProgrammaticModel freePredictionNetwork() {
    const MLShape state = {2, 1, predictionWidth};
    return {MLModelDescription::withFeatures(
                {intArray("targets", {1, 1}), intArray("target_length", {1}),
                 floatArray("h_in", state), floatArray("c_in", state)},
                {floatArray("decoder", {1, predictionWidth, 1}), floatArray("h_out", state),
                 floatArray("c_out", state)}),
            [state](const MLFeatureProvider&, platform::ml::MLState*) {
                thread_local const auto projection =
                    MLMultiArray::make({1, predictionWidth, 1}, MLMultiArrayDataType::float32);
                thread_local const auto hidden =
                    MLMultiArray::make(state, MLMultiArrayDataType::float32);
                thread_local const auto cell =
                    MLMultiArray::make(state, MLMultiArrayDataType::float32);
                return MLFeatureDictionary{{"decoder", MLFeatureValue::fromMultiArray(projection)},
                                           {"h_out", MLFeatureValue::fromMultiArray(hidden)},
                                           {"c_out", MLFeatureValue::fromMultiArray(cell)}};
            }};
}

// The joint model: a token on every `framesPerToken`-th frame of a window (the frame index
// read from its input), cycling through `tokenKinds` ids from `firstToken`, and blank
// everywhere else; its outputs are kept per thread, like the prediction network's.
inline ProgrammaticModel freeJoint(int framesPerToken, int firstToken, int tokenKinds) {
    constexpr int blankId = 8192;
    return {
        jointModelDescription(hiddenSize, false),
        [=](const MLFeatureProvider& input, platform::ml::MLState*) {
            thread_local const auto token =
                MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
            thread_local const auto probability = [] {
                auto array = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::float32);
                array->data<float>()[0] = 0.9f;
                return array;
            }();
            thread_local const auto duration = [] {
                auto array = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::int32);
                array->data<std::int32_t>()[0] = 1;
                return array;
            }();
            const auto frame = static_cast<int>(
                input.featureValue("encoder_step")->multiArrayValue()->data<float>()[0]);
            token->data<std::int32_t>()[0] = frame % framesPerToken == 0
                                                 ? firstToken + frame / framesPerToken % tokenKinds
                                                 : blankId;
            return MLFeatureDictionary{{"token_id", MLFeatureValue::fromMultiArray(token)},
                                       {"token_prob", MLFeatureValue::fromMultiArray(probability)},
                                       {"duration", MLFeatureValue::fromMultiArray(duration)}};
        }};
}

// A bundle of the models that cost nothing, loaded from `folder`, whose joint model answers as
// freeJoint does.
inline sonavex::AsrModels freeBundle(const std::filesystem::path& folder, int framesPerToken,
                                     int firstToken, int tokenKinds,
                                     sonavex::TokenVocabulary vocabulary,
                                     sonavex::AsrModelVersion version) {
    sonavex::AsrModels bundle;
    bundle.preprocessor = loadProgrammaticModel(folder, "free-preprocessor", freePreprocessor());
    bundle.encoder = loadProgrammaticModel(folder, "free-encoder", freeEncoder());
    bundle.decoder = loadProgrammaticModel(folder, "free-decoder", freePredictionNetwork());
    bundle.joint = loadProgrammaticModel(folder, "free-joint",
                                         freeJoint(framesPerToken, firstToken, tokenKinds));
    bundle.vocabulary = std::move(vocabulary);
    bundle.version = version;
    return bundle;
}

}  // namespace bench
