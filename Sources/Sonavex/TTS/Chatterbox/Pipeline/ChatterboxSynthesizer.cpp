/*
 * Turns one text into audio samples by running a prefill model once, a stateful decode model token
 * by token, and a flow and vocoder stage over the collected tokens. synthesize refuses a bad
 * language, guidance weight or text length before a model runs, then seeds a borrowed decode state
 * from the prefill's caches and passes the first logits and alignment rows to decodeSpeechTokens.
 * That loop mixes the guidance rows, consults the alignment analyzer, samples, and feeds the token
 * back to get the next logits. One random generator runs through the loop and on into rendering,
 * so the order of draws is part of the result.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxSynthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxAlignmentAnalyzer.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxPrefillInputs.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
namespace constants = ChatterboxConstants;

constexpr std::int64_t guidanceWidth = constants::outputVocabSize;
// The prefill's keys and values are seeded from separate arrays, each with this many values per
// layer, so the factor 2 stands for the two guidance rows and not for the key and value pair.
constexpr std::int64_t cacheLayerElements =
    2 * constants::kvHeads * constants::maxContext * constants::headDim;
// The last cache position the decode model can write.
constexpr std::int64_t lastCachePosition = constants::maxContext - 1;

std::string lowerCasedCode(std::string_view language) {
    std::string code(language);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) {
        // Plain arithmetic on ASCII letters keeps the result independent of the process locale;
        // every other byte passes through unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return code;
}

// Both guidance rows of a "logits" output.
std::vector<float> guidanceLogits(const MLMultiArray& logits) {
    auto values = ChatterboxMLSupport::floatBuffer(logits);
    // mixGuidance reads up to index 2 × 8194 − 1 = 16387 without a check of its own, so a short
    // buffer has to stop here. A longer one is accepted and its tail is not read.
    if (static_cast<std::int64_t>(values.size()) < 2 * guidanceWidth) {
        throw ChatterboxError::processingFailed("logits holds " + std::to_string(values.size()) +
                                                " values, " + std::to_string(2 * guidanceWidth) +
                                                " needed");
    }
    return values;
}

// mixed[j] = L[j] + weight × (L[j] − L[8194 + j]), in one pass.
void mixGuidance(const std::vector<float>& logits, float weight, std::vector<float>& mixed) {
    // With weight 0.5, a conditioned 2 and an unconditioned 1 give 2.5; for finite logits, weight
    // 0 leaves the conditioned row as it is. The entries of mixed are assigned by index, so it
    // must already have guidanceWidth of them.
    const float* conditioned = logits.data();
    const float* unconditioned = conditioned + guidanceWidth;
    for (std::int64_t j = 0; j < guidanceWidth; ++j) {
        mixed[static_cast<std::size_t>(j)] =
            conditioned[j] + weight * (conditioned[j] - unconditioned[j]);
    }
}

// The text ids with the start and stop text tokens around them.
std::vector<std::int32_t> chatterboxTextIds(const ChatterboxTokenizer& tokenizer,
                                            std::string_view text, const std::string& language) {
    const auto encoded = tokenizer.encode(ChatterboxTokenizer::puncNorm(text), language);
    std::vector<std::int32_t> ids;
    // The two extra ids count towards the text length that synthesize holds against the prefill
    // limit.
    ids.reserve(encoded.size() + 2);
    ids.push_back(static_cast<std::int32_t>(constants::startTextToken));
    ids.insert(ids.end(), encoded.begin(), encoded.end());
    ids.push_back(static_cast<std::int32_t>(constants::stopTextToken));
    return ids;
}

// What the loop hands back: 50 speech tokens followed by a stop give 50 entries in speech but 51
// decodeSteps, because every sampled token counts as a step.
struct DecodedSpeech {
    std::vector<std::int32_t> speech;
    std::int64_t decodeSteps = 0;
};

// The guided decode loop from the prefill's outputs; the state is already seeded.
DecodedSpeech decodeSpeechTokens(const ChatterboxModels& models, platform::ml::MLState& state,
                                 std::vector<float> logits,
                                 std::vector<std::vector<float>> alignRows,
                                 ChatterboxAlignmentAnalyzer& analyzer, std::int64_t prefillLength,
                                 const ChatterboxSampling& sampling, SplitMix64& rng,
                                 platform::concurrency::ActorExecutor& isolation) {
    // Each step takes one cache position after the prefill: 100 prefill rows give min(1023 − 100,
    // 1000) = 923 steps, at positions 100 to 1022. The loop tests its limit only at the end of a
    // round, so this must be at least 1, which the caller's 256-row bound on prefillLength
    // ensures.
    const std::int64_t maxSteps =
        std::min(lastCachePosition - prefillLength, constants::maxNewTokens);
    // The start token gives the analyzer a previous token on the first step. This list keeps every
    // sampled id for the repetition penalty, including those left out of decoded.speech.
    std::vector<std::int32_t> generated{static_cast<std::int32_t>(constants::startSpeechToken)};
    generated.reserve(static_cast<std::size_t>(maxSteps) + 1);
    DecodedSpeech decoded;
    decoded.speech.reserve(static_cast<std::size_t>(maxSteps));
    std::vector<float> mixed(static_cast<std::size_t>(guidanceWidth));

    const auto stepEmbeds = ChatterboxPrefillInputs::makeStepEmbeds();
    const auto curLen = int32Input({1}, 0);
    // Built once and passed to every prediction: each step rewrites the two arrays in place, so
    // the loop depends on the provider sharing their storage.
    const platform::ml::MLDictionaryFeatureProvider stepInput({
        {"inputs_embeds", MLFeatureValue::fromMultiArray(stepEmbeds)},
        {"cur_len", MLFeatureValue::fromMultiArray(curLen)},
    });

    for (std::int64_t step = 0;; ++step) {
        // Has to be refilled on each round, because the sampler leaves its penalized and scaled
        // values in this buffer.
        mixGuidance(logits, sampling.cfgWeight, mixed);
        // Runs before the sampler rescales mixed, and generated.back() is still the token of the
        // previous round here.
        analyzer.step(mixed, alignRows, generated.back());
        const auto token = static_cast<std::int32_t>(
            sampleSpeechToken(mixed, generated, sampling.temperature, sampling.repetitionPenalty,
                              sampling.minP, sampling.topP, rng));
        generated.push_back(token);
        // The stop token is recorded and counted, but never embedded or run through the model.
        // Sampled on the first step, it leaves speech empty, which synthesize reports as an error.
        if (token == constants::stopSpeechToken) {
            decoded.decodeSteps = step + 1;
            return decoded;
        }
        // An id at or above this bound that is not the stop token yields no speech, yet it is
        // still fed back and uses up a step.
        if (token < constants::speechVocabSize) {
            decoded.speech.push_back(token);
        }

        ChatterboxPrefillInputs::fillStepEmbeds(*stepEmbeds, *models.tables, token, step);
        const std::int64_t position = prefillLength + step;
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(position);
        // Between two decode steps: a cancelled request goes no further.
        platform::concurrency::checkCancellation();
        // Other work may run on the caller's actor during this call. The input arrays are local to
        // this request and the state is held through its lease, so that work does not share them.
        const auto output =
            isolation.suspendIsolation([&] { return models.decode->prediction(stepInput, state); });
        const auto [stepLogits, attention] = ChatterboxMLSupport::requiredOutputs<2>(
            *output, {"logits", "align_attn"}, "decode outputs missing");
        logits = guidanceLogits(*stepLogits);
        // The prefill decides how many rows the first analyzer step gets; from here on there is
        // one row per step.
        alignRows.resize(1);
        // position + 1 counts the cache positions filled once this run has added its own.
        ChatterboxPrefillInputs::decodeAlignRow(ChatterboxMLSupport::floatBuffer(*attention),
                                                position + 1, alignRows[0]);
        if (step + 1 == maxSteps) {
            decoded.decodeSteps = maxSteps;
            return decoded;
        }
    }
}

}  // namespace

ChatterboxSynthesizer::ChatterboxSynthesizer(ChatterboxModels models)
    : models_(std::move(models)),
      states_(std::make_shared<ChatterboxDecodeStateKeeper>(constants::layerCount)) {}

ChatterboxSynthesizer::Result ChatterboxSynthesizer::synthesize(
    std::string_view text, std::string_view language, const ChatterboxSampling& sampling,
    std::uint64_t seed, platform::concurrency::ActorExecutor& isolation) const {
    const std::string code = lowerCasedCode(language);
    if (!constants::supportedLanguages().contains(code)) {
        throw ChatterboxError::unsupportedLanguage(code);
    }
    // A NaN weight makes every mixed logit NaN, and for such input the sampler returns index 0
    // rather than failing, so the weight is checked up front.
    if (!std::isfinite(sampling.cfgWeight)) {
        throw ChatterboxError::processingFailed("cfgWeight " + std::to_string(sampling.cfgWeight) +
                                                " is not a finite number");
    }
    const auto ids = chatterboxTextIds(*models_.tokenizer, text, code);
    const auto textCount = static_cast<std::int64_t>(ids.size());
    const auto conditioning = models_.voice->condEmb.rows;
    // With 34 conditioning rows and 20 text ids this is 34 + 20 + 2 = 56. The same voice leaves
    // room for 256 − 2 − 34 = 220 ids, start and stop tokens included.
    const std::int64_t prefillLength = conditioning + textCount + 2;
    if (prefillLength > constants::prefillLength) {
        throw ChatterboxError::textTooLong(textCount, constants::prefillLength - 2 - conditioning);
    }

    Result result;
    const platform::ml::MLDictionaryFeatureProvider prefillInput({
        {"inputs_embeds",
         MLFeatureValue::fromMultiArray(
             ChatterboxPrefillInputs::buildPrefillEmbeds(*models_.tables, *models_.voice, ids))},
        {"input_len", MLFeatureValue::fromMultiArray(int32Input({1}, prefillLength))},
    });
    platform::concurrency::checkCancellation();
    const auto prefillStart = platform::time::uptimeNanos();
    const auto prefillOutput =
        isolation.suspendIsolation([&] { return models_.prefill->prediction(prefillInput); });
    const auto [logits, attention, keys, values] = ChatterboxMLSupport::requiredOutputs<4>(
        *prefillOutput, {"logits", "align_attn", "kv_k", "kv_v"}, "prefill outputs missing");
    result.timings.prefillSeconds = platform::time::uptimeSecondsSince(prefillStart);

    // Declared outside the lease block because the rendering stage continues the same sequence
    // after decoding.
    SplitMix64 rng(seed);
    DecodedSpeech decoded;
    {
        // Given back as soon as the last decode step has run, so that a request overlapping
        // this one's flow and vocoder stage finds it.
        const auto lease = states_->lend(*models_.decode);
        // Must come before the first decode run, which writes at prefillLength and relies on the
        // positions below it holding this prompt.
        ChatterboxMLSupport::seedState(lease.state(), *keys, *values, constants::layerCount,
                                       cacheLayerElements);
        const auto decodeStart = platform::time::uptimeNanos();
        ChatterboxAlignmentAnalyzer analyzer(conditioning, conditioning + textCount,
                                             constants::stopSpeechToken);
        decoded =
            decodeSpeechTokens(models_, lease.state(), guidanceLogits(*logits),
                               ChatterboxPrefillInputs::prefillAlignRows(
                                   ChatterboxMLSupport::floatBuffer(*attention), prefillLength),
                               analyzer, prefillLength, sampling, rng, isolation);
        result.timings.decodeSeconds = platform::time::uptimeSecondsSince(decodeStart);
    }
    result.timings.decodeSteps = decoded.decodeSteps;

    const auto speechCount = static_cast<std::int64_t>(decoded.speech.size());
    if (speechCount == 0) {
        throw ChatterboxError::processingFailed("no speech tokens generated");
    }
    const auto promptCount = static_cast<std::int64_t>(models_.voice->promptTokens.size());
    // Decoding may yield more tokens than the flow bucket holds, so the count can only be checked
    // now. A prompt of 150 leaves 500 − 150 = 350, and 400 generated tokens are refused.
    if (promptCount + speechCount > constants::flowTokenBucket) {
        throw ChatterboxError::generationTooLong(speechCount,
                                                 constants::flowTokenBucket - promptCount);
    }

    const ChatterboxFlowVocoder stage(models_.flow, models_.vocoder,
                                      {constants::flowTokenBucket, constants::melFrameBucket});
    auto rendered = stage.render(*models_.voice, decoded.speech, rng, isolation);
    result.samples = std::move(rendered.samples);
    result.timings.flowSeconds = rendered.flowSeconds;
    result.timings.vocoderSeconds = rendered.vocoderSeconds;
    result.speechTokenCount = speechCount;
    return result;
}

}  // namespace sonavex
