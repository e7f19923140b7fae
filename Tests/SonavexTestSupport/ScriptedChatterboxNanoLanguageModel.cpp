#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"

#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLState.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::chatterboxnano {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr std::int64_t nanoLmVocabulary = 6563;
constexpr std::int64_t nanoLmLayers = 12;
constexpr std::int64_t nanoLmHeadWidth = 64;
const MLShape nanoLmLayerShape{1, 12, 1536, nanoLmHeadWidth};

double nanoCacheValue(std::int64_t element, bool keys) {
    const double value = 1.0 + static_cast<double>(element % nanoLmHeadWidth) / nanoLmHeadWidth;
    return keys ? value : -value;
}

std::shared_ptr<MLMultiArray> nanoScriptedLogits(std::int32_t favoured,
                                                 const ScriptedNanoLanguageOptions& options) {
    auto array = MLMultiArray::make(
        options.logitsCount ? MLShape{*options.logitsCount} : MLShape{1, 1, nanoLmVocabulary},
        MLMultiArrayDataType::float32);
    if (favoured < array->count())
        array->setValue(favoured, 60.0);
    return array;
}

std::shared_ptr<MLMultiArray> nanoBroadcastCache(bool keys) {
    auto storage = MLMultiArray::make({nanoLmHeadWidth}, MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < nanoLmHeadWidth; ++i)
        storage->setValue(i, nanoCacheValue(i, keys));
    MLShape shape{nanoLmLayers};
    shape.insert(shape.end(), nanoLmLayerShape.begin(), nanoLmLayerShape.end());
    return MLMultiArray::wrapping(storage->dataPointer(), std::move(shape),
                                  MLMultiArrayDataType::float16, {0, 0, 0, 0, 1},
                                  [storage](void*) {});
}

bool nanoHoldsTheCaches(const platform::ml::MLState& state) {
    for (std::int64_t layer = 0; layer < nanoLmLayers; ++layer) {
        for (const bool keys : {true, false}) {
            const auto buffer =
                state.multiArray((keys ? "kv_k_" : "kv_v_") + std::to_string(layer));
            for (const std::int64_t element :
                 {std::int64_t{0}, std::int64_t{63}, std::int64_t{327}, buffer->count() - 1}) {
                if (buffer->value(element) != nanoCacheValue(element, keys))
                    return false;
            }
        }
    }
    return true;
}

std::vector<MLFeatureDescription> nanoDeclared(std::vector<MLFeatureDescription> outputs,
                                               const std::set<std::string>& omitted) {
    std::erase_if(outputs, [&](const auto& output) { return omitted.contains(output.name); });
    return outputs;
}

platform::ml::MLFeatureDictionary nanoAnswered(platform::ml::MLFeatureDictionary outputs,
                                               const std::set<std::string>& omitted) {
    for (const auto& name : omitted)
        outputs.erase(name);
    return outputs;
}

platform::ml::ProgrammaticModel nanoPrefillModel(const ScriptedNanoLanguageOptions& options,
                                                 std::shared_ptr<std::mutex> mutex,
                                                 std::shared_ptr<NanoLanguageLog> log) {
    MLShape cacheShape{nanoLmLayers};
    cacheShape.insert(cacheShape.end(), nanoLmLayerShape.begin(), nanoLmLayerShape.end());
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {1, 512, 768}),
         MLFeatureDescription::multiArray("input_len", MLMultiArrayDataType::int32, {1})},
        nanoDeclared(
            {MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32,
                                              {1, 1, nanoLmVocabulary}),
             MLFeatureDescription::multiArray("kv_k", MLMultiArrayDataType::float16, cacheShape),
             MLFeatureDescription::multiArray("kv_v", MLMultiArrayDataType::float16, cacheShape)},
            options.omittedPrefillOutputs));
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) {
        {
            const std::lock_guard lock(*mutex);
            log->prefillCalls += 1;
            log->decodeCalls = 0;
            log->prefillEmbeds =
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue());
            log->inputLen = static_cast<std::int32_t>(
                input.featureValue("input_len")->multiArrayValue()->value(0));
        }
        return nanoAnswered({{"logits", MLFeatureValue::fromMultiArray(
                                            nanoScriptedLogits(options.favoured(0), options))},
                             {"kv_k", MLFeatureValue::fromMultiArray(nanoBroadcastCache(true))},
                             {"kv_v", MLFeatureValue::fromMultiArray(nanoBroadcastCache(false))}},
                            options.omittedPrefillOutputs);
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel nanoDecodeModel(const ScriptedNanoLanguageOptions& options,
                                                std::shared_ptr<std::mutex> mutex,
                                                std::shared_ptr<NanoLanguageLog> log) {
    std::vector<MLFeatureDescription> states;
    for (std::int64_t layer = 0; layer < nanoLmLayers; ++layer) {
        for (const std::string prefix : {"kv_k_", "kv_v_"}) {
            states.push_back(MLFeatureDescription::state(
                prefix + std::to_string(layer), MLMultiArrayDataType::float16, nanoLmLayerShape));
        }
    }
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {1, 1, 768}),
         MLFeatureDescription::multiArray("cur_len", MLMultiArrayDataType::int32, {1})},
        nanoDeclared({MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32,
                                                       {1, 1, nanoLmVocabulary})},
                     options.omittedDecodeOutputs),
        std::move(states));
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState* state) {
        std::int64_t call = 0;
        {
            const std::lock_guard lock(*mutex);
            call = ++log->decodeCalls;
            if (call == 1)
                log->stateSeeded = nanoHoldsTheCaches(*state);
            log->stepEmbeds.push_back(
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue()));
            log->curLens.push_back(static_cast<std::int32_t>(
                input.featureValue("cur_len")->multiArrayValue()->value(0)));
        }
        return nanoAnswered({{"logits", MLFeatureValue::fromMultiArray(
                                            nanoScriptedLogits(options.favoured(call), options))}},
                            options.omittedDecodeOutputs);
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

NanoLanguageLog ScriptedNanoLanguageModel::lastLog() const {
    const std::lock_guard lock(*mutex);
    return *log;
}

ScriptedNanoLanguageModel loadScriptedNanoLanguageModel(const std::filesystem::path& folder,
                                                        const std::string& prefix,
                                                        ScriptedNanoLanguageOptions options) {
    ScriptedNanoLanguageModel model;
    model.mutex = std::make_shared<std::mutex>();
    model.log = std::make_shared<NanoLanguageLog>();
    model.prefill = parakeet::loadProgrammaticModel(
        folder, prefix + "-prefill", nanoPrefillModel(options, model.mutex, model.log));
    model.decode = parakeet::loadProgrammaticModel(
        folder, prefix + "-decode", nanoDecodeModel(options, model.mutex, model.log));
    return model;
}

}  // namespace testsupport::chatterboxnano
