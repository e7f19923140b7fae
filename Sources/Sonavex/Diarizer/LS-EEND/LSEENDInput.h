#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDState.h"

namespace sonavex {

// The record an LS-EEND model runs on: the mel window, the decoder's valid mask and the six
// recurrent state tensors under the model's input names, and the prediction options that bind
// the model's outputs to preallocated arrays: "probs" to `outputProbs`, each state output (the
// input's name with "_new") to the array of a state it writes, which is the very array that
// feeds that input unless a second buffer is given. Either way a call leaves the next call's
// state in place, with no copy.
//
// No lock of its own: the front end that fills it guards it, and it must not be refilled while
// a prediction on it runs.
class LSEENDInput final : public platform::ml::MLFeatureProvider {
  public:
    using Array = std::shared_ptr<platform::ml::MLMultiArray>;

    // A fresh zero state is made when none is given. Throws LSEENDError for metadata that
    // cannot describe a model and the aligned allocator's error.
    explicit LSEENDInput(const LSEENDMetadata& metadata,
                         std::optional<LSEENDState> state = std::nullopt);

    // "features", "enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv",
    // "dec_scale", "valid_mask".
    static const std::vector<std::string>& inputNames();

    std::set<std::string> featureNames() const override;
    // The bound array of each input name; none for any other name.
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

    const LSEENDMetadata& metadata() const { return metadata_; }
    // The state the model reads.
    const LSEENDState& state() const { return state_; }
    // The state the model writes: the one it reads unless bind() gave another.
    const LSEENDState& writtenState() const { return written_; }
    // Adopts the arrays, for the model to read and write.
    void setState(LSEENDState state);
    // The model reads `reading` and writes its new state into `writing`.
    void bind(const LSEENDState& reading, const LSEENDState& writing);
    // [1, melFrames, nMels], contiguous.
    const Array& melFeatures() const { return melFeatures_; }
    // [chunkSize], contiguous: 0 for an output frame without audio, 1 for a valid one.
    const Array& decoderMask() const { return decoderMask_; }
    // [1, chunkSize, maxSpeakers], aligned: rows padded to a multiple of 16.
    const Array& outputProbs() const { return outputProbs_; }
    const platform::ml::MLPredictionOptions& predictionOptions() const { return options_; }
    // Leading output rows of the current chunk that carry no audio and are dropped.
    std::int64_t warmupFrames() const { return warmupFrames_; }
    void setWarmupFrames(std::int64_t frames) { warmupFrames_ = frames; }

    // Binds the seven outputs to the arrays of the written state.
    void refreshOutputBackings();
    // Sets every element of the state the model reads to 0.
    void resetState();

    // Copies the caller's mask and window in (LSEENDError::invalidInputSize "Input size
    // mismatch: new=<count> expected=<count>" for a wrong length, the mask checked first) and
    // sets the warm-up rows: the given number or, without one, the mask's zeros.
    void loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                    std::optional<std::int64_t> warmupFrames = std::nullopt);
    // The same copy for one array; the front end fills the record through it.
    static void copyInto(std::span<const float> values, platform::ml::MLMultiArray& array);

  private:
    // The array an output is written into: "probs" to outputProbs, each state output to the
    // written state's.
    const Array& outputArray(std::string_view name) const;

    LSEENDMetadata metadata_;
    LSEENDState state_;
    LSEENDState written_;
    Array melFeatures_;
    Array decoderMask_;
    Array outputProbs_;
    platform::ml::MLPredictionOptions options_;
    std::int64_t warmupFrames_ = 0;
};

}  // namespace sonavex
