/*
 * Turns long audio into text by decoding overlapping windows one after another and merging their
 * tokens into a single stream. The public entry points meet in the span overload of transcribe,
 * which does its work inside the executor. Tokens become text once, after the last window, so the
 * merge compares ids and not words.
 */
#include "Sonavex/ASR/Canary/CanaryManager.h"

#include <stdexcept>

#include "Sonavex/ASR/Canary/CanaryConfig.h"
#include "Sonavex/ASR/Canary/CanaryText.h"
#include "Sonavex/ASR/Canary/CanaryWindowDecoder.h"
#include "Sonavex/ASR/Shared/LongAudioWindows.h"
#include "Sonavex/ASR/Shared/TokenStreamMerge.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

namespace {

// The sizes given to mergeTokenStreams: it looks at 32 tokens around the seam and needs a shared
// run of 4 to join there.
constexpr std::size_t mergeWindowTokens = 32;
constexpr std::size_t mergeMinMatch = 4;

// Runs inside the constructor's initialiser list, so a manager with an empty prompt never comes
// into being. The window decoder relies on this: it reads the state of the last prompt token to
// predict the first new one.
std::vector<std::int32_t> nonEmpty(std::vector<std::int32_t> prompt) {
    if (prompt.empty()) {
        throw std::invalid_argument("a Canary prompt needs at least one token");
    }
    return prompt;
}

}  // namespace

CanaryManager::CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt)
    : models_(std::move(models)), prompt_(nonEmpty(std::move(prompt))) {}

std::unique_ptr<CanaryManager> CanaryManager::load(CanaryPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    const auto& prompt = CanaryConfig::promptEnTranscribePnc;
    return std::make_unique<CanaryManager>(
        CanaryModels::downloadAndLoad(precision, progressHandler),
        std::vector<std::int32_t>(prompt.begin(), prompt.end()));
}

std::string CanaryManager::transcribe(std::span<const float> audio) {
    return executor_.isolated([&] {
        // Local to the call, so its reused buffers are not shared between transcriptions.
        CanaryWindowDecoder decoder(models_, prompt_);
        std::vector<int> stream;
        for (const auto& window :
             longAudioWindows(static_cast<std::int64_t>(audio.size()), CanaryConfig::maxSamples,
                              CanaryConfig::maxSamples - CanaryConfig::chunkOverlapSamples)) {
            const auto tokens = decoder.decode(audio.subspan(
                static_cast<std::size_t>(window.start), static_cast<std::size_t>(window.length)));
            // The window at sample 0 starts the stream. Later ones share 48,000 samples with the
            // window before, so the speech there is decoded twice and plain appending would repeat
            // it.
            stream = window.start == 0
                         ? tokens
                         : mergeTokenStreams(stream, tokens, mergeWindowTokens, mergeMinMatch);
        }
        return canaryText(stream, *models_.tokenizer);
    });
}

std::string CanaryManager::transcribe(const std::filesystem::path& audioURL) {
    // Conversion happens before the executor is entered, so reading a file does not hold up
    // another transcription.
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribe(samples);
}

}  // namespace sonavex
