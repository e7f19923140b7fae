#pragma once

#include <cstdint>
#include <string_view>

#include "Sonavex/ModelNames/ChatterboxNanoOutputCapacity.h"

// The fixed dimensions, token ids and sampling defaults the Chatterbox Nano models are exported
// with. None is shared with the multilingual Chatterbox models.
namespace sonavex::ChatterboxNanoConstants {

inline constexpr std::int64_t sampleRate = 24000;
// 20 ms of audio per mel frame.
inline constexpr std::int64_t samplesPerMelFrame = 480;
inline constexpr std::int64_t prefillLength = 512;
inline constexpr std::int64_t maxContext = 1536;
inline constexpr std::int64_t hiddenSize = 768;
inline constexpr std::int64_t layerCount = 12;
inline constexpr std::int64_t kvHeads = 12;
inline constexpr std::int64_t headDim = 64;
// Least rows of the text embedding table.
inline constexpr std::int64_t textVocabSize = 50276;
// Its speech embedding row closes the prefill.
inline constexpr std::int64_t startSpeechToken = 6561;
inline constexpr std::int64_t stopSpeechToken = 6562;
// Real speech tokens are 0 … 6560.
inline constexpr std::int64_t speechVocabSize = 6561;
// Scores per step (speech tokens, start, stop); least rows of the speech embedding table.
inline constexpr std::int64_t outputVocabSize = 6563;
inline constexpr std::int64_t silenceToken = 4299;
// Silence tokens appended after generation, before the flow model.
inline constexpr std::int64_t silenceTokenCount = 3;
// The standard capacity's windows.
inline constexpr std::int64_t flowTokenBucket = 500;
inline constexpr std::int64_t melFrameBucket = 1000;
// Channels of the vocoder's phase and noise inputs.
inline constexpr std::int64_t hiftHarmonics = 9;
inline constexpr float temperature = 0.8f;
inline constexpr std::int64_t topK = 1000;
inline constexpr float topP = 0.95f;
inline constexpr float repetitionPenalty = 1.2f;
inline constexpr std::int64_t maxNewTokens = 1000;
inline constexpr std::string_view defaultVoice = "default";

// Values in one layer's key or value cache.
inline constexpr std::int64_t layerCacheCount = kvHeads * maxContext * headDim;

}  // namespace sonavex::ChatterboxNanoConstants

namespace sonavex {

// The flow model's token window: 500 for standard, 1,000 for extended.
std::int64_t flowTokenBucket(ChatterboxNanoOutputCapacity capacity);

// The flow output's and vocoder input's mel frames: 1,000 for standard, 2,000 for extended.
std::int64_t melFrameBucket(ChatterboxNanoOutputCapacity capacity);

// Speech tokens the language model may generate after a voice prompt of `promptTokens`: the
// flow window less the prompt and the silence tokens appended later, never below 0.
std::int64_t generationBudget(ChatterboxNanoOutputCapacity capacity, std::int64_t promptTokens);

}  // namespace sonavex
