/*
 * Builds a prefill and decode pair that favours one scripted token per call and logs the inputs it
 * receives. Both model functions share a mutex and a log created by the loader. The prefill
 * restarts the decode count and hands out broadcast caches; the first decode after it checks that
 * the caller has copied them into the state. Call numbers come from the shared log or, by option,
 * from a counter in each request's own state. Unlike the cache check's result, which is only
 * logged, the call number decides the answer.
 */
#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"

#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLState.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "SonavexTestSupport/ScriptedChatterboxCaches.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OmittedOutputs.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::chatterboxnano {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Valid tokens are 0 to 6562; the description declares this size even when logitsCount changes
// what is really answered.
constexpr std::int64_t nanoLmVocabulary = 6563;
constexpr std::int64_t nanoLmLayers = 12;
// Shape of one layer's cache; the prefill stacks twelve of these in one output, while the decode
// keeps them as separate states per layer.
const MLShape nanoLmLayerShape{1, 12, 1536, 64};

// With a single row, the token is itself the flat index. A token at or past the array's size is
// skipped, so with logitsCount 100 a favoured token of 200 leaves no peak at all. Tokens must not
// be negative, as only the upper bound is tested.
std::shared_ptr<MLMultiArray> nanoScriptedLogits(std::int32_t favoured,
                                                 const ScriptedNanoLanguageOptions& options) {
    auto array = MLMultiArray::make(
        options.logitsCount ? MLShape{*options.logitsCount} : MLShape{1, 1, nanoLmVocabulary},
        MLMultiArrayDataType::float32);
    if (favoured < array->count())
        array->setValue(favoured, 60.0);
    return array;
}

// The function captures the options by value and the mutex and log by shared pointer, so it can
// outlive this call and still write to the log the test reads.
platform::ml::ProgrammaticModel nanoPrefillModel(const ScriptedNanoLanguageOptions& options,
                                                 std::shared_ptr<std::mutex> mutex,
                                                 std::shared_ptr<NanoLanguageLog> log) {
    const MLShape cacheShape = chatterbox::stackedCacheShape(nanoLmLayers, nanoLmLayerShape);
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {1, 512, 768}),
         MLFeatureDescription::multiArray("input_len", MLMultiArrayDataType::int32, {1})},
        declaredExcept(
            {MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32,
                                              {1, 1, nanoLmVocabulary}),
             MLFeatureDescription::multiArray("kv_k", MLMultiArrayDataType::float16, cacheShape),
             MLFeatureDescription::multiArray("kv_v", MLMultiArrayDataType::float16, cacheShape)},
            options.omittedPrefillOutputs));
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) {
        {
            // Input values are recorded under the lock because decode calls of another request may
            // be writing to the same log. The decode count restarts here, but stepEmbeds and
            // curLens are not cleared: two requests of three decodes each leave six entries.
            // stateSeeded keeps its previous value until the next first decode.
            const std::lock_guard lock(*mutex);
            log->prefillCalls += 1;
            log->decodeCalls = 0;
            log->prefillEmbeds =
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue());
            log->inputLen = static_cast<std::int32_t>(
                input.featureValue("input_len")->multiArrayValue()->value(0));
        }
        // The lock is already released when `favoured` runs, so the script may read the log
        // through lastLog. An empty `favoured` would throw here.
        return answeredExcept({{"logits", MLFeatureValue::fromMultiArray(
                                              nanoScriptedLogits(options.favoured(0), options))},
                               {"kv_k", MLFeatureValue::fromMultiArray(chatterbox::broadcastCache(
                                            nanoLmLayers, nanoLmLayerShape, true))},
                               {"kv_v", MLFeatureValue::fromMultiArray(chatterbox::broadcastCache(
                                            nanoLmLayers, nanoLmLayerShape, false))}},
                              options.omittedPrefillOutputs);
    };
    return {std::move(description), std::move(function)};
}

// The decode model's state tensors: the caches, and the request's calls when it counts them.
std::vector<MLFeatureDescription> nanoDecodeStates(const ScriptedNanoLanguageOptions& options) {
    auto states = chatterbox::cacheStates(nanoLmLayers, nanoLmLayerShape);
    // The extra tensor is declared only when the decode function will read it, so by default the
    // model's states are just the caches.
    if (options.callsOfEachRequest) {
        states.push_back(MLFeatureDescription::state("calls", MLMultiArrayDataType::float32,
                                                     platform::ml::MLShape{1}));
    }
    return states;
}

platform::ml::ProgrammaticModel nanoDecodeModel(const ScriptedNanoLanguageOptions& options,
                                                std::shared_ptr<std::mutex> mutex,
                                                std::shared_ptr<NanoLanguageLog> log) {
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {1, 1, 768}),
         MLFeatureDescription::multiArray("cur_len", MLMultiArrayDataType::int32, {1})},
        declaredExcept({MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32,
                                                         {1, 1, nanoLmVocabulary})},
                       options.omittedDecodeOutputs),
        nanoDecodeStates(options));
    // The state is dereferenced on the first call after a prefill, and on every call when calls
    // are counted per request, so decoding needs a state to be passed.
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState* state) {
        std::int64_t call = 0;
        {
            const std::lock_guard lock(*mutex);
            // Counts from the last prefill of any request, and starts at 1 because call 0 is the
            // prefill's.
            call = ++log->decodeCalls;
            // Uses the log's count even when calls are counted per request. If two prefills run
            // before any decode, only the first decode after them is checked, and the other
            // request's state is not.
            if (call == 1)
                log->stateSeeded = chatterbox::holdsTheCaches(*state, nanoLmLayers);
            log->stepEmbeds.push_back(
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue()));
            log->curLens.push_back(static_cast<std::int32_t>(
                input.featureValue("cur_len")->multiArrayValue()->value(0)));
        }
        // Swaps the shared count for the request's own. When requests A and B take turns after
        // both prefills, the log numbers their first decodes 1 and 2, but each state's counter
        // goes from 0 to 1, so both get favoured(1). The counter relies on a new state starting at
        // 0.
        if (options.callsOfEachRequest) {
            const auto calls = state->multiArray("calls");
            call = static_cast<std::int64_t>(calls->value(0)) + 1;
            calls->setValue(0, static_cast<double>(call));
        }
        return answeredExcept({{"logits", MLFeatureValue::fromMultiArray(nanoScriptedLogits(
                                              options.favoured(call), options))}},
                              options.omittedDecodeOutputs);
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

NanoLanguageLog ScriptedNanoLanguageModel::lastLog() const {
    // Returns a copy taken while the lock is held, so a test can inspect it while further calls
    // run.
    const std::lock_guard lock(*mutex);
    return *log;
}

ScriptedNanoLanguageModel loadScriptedNanoLanguageModel(const std::filesystem::path& folder,
                                                        const std::string& prefix,
                                                        ScriptedNanoLanguageOptions options) {
    ScriptedNanoLanguageModel model;
    // Created before the builders run, as each one stores copies of these pointers; creating them
    // afterwards would leave the functions with null ones.
    model.mutex = std::make_shared<std::mutex>();
    model.log = std::make_shared<NanoLanguageLog>();
    model.prefill = parakeet::loadProgrammaticModel(
        folder, prefix + "-prefill", nanoPrefillModel(options, model.mutex, model.log));
    model.decode = parakeet::loadProgrammaticModel(
        folder, prefix + "-decode", nanoDecodeModel(options, model.mutex, model.log));
    return model;
}

}  // namespace testsupport::chatterboxnano
