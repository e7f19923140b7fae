#pragma once

// Programmatic stand-ins for the FSMN voice-activity detector's two models, honouring their
// contract: the preprocessor ("waveform" float32 [1, N] to "features" [1, T, 400]) gives one
// frame per 160 samples over windows of 400 (25 ms), the frame's first value being its first
// sample divided back by 32768; the scorer ("feats" float32 [1, P, 400], P one of 512, 1024,
// 2048 and 3072, to "scores" [1, P, K]) gives each frame's first value as its silence score.
// A test thus writes the silence probabilities into the audio (audioWithSilence), and where
// the chunks join shows in what comes out. Each variation of the contract is an option.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::fsmn {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t samplesPerFrame = 160;
inline constexpr std::int64_t windowSamples = 400;
inline constexpr std::int64_t featureWidth = 400;

// The frames of N samples: one per 160 samples whose window of 400 fits.
std::int64_t framesOf(std::int64_t samples);

// Audio of exactly the frames given, frame t's first sample holding its silence probability.
std::vector<float> audioWithSilence(std::span<const float> silence);

// What the models were given, call by call.
class FsmnModelLog {
  public:
    void preprocessed(std::int64_t samples);
    void scored(MLShape featsShape);
    std::vector<std::int64_t> waveformLengths() const;
    std::vector<MLShape> featsShapes() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> waveformLengths_;
    std::vector<MLShape> featsShapes_;
};

struct PreprocessorOptions {
    MLMultiArrayDataType featureType = MLMultiArrayDataType::float32;
    // Declares and returns "features".
    bool features = true;
    // The frames of the call (counted from 0) for its sample count, instead of framesOf.
    std::function<std::int64_t(int call, std::int64_t samples)> frames{};
    // Each frame's values, instead of 400.
    std::int64_t width = featureWidth;
    std::shared_ptr<FsmnModelLog> log{};
};

struct ScorerOptions {
    MLMultiArrayDataType scoreType = MLMultiArrayDataType::float32;
    // Scores per frame; the first is the silence score.
    std::int64_t scoresPerFrame = 2;
    // Declares and returns "scores".
    bool scores = true;
    // Returns zeros of this shape instead.
    std::optional<MLShape> shape{};
    std::shared_ptr<FsmnModelLog> log{};
};

ProgrammaticModel scriptedFsmnPreprocessor(PreprocessorOptions options = {});
ProgrammaticModel scriptedFsmnScorer(ScorerOptions options = {});

}  // namespace testsupport::fsmn
