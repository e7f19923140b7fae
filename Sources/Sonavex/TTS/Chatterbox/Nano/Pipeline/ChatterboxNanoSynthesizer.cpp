/*
 * Turns one text into audio samples in a fixed order of stages. The text becomes token ids, one
 * prefill call reads the conditioning, text and start rows together, a loop then samples one token
 * at a time and feeds it back to the decode model, and a flow and vocoder stage renders the
 * collected speech tokens. The prefill's key and value outputs seed a state made afresh for each
 * request, which carries the context from one decode step to the next. One random generator runs
 * through sampling and then rendering, so changing the number or order of draws changes the audio
 * for a given seed.
 */
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSynthesizer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoPunctuation.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace nanoConstants = ChatterboxNanoConstants;

// The scores of a "logits" output: exactly one per output token, so that every sample has a
// speech embedding row.
std::vector<float> nanoLogits(const MLMultiArray& logits, const char* model) {
    auto values = ChatterboxMLSupport::floatBuffer(logits);
    if (static_cast<std::int64_t>(values.size()) != nanoConstants::outputVocabSize)
        throw ChatterboxError::processingFailed(
            std::string(model) + " logits hold " + std::to_string(values.size()) +
            " values, expected " + std::to_string(nanoConstants::outputVocabSize));
    return values;
}

// Copies the first hiddenSize values of a row. Rows start cols values apart, so the row must lie
// inside the table and cols must be at least hiddenSize; the destination needs room for hiddenSize
// floats.
void copyNanoRow(const ChatterboxTables::Table& table, std::int64_t row, float* destination) {
    const auto begin = table.values.begin() + row * table.cols;
    std::copy(begin, begin + nanoConstants::hiddenSize, destination);
}

// Lays the rows out back to back: conditioning, text, then the start token. With 100 conditioning
// rows and 20 ids they take rows 0 to 99, 100 to 119 and 120. The caller must already have checked
// that this sum fits prefillLength, because the copies below write by row number alone.
std::shared_ptr<MLMultiArray> nanoPrefillEmbeds(const ChatterboxNanoModels& models,
                                                const std::vector<std::int64_t>& ids) {
    auto embeds = MLMultiArray::make({1, nanoConstants::prefillLength, nanoConstants::hiddenSize},
                                     MLMultiArrayDataType::float32);
    float* rows = embeds->data<float>();
    // The rows after the start token keep these zeros as padding; the input_len passed beside this
    // array tells the model how many rows count.
    std::fill(rows, rows + nanoConstants::prefillLength * nanoConstants::hiddenSize, 0.0f);
    std::int64_t row = 0;
    const auto& conditioning = models.voice->condEmb;
    for (std::int64_t r = 0; r < conditioning.rows; ++r)
        copyNanoRow(conditioning, r, rows + nanoConstants::hiddenSize * row++);
    for (const std::int64_t id : ids)
        copyNanoRow(models.tables->textEmb, id, rows + nanoConstants::hiddenSize * row++);
    copyNanoRow(models.tables->speechEmb, nanoConstants::startSpeechToken,
                rows + nanoConstants::hiddenSize * row);
    return embeds;
}

// What the loop hands back. The stop token is not in speech but is counted in decodeSteps: 40
// speech tokens followed by a stop give 41 steps, though the decode model ran only 40 times.
struct NanoDecoded {
    std::vector<std::int32_t> speech;
    std::int64_t decodeSteps = 0;
};

// Alternates between sampling from the current logits and running the model on the sampled token,
// starting from the prefill's logits. It takes the logits by value because the sampler rewrites
// them in place. The state must have been seeded from the same prefill that produced these logits
// and prefillLength.
NanoDecoded decodeNanoSpeech(const ChatterboxNanoModels& models, platform::ml::MLState& state,
                             std::vector<float> logits, std::int64_t prefillLength,
                             const ChatterboxNanoSamplingSettings& settings, SplitMix64& rng,
                             platform::concurrency::ActorExecutor& isolation) {
    // The first bound keeps cur_len within the context. With the header's figures a full prefill
    // of 512 rows still leaves 1,023 steps, so the limit of 1,000 new tokens is the one that
    // applies.
    const std::int64_t maxSteps =
        std::min(nanoConstants::maxContext - 1 - prefillLength, nanoConstants::maxNewTokens);
    const std::int64_t budget = generationBudget(
        models.capacity, static_cast<std::int64_t>(models.voice->promptTokens.size()));
    // Stands in for the history on the first draw, so the repetition penalty then falls on the
    // start token. Once a token has been generated the start token is no longer part of the
    // history.
    const std::vector<std::int64_t> startOnly{nanoConstants::startSpeechToken};
    std::vector<std::int64_t> generated;
    NanoDecoded decoded;

    auto stepEmbeds =
        MLMultiArray::make({1, 1, nanoConstants::hiddenSize}, MLMultiArrayDataType::float32);
    const auto curLen = int32Input({1}, 0);
    // Built once for the whole loop. Each step rewrites stepEmbeds and curLen in place, which
    // relies on the feature values referring to these arrays and not to copies.
    const platform::ml::MLDictionaryFeatureProvider stepInput({
        {"inputs_embeds", MLFeatureValue::fromMultiArray(stepEmbeds)},
        {"cur_len", MLFeatureValue::fromMultiArray(curLen)},
    });
    for (std::int64_t step = 0; step < maxSteps; ++step) {
        const auto token = static_cast<std::int64_t>(sampleChatterboxNanoToken(
            logits, generated.empty() ? startOnly : generated, settings, rng));
        generated.push_back(token);
        // Checked before the model runs, since nothing would sample the logits that follow a stop.
        if (token == nanoConstants::stopSpeechToken) {
            decoded.decodeSteps = step + 1;
            return decoded;
        }
        // Other tokens at or above speechVocabSize, such as the start token, are left out of the
        // speech but still enter the history and go back to the model as input.
        if (token < nanoConstants::speechVocabSize)
            decoded.speech.push_back(static_cast<std::int32_t>(token));
        const auto speechCount = static_cast<std::int64_t>(decoded.speech.size());
        // Exactly budget tokens still pass; the next one fails here, before another prediction is
        // spent on it.
        if (speechCount > budget)
            throw ChatterboxError::generationTooLong(speechCount, budget);

        copyNanoRow(models.tables->speechEmb, token, stepEmbeds->data<float>());
        // The position of the row being fed in. The prefill filled positions 0 to prefillLength -
        // 1, so after a prefill of 121 rows the first sampled token goes in at 121 and the next at
        // 122.
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(prefillLength + step);
        // Between two decode steps: a cancelled request goes no further.
        platform::concurrency::checkCancellation();
        // A single row goes in per call; the earlier context reaches the model through the state,
        // so the calls must follow the order of the tokens.
        const auto output =
            isolation.suspendIsolation([&] { return models.decode->prediction(stepInput, state); });
        const auto [stepLogits] =
            ChatterboxMLSupport::requiredOutputs<1>(*output, {"logits"}, "decode outputs missing");
        logits = nanoLogits(*stepLogits, "decode");
    }
    // Reaching the step limit without a stop is not an error: the speech gathered so far is
    // returned and rendered.
    decoded.decodeSteps = maxSteps;
    return decoded;
}

}  // namespace

ChatterboxNanoSynthesizer::ChatterboxNanoSynthesizer(ChatterboxNanoModels models)
    : models_(std::move(models)) {}

ChatterboxNanoSynthesizer::Result ChatterboxNanoSynthesizer::synthesize(
    std::string_view text, const ChatterboxNanoSamplingSettings& settings, std::uint64_t seed,
    platform::concurrency::ActorExecutor& isolation) const {
    const auto ids = models_.tokenizer->encode(ChatterboxNanoPunctuation::puncNorm(text));
    const auto textCount = static_cast<std::int64_t>(ids.size());
    const auto conditioning = models_.voice->condEmb.rows;
    // The extra row is the start token's. This check has to come before nanoPrefillEmbeds, which
    // writes rows without a bound of its own. With 100 conditioning rows the longest text that
    // fits is 411 ids.
    const std::int64_t prefillLength = conditioning + textCount + 1;
    if (prefillLength > nanoConstants::prefillLength)
        throw ChatterboxError::textTooLong(textCount,
                                           nanoConstants::prefillLength - 1 - conditioning);

    Result result;
    const platform::ml::MLDictionaryFeatureProvider prefillInput({
        {"inputs_embeds", MLFeatureValue::fromMultiArray(nanoPrefillEmbeds(models_, ids))},
        {"input_len", MLFeatureValue::fromMultiArray(int32Input({1}, prefillLength))},
    });
    platform::concurrency::checkCancellation();
    // The clock starts after the input arrays are built, so prefillSeconds covers the prediction
    // and the lookup of its outputs but not the tokenizing or the row copies.
    const auto prefillStart = platform::time::uptimeNanos();
    const auto prefillOutput =
        isolation.suspendIsolation([&] { return models_.prefill->prediction(prefillInput); });
    const auto [logits, keys, values] = ChatterboxMLSupport::requiredOutputs<3>(
        *prefillOutput, {"logits", "kv_k", "kv_v"}, "prefill outputs missing");
    result.timings.prefillSeconds = platform::time::uptimeSecondsSince(prefillStart);

    const auto state = models_.decode->makeState();
    // Must happen before the first decode step, which otherwise would not see the conditioning and
    // the text.
    ChatterboxMLSupport::seedState(*state, *keys, *values, nanoConstants::layerCount,
                                   nanoConstants::layerCacheCount);
    const auto decodeStart = platform::time::uptimeNanos();
    SplitMix64 rng(seed);
    auto decoded = decodeNanoSpeech(models_, *state, nanoLogits(*logits, "prefill"), prefillLength,
                                    settings, rng, isolation);
    result.timings.decodeSeconds = platform::time::uptimeSecondsSince(decodeStart);
    result.timings.decodeSteps = decoded.decodeSteps;
    // Tested before the silence is appended, since afterwards the list would no longer be empty
    // and a request without speech would be rendered as silence.
    if (decoded.speech.empty())
        throw ChatterboxError::processingFailed("no speech tokens generated");
    decoded.speech.insert(decoded.speech.end(), nanoConstants::silenceTokenCount,
                          static_cast<std::int32_t>(nanoConstants::silenceToken));
    const auto flowTokens = static_cast<std::int64_t>(decoded.speech.size());

    const ChatterboxFlowVocoder stage(
        models_.flow, models_.vocoder,
        {flowTokenBucket(models_.capacity), melFrameBucket(models_.capacity)});
    // Takes the same generator after the decode loop has drawn from it, once per sample, so the
    // random numbers used here depend on how many tokens were sampled.
    auto rendered = stage.render(*models_.voice, decoded.speech, rng, isolation);
    result.samples = std::move(rendered.samples);
    result.timings.flowSeconds = rendered.flowSeconds;
    result.timings.vocoderSeconds = rendered.vocoderSeconds;
    result.tokenCount = flowTokens;
    return result;
}

}  // namespace sonavex
