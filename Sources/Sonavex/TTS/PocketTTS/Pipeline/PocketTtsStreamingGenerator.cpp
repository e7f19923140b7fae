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

StreamingGenerator::StreamingGenerator(Setup setup)
    : setup_(std::move(setup)), chunkCount_(static_cast<std::int64_t>(setup_.chunks.size())) {}

void StreamingGenerator::generate(const FrameStream::Continuation& continuation) {
    executor_.isolated([&] {
        try {
            for (std::int64_t chunkIndex = 0; chunkIndex < chunkCount_; ++chunkIndex) {
                if (!generateChunk(chunkIndex, continuation)) {
                    break;
                }
            }
            continuation.finish();
        } catch (...) {
            continuation.finish(std::current_exception());
        }
    });
}

bool StreamingGenerator::generateChunk(std::int64_t chunkIndex,
                                       const FrameStream::Continuation& continuation) {
    const TextChunk& chunk = setup_.chunks[chunkIndex];
    const NormalizedText normalized =
        normalizeText(chunk.text, chunk.isMidSentence, setup_.language);
    const std::string chunkLabel = "Stream chunk " + std::to_string(chunkIndex + 1);
    logger().info(chunkLabel + "/" + std::to_string(chunkCount_) + ": '" + normalized.text + "'");
    KVCacheState kv =
        prefillKVCache(setup_.voiceData, embedText(normalized.text, *setup_.constants),
                       setup_.constants->bosBeforeVoice, *setup_.condModel, setup_.condLayerKeys,
                       setup_.condPrefill.fastPrefill());

    const FramePlan plan = FramePlan::make(kvCachePosition(kv), estimateMaxFrames(chunk.text),
                                           normalized.framesAfterEos);
    KeyValueFrameSource source(kv, *setup_.stepModel, setup_.flowlmLayerKeys, setup_.bosEmb,
                               setup_.constants->bosEmbedding, *setup_.flowModel,
                               setup_.temperature, setup_.rng);
    return generateChunkFrames(plan, source,
                               {.mimiState = setup_.mimiState,
                                .mimiModel = *setup_.mimiModel,
                                .mimiKeys = setup_.mimiKeys,
                                .frames = continuation,
                                .chunkIndex = chunkIndex,
                                .chunkCount = chunkCount_,
                                .utteranceIndex = std::nullopt,
                                .logger = logger(),
                                .label = chunkLabel});
}

}  // namespace sonavex::PocketTtsSynthesizer
