/*
 * Turns one text into audio samples by running three models in sequence: prefill, a stateful
 * decode loop, and the codec. synthesize builds the prompt ids, runs prefill once, and carries its
 * logits into the first draw and its caches into a new decode state. Each further draw uses the
 * logits of the decode step before it, so the loop alternates between sampling and prediction. The
 * drawn ids are then filtered to codes, which decodeCodes turns into samples. Models are shared
 * between calls, while state, sampler, generator and input arrays belong to a single call.
 */
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsSynthesizer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsStateSeeding.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsTopKSampler.h"
#include "Sonavex/TTS/Shared/ModelArrayTransfer.h"

namespace sonavex {

namespace {

namespace ml = platform::ml;

constexpr std::string_view stopToken = "<|SPEECH_GENERATION_END|>";
// The last position the decode model's cache takes a token at.
constexpr int lastDecodePosition = NeuTtsConstants::maxContext - 2;

std::shared_ptr<ml::MLMultiArray> int32Array(ml::MLShape shape) {
    return ml::MLMultiArray::make(std::move(shape), ml::MLMultiArrayDataType::int32);
}

// The speaker must match a preset exactly before it becomes part of a file name, so an arbitrary
// string never reaches the path. The full path is passed to the decoder as the name its errors
// carry.
NeuTtsPrompt::SpeakerReference readSpeakerReference(const std::filesystem::path& repoDir,
                                                    std::string_view speaker) {
    const auto& speakers = NeuTtsConstants::speakers;
    if (std::find(speakers.begin(), speakers.end(), speaker) == speakers.end())
        throw NeuTtsPrompt::PromptError::unknownSpeaker(std::string(speaker));
    const auto file = repoDir / "samples" / (std::string(speaker) + ".json");
    return NeuTtsPrompt::decodeSpeakerReference(platform::files::readContents(file), file.string());
}

struct PrefillOutputs {
    std::shared_ptr<ml::MLMultiArray> logits;
    std::shared_ptr<ml::MLMultiArray> kvK;
    std::shared_ptr<ml::MLMultiArray> kvV;
};

}  // namespace

NeuTtsSynthesizer::NeuTtsSynthesizer(NeuTtsModels models) : models_(std::move(models)) {}

// Translates transfer faults into the pipeline's error. A wrong element type is reported by its
// raw value instead of the output's name; other faults carry the name the caller gave.
void NeuTtsSynthesizer::readFloats(const ml::MLMultiArray& array, std::string_view outputName,
                                   std::vector<float>& values) {
    try {
        ModelArrayTransfer::readFloats(array, values);
    } catch (const ModelArrayTransfer::Fault& fault) {
        if (fault.kind() == ModelArrayTransfer::Fault::Kind::unexpectedDataType)
            throw SynthesisError::missingOutput("unexpected dataType " +
                                                std::to_string(fault.dataTypeRawValue()));
        throw SynthesisError::missingOutput(std::string(outputName));
    }
}

// Suits a one-off read such as the codec's audio. The token loop calls readFloats directly, so
// that one vector serves all its steps.
std::vector<float> NeuTtsSynthesizer::floatBuffer(const ml::MLMultiArray& array,
                                                  std::string_view outputName) {
    std::vector<float> values;
    readFloats(array, outputName, values);
    return values;
}

NeuTtsSynthesizer::Result NeuTtsSynthesizer::synthesize(
    std::string_view text, std::string_view speaker, std::string_view emotion, float temperature,
    int topK, std::uint64_t seed, platform::concurrency::ActorExecutor& isolation) const {
    const NeuTtsBpeTokenizer& tokenizer = *models_.tokenizer;
    const auto reference = readSpeakerReference(models_.repoDir, speaker);
    const auto promptIds = NeuTtsPrompt::buildIds(tokenizer, text, reference, emotion);
    const auto promptLength = static_cast<int>(promptIds.size());
    // Looked up before the prefill, so a tokenizer without the stop token fails before a
    // prediction is spent on it.
    const auto stop = tokenizer.tokenId(stopToken);
    if (!stop)
        throw NeuTtsPrompt::PromptError::missingSpecialToken(std::string(stopToken));

    platform::concurrency::checkCancellation();
    Result result;
    const std::uint64_t prefillStart = platform::time::uptimeNanos();
    auto inputIds = int32Array({1, NeuTtsConstants::prefillLength});
    // buildIds refuses prompts above the prefill window, so the ids fit this array. The model
    // learns from input_len where the prompt ends.
    std::copy(promptIds.begin(), promptIds.end(), inputIds->data<std::int32_t>());
    const auto inputLength = int32Input({1}, promptLength);
    const ml::MLDictionaryFeatureProvider prefillInputs(
        ml::MLFeatureDictionary{{"input_ids", ml::MLFeatureValue::fromMultiArray(inputIds)},
                                {"input_len", ml::MLFeatureValue::fromMultiArray(inputLength)}});
    const auto prefillOutputs =
        isolation.suspendIsolation([&] { return models_.prefill->prediction(prefillInputs); });
    // An absent output comes back as a null pointer, so all three are tested before one is
    // dereferenced.
    const PrefillOutputs prefill{multiArrayOutput(*prefillOutputs, "logits_last"),
                                 multiArrayOutput(*prefillOutputs, "kv_k"),
                                 multiArrayOutput(*prefillOutputs, "kv_v")};
    if (!prefill.logits || !prefill.kvK || !prefill.kvV)
        throw SynthesisError::missingOutput("logits_last/kv_k/kv_v");
    result.prefillSeconds = platform::time::uptimeSecondsSince(prefillStart);

    // A new state for each call keeps the caches of overlapping requests apart, which matters
    // because isolation is given up during predictions. Seeding falls between the two timers, so
    // it counts towards neither prefillSeconds nor decodeSeconds.
    const auto state = models_.decode->makeState();
    NeuTtsStateSeeding::seedState(*state, *prefill.kvK, *prefill.kvV);

    const std::uint64_t decodeStart = platform::time::uptimeNanos();
    SplitMix64 generator(seed);
    NeuTtsTopKSampler sampler;
    std::vector<float> logits;
    // The prefill's logits already predict the token after the prompt, so the first draw needs no
    // decode step.
    readFloats(*prefill.logits, "logits_last", logits);
    auto tokenInput = int32Array({1, 1});
    auto positionInput = int32Array({1});
    // The provider is built once around these two arrays. Each turn of the loop overwrites their
    // single element in place, so the writes must come before the prediction.
    const ml::MLDictionaryFeatureProvider decodeInputs(
        ml::MLFeatureDictionary{{"input_ids", ml::MLFeatureValue::fromMultiArray(tokenInput)},
                                {"cur_len", ml::MLFeatureValue::fromMultiArray(positionInput)}});
    std::vector<std::int32_t> generated;
    generated.reserve(static_cast<std::size_t>(NeuTtsConstants::maxContext - promptLength));
    // Position is where the token drawn in this turn is fed. With a 768-token prompt the first
    // token goes to 768 and the last possible one to 2046, which makes at most 1279 draws.
    for (int position = promptLength;; ++position) {
        // The size is read before the draw: with a minimum of 50, sizes 0 to 49 exclude the stop
        // token, so the 51st draw is the first that can end the speech.
        const bool stopAllowed =
            generated.size() >= static_cast<std::size_t>(NeuTtsConstants::minNewTokens);
        const std::int32_t token =
            sampler.sample(logits, topK, temperature, stopAllowed ? std::nullopt : stop, generator);
        // Recorded before the stop test, so the stop token is part of generatedTokenCount but is
        // not fed to the decode model.
        generated.push_back(token);
        if (token == *stop)
            break;
        tokenInput->data<std::int32_t>()[0] = token;
        positionInput->data<std::int32_t>()[0] = position;
        // Between two decode steps: a cancelled request goes no further.
        platform::concurrency::checkCancellation();
        const auto outputs = isolation.suspendIsolation(
            [&] { return models_.decode->prediction(decodeInputs, *state); });
        const auto stepLogits = multiArrayOutput(*outputs, "logits");
        if (!stepLogits)
            throw SynthesisError::missingOutput("logits");
        // Replaces the previous logits, which the next turn samples from.
        readFloats(*stepLogits, "logits", logits);
        if (position == lastDecodePosition)
            break;
    }
    result.decodeSeconds = platform::time::uptimeSecondsSince(decodeStart);
    result.generatedTokenCount = static_cast<int>(generated.size());

    // Tokens that are not speech can be drawn too, since the sampler excludes nothing but the stop
    // token. They are dropped here, so codeCount can be smaller than generatedTokenCount.
    const auto codes = NeuTtsPrompt::extractCodes(tokenizer, generated);
    if (codes.empty())
        throw SynthesisError::noSpeechGenerated();
    result.codeCount = static_cast<int>(codes.size());
    const std::uint64_t codecStart = platform::time::uptimeNanos();
    result.samples = decodeCodes(codes, isolation);
    result.codecSeconds = platform::time::uptimeSecondsSince(codecStart);
    return result;
}

std::vector<float> NeuTtsSynthesizer::decodeCodes(
    std::span<const std::int32_t> codes, platform::concurrency::ActorExecutor& isolation) const {
    // With 2500 codes the input has shape [1, 2000] and the last 500 are left out without an
    // error. synthesize never passes an empty span, because it throws noSpeechGenerated first.
    const auto count =
        std::min(codes.size(), static_cast<std::size_t>(NeuTtsConstants::maxCodecCodes));
    auto input = int32Array({1, static_cast<std::int64_t>(count)});
    std::copy_n(codes.begin(), count, input->data<std::int32_t>());
    const ml::MLDictionaryFeatureProvider inputs(
        ml::MLFeatureDictionary{{"codes", ml::MLFeatureValue::fromMultiArray(input)}});
    const auto outputs =
        isolation.suspendIsolation([&] { return models_.codec->prediction(inputs); });
    const auto audio = multiArrayOutput(*outputs, "audio");
    if (!audio)
        throw SynthesisError::missingOutput("audio");
    return floatBuffer(*audio, "audio");
}

}  // namespace sonavex
