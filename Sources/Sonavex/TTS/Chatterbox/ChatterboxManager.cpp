#include "Sonavex/TTS/Chatterbox/ChatterboxManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex {

namespace {

// Whole milliseconds, truncated.
std::string chatterboxMilliseconds(double seconds) {
    return std::to_string(static_cast<std::int64_t>(seconds * 1000.0));
}

std::string chatterboxTimingLine(const ChatterboxSynthesizer::Result& result) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f",
                  static_cast<double>(result.samples.size()) /
                      static_cast<double>(ChatterboxConstants::sampleRate));
    char perToken[32];
    std::snprintf(perToken, sizeof perToken, "%.1f",
                  result.decodeSeconds * 1000.0 /
                      static_cast<double>(std::max<std::int64_t>(result.decodeSteps, 1)));
    return "Synthesized " + std::string(duration) + "s (" +
           std::to_string(result.speechTokenCount) + " tokens): prefill " +
           chatterboxMilliseconds(result.prefillSeconds) + "ms, decode " + perToken +
           "ms/token, flow " + chatterboxMilliseconds(result.flowSeconds) + "ms, vocoder " +
           chatterboxMilliseconds(result.vocoderSeconds) + "ms";
}

}  // namespace

const AppLogger& ChatterboxManager::logger() {
    static const AppLogger shared("ChatterboxManager");
    return shared;
}

void ChatterboxManager::initialize(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        if (models_) {
            return;
        }
        auto loaded = executor_.suspendIsolation(
            [&] { return ChatterboxModels::load(std::nullopt, progressHandler); });
        models_ = std::move(loaded);
        logger().info("Chatterbox Multilingual models ready");
    });
}

ChatterboxManager::Audio ChatterboxManager::synthesize(std::string_view text,
                                                       std::string_view language,
                                                       const ChatterboxSampling& sampling,
                                                       std::uint64_t seed) {
    return executor_.isolated([&] {
        if (!models_) {
            initialize();
        }
        if (!models_) {
            throw ChatterboxError::processingFailed("models unavailable");
        }
        const ChatterboxSynthesizer synthesizer(*models_);
        auto result = synthesizer.synthesize(text, language, sampling, seed, executor_);
        logger().info(chatterboxTimingLine(result));
        return Audio{std::move(result.samples), ChatterboxConstants::sampleRate};
    });
}

}  // namespace sonavex
