#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsWholeTextSynthesis.h"

#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                           float temperature, std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    logger().info("PocketTTS synthesizing with custom voice: '" + std::string(text) + "'");
    const std::uint64_t start = platform::time::uptimeNanos();
    // Appended as they come: a grown buffer's spare room is address space the process never
    // touches, so the peak stays near the samples themselves.
    std::vector<float> samples;
    std::int64_t frameCount = 0;
    {
        FrameStream stream =
            synthesizeStreaming(text, voiceData, temperature, seed, maxTokensPerChunk, language);
        while (auto frame = stream.next()) {
            samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
            ++frameCount;
        }
    }
    // A cancelled caller sees the stream end early; what it got is no recording.
    platform::concurrency::checkCancellation();
    const double elapsed = platform::time::uptimeSecondsSince(start);
    logger().info("Generated " + std::to_string(frameCount) + " frames in " +
                  platform::text::fixedDecimal(elapsed, 2) + "s");

    if (deEss) {
        PocketTtsSynthesizer::deEss(samples);
    }
    std::vector<std::uint8_t> audio =
        AudioWAV::data(samples, static_cast<double>(PocketTtsConstants::audioSampleRate), true);
    logger().info(
        "Audio duration: " +
        platform::text::fixedDecimal(static_cast<double>(samples.size()) /
                                         static_cast<double>(PocketTtsConstants::audioSampleRate),
                                     2) +
        "s");
    return {std::move(audio), std::move(samples), frameCount, std::nullopt};
}

SynthesisResult synthesize(std::string_view text, std::string_view voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    const PocketTtsVoiceData voiceData = Context::requiredModelStore().voiceData(voice);
    return synthesize(text, voiceData, temperature, seed, deEss, maxTokensPerChunk, language);
}

}  // namespace sonavex::PocketTtsSynthesizer
