/*
 * Builds an in-memory g2pW model whose answers come from a test's script, then registers it,
 * writes its model folder and loads it from there. A prediction copies its four inputs into a call
 * record, asks the script which label to peak at, logs the record and returns logits of the
 * declared width. The options are copied into the prediction function, but the log is a shared
 * pointer, so the caller reads the same log the model writes.
 */
#include "SonavexTestSupport/ScriptedG2pwModel.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::g2pw {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::vector<std::int32_t> g2pwInts(const MLFeatureProvider& input, const char* name) {
    return valuesOf<std::int32_t>(*input.featureValue(name)->multiArrayValue());
}

platform::ml::ProgrammaticModel scriptedG2pw(const ScriptedG2pwOptions& options) {
    constexpr auto i32 = MLMultiArrayDataType::int32;
    const std::int64_t width = options.logitsWidth.value_or(options.labelCount);
    const std::string outputName = options.omitsLogits ? "scores" : "logits";
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("input_ids", i32, {1, options.maxLength}),
             MLFeatureDescription::multiArray("attention_mask", i32, {1, options.maxLength}),
             MLFeatureDescription::multiArray("token_type_ids", i32, {1, options.maxLength}),
             MLFeatureDescription::multiArray("target_position", i32, {1})},
            {MLFeatureDescription::multiArray(outputName, options.logitsType, {1, width})}),
        [options, width, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
            // Thrown before anything is read or logged, so a failing prediction leaves no entry in
            // the log.
            if (options.fails) {
                throw std::runtime_error("scripted g2pW failure");
            }
            G2pwCall call{.inputIds = g2pwInts(input, "input_ids"),
                          .attentionMask = g2pwInts(input, "attention_mask"),
                          .tokenTypeIds = g2pwInts(input, "token_type_ids"),
                          .targetPosition = g2pwInts(input, "target_position").at(0),
                          .inputIdsStorage =
                              input.featureValue("input_ids")->multiArrayValue()->dataPointer()};
            std::optional<std::int64_t> peak;
            // The script runs before the record is moved into the log, because it reads the id out
            // of that record. A target position outside the ids skips the script and leaves the
            // logits without a peak.
            if (options.script && call.targetPosition >= 0 &&
                static_cast<std::size_t>(call.targetPosition) < call.inputIds.size()) {
                peak = options.script(call.inputIds[static_cast<std::size_t>(call.targetPosition)],
                                      call.targetPosition);
            }
            options.log->record(std::move(call));
            auto logits = MLMultiArray::make({1, width}, options.logitsType);
            // A label beyond the width gives no peak: with a width of 5, label 7 sets nothing. The
            // label serves as the flat index because the first dimension is 1.
            if (peak && *peak >= 0 && *peak < width) {
                logits->setValue(*peak, 1.0);
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(logits)}};
        }};
}

}  // namespace

std::shared_ptr<platform::ml::MLModel> loadScriptedG2pwModel(const std::filesystem::path& folder,
                                                             ScriptedG2pwOptions options) {
    // The counter gives each load a name of its own, so models loaded in one process do not share
    // a registration.
    static std::atomic<int> counter{0};
    const std::string name = "scripted-g2pw-" + std::to_string(++counter);
    platform::ml::registerProgrammaticModel(name, scriptedG2pw(options));
    platform::ml::writeProgrammaticModelFolder(folder, name);
    return platform::ml::MLModel::load(folder);
}

}  // namespace testsupport::g2pw
