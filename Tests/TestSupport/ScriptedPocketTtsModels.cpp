/*
 * Builds in-memory models whose predictions return zero-filled arrays of the declared shapes, so
 * the code that drives them can run end to end. A builder collects input and output descriptions
 * and hands them to withZeroOutputs, which pairs the model description with a prediction function
 * walking the same output list. Builders with positions also pass a name mapping, through which a
 * counter output is worked out from an input position instead of staying zero. mimiEncoder brings
 * its own prediction function and averages real samples. Nothing is remembered between
 * predictions: a position advances over several calls only if the caller feeds the returned one
 * back in.
 */
#include "TestSupport/ScriptedPocketTtsModels.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "TestSupport/ScriptedFeaturePreprocessor.h"

namespace testsupport::pocket {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLShapeConstraintType;
using platform::ml::MLState;

constexpr auto f32 = MLMultiArrayDataType::float32;
// Same as halfCache with a leading axis of 2, so one such array holds as many values as the
// separate k_cache and v_cache arrays of a layer together.
const MLShape layerCache{2, 1, 512, 16, 64};
const MLShape halfCache{1, 512, 16, 64};
const MLShape counter{1};
// 240000 / 1920 gives exactly 125 frames, the default of EncoderOptions::frames.
constexpr std::int64_t encoderSamples = 240000;
constexpr std::int64_t samplesPerFrame = 1920;

std::string numbered(const char* stem, std::int64_t i) {
    return stem + std::to_string(i);
}

// Without an explicit type a feature is float32, and that includes the position counters and
// valid_len.
MLFeatureDescription array(std::string name, MLShape shape, MLMultiArrayDataType type = f32) {
    return MLFeatureDescription::multiArray(std::move(name), type, std::move(shape));
}

// "conditioning" of one row (a step) or 256 rows (a batched prefill).
MLFeatureDescription conditioningInput() {
    auto feature = array("conditioning", {1, 1, 1024});
    // The default shape stays the single row; the list names it again beside the 256-row batch, so
    // both sizes are declared as accepted.
    feature.multiArrayConstraint->shapeConstraint = {
        MLShapeConstraintType::enumerated, {{1, 1, 1024}, {1, 256, 1024}}, {}};
    return feature;
}

// The row count is taken from this input and not from the shape of "conditioning": a 256-row batch
// passed without it advances the positions by 1.
MLFeatureDescription optionalValidLength() {
    auto feature = array("valid_len", counter);
    feature.isOptional = true;
    return feature;
}

// Reads the first element alone. The fallback covers both an input that was not supplied and one
// that is not a multi-array.
double inputValue(const MLFeatureProvider& input, const std::string& name, double fallback) {
    const auto value = input.featureValue(name);
    return value && value->multiArrayValue() ? value->multiArrayValue()->value(0) : fallback;
}

// Every declared multi-array output zero-filled; a [1] counter output that `positionOf` maps to
// an input position comes back as that position plus the rows fed ("valid_len", else 1).
using PositionInput = std::function<std::optional<std::string>(const std::string& output)>;

// Both arguments are moved into the returned function, which therefore owns what it needs after
// the builder has returned.
platform::ml::MLModelFunction zeroFilledOutputs(std::vector<MLFeatureDescription> outputs,
                                                PositionInput positionOf) {
    return [outputs = std::move(outputs), positionOf = std::move(positionOf)](
               const MLFeatureProvider& input, MLState*) {
        const double rows = inputValue(input, "valid_len", 1.0);
        MLFeatureDictionary values;
        for (const auto& output : outputs) {
            // Apart from a mapped counter nothing is written after this, so the zeros have to come
            // from make itself.
            auto result = MLMultiArray::make(output.multiArrayConstraint->shape,
                                             output.multiArrayConstraint->dataType);
            // An empty positionOf is tested before the call because calling an empty std::function
            // throws. With position0 = 100 and valid_len = 40, new_pos_0 becomes 140; a position
            // input that is absent counts as 0, which gives 40.
            if (const auto position = positionOf ? positionOf(output.name) : std::nullopt) {
                result->setValue(0, inputValue(input, *position, 0.0) + rows);
            }
            values.emplace(output.name, MLFeatureValue::fromMultiArray(result));
        }
        return values;
    };
}

ProgrammaticModel withZeroOutputs(std::vector<MLFeatureDescription> inputs,
                                  std::vector<MLFeatureDescription> outputs,
                                  PositionInput positionOf = {},
                                  std::vector<MLFeatureDescription> states = {}) {
    // The outputs are passed without a move here because the prediction function takes them on the
    // next line. Moving them already would leave it no list to walk, and predictions would come
    // back without outputs.
    auto description =
        MLModelDescription::withFeatures(std::move(inputs), outputs, std::move(states));
    return {std::move(description), zeroFilledOutputs(std::move(outputs), std::move(positionOf))};
}

// The trailing decimal number of a name like "new_pos_3" or "new_position3".
std::string layerOf(const std::string& name) {
    // Scans backwards to the first non-digit, so "new_pos_12" gives "12" and not just "2". A name
    // without trailing digits gives an empty string.
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') {
        --start;
    }
    return name.substr(start);
}

struct DiscoverableFeatures {
    std::vector<MLFeatureDescription> inputs;
    std::vector<MLFeatureDescription> outputs;
};

// The number of cache outputs is separate from the number of layers, so that a description can be
// made in which the two disagree.
DiscoverableFeatures discoverableLayers(std::int64_t layers, std::int64_t cacheOutputs) {
    DiscoverableFeatures features;
    for (std::int64_t i = 0; i < layers; ++i) {
        features.inputs.push_back(array(numbered("cache", i), layerCache));
        features.inputs.push_back(array(numbered("position", i), counter));
        features.outputs.push_back(array(numbered("new_pos_", i), counter));
    }
    for (std::int64_t i = 0; i < cacheOutputs; ++i) {
        // The number is not the layer index: layers 0, 1 and 2 yield new_cache_1, new_cache_3 and
        // new_cache_5. The position outputs above do carry the plain index.
        features.outputs.push_back(array(numbered("new_cache_", 2 * i + 1), layerCache));
    }
    return features;
}

// Here the key and value caches are separate features, and outputs carry the same layer index as
// their inputs.
DiscoverableFeatures aneLayers(std::int64_t layers) {
    DiscoverableFeatures features;
    for (std::int64_t i = 0; i < layers; ++i) {
        features.inputs.push_back(array(numbered("k_cache", i), halfCache));
        features.inputs.push_back(array(numbered("v_cache", i), halfCache));
        features.inputs.push_back(array(numbered("position", i), counter));
        features.outputs.push_back(array(numbered("new_k_cache", i), halfCache));
        features.outputs.push_back(array(numbered("new_v_cache", i), halfCache));
        features.outputs.push_back(array(numbered("new_position", i), counter));
    }
    return features;
}

// Captures the pointer and not a copy of the text, so the stem must outlive the model; the callers
// pass string literals.
PositionInput layerPositions(const char* outputStem) {
    return [outputStem](const std::string& output) -> std::optional<std::string> {
        // Outputs outside the stem, such as caches and hidden states, get no position and stay
        // zero. The stem must match the naming scheme exactly: "new_pos_" does not match
        // "new_position0".
        if (!output.starts_with(outputStem)) {
            return std::nullopt;
        }
        // For example, "new_pos_3" is computed from the input "position3".
        return "position" + layerOf(output);
    };
}

// Six layers give twelve states, ordered k_cache0, v_cache0, k_cache1 and so on. They are float16,
// unlike the float32 caches passed as ordinary inputs.
std::vector<MLFeatureDescription> stateBuffers(std::int64_t layers) {
    std::vector<MLFeatureDescription> states;
    for (std::int64_t i = 0; i < layers; ++i) {
        for (const char* stem : {"k_cache", "v_cache"}) {
            states.push_back(MLFeatureDescription::state(numbered(stem, i),
                                                         MLMultiArrayDataType::float16, halfCache));
        }
    }
    return states;
}

}  // namespace

ProgrammaticModel conditioner(ConditionerOptions options) {
    // With 6 layers and cacheOutputs = 5 the model has six position outputs but five cache
    // outputs; left unset, the counts agree.
    auto features =
        discoverableLayers(options.layers, options.cacheOutputs.value_or(options.layers));
    features.inputs.push_back(conditioningInput());
    features.inputs.push_back(optionalValidLength());
    if (options.hiddenStateShapedOutput) {
        features.outputs.push_back(array("var_hidden", {1, 1, 1024}));
    }
    return withZeroOutputs(std::move(features.inputs), std::move(features.outputs),
                           layerPositions("new_pos_"));
}

// There is no valid_len among these inputs, so a prediction advances the positions by exactly one
// row.
ProgrammaticModel flowLMStep(FlowLMOptions options) {
    auto features = discoverableLayers(options.layers, options.layers);
    features.inputs.push_back(array("sequence", {1, 1, 32}));
    features.inputs.push_back(array("bos_emb", {32}));
    if (options.hiddenState) {
        features.outputs.push_back(array("var_hidden", {1, 1, 1024}));
    }
    if (options.endOfSpeech) {
        features.outputs.push_back(array("var_eos", {1, 1, 1}));
    }
    return withZeroOutputs(std::move(features.inputs), std::move(features.outputs),
                           layerPositions("new_pos_"));
}

// Shares its two conditioning inputs with conditioner(), so one row or a batch is accepted and
// valid_len drives the positions in the same way.
ProgrammaticModel aneConditioner(std::int64_t layers) {
    auto features = aneLayers(layers);
    features.inputs.push_back(conditioningInput());
    features.inputs.push_back(optionalValidLength());
    return withZeroOutputs(std::move(features.inputs), std::move(features.outputs),
                           layerPositions("new_position"));
}

// Takes no "bos_emb", and its two extra outputs cannot be switched off, unlike those of
// flowLMStep().
ProgrammaticModel aneFlowLMStep(std::int64_t layers) {
    auto features = aneLayers(layers);
    features.inputs.push_back(array("sequence", {1, 1, 32}));
    features.outputs.push_back(array("transformer_out", {1, 1, 1024}));
    features.outputs.push_back(array("is_eos", {1, 1, 1}));
    return withZeroOutputs(std::move(features.inputs), std::move(features.outputs),
                           layerPositions("new_position"));
}

// No position mapping is passed, so "latent_final" is zero whatever the inputs hold.
ProgrammaticModel flowDecoder() {
    return withZeroOutputs({array("transformer_out", {1, 1024}), array("latent_init", {1, 32})},
                           {array("latent_final", {1, 32})});
}

// Order and count matter: mimiDecoder() pairs entry k with the k-th of its seven output numbers,
// so a new state needs a new number there, larger than those before it if it is appended.
std::vector<std::pair<std::string, MLShape>> mimiDecoderStates() {
    return {{"upsample_partial", {1, 512, 16}},
            {"attn0_cache", {2, 1, 8, 64, 64}},
            {"attn0_offset", {1}},
            {"attn1_cache", {2, 1, 8, 64, 64}},
            {"attn1_offset", {1}},
            {"conv0_prev", {1, 512, 6}},
            {"conv_final_first", {1}}};
}

ProgrammaticModel mimiDecoder(MimiDecoderOptions options) {
    // Numbers that sort one way as numbers and another as text.
    static constexpr std::array<int, 7> outputNumbers = {4, 12, 30, 101, 230, 1000, 1500};
    std::vector<MLFeatureDescription> inputs{array("latent", {1, 32})};
    std::vector<MLFeatureDescription> outputs;
    if (options.audioOutput) {
        outputs.push_back(array("audio_frame", {1, 1, 1920}));
    }
    const auto states = mimiDecoderStates();
    for (std::size_t k = 0; k < states.size(); ++k) {
        const auto& [name, shape] = states[k];
        // A state has one shape on both sides, so an output can be fed back as the next input.
        inputs.push_back(array(name, shape));
        // Numbered outputs have to be sorted as numbers to recover the canonical order: var_4 is
        // upsample_partial and var_1000 is conv0_prev. Sorted as text, var_1000 would come first
        // and the states would be swapped.
        outputs.push_back(array(
            options.statesNamedLikeInputs ? name : numbered("var_", outputNumbers[k]), shape));
    }
    // Without a mapping the two attention offsets also come back as 0 and do not advance.
    return withZeroOutputs(std::move(inputs), std::move(outputs));
}

// Unlike in the conditioners, valid_len is required and the batch shape is the sole one declared.
// The mapping answers "position" for any name, which works while new_position is the single
// output; a second output would have its first element overwritten too.
ProgrammaticModel statePrefill(std::int64_t layers) {
    auto conditioning = array("conditioning", {1, 256, 1024});
    return withZeroOutputs(
        {conditioning, array("valid_len", counter), array("position", counter)},
        {array("new_position", counter)},
        [](const std::string&) { return std::optional<std::string>("position"); },
        stateBuffers(layers));
}

// Declares no position output, so the caller has to count steps itself. Use the same layer count
// as for statePrefill(), or the declared states differ. The states are declared but neither read
// nor written by a prediction.
ProgrammaticModel stateGenerate(std::int64_t layers) {
    return withZeroOutputs(
        {array("sequence", {1, 1, 32}), array("latent_init", {1, 32}), array("position", counter)},
        {array("latent_final", {1, 32}), array("is_eos", {1, 1, 1})}, {}, stateBuffers(layers));
}

ProgrammaticModel mimiEncoder(EncoderOptions options) {
    // An explicit shape wins over frames and width, which are then ignored.
    const MLShape shape = options.shape.value_or(MLShape{1, options.frames, options.width});
    std::vector<MLFeatureDescription> outputs;
    if (options.conditioningOutput) {
        // Declared with an empty shape, so the real size shows in the returned array and not in
        // the description.
        outputs.push_back(array("conditioning", {}, options.dataType));
    }
    return {MLModelDescription::withFeatures({array("audio", {1, 1, encoderSamples})}, outputs),
            [options, shape](const MLFeatureProvider& input, MLState*) {
                MLFeatureDictionary values;
                if (!options.conditioningOutput) {
                    return values;
                }
                const auto audio = input.featureValue("audio")->multiArrayValue();
                // Raw access: the loop below expects contiguous float32 audio of 240000 samples,
                // as the input declares.
                const float* samples = audio->data<float>();
                auto conditioning = features::outputArray(shape, options.dataType, options.padded);
                if (shape.size() == 3) {
                    for (std::int64_t f = 0; f < shape[1]; ++f) {
                        double sum = 0;
                        // Both ends are clamped so that surplus frames do not read past the audio.
                        // Frame 124 covers samples 238080 to 239999; frame 125 starts and ends at
                        // 240000, sums nothing and gets a mean of 0.
                        const std::int64_t begin = std::min(f * samplesPerFrame, encoderSamples);
                        const std::int64_t end = std::min(begin + samplesPerFrame, encoderSamples);
                        for (std::int64_t s = begin; s < end; ++s) {
                            sum += samples[s];
                        }
                        const double mean = sum / static_cast<double>(samplesPerFrame);
                        for (std::int64_t j = 0; j < shape[2]; ++j) {
                            conditioning->setValue(MLShape{0, f, j}, mean);
                        }
                    }
                    // Must follow the fill, which would otherwise overwrite the NaN. A frame index
                    // past the end, or a width of 0, leaves the output without one.
                    if (options.nanFrame && *options.nanFrame < shape[1] && shape[2] > 0) {
                        conditioning->setValue(MLShape{0, *options.nanFrame, 0},
                                               std::numeric_limits<double>::quiet_NaN());
                    }
                }
                values.emplace("conditioning", MLFeatureValue::fromMultiArray(conditioning));
                return values;
            }};
}

}  // namespace testsupport::pocket
