/*
 * Runs synthesis requests against one set of models that is loaded on first need and then kept.
 * State is read and written inside the executor's isolation, which is given up during a load. A
 * spoken request is checked first, then goes through synthesize(), which loads if necessary,
 * builds a synthesizer over the models and logs the timings.
 */
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoManager.h"

#include <string>
#include <utility>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSynthesizer.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

ChatterboxNanoManager::ChatterboxNanoManager(ChatterboxNanoOutputCapacity outputCapacity)
    : outputCapacity_(outputCapacity) {}

const AppLogger& ChatterboxNanoManager::logger() {
    static const AppLogger shared("ChatterboxNanoManager");
    return shared;
}

void ChatterboxNanoManager::initialize(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        if (models_)
            return;
        // The result stays in a local while isolation is given up. models_ is assigned only once
        // isolation is held again, and a load that throws never reaches the assignment.
        auto loaded = executor_.suspendIsolation([&] {
            return ChatterboxNanoModels::load(std::nullopt, outputCapacity_, progressHandler);
        });
        models_ = std::move(loaded);
        logger().info("Chatterbox Nano models ready (" + std::string(toString(outputCapacity_)) +
                      " capacity)");
    });
}

ChatterboxNanoManager::Audio ChatterboxNanoManager::synthesize(
    std::string_view text, const ChatterboxNanoSamplingSettings& settings, std::uint64_t seed) {
    return executor_.isolated([&] {
        // initialize() enters the executor again from inside this block, so the code relies on
        // isolation being re-entrant.
        if (!models_)
            initialize();
        if (!models_)
            throw ChatterboxError::processingFailed("models unavailable");
        const ChatterboxNanoSynthesizer synthesizer(*models_);
        // The executor is passed along so that the synthesizer can give up isolation while a model
        // predicts.
        auto result = synthesizer.synthesize(text, settings, seed, executor_);
        // Has to come before the return below, which moves the samples out and would leave their
        // count meaningless.
        logger().info(chatterboxTimingLine(static_cast<std::int64_t>(result.samples.size()),
                                           result.tokenCount, result.timings));
        return Audio{std::move(result.samples), ChatterboxNanoConstants::sampleRate};
    });
}

void ChatterboxNanoManager::loadModels() {
    initialize();
}

SynthesizedAudio ChatterboxNanoManager::speakRequest(const SpeechSynthesisRequest& request,
                                                     const SynthesisProgressHandler& progress) {
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        throw TTSError::processingFailed("Chatterbox Nano speaks text, not phonemes");
    }
    // Checked here because the text normalisation turns an empty string into a spoken sentence of
    // its own. Both refusals come before any model is loaded.
    if (isBlankText(request.text)) {
        throw ChatterboxError::processingFailed("text is empty");
    }
    Audio audio = synthesize(request.text, {}, request.seed);
    if (progress) {
        // The whole request is one chunk, so progress is reported once, after success.
        progress({1, 1});
    }
    return audio;
}

}  // namespace sonavex
