#pragma once

#include <memory>
#include <optional>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The prediction network's recurrent state, carried from one decoding call to the next.
// Copies of the record share its arrays, so advancing one copy in place advances them all;
// `from` makes an independent copy.
struct TdtDecoderState {
    // Width of each recurrent layer.
    static constexpr int hiddenSize = 640;

    // A fresh state: hidden and cell arrays of [decoderLayers, 1, 640] zeros from the
    // Neural-Engine-aligned allocator, nothing else set. Throws the allocator's error when the
    // storage cannot be had, and ASRError processingFailed for a layer count below 1.
    explicit TdtDecoderState(int decoderLayers);

    // A fresh state, as the dictation kit makes one per utterance. Any failure, allocation
    // included, is thrown as ASRError processingFailed ("Failed to allocate decoder state: "
    // and the reason), so a machine short of memory fails the dictation, not the program.
    static TdtDecoderState make(int decoderLayers);

    // An independent copy with its own arrays (plain, not aligned) holding the source's
    // values, the same last token and time jump, and no cached prediction-network output:
    // the next decoding call runs the network once on the last token.
    static TdtDecoderState from(const TdtDecoderState& source);

    // Takes the new arrays from a prediction-network output: "h_out" and "c_out", each when
    // present.
    void update(const platform::ml::MLFeatureProvider& output);

    // Float32 [decoderLayers, 1, 640].
    std::shared_ptr<platform::ml::MLMultiArray> hiddenState;
    // Float32 [decoderLayers, 1, 640].
    std::shared_ptr<platform::ml::MLMultiArray> cellState;
    // The last token the prediction network was advanced with, emitted or suppressed.
    std::optional<int> lastToken;
    // The prediction network's "decoder" output for `lastToken`, reused as the decoder side
    // of the next joint call; null when there is none.
    std::shared_ptr<platform::ml::MLMultiArray> predictorOutput;
    // Frames the previous call's last step reached past the end of its window (negative when
    // it stopped early); none after a last chunk.
    std::optional<int> timeJump;

  private:
    TdtDecoderState() = default;
};

}  // namespace sonavex
