#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace sonavex::ChatterboxConstants {

// The fixed dimensions, token ids, buckets and sampling defaults the multilingual Chatterbox
// models are exported with. The Nano model has constants of its own.
inline constexpr std::int64_t sampleRate = 24000;
// 50 mel frames per second.
inline constexpr std::int64_t samplesPerMelFrame = 480;
inline constexpr std::int64_t prefillLength = 256;
inline constexpr std::int64_t maxContext = 1024;
inline constexpr std::int64_t hiddenSize = 1024;
inline constexpr std::int64_t layerCount = 30;
inline constexpr std::int64_t kvHeads = 16;
inline constexpr std::int64_t headDim = 64;
// Rows of a voice's conditioning embedding as exported; the synthesizer uses the row count of
// the voice it loaded.
inline constexpr std::int64_t condLength = 34;
inline constexpr std::int64_t textVocabSize = 2454;
inline constexpr std::int64_t startTextToken = 255;
inline constexpr std::int64_t stopTextToken = 0;
inline constexpr std::int64_t startSpeechToken = 6561;
inline constexpr std::int64_t stopSpeechToken = 6562;
// Real speech tokens are 0 … 6560.
inline constexpr std::int64_t speechVocabSize = 6561;
inline constexpr std::int64_t outputVocabSize = 8194;
// Prompt plus generated tokens the flow model takes.
inline constexpr std::int64_t flowTokenBucket = 500;
// Mel frames of the flow output and of the vocoder input.
inline constexpr std::int64_t melFrameBucket = 1000;
// Source channels of the vocoder's phase and noise inputs.
inline constexpr std::int64_t hiftHarmonics = 9;
inline constexpr float cfgWeight = 0.5f;
inline constexpr float temperature = 0.8f;
inline constexpr float repetitionPenalty = 2.0f;
inline constexpr float minP = 0.05f;
// 1 switches nucleus filtering off.
inline constexpr float topP = 1.0f;
inline constexpr std::int64_t maxNewTokens = 1000;
inline constexpr std::string_view defaultLanguage = "en";
// Its file is "tables/voice-default.safetensors".
inline constexpr std::string_view defaultVoice = "default";

// The 18 lowercase ISO 639-1 codes the synthesizer speaks.
const std::set<std::string>& supportedLanguages();
// Codes refused like every code outside the supported set, listed for callers that tell the
// two kinds of refusal apart.
const std::set<std::string>& unsupportedLanguages();

}  // namespace sonavex::ChatterboxConstants
