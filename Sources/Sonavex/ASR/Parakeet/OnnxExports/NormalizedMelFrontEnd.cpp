/*
 * Serves a log-mel feature extractor through the model interface, so that callers run it like any
 * other model. A prediction copies the valid samples into a contiguous buffer, computes the
 * spectrogram for the full input length, then normalises each band into the output array, with the
 * valid frame count as second output. The spectrogram object and the buffers are reused between
 * predictions, so a mutex held from the copy onward lets one run at a time.
 */
#include "Sonavex/ASR/Parakeet/OnnxExports/NormalizedMelFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "Platform/ML/MLModelError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "Sonavex/Shared/MelBandNormalization.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShapeConstraintType;

// Sets both the spectrogram's step and the frame counts worked out in evaluate, which have to
// agree.
constexpr std::int64_t hop = 160;
// Added to the standard deviation, it keeps a band of constant value from dividing 0 by 0.
constexpr double normalisationEpsilon = 1e-5;

AudioMelSpectrogram::Configuration spectrogramConfiguration(int featureCount) {
    AudioMelSpectrogram::Configuration configuration;
    configuration.nMels = featureCount;
    configuration.nFFT = 512;
    configuration.hopLength = hop;
    configuration.winLength = 400;
    configuration.preemph = 0.97f;
    // Added before the logarithm, so a band with no power gives about -16.64 instead of minus
    // infinity.
    configuration.logFloor = 5.9604645e-8f;  // 2^-24
    configuration.windowPeriodic = false;
    return configuration;
}

class NormalizedMelFrontEnd final : public platform::ml::MLModelImplementation {
  public:
    // The names are moved into tensors_ first, so the body must read them from there and not from
    // the emptied parameter.
    NormalizedMelFrontEnd(int featureCount, NormalizedMelFrontEndTensors tensors)
        : featureCount_(featureCount),
          tensors_(std::move(tensors)),
          spectrogram_(spectrogramConfiguration(featureCount)) {
        auto audio =
            MLFeatureDescription::multiArray(tensors_.audio, MLMultiArrayDataType::float32, {1, 1});
        audio.multiArrayConstraint->shapeConstraint.type = MLShapeConstraintType::range;
        // The batch dimension is fixed at 1; the sample dimension starts at 1 and its -1 leaves
        // the upper end open.
        audio.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = {{1, 1}, {1, -1}};
        description_ = MLModelDescription::withFeatures(
            {audio, MLFeatureDescription::multiArray(tensors_.audioLength,
                                                     MLMultiArrayDataType::int32, {1})},
            {MLFeatureDescription::multiArray(tensors_.features, MLMultiArrayDataType::float32, {}),
             MLFeatureDescription::multiArray(tensors_.featureLength, MLMultiArrayDataType::int32,
                                              {1})});
    }

    const MLModelDescription& description() const override { return description_; }

    // Const for the caller, yet it writes to the mutable scratch members, which is why those may
    // be touched only under the lock.
    MLFeatureDictionary evaluate(const MLFeatureProvider& input,
                                 platform::ml::MLState*) const override {
        const auto audio = input.featureValue(tensors_.audio)->multiArrayValue();
        const double declared =
            input.featureValue(tensors_.audioLength)->multiArrayValue()->value(0);
        const std::int64_t count = audio->shape()[1];
        // The length is limited while still a double, since converting NaN or an out-of-range
        // value to an integer is undefined. NaN passes through clamp unchanged, so it is turned
        // into 0 beforehand.
        const auto valid = static_cast<std::int64_t>(
            std::clamp(std::isnan(declared) ? 0.0 : declared, 0.0, static_cast<double>(count)));

        std::lock_guard lock(mutex_);
        samples_.resize(static_cast<std::size_t>(valid));
        const float* source = audio->data<float>();
        // Neighbouring samples may lie more than one element apart in the input, whereas the
        // spectrogram is given a plain vector.
        const std::int64_t stride = audio->strides()[1];
        for (std::int64_t i = 0; i < valid; ++i) {
            samples_[static_cast<std::size_t>(i)] = source[i * stride];
        }
        // Frames of a centred transform of the whole window, one per hop and one more; past
        // the valid samples the signal is 0 after pre-emphasis.
        const std::int64_t frameCount = 1 + count / hop;
        const auto flat = spectrogram_.computeFlatTransposed(
            samples_, 0.0f, AudioMelSpectrogram::PaddingMode::center, frameCount);
        // For 16,000 samples of which 8,000 are valid, there are 1 + 100 = 101 frames and 50 valid
        // ones. Fewer than 160 valid samples give 0 valid frames, though the output keeps its full
        // width.
        const std::int64_t validFrames = std::min(valid / hop, frameCount);
        auto features =
            MLMultiArray::make({1, featureCount_, frameCount}, MLMultiArrayDataType::float32);
        // The rows are views into the output array, one run of frameCount floats per band, so
        // normalising writes the result in place without another copy. With 101 frames, band 2
        // starts at element 202.
        float* bands = features->data<float>();
        rows_.clear();
        for (std::int64_t band = 0; band < featureCount_; ++band) {
            rows_.emplace_back(bands + band * frameCount, static_cast<std::size_t>(frameCount));
        }
        normalizeMelBands(flat.mel, validFrames, normalisationEpsilon, rows_);
        auto length = int32Input({1}, validFrames);
        return {{tensors_.features, MLFeatureValue::fromMultiArray(std::move(features))},
                {tensors_.featureLength, MLFeatureValue::fromMultiArray(std::move(length))}};
    }

  private:
    const std::int64_t featureCount_;
    const NormalizedMelFrontEndTensors tensors_;
    MLModelDescription description_;
    // The spectrogram's scratch and ours serve one prediction at a time.
    mutable std::mutex mutex_;
    mutable AudioMelSpectrogram spectrogram_;
    mutable std::vector<float> samples_;
    // Holds views into the latest output array, which is handed to the caller, so they are
    // meaningful only during the prediction that filled them.
    mutable std::vector<std::span<float>> rows_;
};

}  // namespace

std::shared_ptr<platform::ml::MLModel> makeNormalizedMelFrontEnd(
    int featureCount, NormalizedMelFrontEndTensors tensors) {
    auto configuration = platform::ml::MLModelConfiguration{};
    // The computation is plain C++ code run by evaluate, so no other compute unit is asked for.
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    return std::make_shared<platform::ml::MLModel>(
        std::make_shared<NormalizedMelFrontEnd>(featureCount, std::move(tensors)), configuration);
}

}  // namespace sonavex
