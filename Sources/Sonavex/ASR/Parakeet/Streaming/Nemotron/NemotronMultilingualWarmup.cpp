/*
 * Sends throwaway predictions through the loaded models, on newly made arrays plus the stream's
 * own cache and state arrays. warmupModels first checks that the encoder and those stream arrays
 * exist, then runs the encoder, one decode path and, when loaded, the batched joint, in that
 * order. Each step builds its inputs in its own try block, and predictIgnoringFailure absorbs what
 * the prediction itself throws. A decode path whose inputs cannot be built ends the run early,
 * before the batched joint and the log line.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualWarmup.h"

#include <exception>
#include <optional>

#include "Platform/ML/MLFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;

// The decoder output width the joints take, whatever the configuration says.
constexpr std::int64_t decoderWidth = 640;

MLFeatureValue value(std::shared_ptr<MLMultiArray> array) {
    return MLFeatureValue::fromMultiArray(std::move(array));
}

// The element passes through a double on its way into the array, which is exact for any 32-bit
// integer.
std::shared_ptr<MLMultiArray> int32Holding(std::int64_t element) {
    auto array = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(element));
    return array;
}

// One prediction whose result and failure are both of no interest.
void predictIgnoringFailure(const MLModel& model, MLFeatureDictionary inputs,
                            const MLPredictionOptions& options = {}) {
    // The provider is built inside the try as well, so an exception from wrapping the inputs is
    // swallowed like one from the model.
    try {
        model.prediction(MLDictionaryFeatureProvider(std::move(inputs)), options);
    } catch (const std::exception&) {
        // A warm-up that fails leaves the first chunk to pay for it.
    }
}

void warmEncoder(const MLModel& encoder, const NemotronMultilingualStreamingConfig& config,
                 const NemotronMultilingualWarmupState& state) {
    MLFeatureDictionary inputs;
    try {
        // The mel's last dimension and mel_length both come from totalMelFrames, so the declared
        // length covers the whole array: 128 bands and 121 frames give a [1, 128, 121] mel and a
        // length of 121.
        inputs = {
            {"mel", value(MLMultiArray::make({1, config.melFeatures, config.totalMelFrames},
                                             MLMultiArrayDataType::float32))},
            {"mel_length", value(int32Holding(config.totalMelFrames))},
            {"cache_channel", value(state.cacheChannel)},
            {"cache_time", value(state.cacheTime)},
            {"cache_len", value(state.cacheLen)},
            {"prompt_id", value(int32Holding(state.promptId))},
        };
    } catch (const std::exception&) {
        // Returning here skips only the encoder; the caller gets no signal and goes on to the
        // decode path.
        return;
    }
    predictIgnoringFailure(encoder, std::move(inputs));
}

// The first decode path loaded; false when its inputs cannot be made, which ends the warm-up.
bool warmDecodePath(const NemotronMultilingualDecodeModels& models,
                    const NemotronMultilingualStreamingConfig& config,
                    const NemotronMultilingualWarmupState& state) {
    // Declared outside the try because the predictions below still need them after the allocations
    // have succeeded.
    std::shared_ptr<MLMultiArray> token;
    std::shared_ptr<MLMultiArray> tokenLength;
    std::shared_ptr<MLMultiArray> frame;
    std::shared_ptr<MLMultiArray> decoderOutput;
    try {
        token = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
        token->setValue(0, static_cast<double>(config.blankIdx));
        tokenLength = int32Holding(1);
        frame = MLMultiArray::make({1, config.encoderDim, 1}, MLMultiArrayDataType::float32);
        decoderOutput = MLMultiArray::make({1, decoderWidth, 1}, MLMultiArrayDataType::float32);
    } catch (const std::exception&) {
        // False reports failed input building only. A prediction that fails further down is
        // swallowed and the function still returns true.
        return false;
    }
    // The inputs shared by the fused models and the bare decoder. hState and cState are the
    // stream's own arrays, not copies made here.
    MLFeatureDictionary step = {{"token", value(token)},
                                {"token_length", value(tokenLength)},
                                {"h_in", value(state.hState)},
                                {"c_in", value(state.cState)}};
    // Copies step before adding the frame, because the bare decoder below takes step without an
    // encoder input.
    const auto withFrame = [&] {
        MLFeatureDictionary inputs = step;
        inputs.emplace("encoder", value(frame));
        return inputs;
    };
    // At most one branch runs, the most fused model first. With none of them loaded nothing is
    // predicted, yet the result is true and the batched joint still gets its turn.
    if (models.decoderJointArgmax) {
        predictIgnoringFailure(*models.decoderJointArgmax, withFrame());
    } else if (models.decoderJoint) {
        predictIgnoringFailure(*models.decoderJoint, withFrame());
    } else if (models.decoder && models.joint) {
        predictIgnoringFailure(*models.decoder, step);
        // The joint gets its own decoder array, since the decoder's result was thrown away. It
        // therefore runs even when the decoder prediction just failed.
        predictIgnoringFailure(*models.joint,
                               {{"encoder", value(frame)}, {"decoder", value(decoderOutput)}});
    }
    return true;
}

// The caller must have checked that jointNoEncProjBatched is loaded, as it is dereferenced here
// without a test.
void warmBatchedJoint(const NemotronMultilingualDecodeContext& context) {
    const auto& models = context.models;
    MLFeatureDictionary inputs;
    try {
        // Unlike the single-frame joint, this one takes K projected frames against one decoder
        // output: a K of 8 gives encoder_proj [1, 8, 640] beside decoder [1, 640, 1].
        inputs = {
            {"encoder_proj",
             value(MLMultiArray::make({1, models.jointNoEncProjBatchedK, decoderWidth},
                                      MLMultiArrayDataType::float32))},
            {"decoder",
             value(MLMultiArray::make({1, decoderWidth, 1}, MLMultiArrayDataType::float32))},
        };
    } catch (const std::exception&) {
        return;
    }
    predictIgnoringFailure(*models.jointNoEncProjBatched, std::move(inputs),
                           context.options.jointNoEncProjBatched.value_or(MLPredictionOptions{}));
}

}  // namespace

void warmupModels(const NemotronMultilingualDecodeContext& context,
                  const NemotronMultilingualStreamingConfig& config,
                  const NemotronMultilingualWarmupState& state, const AppLogger& logger) {
    const auto& models = context.models;
    // Checked before any model runs, because the steps below dereference the encoder and wrap
    // these pointers without testing them.
    if (!models.encoder || !state.cacheChannel || !state.cacheTime || !state.cacheLen ||
        !state.hState || !state.cState) {
        return;
    }
    warmEncoder(*models.encoder, config, state);
    if (!warmDecodePath(models, config, state)) {
        return;
    }
    if (models.jointNoEncProjBatched) {
        warmBatchedJoint(context);
    }
    // Reached even when predictions failed, so the line says that the steps were gone through, not
    // that each model ran.
    logger.info("Model warm-up complete");
}

}  // namespace sonavex
