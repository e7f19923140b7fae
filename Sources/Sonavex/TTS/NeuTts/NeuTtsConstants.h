#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The numbers of the NeuTTS family: the speech-code language model's windows and cache, the
// codec's rate, the preset speakers and emotions, and the choices offered to callers (which
// nothing applies on its own).
namespace sonavex::NeuTtsConstants {

// Output sample rate in Hz, and audio samples per codec code.
inline constexpr int sampleRate = 24000;
inline constexpr int hopLength = 480;
// Codec code values, and speech tokens (one per code value, consecutive ids).
inline constexpr std::int32_t codebookSize = 65536;
// The prefill model's prompt window, and the positions of the decode model's key/value cache.
inline constexpr int prefillLength = 768;
inline constexpr int maxContext = 2048;
// The most codes decoded in one codec call (40 s of audio).
inline constexpr int maxCodecCodes = 2000;
// Offered to callers.
inline constexpr float temperature = 1.0F;
inline constexpr int topK = 50;
// Tokens generated before the end-of-speech token may be drawn.
inline constexpr int minNewTokens = 50;

inline constexpr std::array<std::string_view, 4> speakers = {"emily", "paul", "sophie", "steven"};
inline constexpr std::array<std::string_view, 7> emotions = {
    "angry", "disgusted", "fearful", "happy", "neutral", "sad", "surprised"};
inline constexpr std::string_view defaultSpeaker = "emily";
inline constexpr std::string_view defaultEmotion = "neutral";

// The language model: key/value state tensors per kind, heads and values per head. A layer's
// cache is kvHeads × maxContext × headDim values, in the same element order in the prefill
// outputs and in the decode state.
inline constexpr int layerCount = 28;
inline constexpr int kvHeads = 4;
inline constexpr int headDim = 128;
inline constexpr std::int64_t layerCacheElements =
    std::int64_t{kvHeads} * maxContext * headDim;  // 1,048,576

}  // namespace sonavex::NeuTtsConstants
