/*
 * Builds a model whose declared features and whose answers both follow one set of options. The
 * prediction keeps nothing between calls: the delay line and the call count arrive as inputs and
 * leave as outputs, so the caller must feed "out_delay" and "out_count" back as "in_delay" and
 * "in_count" for the stream to continue. Each prediction reads its inputs, passes the gate, runs
 * the test's hook, computes the delayed audio and only then records the call.
 */
#include "TestSupport/ScriptedDovetoneModel.h"

#include <algorithm>

#include "TestSupport/MultiArrayValues.h"

namespace testsupport::dovetone {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// The values of the input `name`, none when the input is missing.
std::vector<float> inputValues(const MLFeatureProvider& input, const std::string& name) {
    // A missing feature and one that holds no array both come back empty, so a model declared
    // without some inputs can still run.
    const auto value = input.featureValue(name);
    if (!value || !value->multiArrayValue()) {
        return {};
    }
    return valuesOf<float>(*value->multiArrayValue());
}

MLFeatureDescription floats(const std::string& name, MLShape shape) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
}

}  // namespace

ProgrammaticModel scriptedDovetoneModel(DovetoneModelOptions options) {
    const MLShape micShape = options.micShape.value_or(MLShape{1, 1, options.samplesPerCall});
    std::vector<MLFeatureDescription> inputs;
    std::vector<MLFeatureDescription> outputs;
    if (options.declaresMic) {
        inputs.push_back(floats("mic", micShape));
    }
    if (options.declaresRef) {
        inputs.push_back(floats("ref", options.refShape.value_or(micShape)));
    }
    if (!options.noStates) {
        inputs.push_back(floats("in_delay", {1, hop}));
        outputs.push_back(floats("out_delay", {1, hop}));
        inputs.push_back(floats("in_count", {1, 1}));
        outputs.push_back(options.countOutputIsNumber
                              ? MLFeatureDescription::scalar("out_count", MLFeatureType::double_)
                              : floats("out_count", {1, 1}));
    }
    // These inputs are declared but never read by the prediction, and no output answers them.
    for (const auto& name : options.statesWithoutOutput) {
        inputs.push_back(floats("in_" + name, {1, 4}));
    }
    if (options.enhanced) {
        outputs.push_back(MLFeatureDescription::multiArray("enhanced", options.enhancedType, {}));
    }
    // Reached only with noStates set and enhanced off, the same condition under which the
    // prediction returns "unrelated" below.
    if (outputs.empty()) {
        outputs.push_back(floats("unrelated", {1}));
    }
    // The options are captured by copy, but the log and the gate are shared pointers, so the test
    // and the model still use the same objects.
    return {MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
            [options](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto delay = inputValues(input, "in_delay");
                const auto count = inputValues(input, "in_count");
                DovetoneCall call{.count = count.empty() ? 0 : static_cast<int>(count[0]),
                                  .mic = inputValues(input, "mic"),
                                  .ref = inputValues(input, "ref")};
                // The gate comes before the hook, and both come before the record at the end: a
                // prediction whose hook throws leaves no entry in the log.
                if (options.gate) {
                    options.gate->pass();
                }
                if (options.onPrediction) {
                    options.onPrediction(call);
                }

                MLFeatureDictionary result;
                if (!options.noStates) {
                    // The previous call's last hop, then this call's samples less its last hop.
                    std::vector<float> delayed(delay.begin(), delay.end());
                    // With 4096 samples this joins the 256 delayed ones to the first 3840 of the
                    // microphone, 4096 again. The min keeps the iterator inside the vector when a
                    // call brings fewer samples than one hop.
                    delayed.insert(delayed.end(), call.mic.begin(),
                                   call.mic.end() - std::min<std::int64_t>(hop, call.mic.size()));
                    auto nextDelay = MLMultiArray::make({1, hop}, MLMultiArrayDataType::float32);
                    std::copy(call.mic.end() - std::min<std::int64_t>(hop, call.mic.size()),
                              call.mic.end(), nextDelay->data<float>());
                    result.emplace("out_delay", MLFeatureValue::fromMultiArray(nextDelay));
                    if (options.countOutputIsNumber) {
                        result.emplace("out_count", MLFeatureValue::fromDouble(call.count + 1));
                    } else {
                        auto nextCount = MLMultiArray::make({1, 1}, MLMultiArrayDataType::float32);
                        nextCount->setValue(0, call.count + 1);
                        result.emplace("out_count", MLFeatureValue::fromMultiArray(nextCount));
                    }
                    if (options.enhanced) {
                        const std::int64_t length = options.enhancedCount.value_or(
                            static_cast<std::int64_t>(call.mic.size()));
                        auto enhanced = MLMultiArray::make({1, 1, length}, options.enhancedType);
                        // Both bounds matter, since enhancedCount may ask for fewer or more
                        // samples than the delay line yields.
                        for (std::int64_t i = 0;
                             i < length && i < static_cast<std::int64_t>(delayed.size()); ++i) {
                            enhanced->setValue(i, delayed[static_cast<std::size_t>(i)]);
                        }
                        result.emplace("enhanced", MLFeatureValue::fromMultiArray(enhanced));
                    }
                }
                // Without states nothing was delayed, so the declared "enhanced" output is
                // answered with a single element.
                if (!result.contains("enhanced") && options.enhanced) {
                    result.emplace("enhanced", MLFeatureValue::fromMultiArray(
                                                   MLMultiArray::make({1}, options.enhancedType)));
                }
                if (!options.enhanced && options.noStates) {
                    result.emplace("unrelated", MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                                    {1}, MLMultiArrayDataType::float32)));
                }
                // Recording moves the call away, so it must stay after the last use of call.mic
                // and call.count.
                if (options.log) {
                    options.log->record(std::move(call));
                }
                return result;
            }};
}

}  // namespace testsupport::dovetone
