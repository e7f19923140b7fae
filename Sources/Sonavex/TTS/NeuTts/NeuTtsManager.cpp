/*
 * Serves speech requests with NeuTTS, loading the models once and running a synthesizer over them
 * for each call. speakRequest checks the request and fills in the fixed choices, synthesize sees
 * that the models are there and makes the audio, and initialize does the loading. models_ is read
 * and written only under the executor's isolation, which is given up during the slow load.
 */
#include "Sonavex/TTS/NeuTts/NeuTtsManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsSynthesizer.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

namespace {

std::string wholeMilliseconds(double seconds) {
    return std::to_string(static_cast<std::int64_t>(seconds * 1000));
}

// For example, 176 codes of 480 samples are 84,480 samples, and over 24,000 that is 3.52 s. The
// max keeps the division defined when no token was drawn.
std::string neuTtsTimingLine(const NeuTtsSynthesizer::Result& result) {
    const double audioSeconds =
        static_cast<double>(result.samples.size()) / NeuTtsConstants::sampleRate;
    const double perToken = result.decodeSeconds * 1000 / std::max(result.generatedTokenCount, 1);
    return "Synthesized " + platform::text::fixedDecimal(audioSeconds, 2) + "s (" +
           std::to_string(result.codeCount) + " codes): prefill " +
           wholeMilliseconds(result.prefillSeconds) + "ms, decode " +
           platform::text::fixedDecimal(perToken, 1) + "ms/token, codec " +
           wholeMilliseconds(result.codecSeconds) + "ms";
}

}  // namespace

NeuTtsManager::NeuTtsManager() : logger_("NeuTtsManager") {}

void NeuTtsManager::initialize(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        if (models_)
            return;
        // Another call can pass the test above while this load runs. The result therefore stays in
        // a local and reaches models_ only once isolation is back, and a load that throws leaves
        // models_ untouched.
        auto loaded = executor_.suspendIsolation(
            [&] { return NeuTtsModels::load(std::nullopt, progressHandler); });
        models_ = std::move(loaded);
        logger_.info("NeuTTS-2E models ready");
    });
}

NeuTtsManager::Audio NeuTtsManager::synthesize(std::string_view text, std::string_view speaker,
                                               std::string_view emotion, float temperature,
                                               int topK, std::uint64_t seed) {
    return executor_.isolated([&] {
        // initialize enters the executor again from inside this isolated block, so nested entry
        // must stay possible. It either returns with models_ set or throws, which makes the
        // dereference below valid.
        if (!models_)
            initialize();
        const NeuTtsSynthesizer synthesizer(*models_);
        auto result =
            synthesizer.synthesize(text, speaker, emotion, temperature, topK, seed, executor_);
        // The timing line reads the sample count, so it must be built before the samples are moved
        // out.
        logger_.info(neuTtsTimingLine(result));
        return Audio{std::move(result.samples), NeuTtsConstants::sampleRate};
    });
}

void NeuTtsManager::loadModels() {
    initialize();
}

SynthesizedAudio NeuTtsManager::speakRequest(const SpeechSynthesisRequest& request,
                                             const SynthesisProgressHandler& progress) {
    // Both refusals come before synthesize, so a request that cannot be spoken never starts a
    // download or a load.
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        throw TTSError::processingFailed("NeuTTS speaks text, not phonemes");
    }
    if (isBlankText(request.text)) {
        throw NeuTtsSynthesisError::emptyText();
    }
    const std::string_view speaker =
        request.voice.name.empty() ? NeuTtsConstants::defaultSpeaker : request.voice.name;
    Audio audio = synthesize(request.text, speaker, NeuTtsConstants::defaultEmotion,
                             NeuTtsConstants::temperature, NeuTtsConstants::topK, request.seed);
    if (progress) {
        progress({1, 1});
    }
    return audio;
}

}  // namespace sonavex
