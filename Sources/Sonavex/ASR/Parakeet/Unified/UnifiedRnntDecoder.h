#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

namespace sonavex {

// Greedy transducer decoding for the unified models: the decoder (the recurrent prediction
// network: "targets", "target_length", "h_in", "c_in" to "decoder", "h_out", "c_out") and the
// single-step joint decision ("encoder_step", "decoder_step" to "token_id" and, when declared,
// "token_prob"). The blank doubles as the start symbol. The recurrent state is the state before
// the last token was fed, so feeding that token again reproduces the decoder output; it
// carries from call to call until reset().
//
// Belongs to one recognizer, which alone calls it.
class UnifiedRnntDecoder {
  public:
    struct Emission {
        std::int64_t token = 0;
        // The global encoder frame.
        std::int64_t frame = 0;
        // "token_prob", or 0 when the joint gives none.
        float prob = 0;

        bool operator==(const Emission&) const = default;
    };

    // Starts from the blank and zero states. Throws the platform's array error.
    UnifiedRnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                       std::shared_ptr<platform::ml::MLModel> jointDecisionModel,
                       UnifiedConfig config);

    // Back to the blank and zero states.
    void reset();

    // Decodes the frames [frameBegin, frameEnd) of `encoded` ([1, D, T], read through its
    // strides as floats) in order, at most maxSymbolsPerFrame tokens a frame, and returns the
    // tokens with their frames counted from `globalFrameOffset`. The decoder runs once at the
    // start of a call and again after each emission. A frame range outside the output, an
    // output of another rank or element type, or a model output missing ("Unified decoder
    // failed", "Unified joint decision missing token_id") throws ASRError processingFailed, and
    // then, as on any error, the state stays as it was before the call. An empty range changes
    // nothing.
    std::vector<Emission> decode(const std::shared_ptr<platform::ml::MLMultiArray>& encoded,
                                 std::int64_t frameBegin, std::int64_t frameEnd,
                                 std::int64_t globalFrameOffset);

    std::int64_t lastToken() const { return lastToken_; }
    const platform::ml::MLMultiArray& hState() const { return *hState_; }
    const platform::ml::MLMultiArray& cState() const { return *cState_; }

  private:
    struct DecoderStep {
        platform::ml::MLFeatureValue output;
        std::shared_ptr<platform::ml::MLMultiArray> h;
        std::shared_ptr<platform::ml::MLMultiArray> c;
    };

    std::shared_ptr<platform::ml::MLMultiArray> zeroState() const;
    DecoderStep runDecoder(std::int64_t token, const std::shared_ptr<platform::ml::MLMultiArray>& h,
                           const std::shared_ptr<platform::ml::MLMultiArray>& c) const;

    std::shared_ptr<platform::ml::MLModel> decoderModel_;
    std::shared_ptr<platform::ml::MLModel> jointDecisionModel_;
    UnifiedConfig config_;
    bool jointGivesProbability_ = false;
    std::shared_ptr<platform::ml::MLMultiArray> hState_;
    std::shared_ptr<platform::ml::MLMultiArray> cState_;
    std::int64_t lastToken_ = 0;
};

}  // namespace sonavex
