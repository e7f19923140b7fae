#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLPredictionOptions.h"

namespace sonavex {

// The models one multilingual recognizer decodes with. Only the encoder is required; the
// decode path is whichever of the others are set.
struct NemotronMultilingualDecodeModels {
    std::shared_ptr<platform::ml::MLModel> encoder;
    // The bare prediction network and joint network.
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> joint;
    // B1: prediction and joint network fused.
    std::shared_ptr<platform::ml::MLModel> decoderJoint;
    // B2: fused, answering the chosen token.
    std::shared_ptr<platform::ml::MLModel> decoderJointArgmax;
    // B3: fused, over the encoder's already projected frame.
    std::shared_ptr<platform::ml::MLModel> decoderJointNoEncProj;
    // The joint over a batch of projected frames, for the speculative blank check.
    std::shared_ptr<platform::ml::MLModel> jointNoEncProjBatched;
    // The batch width of that check; at least 1.
    std::int64_t jointNoEncProjBatchedK = 8;

    // A fused network, or both bare networks.
    bool hasDecodePath() const;
};

// Prediction options of each model, their output buffers allocated once and reused by every
// prediction through them; none for an absent model or one without a buffered output.
struct NemotronMultilingualPredictionOptions {
    std::optional<platform::ml::MLPredictionOptions> encoder;
    std::optional<platform::ml::MLPredictionOptions> decoder;
    std::optional<platform::ml::MLPredictionOptions> joint;
    std::optional<platform::ml::MLPredictionOptions> decoderJoint;
    std::optional<platform::ml::MLPredictionOptions> decoderJointArgmax;
    std::optional<platform::ml::MLPredictionOptions> decoderJointNoEncProj;
    std::optional<platform::ml::MLPredictionOptions> jointNoEncProjBatched;

    static NemotronMultilingualPredictionOptions makeFor(
        const NemotronMultilingualDecodeModels& models);
};

// Inputs of one decode step, allocated once and refilled in place; each is absent where it
// could not be allocated, and the step then makes its own.
struct NemotronMultilingualStepBuffers {
    // One encoder frame, float32 [1, encoderDim, 1].
    std::shared_ptr<platform::ml::MLMultiArray> encoderStepBuf;
    // One projected frame, float32 [1, 1, 640] whatever the configuration.
    std::shared_ptr<platform::ml::MLMultiArray> encoderProjStepBuf;
    // K projected frames for the speculative check, made by the check itself.
    std::shared_ptr<platform::ml::MLMultiArray> encProjBatchReusable;
    // The token fed, int32 [1, 1].
    std::shared_ptr<platform::ml::MLMultiArray> tokenInputBuf;
    // The token length, int32 [1] holding 1.
    std::shared_ptr<platform::ml::MLMultiArray> tokenLenBuf;

    static NemotronMultilingualStepBuffers make(std::int64_t encoderDim);
};

// What the per-frame decoding of a chunk runs on: the models, their options and the step
// buffers, all replaced together by every load.
struct NemotronMultilingualDecodeContext {
    NemotronMultilingualDecodeModels models;
    NemotronMultilingualPredictionOptions options;
    NemotronMultilingualStepBuffers stepBuffers;
};

}  // namespace sonavex
