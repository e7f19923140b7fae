/*
 * Builds the parts of a decode context that follow from the loaded models and the encoder width:
 * prediction options for each model slot and reusable input arrays for a decode step. Nothing here
 * runs a model.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"

#include <exception>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBatchedJointTensors.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronPredictionOptions.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Turns a failed allocation into a null pointer, so a missing buffer does not make the whole load
// fail.
std::shared_ptr<MLMultiArray> arrayOrNone(platform::ml::MLShape shape,
                                          MLMultiArrayDataType dataType) {
    try {
        return MLMultiArray::make(std::move(shape), dataType);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// The encoder and the batched joint do not count, and neither does a bare decoder without its
// joint.
bool NemotronMultilingualDecodeModels::hasDecodePath() const {
    return decoderJointArgmax || decoderJointNoEncProj || decoderJoint || (decoder && joint);
}

// The options describe the models as they are now, so a model set afterwards has none until this
// runs again.
NemotronMultilingualPredictionOptions NemotronMultilingualPredictionOptions::makeFor(
    const NemotronMultilingualDecodeModels& models) {
    return {
        .encoder = makePredictionOptions(models.encoder.get()),
        .decoder = makePredictionOptions(models.decoder.get()),
        .joint = makePredictionOptions(models.joint.get()),
        .decoderJoint = makePredictionOptions(models.decoderJoint.get()),
        .decoderJointArgmax = makePredictionOptions(models.decoderJointArgmax.get()),
        .decoderJointNoEncProj = makePredictionOptions(models.decoderJointNoEncProj.get()),
        .jointNoEncProjBatched = makePredictionOptions(models.jointNoEncProjBatched.get()),
    };
}

NemotronMultilingualStepBuffers NemotronMultilingualStepBuffers::make(std::int64_t encoderDim) {
    NemotronMultilingualStepBuffers buffers;
    buffers.encoderStepBuf = arrayOrNone({1, encoderDim, 1}, MLMultiArrayDataType::float32);
    buffers.encoderProjStepBuf =
        arrayOrNone({1, 1, nemotronProjectedWidth}, MLMultiArrayDataType::float32);
    buffers.tokenInputBuf = arrayOrNone({1, 1}, MLMultiArrayDataType::int32);
    buffers.tokenLenBuf = arrayOrNone({1}, MLMultiArrayDataType::int32);
    // The length stays 1 for every step, so it is written once here. The array may be null after a
    // failed allocation.
    if (buffers.tokenLenBuf) {
        buffers.tokenLenBuf->data<std::int32_t>()[0] = 1;
    }
    return buffers;
}

}  // namespace sonavex
