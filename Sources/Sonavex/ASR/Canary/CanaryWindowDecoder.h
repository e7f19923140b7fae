#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Canary/CanaryModels.h"

namespace sonavex {

// Decodes the windows of one Canary transcription: each window of at most 240,000 samples goes
// through the preprocessor and the encoder, the encoder's frames become the decoder's context
// (transposed to frame-first, 188 frames, masked after the valid ones), and the decoder runs
// greedily over the whole [1, L] token sequence at every step, the prompt first, a projection
// scoring the hidden vector of the last filled position, until token 3 or L positions.
//
// One object serves one call: it makes its input arrays once and refills them for each window.
// A model output that is missing or too small for what is read is ASRError::processingFailed
// naming the model and output, raised before an element outside it could be read.
class CanaryWindowDecoder {
  public:
    // The prompt must hold at least one token.
    CanaryWindowDecoder(const CanaryModels& models, std::span<const std::int32_t> prompt);

    // The decoder's sequence length: the last dimension the decoder declares for "input_ids",
    // or 128 when it declares none.
    std::int64_t sequenceLength() const { return sequenceLength_; }

    // The tokens of one window, without the prompt and the end token.
    std::vector<int> decode(std::span<const float> window);

  private:
    std::shared_ptr<platform::ml::MLMultiArray> runPreprocessor(std::span<const float> window,
                                                                std::int64_t& frames);
    // Fills the decoder's context from the encoder.
    void makeDecoderContext(std::span<const float> window);
    std::vector<int> greedyDecode();

    const CanaryModels& models_;
    std::vector<std::int32_t> prompt_;
    std::int64_t sequenceLength_;
    std::shared_ptr<platform::ml::MLMultiArray> audioSignal_;
    std::shared_ptr<platform::ml::MLMultiArray> encoderEmbeddings_;
    std::shared_ptr<platform::ml::MLMultiArray> encoderMask_;
    std::shared_ptr<platform::ml::MLMultiArray> inputIds_;
    std::shared_ptr<platform::ml::MLMultiArray> decoderMask_;
    std::shared_ptr<platform::ml::MLMultiArray> hidden_;
};

// The flat index of the largest value, read in memory order; a value replaces the best only
// when strictly larger, and the best starts at the most negative finite float, so values that
// are all NaN or −∞ give 0.
int canaryArgmax(const platform::ml::MLMultiArray& logits);

}  // namespace sonavex
