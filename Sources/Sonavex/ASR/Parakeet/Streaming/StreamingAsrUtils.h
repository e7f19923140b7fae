#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Sonavex/ASR/Shared/Tokenizer.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

// What the chunk-by-chunk streaming recognizers share: buffering converted audio, resetting
// the common state, decoding what remains at the end of a stream and rendering token ids.
namespace StreamingAsrUtils {

// Converts the buffer to the converter's target (a buffer already in it is copied) and appends
// its first channel to `samples`. A conversion failure is thrown and nothing is appended.
void appendAudio(const platform::audio::PCMBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& samples);

void resetSharedState(std::vector<float>& audioBuffer, std::vector<int>& accumulatedTokenIds,
                      int& processedChunks);

// False at once for an empty buffer. Otherwise pads the buffer with zeros to at least
// `chunkSamples`, hands its first `chunkSamples` samples to `processChunk` (whose failure is
// thrown, the padded buffer kept) and empties it.
bool processRemainingAudio(std::vector<float>& audioBuffer, std::int64_t chunkSamples,
                           const std::function<void(std::span<const float>)>& processChunk);

// The tokenizer's rendering of the ids.
std::string decodeTokens(std::span<const int> tokenIds, const Tokenizer& tokenizer);

}  // namespace StreamingAsrUtils

}  // namespace sonavex
