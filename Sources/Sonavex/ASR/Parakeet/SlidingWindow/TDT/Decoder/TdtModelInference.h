#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/EncoderFrameView.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtStepBuffers.h"

namespace sonavex {

// What one joint call decided. A decoding call refills one such value at every step, so its
// lists keep their storage from step to step.
struct TdtJointDecision {
    int token = 0;
    float probability = 0;
    // Index into the duration bins.
    int duration = 0;
    // Whether the K best ids and their logits were asked for and provided (always as a pair
    // of equal lengths).
    bool hasTopK = false;
    // The joint model's K best token ids, in its order.
    std::vector<int> topKIds;
    // Their logits, in the same order.
    std::vector<float> topKLogits;
};

// The per-step model calls of one decoder. Every call uses the same prediction options; the
// output backings of the call at hand are lent to them for the call's duration only.
struct TdtModelInference {
    platform::ml::MLPredictionOptions predictionOptions;

    // Advances the prediction network by one token: the token goes into "targets", the
    // state's arrays are the recurrent inputs and receive the new state in place. Returns the
    // "decoder" projection (ASRError processingFailed "Invalid decoder output" when the model
    // gives none). Model errors pass through unchanged.
    std::shared_ptr<platform::ml::MLMultiArray> runPredictionNetwork(
        int token, TdtDecoderState& state, const platform::ml::MLModel& model,
        TdtPredictionNetworkInputs& inputs);

    // One joint call for frame `timeIndex`, with the decoder side already prepared in the
    // buffers' `decoderStep`. Reads the top-K lists only when `needsTopK`. Each malformed
    // output is ASRError processingFailed; model errors pass through unchanged.
    void runJointPrepared(const EncoderFrameView& encoderFrames, std::int64_t timeIndex,
                          const platform::ml::MLModel& model, TdtJointBuffers& buffers,
                          bool needsTopK, TdtJointDecision& decision);

    // Copies a "decoder" output ([1, 640, 1] or [1, 1, 640], Float32) into the [1, 640, 1]
    // layout the joint model takes, into `destination` when given (through its own stride),
    // else into a new aligned array. Returns the destination. Each unusable projection or
    // destination is ASRError processingFailed.
    static std::shared_ptr<platform::ml::MLMultiArray> normalizeDecoderProjection(
        const platform::ml::MLMultiArray& projection,
        std::shared_ptr<platform::ml::MLMultiArray> destination = nullptr);

    // The named output's elements as a plain list in `values`; false, with `values` emptied,
    // when the output is absent or no array. An array of another element type is ASRError
    // processingFailed ("Expected Int32 for <key>, got <raw type>").
    static bool extractInt32Array(const platform::ml::MLFeatureProvider& output,
                                  const std::string& key, std::vector<int>& values);
    static bool extractFloat32Array(const platform::ml::MLFeatureProvider& output,
                                    const std::string& key, std::vector<float>& values);
};

}  // namespace sonavex
