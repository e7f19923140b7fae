#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingGenerator.h"

#include <exception>
#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"

namespace sonavex::PocketTtsSynthesizer {

namespace ml = platform::ml;
using platform::concurrency::isCurrentTaskCancelled;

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
    logger().info("Stream chunk " + std::to_string(chunkIndex + 1) + "/" +
                  std::to_string(chunkCount_) + ": '" + normalized.text + "'");
    const std::vector<int> ids = normalized.text.empty()
                                     ? std::vector<int>{}
                                     : setup_.constants->tokenizer.encode(normalized.text);
    const auto embeddings = embedTokens(ids, setup_.constants->textEmbedTable);
    KVCacheState kv =
        prefillKVCache(setup_.voiceData, embeddings, setup_.constants->bosBeforeVoice,
                       *setup_.condModel, setup_.condLayerKeys, setup_.condPrefill.fastPrefill());

    const FramePlan plan = FramePlan::make(kvCachePosition(kv), estimateMaxFrames(chunk.text),
                                           normalized.framesAfterEos);
    // Split-form step models take the BOS embedding as their first sequence; unified ones get
    // it through "bos_emb" and start from NaN.
    auto firstSequence = setup_.flowlmLayerKeys.vCacheKeys
                             ? createSequenceFromLatent(setup_.constants->bosEmbedding)
                             : createNaNSequence();
    const auto eosStep = runFrameLoop(chunkIndex, plan, kv, std::move(firstSequence), continuation);
    if (isCurrentTaskCancelled()) {
        return false;
    }
    if (plan.exhaustsCache(eosStep)) {
        throw plan.exhaustionError();
    }
    return true;
}

std::optional<std::int64_t> StreamingGenerator::runFrameLoop(
    std::int64_t chunkIndex, const FramePlan& plan, KVCacheState& kv,
    std::shared_ptr<ml::MLMultiArray> sequence, const FrameStream::Continuation& continuation) {
    std::optional<std::int64_t> eosStep;
    for (std::int64_t step = 0; step < plan.frameLimit; ++step) {
        if (isCurrentTaskCancelled()) {
            break;
        }
        const FlowLMStepOutput out =
            runFlowLMStep(sequence, setup_.bosEmb, kv, *setup_.stepModel, setup_.flowlmLayerKeys);
        if (!eosStep && isEndOfSpeech(out.eosLogit)) {
            eosStep = step;
            logger().info("Stream chunk " + std::to_string(chunkIndex + 1) + " EOS at step " +
                          std::to_string(step));
        }
        if (plan.stopsAt(step, eosStep)) {
            break;
        }
        const Latent latent =
            flowDecode(*out.transformerOut, setup_.temperature, *setup_.flowModel, setup_.rng);
        // The Mimi state changes only when the whole step succeeded.
        std::vector<float> samples =
            runMimiDecoder(latent, setup_.mimiState, *setup_.mimiModel, setup_.mimiKeys);
        continuation.yield(AudioFrame{std::move(samples), step, chunkIndex, chunkCount_, {}});
        sequence = createSequenceFromLatent(latent);
    }
    return eosStep;
}

}  // namespace sonavex::PocketTtsSynthesizer
