#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"
#include "Sonavex/TTS/SynthesisProgress.h"

// One recording of a whole text, set up as a streamed synthesis is: on the key-value models its
// chunks run through the shared chunk loop on the calling thread, each chunk's frames joined end
// to end as soon as it is spoken; on the stateful placement the session's frame stream is read
// to its end. The samples are then optionally de-essed and encoded as WAV.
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

// Speaks `text` in `voiceData` as synthesizeStreaming would (its set-up errors pass through,
// and the frames are the same). An error of a chunk is thrown and the frames before it are
// dropped. A synthesis whose calling task is cancelled throws
// platform::concurrency::CancellationError rather than return what it had as the recording.
// `progress`, when given, hears of every chunk done on the key-value models, and of the whole
// text once on the stateful placement.
SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                           float temperature, std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language,
                           const SynthesisProgressHandler& progress = {});

// The same with a built-in voice from the bound store (its voiceData errors pass through).
SynthesisResult synthesize(std::string_view text, std::string_view voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language);

}  // namespace sonavex::PocketTtsSynthesizer
