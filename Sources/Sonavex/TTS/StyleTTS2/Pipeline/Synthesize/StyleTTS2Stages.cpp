/*
 * Turns flat vectors into named model inputs, runs one prediction per stage and checks the sizes
 * of what comes back. The run functions share one path: floats, ints or adoptFloat32 build the
 * inputs, predict runs the model, and singleOutputArray or orderedOutputArrays picks results by
 * sorted output name. splitOver then derives a channel count from the number of values, so later
 * stages can shape their inputs from a FeatureMap. The results chain on: the BERT embedding feeds
 * the sampler, the cropped encoding feeds the duration predictor, and x_pre passes from the
 * decoder front to the upsampler as an array. No state is kept between calls.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Stages.h"

#include <algorithm>
#include <exception>
#include <set>

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2NoiseSource.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2MultiArray.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex::StyleTTS2Stages {

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLShape;
namespace arrays = StyleTTS2MultiArray;

// Channels of the decoder front's output.
constexpr std::int64_t xPreChannels = 512;
// Blocks of 256 values in the sampler's auxiliary noise.
constexpr std::int64_t auxiliaryNoiseBlocks = 4;
// Width of the "s" and "ref" inputs; a span of another length makes makeFloat32 throw
// std::invalid_argument.
constexpr std::int64_t styleHalf = StyleTTS2Constants::refSplit;

MLFeatureValue floats(std::span<const float> values, const MLShape& shape) {
    return MLFeatureValue::fromMultiArray(arrays::makeFloat32(values, shape));
}

MLFeatureValue ints(std::span<const std::int32_t> values, const MLShape& shape) {
    return MLFeatureValue::fromMultiArray(arrays::makeInt32(values, shape));
}

std::int64_t countOf(std::span<const float> values) {
    return static_cast<std::int64_t>(values.size());
}

// The values as a map of (values / axis) channels; invalidTensorShape naming the tensor when
// they do not split evenly over the axis (or there are none).
FeatureMap splitOver(std::vector<float> values, std::int64_t axis, const std::string& tensor,
                     const std::string& expected) {
    const auto count = static_cast<std::int64_t>(values.size());
    // The axis test comes first so that the remainder never divides by zero. With axis 10, 5120
    // values give 512 channels, while 5121 leave a remainder and are rejected.
    if (axis <= 0 || count == 0 || count % axis != 0) {
        throw StyleTTS2Error::invalidTensorShape(tensor, expected,
                                                 std::to_string(count) + " values");
    }
    // The count was read at the top because the move empties the vector.
    return {std::move(values), count / axis};
}

// Only the number of values is compared, so the model may answer [256] or [1, 256] alike.
void requireStyleVector(std::span<const float> values, const std::string& tensor) {
    if (values.size() != static_cast<std::size_t>(StyleTTS2Constants::styleDim)) {
        throw StyleTTS2Error::invalidTensorShape(
            tensor, "[" + std::to_string(StyleTTS2Constants::styleDim) + "]",
            "[" + std::to_string(values.size()) + "]");
    }
}

// The one output of a single-output stage, as the model answered it.
std::shared_ptr<MLMultiArray> singleOutputArray(const MLModel& model,
                                                const MLFeatureDictionary& inputs,
                                                const std::string& stage) {
    // Names come from the model's description, not from the prediction. If several outputs are
    // declared, the first in ascending order is taken and the rest are ignored; if none is, the
    // null array leads to the same error as an absent value.
    const auto names = orderedOutputs(model);
    const auto outputs = predict(model, inputs, stage);
    auto array = names.empty() ? nullptr : multiArrayOutput(*outputs, names.front());
    if (!array) {
        throw StyleTTS2Error::inferenceFailed(stage, "no output value");
    }
    return array;
}

std::vector<float> singleOutput(const MLModel& model, const MLFeatureDictionary& inputs,
                                const std::string& stage) {
    return arrays::extractFloats(*singleOutputArray(model, inputs, stage));
}

// Every output of a multi-output stage, in ascending name order.
std::vector<std::shared_ptr<MLMultiArray>> orderedOutputArrays(const MLModel& model,
                                                               const MLFeatureDictionary& inputs,
                                                               const std::string& stage,
                                                               std::size_t expected) {
    const auto names = orderedOutputs(model);
    // Checked before the prediction, so a model with the wrong number of outputs fails without
    // being run. Callers index the result by fixed position, which relies on this count.
    if (names.size() != expected) {
        throw StyleTTS2Error::inferenceFailed(stage, "expected " + std::to_string(expected) +
                                                         " outputs, got " +
                                                         std::to_string(names.size()));
    }
    const auto outputs = predict(model, inputs, stage);
    std::vector<std::shared_ptr<MLMultiArray>> inOrder;
    for (const auto& name : names) {
        auto array = multiArrayOutput(*outputs, name);
        if (!array) {
            throw StyleTTS2Error::inferenceFailed(stage, "missing output value(s)");
        }
        inOrder.push_back(std::move(array));
    }
    return inOrder;
}

// The sampler's input that is none of its three named ones.
std::string auxiliaryNoiseInput(const MLModel& model) {
    static const std::set<std::string> named = {"noise_init", "embedding", "features"};
    std::string found;
    // The name is found by elimination, so renaming one of the three known inputs in the model
    // would make it look like a second noise input and throw.
    for (const auto& [name, description] : model.description().inputDescriptionsByName) {
        if (!named.contains(name)) {
            // An empty string doubles as the mark for nothing found yet, which is how a second
            // candidate is noticed.
            if (!found.empty()) {
                throw StyleTTS2Error::inferenceFailed(
                    "fused_diffusion_sampler", "the model declares more than one noise input");
            }
            found = name;
        }
    }
    if (found.empty()) {
        throw StyleTTS2Error::inferenceFailed("fused_diffusion_sampler",
                                              "the model declares no auxiliary noise input");
    }
    return found;
}

}  // namespace

std::vector<std::string> orderedOutputs(const MLModel& model) {
    std::vector<std::string> names;
    for (const auto& [name, description] : model.description().outputDescriptionsByName) {
        names.push_back(name);
    }
    // The comparison is by character, not by number: "out_10" sorts before "out_9". A model
    // exported with other output names can therefore swap the positions that the stage functions
    // rely on.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<platform::ml::MLFeatureProvider> predict(const MLModel& model,
                                                         MLFeatureDictionary inputs,
                                                         const std::string& stage) {
    // Failures derived from std::exception are rethrown under the stage's name. Callers build
    // their arrays before this call, so a std::invalid_argument from a shape mismatch there leaves
    // unchanged.
    try {
        return model.prediction(platform::ml::MLDictionaryFeatureProvider(std::move(inputs)));
    } catch (const std::exception& error) {
        throw StyleTTS2Error::inferenceFailed(stage, error.what());
    }
}

FeatureMap runTextEncoder(const MLModel& model, std::span<const std::int32_t> ids) {
    const auto n = static_cast<std::int64_t>(ids.size());
    const std::vector<std::int32_t> length{static_cast<std::int32_t>(n)};
    // The ids are passed unpadded, so this mask and the length both cover exactly n positions,
    // unlike the padded inputs of runBert.
    const std::vector<float> mask(ids.size(), 0.0f);
    auto tEn = singleOutput(model,
                            {{"tokens", ints(ids, {1, n})},
                             {"input_lengths", ints(length, {1})},
                             {"text_mask", floats(mask, {1, n})}},
                            "text_encoder");
    // Only divisibility by n is tested: 3584 values for 7 tokens give 512 channels, whatever shape
    // the model reported.
    return splitOver(std::move(tEn), n, "text_encoder.t_en", "[1, C, " + std::to_string(n) + "]");
}

BertOutputs runBert(const MLModel& model, std::span<const std::int32_t> ids, std::int64_t paddedT) {
    const auto n = static_cast<std::int64_t>(ids.size());
    // Precondition: paddedT is at least the number of ids, because the copy and the fill below
    // write that many entries into vectors of paddedT elements.
    std::vector<std::int32_t> tokens(static_cast<std::size_t>(paddedT), 0);
    std::copy(ids.begin(), ids.end(), tokens.begin());
    std::vector<std::int32_t> mask(static_cast<std::size_t>(paddedT), 0);
    std::fill_n(mask.begin(), ids.size(), 1);
    const auto outputs = orderedOutputArrays(
        model,
        {{"tokens", ints(tokens, {1, paddedT})}, {"attention_mask", ints(mask, {1, paddedT})}},
        "bert", 2);

    // This output's own shape is read, since the crop below depends on the positions being the
    // last axis; a count alone could not tell [1, C, T] from [1, T, C].
    const MLShape encodingShape = arrays::shape(*outputs[1]);
    if (encodingShape.size() != 3 || encodingShape[2] != paddedT) {
        throw StyleTTS2Error::invalidTensorShape("bert.d_en",
                                                 "[1, C, " + std::to_string(paddedT) + "]",
                                                 platform::ml::formatShape(encodingShape));
    }
    const std::int64_t channels = encodingShape[1];
    const std::vector<float> encoding = arrays::extractFloats(*outputs[1]);
    // The first dimension was not tested above; a batch of 2 is caught here because it holds twice
    // channels * paddedT values. Zero channels would pass the product test, hence the separate
    // condition.
    if (static_cast<std::int64_t>(encoding.size()) != channels * paddedT || channels == 0) {
        throw StyleTTS2Error::invalidTensorShape("bert.d_en",
                                                 "[1, C, " + std::to_string(paddedT) + "]",
                                                 platform::ml::formatShape(encodingShape));
    }
    std::vector<float> dEn(static_cast<std::size_t>(channels * n));
    for (std::int64_t c = 0; c < channels; ++c) {
        // Reading steps by paddedT and writing by n, which closes the padding gaps. With paddedT 4
        // and n 3, channel 1 is read from offset 4 and written at offset 3.
        std::copy_n(encoding.begin() + c * paddedT, n, dEn.begin() + c * n);
    }
    // The embedding keeps its padded positions, so it is split over paddedT, while the encoding
    // beside it now has n positions per channel.
    return {splitOver(arrays::extractFloats(*outputs[0]), paddedT, "bert.bert_dur",
                      "[1, " + std::to_string(paddedT) + ", C]"),
            {std::move(dEn), channels}};
}

std::vector<float> runRefEncoder(const MLModel& model, std::span<const float> mel,
                                 std::int64_t frames) {
    // The mel span must hold melNMels * frames values in row-major order, or building the input
    // throws.
    auto refS = singleOutput(
        model, {{"mel", floats(mel, {1, 1, StyleTTS2Constants::melNMels, frames})}}, "ref_encoder");
    requireStyleVector(refS, "ref_encoder.ref_s");
    return refS;
}

std::vector<float> runFusedSampler(const MLModel& model, const FeatureMap& bertDur,
                                   std::int64_t paddedT, std::span<const float> refS,
                                   std::uint64_t noiseSeed) {
    constexpr std::int64_t dim = StyleTTS2Constants::styleDim;
    StyleTTS2NoiseSource noise(noiseSeed);
    // Both draws advance the same generator, so their order is part of the result: swapping them,
    // or changing the size of the first, gives a different style for the same seed.
    const std::vector<float> noiseInit = noise.nextGaussianArray(dim);
    const std::vector<float> auxiliary = noise.nextGaussianArray(auxiliaryNoiseBlocks * dim);
    auto sPred = singleOutput(
        model,
        {{"noise_init", floats(noiseInit, {1, 1, dim})},
         {auxiliaryNoiseInput(model), floats(auxiliary, {auxiliaryNoiseBlocks, 1, 1, dim})},
         {"embedding", floats(bertDur.values, {1, paddedT, bertDur.channels})},
         {"features", floats(refS, {1, dim})}},
        "fused_diffusion_sampler");
    requireStyleVector(sPred, "fused_diffusion_sampler.s_pred");
    return sPred;
}

DurationOutputs runDurationPredictor(const MLModel& model, const FeatureMap& dEn,
                                     std::int64_t realN, std::span<const float> s128) {
    const std::vector<float> mask(static_cast<std::size_t>(realN), 0.0f);
    const auto outputs =
        orderedOutputArrays(model,
                            {{"d_en", floats(dEn.values, {1, dEn.channels, realN})},
                             {"s", floats(s128, {1, styleHalf})},
                             {"text_mask", floats(mask, {1, realN})}},
                            "duration_predictor", 2);
    // The features are copied out and split over the tokens, whereas the logits stay in the
    // model's own array with its shape and strides, since their last axis is not known here.
    return {splitOver(arrays::extractFloats(*outputs[0]), realN, "duration_predictor.d",
                      "[1, " + std::to_string(realN) + ", C]"),
            outputs[1]};
}

HarmonicSource runFusedF0nHarSource(const MLModel& model, FeatureMap&& en, std::int64_t totalFrames,
                                    std::span<const float> s128) {
    const auto outputs =
        orderedOutputArrays(model,
                            {{"en", MLFeatureValue::fromMultiArray(arrays::adoptFloat32(
                                        std::move(en.values), {1, en.channels, totalFrames}))},
                             {"s", floats(s128, {1, styleHalf})}},
                            "fused_f0n_har_source", 3);
    // The positions follow the sorted names: F0 curve, noise curve, then harmonic source.
    return {arrays::extractFloats(*outputs[0]), arrays::extractFloats(*outputs[1]),
            arrays::extractFloats(*outputs[2])};
}

std::shared_ptr<MLMultiArray> runDecoderPre(const MLModel& model, FeatureMap&& asr,
                                            std::int64_t totalFrames, std::span<const float> f0Pred,
                                            std::span<const float> nPred,
                                            std::span<const float> ref) {
    const auto xPre =
        singleOutputArray(model,
                          {{"asr", MLFeatureValue::fromMultiArray(arrays::adoptFloat32(
                                       std::move(asr.values), {1, asr.channels, totalFrames}))},
                           {"f0_pred", floats(f0Pred, {1, countOf(f0Pred)})},
                           {"n_pred", floats(nPred, {1, countOf(nPred)})},
                           {"ref", floats(ref, {1, styleHalf})}},
                          "decoder_pre");
    // The decoder front answers two steps per frame: 100 frames need 512 * 200 = 102400 values.
    // The message below spells 512 out, so it has to change together with xPreChannels.
    const std::int64_t expected = xPreChannels * 2 * totalFrames;
    if (xPre->count() != expected) {
        throw StyleTTS2Error::invalidTensorShape(
            "decoder_pre.x_pre", "[1, 512, " + std::to_string(2 * totalFrames) + "]",
            std::to_string(xPre->count()) + " values");
    }
    // With the count proven, asFloat32 cannot throw for a mismatch; it returns the model's array
    // untouched or copies it into the packed shape that the upsampler takes.
    return arrays::asFloat32(xPre, {1, xPreChannels, 2 * totalFrames});
}

std::vector<float> runDecoderUpsample(const MLModel& model,
                                      const std::shared_ptr<MLMultiArray>& xPre,
                                      std::span<const float> ref, std::vector<float>&& harSource) {
    // The length is taken while harSource still holds its samples, before adoptFloat32 takes them
    // over. The waveform that comes back is not checked for length.
    const MLShape harShape{1, 1, countOf(harSource)};
    return singleOutput(model,
                        {{"x_pre", MLFeatureValue::fromMultiArray(xPre)},
                         {"ref", floats(ref, {1, styleHalf})},
                         {"har_source", MLFeatureValue::fromMultiArray(
                                            arrays::adoptFloat32(std::move(harSource), harShape))}},
                        "decoder_upsample");
}

}  // namespace sonavex::StyleTTS2Stages
