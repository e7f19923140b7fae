#pragma once

// The front end of a recognizer around models that cost nothing, for the benchmark programs:
// the preprocessor and the encoder return at once and hand back arrays they keep, so that what
// is measured is what comes after them. A full window is 15 s, 188 encoder frames.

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

}  // namespace bench
