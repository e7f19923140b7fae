#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtJointInputProvider.h"

namespace sonavex {

// Arrays that receive named model outputs, as prediction options hold them.
using TdtOutputBackings = std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>;

// The prediction network's inputs and output backings for one decoding call. They are made
// once and refilled at every step, so that a step allocates nothing: "targets" and
// "target_length" are arrays of their own, "h_in" and "c_in" are the state's arrays, and the
// new state is written back into those same arrays through the "h_out" and "c_out" backings.
class TdtPredictionNetworkInputs {
  public:
    // Outputs the model does not declare with the state's type and shape are left unbacked
    // and arrive as arrays of their own.
    explicit TdtPredictionNetworkInputs(const platform::ml::MLModelDescription& description);

    // Points the inputs and backings at the state's arrays; a no-op while they are the ones
    // already bound.
    void bind(const TdtDecoderState& state);
    void setToken(int token);

    const platform::ml::MLFeatureProvider& provider() const { return *provider_; }
    TdtOutputBackings& outputBackings() { return outputBackings_; }

  private:
    const platform::ml::MLModelDescription* description_;
    // Int32 [1, 1].
    std::shared_ptr<platform::ml::MLMultiArray> targets_;
    // Int32 [1], always 1.
    std::shared_ptr<platform::ml::MLMultiArray> targetLength_;
    std::shared_ptr<platform::ml::MLMultiArray> boundHidden_;
    std::shared_ptr<platform::ml::MLMultiArray> boundCell_;
    std::unique_ptr<platform::ml::MLDictionaryFeatureProvider> provider_;
    TdtOutputBackings outputBackings_;
};

// The joint decision model's inputs and output backings for one decoding call: the two step
// arrays behind one reusable provider, and the three single-element arrays the model writes
// its decision into.
struct TdtJointBuffers {
    // `encoderStep` Float32 [1, H, 1] and `decoderStep` Float32 [1, 640, 1] from the
    // Neural-Engine-aligned allocator (zero-filled); backings token id Int32, probability
    // Float32 and duration Int32, each [1, 1, 1]. Backings the model does not declare with
    // that type and shape are left out.
    TdtJointBuffers(int hiddenSize, const platform::ml::MLModelDescription& description);

    std::shared_ptr<ReusableJointInputProvider> inputProvider;
    // The storage of `encoderStep` and its stride along axis 1, where frames are copied.
    float* encoderDestination;
    std::int64_t encoderDestinationStride;
    std::shared_ptr<platform::ml::MLMultiArray> tokenIdBacking;
    std::shared_ptr<platform::ml::MLMultiArray> tokenProbBacking;
    std::shared_ptr<platform::ml::MLMultiArray> durationBacking;
    TdtOutputBackings outputBackings;
};

}  // namespace sonavex
