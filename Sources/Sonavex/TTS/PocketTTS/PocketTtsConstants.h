#pragma once

#include <cstdint>
#include <string_view>

// The fixed numbers of the Pocket synthesizer's models and of its generation.
namespace sonavex::PocketTtsConstants {

// Sample rate in Hz of all synthesized audio and of cloning input.
inline constexpr std::int64_t audioSampleRate = 24000;
// Audio samples per generated frame (80 ms at 24 kHz).
inline constexpr std::int64_t samplesPerFrame = 1920;
// Values per latent frame (flow-decoder output, Mimi-decoder input).
inline constexpr std::int64_t latentDim = 32;
// Width of the flow-LM transformer output.
inline constexpr std::int64_t transformerDim = 1024;
// Size of the SentencePiece vocabulary: rows of a pack's text embedding table.
inline constexpr std::int64_t vocabSize = 4001;
// Width of one text-embedding row and of one voice-conditioning frame.
inline constexpr std::int64_t embeddingDim = 1024;
// Integration steps of the flow decoder (the fused model performs them internally).
inline constexpr std::int64_t numLsdSteps = 8;
// Most conditioning rows handed to one prefill call.
inline constexpr std::int64_t condPrefillMaxTokens = 256;
inline constexpr float temperature = 0.7F;
// End-of-speech logit above which a frame counts as end of speech.
inline constexpr float eosThreshold = -4.0F;
// Frames generated after end of speech for a short chunk, and for any other chunk.
inline constexpr std::int64_t shortTextPadFrames = 3;
inline constexpr std::int64_t longTextExtraFrames = 1;
// End-of-speech tail length offered to callers.
inline constexpr std::int64_t extraFramesAfterDetection = 2;
// A chunk that does not continue a sentence and has fewer words than this counts as short.
inline constexpr std::int64_t shortTextWordThreshold = 5;
// Preferred and largest token budgets of one text chunk; the cache room caps the largest further.
inline constexpr std::int64_t preferredTokensPerChunk = 50;
inline constexpr std::int64_t maxTokensPerChunk = 512;
// Positions of the flow-LM key-value cache.
inline constexpr std::int64_t kvCacheMaxLen = 512;
inline constexpr std::string_view defaultVoice = "alba";
// Most frames of a voice prompt (10 s of audio).
inline constexpr std::int64_t voicePromptLength = 125;
// Folder under the synthesis cache root that holds the model repositories.
inline constexpr std::string_view defaultModelsSubdirectory = "Models";

}  // namespace sonavex::PocketTtsConstants
