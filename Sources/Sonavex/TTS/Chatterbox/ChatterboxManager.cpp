/*
 * Runs load and synthesis requests on one executor around an optional synthesizer, which is empty
 * until a load succeeds. A generic speech request is checked first, then takes the same path as a
 * direct synthesize call, which loads the models on demand. Isolation is given up during slow
 * work, so state read before such a point may have changed after it.
 */
#include "Sonavex/TTS/Chatterbox/ChatterboxManager.h"

#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

const AppLogger& ChatterboxManager::logger() {
    static const AppLogger shared("ChatterboxManager");
    return shared;
}

void ChatterboxManager::initialize(const DownloadProgressHandler& progressHandler) {
    // synthesize calls this from within its own isolated block, so it relies on the executor
    // accepting a nested call.
    executor_.isolated([&] {
        if (synthesizer_) {
            return;
        }
        // Other calls can run while the load is under way. If it throws, emplace is not reached
        // and synthesizer_ keeps what it had.
        auto loaded = executor_.suspendIsolation(
            [&] { return ChatterboxModels::load(std::nullopt, progressHandler); });
        synthesizer_.emplace(std::move(loaded));
        logger().info("Chatterbox Multilingual models ready");
    });
}

ChatterboxManager::Audio ChatterboxManager::synthesize(std::string_view text,
                                                       std::string_view language,
                                                       const ChatterboxSampling& sampling,
                                                       std::uint64_t seed) {
    return executor_.isolated([&] {
        if (!synthesizer_) {
            initialize();
        }
        if (!synthesizer_) {
            throw ChatterboxError::processingFailed("models unavailable");
        }
        // A copy sharing the models and the kept state, so that a second load finishing
        // meanwhile cannot take them away from this request.
        const ChatterboxSynthesizer synthesizer = *synthesizer_;
        auto result = synthesizer.synthesize(text, language, sampling, seed, executor_);
        // The sample count has to be read here, before the samples are moved into the returned
        // audio.
        logger().info(chatterboxTimingLine(static_cast<std::int64_t>(result.samples.size()),
                                           result.speechTokenCount, result.timings));
        return Audio{std::move(result.samples), ChatterboxConstants::sampleRate};
    });
}

void ChatterboxManager::loadModels() {
    initialize();
}

SynthesizedAudio ChatterboxManager::speakRequest(const SpeechSynthesisRequest& request,
                                                 const SynthesisProgressHandler& progress) {
    // Both refusals come before synthesize, so a request that cannot be spoken does not start a
    // model load.
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        throw TTSError::processingFailed("Chatterbox speaks text, not phonemes");
    }
    if (isBlankText(request.text)) {
        throw ChatterboxError::processingFailed("text is empty");
    }
    Audio audio = synthesize(request.text,
                             request.language ? std::string_view(*request.language)
                                              : ChatterboxConstants::defaultLanguage,
                             {}, request.seed);
    // The handler may be empty, and it hears of the single chunk only once synthesis has
    // succeeded.
    if (progress) {
        progress({1, 1});
    }
    return audio;
}

}  // namespace sonavex
