/*
 * Stateless helpers working on buffers their callers own: new audio is converted and appended, a
 * leftover tail is padded into one last chunk, and token ids are widened to 64 bits for the
 * tokenizer.
 */
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"

namespace sonavex::StreamingAsrUtils {

void appendAudio(const platform::audio::PCMBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& samples) {
    const auto converted = converter.resampleBuffer(buffer);
    samples.insert(samples.end(), converted.begin(), converted.end());
}

void resetSharedState(std::vector<float>& audioBuffer, std::vector<int>& accumulatedTokenIds,
                      int& processedChunks) {
    audioBuffer.clear();
    accumulatedTokenIds.clear();
    processedChunks = 0;
}

bool processRemainingAudio(std::vector<float>& audioBuffer, std::int64_t chunkSamples,
                           const std::function<void(std::span<const float>)>& processChunk) {
    if (audioBuffer.empty()) {
        return false;
    }
    if (static_cast<std::int64_t>(audioBuffer.size()) < chunkSamples) {
        audioBuffer.resize(static_cast<std::size_t>(chunkSamples), 0.0f);
    }
    // The view covers exactly one chunk. With 3,000 buffered samples and a chunk of 2,560, the
    // last 440 would be cleared without being processed, so whole chunks must be drained before
    // this call.
    processChunk(std::span<const float>(audioBuffer).first(static_cast<std::size_t>(chunkSamples)));
    audioBuffer.clear();
    return true;
}

std::string decodeTokens(std::span<const int> tokenIds, const Tokenizer& tokenizer) {
    std::vector<std::int64_t> ids(tokenIds.begin(), tokenIds.end());
    return tokenizer.decode(ids);
}

}  // namespace sonavex::StreamingAsrUtils
