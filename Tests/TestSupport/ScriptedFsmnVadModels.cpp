/*
 * Carries silence probabilities from the audio through to the scores. audioWithSilence writes one
 * probability at the start of each frame, the preprocessor reads it back as the frame's first
 * feature, and the scorer copies that feature into the first score. Frame positions agree because
 * all of them step by samplesPerFrame. Both models can share one log, whose mutex lets predictions
 * record while a test reads.
 */
#include "TestSupport/ScriptedFsmnVadModels.h"

#include <atomic>

#include "TestSupport/RangedInputs.h"

namespace testsupport::fsmn {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLShapeConstraintType;

// The preprocessor divides by this, so a probability from audioWithSilence survives only if the
// waveform was multiplied by it before the call.
constexpr float waveformScale = 32768.0f;

}  // namespace

// 400 to 559 samples give 1 frame and 560 give 2. The guard is needed because integer division
// truncates towards zero: 399 samples would otherwise count as one frame.
std::int64_t framesOf(std::int64_t samples) {
    return samples < windowSamples ? 0 : (samples - windowSamples) / samplesPerFrame + 1;
}

std::vector<float> audioWithSilence(std::span<const float> silence) {
    // Without this return the length below would come out as 240 samples for no frames.
    if (silence.empty()) {
        return {};
    }
    const auto frames = static_cast<std::int64_t>(silence.size());
    // The inverse of framesOf: 3 frames take 2 × 160 + 400 = 720 samples, and framesOf(720) is 3
    // again.
    std::vector<float> audio(
        static_cast<std::size_t>((frames - 1) * samplesPerFrame + windowSamples), 0.0f);
    for (std::int64_t t = 0; t < frames; ++t) {
        audio[static_cast<std::size_t>(t * samplesPerFrame)] = silence[static_cast<std::size_t>(t)];
    }
    return audio;
}

void FsmnModelLog::preprocessed(std::int64_t samples) {
    std::lock_guard lock(mutex_);
    waveformLengths_.push_back(samples);
}

void FsmnModelLog::scored(MLShape featsShape) {
    std::lock_guard lock(mutex_);
    featsShapes_.push_back(std::move(featsShape));
}

// Returns a copy made under the lock, so the caller can inspect it while predictions go on
// recording.
std::vector<std::int64_t> FsmnModelLog::waveformLengths() const {
    std::lock_guard lock(mutex_);
    return waveformLengths_;
}

std::vector<MLShape> FsmnModelLog::featsShapes() const {
    std::lock_guard lock(mutex_);
    return featsShapes_;
}

ProgrammaticModel scriptedFsmnPreprocessor(PreprocessorOptions options) {
    const auto waveform = rangedInput("waveform", MLMultiArrayDataType::float32, {{1, 1}, {1, -1}});
    std::vector<MLFeatureDescription> outputs;
    outputs.push_back(MLFeatureDescription::multiArray(options.features ? "features" : "frames",
                                                       options.featureType, {}));
    // Held by pointer so that copies of the lambda count together and its const call operator can
    // still advance the number.
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {MLModelDescription::withFeatures({waveform}, std::move(outputs)),
            [options, calls](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto samples = input.featureValue("waveform")->multiArrayValue();
                const std::int64_t count = samples->shape()[1];
                const int call = calls->fetch_add(1);
                if (options.log) {
                    options.log->preprocessed(count);
                }
                const std::int64_t frames =
                    options.frames ? options.frames(call, count) : framesOf(count);
                auto features = MLMultiArray::make({1, frames, options.width}, options.featureType);
                // A width of 0 leaves no first value to write, hence the check on it.
                for (std::int64_t t = 0; t < frames && options.width > 0; ++t) {
                    const std::int64_t first = t * samplesPerFrame;
                    // A sample of 16384 becomes 0.5. Frames that a scripted count places beyond
                    // the audio get 0.
                    const double value =
                        first < count ? samples->value(MLShape{0, first}) / waveformScale : 0.0;
                    features->setValue(MLShape{0, t, 0}, value);
                }
                return MLFeatureDictionary{{options.features ? "features" : "frames",
                                            MLFeatureValue::fromMultiArray(features)}};
            }};
}

ProgrammaticModel scriptedFsmnScorer(ScorerOptions options) {
    auto feats = MLFeatureDescription::multiArray("feats", MLMultiArrayDataType::float32,
                                                  {1, 512, featureWidth});
    auto& featsShapes = feats.multiArrayConstraint->shapeConstraint;
    featsShapes.type = MLShapeConstraintType::enumerated;
    // The frame dimension is limited to these four sizes, so shorter features have to be padded by
    // the caller.
    featsShapes.enumeratedShapes = {{1, 512, featureWidth},
                                    {1, 1024, featureWidth},
                                    {1, 2048, featureWidth},
                                    {1, 3072, featureWidth}};
    const char* outputName = options.scores ? "scores" : "logits";
    return {MLModelDescription::withFeatures(
                {feats}, {MLFeatureDescription::multiArray(outputName, options.scoreType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto given = input.featureValue("feats")->multiArrayValue();
                if (options.log) {
                    options.log->scored(given->shape());
                }
                const std::int64_t frames = given->shape()[1];
                auto scores = MLMultiArray::make(
                    options.shape.value_or(MLShape{1, frames, options.scoresPerFrame}),
                    options.scoreType);
                // A replaced shape need not have room for these indices, so nothing is written
                // into it.
                if (!options.shape) {
                    for (std::int64_t t = 0; t < frames; ++t) {
                        const double silence = given->value(MLShape{0, t, 0});
                        scores->setValue(MLShape{0, t, 0}, silence);
                        // Every other score gets the full complement: silence 0.25 with three
                        // scores gives 0.25, 0.75, 0.75, which does not sum to 1.
                        for (std::int64_t k = 1; k < options.scoresPerFrame; ++k) {
                            scores->setValue(MLShape{0, t, k}, 1.0 - silence);
                        }
                    }
                }
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(scores)}};
            }};
}

}  // namespace testsupport::fsmn
