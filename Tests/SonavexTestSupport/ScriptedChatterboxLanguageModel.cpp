/*
 * Builds a prefill and decode model pair whose answers come from a test's script, and records what
 * the calls were given. The loader creates one mutex and one log, which both model functions
 * share. A prefill opens a request: it raises the request number, resets the per-request count and
 * returns scripted logits, attention and broadcast caches. A decode takes its call number, request
 * number and prefill length from that log, so it has to follow its prefill. Depending on the
 * options it also checks and marks its state, and answers the stop token when the check fails.
 */
#include "SonavexTestSupport/ScriptedChatterboxLanguageModel.h"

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

namespace testsupport::chatterbox {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Also the flat distance between the two guidance rows of a [2, 1, 8194] logits array, so the
// unconditioned entry of token t sits at 8194 + t.
constexpr std::int64_t lmVocabulary = 8194;
constexpr std::int64_t lmKeys = 1024;
constexpr std::int64_t lmHidden = 1024;
constexpr std::int64_t lmLayers = 30;
// The token a decode call favours, in place of the script's, once its state fails a check.
constexpr std::int32_t lmStop = 6562;
const MLShape lmLayerShape{2, 16, 1024, 64};

// A set count replaces the whole layout by one dimension, which lets a test hand out an output of
// the wrong size while the description still declares the normal shape.
MLShape shapeOr(const std::optional<std::int64_t>& count, MLShape layout) {
    return count ? MLShape{*count} : std::move(layout);
}

// Only the scripted entries are written, by flat row-major index: token 5 goes to 5 and to 8194 +
// 5 = 8199. The bounds check lets a shortened output work, so with logitsCount 8194 the
// unconditioned entries are dropped and the conditioned ones stay.
std::shared_ptr<MLMultiArray> scriptedLogits(const ScriptedLanguageStep& step,
                                             const ScriptedLanguageModelOptions& options) {
    auto array =
        MLMultiArray::make(shapeOr(options.logitsCount, {2, 1, lmVocabulary}), options.outputType);
    for (const auto& logit : step.logits) {
        for (const auto& [offset, value] : {std::pair{std::int64_t{0}, logit.conditioned},
                                            std::pair{lmVocabulary, logit.unconditioned}}) {
            const auto index = offset + logit.index;
            if (index < array->count())
                array->setValue(index, value);
        }
    }
    return array;
}

// The prefill passes rows = 2 and the decode rows = 1, which drops the row axis from the shape but
// leaves the index formula valid. With two rows, slice 1, row 0 and column 5 give (1 × 2 + 0) ×
// 1024 + 5 = 2053. The column must stay below 1024, or the peak lands in the following row.
std::shared_ptr<MLMultiArray> scriptedAttention(const ScriptedLanguageStep& step,
                                                const std::optional<std::int64_t>& count,
                                                std::int64_t rows, MLMultiArrayDataType type) {
    auto array = MLMultiArray::make(
        shapeOr(count, rows == 1 ? MLShape{3, lmKeys} : MLShape{3, rows, lmKeys}), type);
    for (std::int64_t slice = 0; slice < 3; ++slice) {
        for (std::int64_t row = 0; row < rows; ++row) {
            const auto index = (slice * rows + row) * lmKeys + step.attentionColumn;
            if (index < array->count())
                array->setValue(index, 1.0);
        }
    }
    return array;
}

// The mark a request's decode call leaves at its position: one of seven values no cache holds,
// shifted by one from each request to the next.
double stateMark(std::int64_t request, std::int64_t position) {
    // Gives 0.125 to 0.875 in steps of 0.125, which float16 holds exactly, so reading back with an
    // exact comparison works. Request 1 at position 5 gives 0.875 and request 2 at the same
    // position 0.125. Marks repeat for requests seven apart.
    return 0.125 * static_cast<double>(1 + (request + position) % 7);
}

// Each layer's first value of positions 0 ..< end (element position × 64): the caches' below the
// prefill length, the request's marks from it on.
bool holdsTheRequest(const platform::ml::MLState& state, std::int64_t request,
                     std::int64_t prefillLength, std::int64_t end) {
    // The flat index position × 64 stays in the first row and first head as long as position is
    // below 1024. There a cache's expected value is 1 for keys and −1 for values, since the
    // element is a multiple of 64. With end = 0 nothing is compared and the result is true.
    for (std::int64_t layer = 0; layer < lmLayers; ++layer) {
        for (const bool keys : {true, false}) {
            const auto buffer = state.multiArray(cacheStateName(keys, layer));
            for (std::int64_t position = 0; position < end; ++position) {
                const auto element = position * 64;
                const double expected = position < prefillLength ? cacheValue(element, keys)
                                                                 : stateMark(request, position);
                if (buffer->value(element) != expected)
                    return false;
            }
        }
    }
    return true;
}

void markPosition(platform::ml::MLState& state, std::int64_t request, std::int64_t position) {
    for (std::int64_t layer = 0; layer < lmLayers; ++layer) {
        for (const bool keys : {true, false}) {
            state.multiArray(cacheStateName(keys, layer))
                ->setValue(position * 64, stateMark(request, position));
        }
    }
}

// The returned function keeps its own copy of the options and shares ownership of the mutex and
// log, so it stays valid after this builder returns.
platform::ml::ProgrammaticModel prefillModel(const ScriptedLanguageModelOptions& options,
                                             std::shared_ptr<std::mutex> mutex,
                                             std::shared_ptr<LanguageModelLog> log) {
    const auto type = options.outputType;
    // Follows the cacheLayers option, while the decode model has 30 layers of state whatever the
    // option says; another value therefore gives caches that don't match the decode states.
    const MLShape cacheShape = stackedCacheShape(options.cacheLayers, lmLayerShape);
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {2, 256, lmHidden}),
         MLFeatureDescription::multiArray("input_len", MLMultiArrayDataType::int32, {1})},
        declaredExcept(
            {MLFeatureDescription::multiArray("logits", type, {2, 1, lmVocabulary}),
             MLFeatureDescription::multiArray("align_attn", type, {3, 2, lmKeys}),
             MLFeatureDescription::multiArray("kv_k", MLMultiArrayDataType::float16, cacheShape),
             MLFeatureDescription::multiArray("kv_v", MLMultiArrayDataType::float16, cacheShape)},
            options.omittedPrefillOutputs));
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) {
        // Runs before the lock is taken, so a script may itself call lastLog without deadlocking
        // on the non-recursive mutex. The script must be set, because calling an empty
        // std::function throws.
        const auto step = options.script(0);
        {
            const std::lock_guard lock(*mutex);
            // This count doubles as the request number that decode marks are derived from. The
            // per-request count and stateIntact start afresh here, whereas decodeCalls, stepEmbeds
            // and curLens keep growing across requests, and stateSeeded holds its old value until
            // the next first decode.
            log->prefillCalls += 1;
            log->requestDecodeCalls = 0;
            log->stateIntact = true;
            log->prefillEmbeds =
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue());
            log->inputLen = static_cast<std::int32_t>(
                input.featureValue("input_len")->multiArrayValue()->value(0));
        }
        return answeredExcept(
            {{"logits", MLFeatureValue::fromMultiArray(scriptedLogits(step, options))},
             {"align_attn", MLFeatureValue::fromMultiArray(scriptedAttention(
                                step, options.prefillAttentionCount, 2, options.outputType))},
             {"kv_k", MLFeatureValue::fromMultiArray(
                          broadcastCache(options.cacheLayers, lmLayerShape, true))},
             {"kv_v", MLFeatureValue::fromMultiArray(
                          broadcastCache(options.cacheLayers, lmLayerShape, false))}},
            options.omittedPrefillOutputs);
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel decodeModel(const ScriptedLanguageModelOptions& options,
                                            std::shared_ptr<std::mutex> mutex,
                                            std::shared_ptr<LanguageModelLog> log) {
    const auto type = options.outputType;
    auto states = cacheStates(lmLayers, lmLayerShape);
    // Both options use the same "calls" tensor, so it is declared once even when both are set.
    if (options.countsCallsInState || options.callsOfEachRequest) {
        states.push_back(
            MLFeatureDescription::state("calls", MLMultiArrayDataType::float32, MLShape{1}));
    }
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("inputs_embeds", MLMultiArrayDataType::float32,
                                          {2, 1, lmHidden}),
         MLFeatureDescription::multiArray("cur_len", MLMultiArrayDataType::int32, {1})},
        declaredExcept({MLFeatureDescription::multiArray("logits", type, {2, 1, lmVocabulary}),
                        MLFeatureDescription::multiArray("align_attn", type, {3, lmKeys})},
                       options.omittedDecodeOutputs),
        std::move(states));
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState* state) {
        std::int64_t call = 0;
        std::int64_t request = 0;
        std::int64_t prefillLength = 0;
        const auto curLen =
            static_cast<std::int32_t>(input.featureValue("cur_len")->multiArrayValue()->value(0));
        {
            // Copies what the call needs out of the log under one lock, so the state work below
            // can run unlocked. The pre-increment makes the first decode call 1, as 0 belongs to
            // the prefill.
            const std::lock_guard lock(*mutex);
            log->decodeCalls += 1;
            call = ++log->requestDecodeCalls;
            request = log->prefillCalls;
            prefillLength = log->inputLen;
            // Has to happen before markPosition writes into the state, and only on the first call,
            // when the state should still be as seeded.
            if (call == 1)
                log->stateSeeded = holdsTheCaches(*state, lmLayers);
            log->stepEmbeds.push_back(
                valuesOf<float>(*input.featureValue("inputs_embeds")->multiArrayValue()));
            log->curLens.push_back(curLen);
        }
        bool intact = true;
        if (options.readsAndWritesState) {
            // Check first, then mark: the position at cur_len is not yet written by this request.
            // With a prefill length of 10, the first call (cur_len 10) compares positions 0 to 9
            // with the caches and marks 10; the second (cur_len 11) also expects the mark at 10. A
            // skipped position fails later, since neither zero nor a cache value is a mark.
            intact = holdsTheRequest(*state, request, prefillLength, curLen);
            markPosition(*state, request, curLen);
        }
        // Replaces the log's count with the one in the state: a tensor holding 0 yields call 1,
        // then 2. This branch comes first, so when both options are set the count is not verified.
        if (options.callsOfEachRequest) {
            const auto calls = state->multiArray("calls");
            call = static_cast<std::int64_t>(calls->value(0)) + 1;
            calls->setValue(0, static_cast<double>(call));
        } else if (options.countsCallsInState) {
            const auto calls = state->multiArray("calls");
            // The third decode must find 2 here. The new count is written even after a mismatch,
            // and an earlier failure of the cache check is kept.
            intact = intact && calls->value(0) == static_cast<double>(call - 1);
            calls->setValue(0, static_cast<double>(call));
        }
        // Only ever clears the flag, so one bad call stays visible until the next prefill resets
        // it.
        if (!intact) {
            const std::lock_guard lock(*mutex);
            log->stateIntact = false;
        }
        // The script is not consulted for a failed call, so generation under test ends early
        // instead of carrying on with plausible tokens.
        const auto step = intact ? options.script(call) : favouring(lmStop);
        return answeredExcept(
            {{"logits", MLFeatureValue::fromMultiArray(scriptedLogits(step, options))},
             {"align_attn", MLFeatureValue::fromMultiArray(scriptedAttention(
                                step, options.decodeAttentionCount, 1, options.outputType))}},
            options.omittedDecodeOutputs);
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

// Equal values in both rows make their difference 0 at this token, so guidance that scales that
// difference leaves it at 60.
ScriptedLanguageStep favouring(std::int32_t token, std::int64_t attentionColumn) {
    return {{{token, 60.0f, 60.0f}}, attentionColumn};
}

ScriptedLanguageModelOptions scriptedBy(
    std::function<ScriptedLanguageStep(std::int64_t call)> script) {
    ScriptedLanguageModelOptions options;
    options.script = std::move(script);
    return options;
}

LanguageModelLog ScriptedLanguageModel::lastLog() const {
    // The copy is made before the lock is released, so the caller gets a consistent snapshot that
    // later calls don't change.
    const std::lock_guard lock(*mutex);
    return *log;
}

ScriptedLanguageModel loadScriptedLanguageModel(const std::filesystem::path& folder,
                                                const std::string& prefix,
                                                ScriptedLanguageModelOptions options) {
    ScriptedLanguageModel model;
    // The mutex and log must exist before the models are built, because each builder copies these
    // pointers into its function.
    model.mutex = std::make_shared<std::mutex>();
    model.log = std::make_shared<LanguageModelLog>();
    model.prefill = parakeet::loadProgrammaticModel(folder, prefix + "-prefill",
                                                    prefillModel(options, model.mutex, model.log));
    model.decode = parakeet::loadProgrammaticModel(folder, prefix + "-decode",
                                                   decodeModel(options, model.mutex, model.log));
    return model;
}

}  // namespace testsupport::chatterbox
