#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// One recording of a whole text: the frame stream read to its end, joined, optionally
// de-essed and encoded as WAV.
namespace sonavex::PocketTtsSynthesizer {

struct SynthesisResult {
    // 16-bit mono PCM WAV at 24 kHz, peak-normalized.
    std::vector<std::uint8_t> audio;
    // The joined frames at 24 kHz (de-essed when asked), not normalized.
    std::vector<float> samples;
    // Frames received; each holds 1,920 samples.
    std::int64_t frameCount = 0;
    // Left empty by every synthesis path.
    std::optional<std::int64_t> eosStep;
};

// Speaks `text` in `voiceData` through synthesizeStreaming (its set-up errors pass through).
// An error that ends the stream is thrown and the frames before it are dropped. A synthesis
// whose calling task is cancelled throws platform::concurrency::CancellationError rather than
// return what it had as the recording.
SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                           float temperature, std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language);

// The same with a built-in voice from the bound store (its voiceData errors pass through).
SynthesisResult synthesize(std::string_view text, std::string_view voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language);

}  // namespace sonavex::PocketTtsSynthesizer
