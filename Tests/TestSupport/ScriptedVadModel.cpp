#include "TestSupport/ScriptedVadModel.h"

#include <algorithm>
#include <cmath>

#include "TestSupport/MultiArrayValues.h"

namespace testsupport::vad {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// `count` values of the input `name` from index `from` on.
std::vector<float> inputValues(const MLFeatureProvider& input, const std::string& name,
                               std::int64_t from, std::int64_t count) {
    // The whole range must lie inside the input; it is not checked here.
    const auto values = valuesOf<float>(*input.featureValue(name)->multiArrayValue());
    return {values.begin() + from, values.begin() + from + count};
}

float rootMeanSquare(const std::vector<float>& samples) {
    double sum = 0;
    for (const float sample : samples) {
        // Squares are summed in double to limit rounding error. Samples 0.3 and -0.3 give 0.3. The
        // list must not be empty, as its size is the divisor.
        sum += static_cast<double>(sample) * sample;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// The state with `step` added to its first value, in as many values as the shape holds.
std::shared_ptr<MLMultiArray> nextState(std::vector<float> state, float step, const MLShape& shape,
                                        MLMultiArrayDataType type) {
    // `state` is a copy, so the values kept for the log stay as they were received.
    state[0] += step;
    auto array = MLMultiArray::make(shape, type);
    // A smaller output shape cuts the state short, and a larger one leaves its further elements
    // unset here, so odd state shapes do not run past either end.
    for (std::int64_t i = 0; i < std::min<std::int64_t>(array->count(), stateLength); ++i) {
        array->setValue(i, state[static_cast<std::size_t>(i)]);
    }
    return array;
}

}  // namespace

VadScript probabilitiesByChunk(std::vector<float> probabilities) {
    return [probabilities = std::move(probabilities)](const VadQuery& query) {
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        // With {0.1, 0.9}, chunk 0 gives 0.1, chunk 1 gives 0.9 and chunk 2 gives 0.
        return query.chunk >= 0 && static_cast<std::size_t>(query.chunk) < probabilities.size()
                   ? probabilities[static_cast<std::size_t>(query.chunk)]
                   : 0.0f;
    };
}

VadScript loudnessAbove(float level) {
    // A level equal to the threshold counts as speech.
    return [level](const VadQuery& query) { return query.level >= level ? 1.0f : 0.0f; };
}

ProgrammaticModel scriptedVadModel(VadModelOptions options) {
    const auto input = [](const char* name, std::int64_t length) {
        return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {1, length});
    };
    std::vector<MLFeatureDescription> outputs;
    for (const auto* name :
         {&options.probabilityName, &options.hiddenStateName, &options.cellStateName}) {
        // An output without a name is neither declared here nor returned by the closure. The
        // declared shape is left empty, while the real one comes from the options at each call.
        if (*name) {
            outputs.push_back(MLFeatureDescription::multiArray(**name, options.outputType, {}));
        }
    }
    // Has to precede the capture of the options below, since the closure calls the script without
    // testing it.
    if (!options.script) {
        options.script = loudnessAbove(0.05f);
    }
    return {MLModelDescription::withFeatures(
                {input("audio_input", contextLength + chunkLength),
                 input("hidden_state", stateLength), input("cell_state", stateLength)},
                std::move(outputs)),
            [options](const MLFeatureProvider& given, platform::ml::MLState*) {
                VadCall call{
                    .context = inputValues(given, "audio_input", 0, contextLength),
                    .chunk = inputValues(given, "audio_input", contextLength, chunkLength),
                    .hiddenState = inputValues(given, "hidden_state", 0, stateLength),
                    .cellState = inputValues(given, "cell_state", 0, stateLength),
                };
                // The index travels as a float, so it is rounded rather than truncated: 2.9999 is
                // chunk 3.
                const VadQuery query{.chunk = static_cast<int>(std::lround(call.hiddenState[0])),
                                     .level = rootMeanSquare(call.chunk)};
                // Runs after the inputs are copied and before the script is asked. If it throws,
                // the call is not logged.
                if (options.onPrediction) {
                    options.onPrediction();
                }
                const float probability = options.script(query);

                MLFeatureDictionary result;
                if (options.probabilityName) {
                    auto array = MLMultiArray::make(options.probabilityShape, options.outputType);
                    // A shape with no elements yields an empty array, which has no place for the
                    // probability.
                    if (array->count() > 0) {
                        array->setValue(0, probability);
                    }
                    result.emplace(*options.probabilityName, MLFeatureValue::fromMultiArray(array));
                }
                if (options.hiddenStateName) {
                    result.emplace(
                        *options.hiddenStateName,
                        MLFeatureValue::fromMultiArray(nextState(
                            call.hiddenState, 1, options.stateShape, options.outputType)));
                }
                // The cell state steps by 2 and the hidden state by 1, so swapped states are
                // noticeable: three chained calls from zero end at 6 and 3.
                if (options.cellStateName) {
                    result.emplace(*options.cellStateName,
                                   MLFeatureValue::fromMultiArray(nextState(
                                       call.cellState, 2, options.stateShape, options.outputType)));
                }
                // Comes last because the call is moved away, and the states above are still read
                // from it.
                if (options.log) {
                    options.log->record(std::move(call));
                }
                return result;
            }};
}

}  // namespace testsupport::vad
