/*
 * Turns the chunks of one set-up into audio frames, strictly one after the other. generate
 * occupies the executor for the whole stream and calls generateStreamChunk per chunk, which
 * normalizes the text, conditions the cache, plans the frames and hands a frame source to the
 * common frame loop. The Mimi state and the noise generator go in by reference, so each chunk
 * continues from where the one before left them.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingGenerator.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsKeyValueFrameSource.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"

namespace sonavex::PocketTtsSynthesizer {

StreamingGenerator::StreamingGenerator(Setup setup) : setup_(std::move(setup)) {}

void StreamingGenerator::generate(const FrameStream::Continuation& continuation) {
    executor_.isolated([&] {
        try {
            const auto chunkCount = static_cast<std::int64_t>(setup_.chunks.size());
            for (std::int64_t chunkIndex = 0; chunkIndex < chunkCount; ++chunkIndex) {
                // False means the task was cancelled. Leaving the loop then still reaches finish()
                // below, so cancellation ends the stream without an error.
                if (!generateStreamChunk(setup_, chunkIndex, setup_.mimiState, setup_.rng,
                                         chunkArrays_, continuation)) {
                    break;
                }
            }
            continuation.finish();
        } catch (...) {
            // Caught inside the isolated block, so a failing chunk reaches the stream's consumer
            // as its final error.
            continuation.finish(std::current_exception());
        }
    });
}

bool generateStreamChunk(const StreamingGenerator::Setup& setup, std::int64_t chunkIndex,
                         MimiState& mimiState, SeededRNG& rng, KVCacheState& chunkArrays,
                         const FrameStream::Continuation& continuation) {
    const auto chunkCount = static_cast<std::int64_t>(setup.chunks.size());
    const TextChunk& chunk = setup.chunks[chunkIndex];
    // The mid-sentence flag keeps a continued piece from being capitalized and closed with a full
    // stop.
    const NormalizedText normalized =
        normalizeText(chunk.text, chunk.isMidSentence, setup.language);
    const std::string chunkLabel = "Stream chunk " + std::to_string(chunkIndex + 1);
    logger().info(chunkLabel + "/" + std::to_string(chunkCount) + ": '" + normalized.text + "'");
    KVCacheState kv = prefillKVCacheInto(chunkArrays, setup.voiceData,
                                         embedText(normalized.text, *setup.constants),
                                         setup.constants->bosBeforeVoice, *setup.condModel,
                                         setup.condLayerKeys, setup.condPrefill.fastPrefill());

    // The plan starts at the position the prefill reached, because voice and text have already
    // used up that much of the cache. The frame limit comes from the chunk's words before
    // normalization: ten words give (10 + 2) * 12.5 = 150 frames.
    const FramePlan plan = FramePlan::make(kvCachePosition(kv), estimateMaxFrames(chunk.text),
                                           normalized.framesAfterEos);
    KeyValueFrameSource source(kv, *setup.stepModel, setup.flowlmLayerKeys, setup.bosEmb,
                               setup.constants->bosEmbedding, *setup.flowModel, setup.temperature,
                               rng);
    return generateChunkFrames(plan, source,
                               {.mimiState = mimiState,
                                .mimiModel = *setup.mimiModel,
                                .mimiKeys = setup.mimiKeys,
                                .frames = continuation,
                                .chunkIndex = chunkIndex,
                                .chunkCount = chunkCount,
                                .utteranceIndex = std::nullopt,
                                .logger = logger(),
                                .label = chunkLabel});
}

}  // namespace sonavex::PocketTtsSynthesizer
