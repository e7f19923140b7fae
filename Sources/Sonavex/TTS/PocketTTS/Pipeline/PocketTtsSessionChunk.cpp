/*
 * Turns one piece of text into audio frames on the key-value-cache models. The cache is rebuilt
 * for each chunk from the voice's snapshot plus the chunk's text, so nothing spoken earlier is in
 * it. What does carry over is in `running`: the Mimi state and the noise generator. The filled
 * cache sets the frame plan, and the frame source and the session's frame output then drive the
 * shared per-frame loop.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionChunk.h"

#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsKeyValueFrameSource.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex {

namespace {

namespace synthesizer = PocketTtsSynthesizer;

// `condPrefill` is left out on purpose: without the batched model the text is conditioned row by
// row, so its absence must not fail a chunk.
bool keyValuePartsComplete(const PocketTtsKeyValueSessionParts& parts) {
    return parts.condModel && parts.stepModel && parts.flowModel && parts.condLayerKeys &&
           parts.flowlmLayerKeys && parts.voiceKVSnapshot && parts.bosEmb;
}

// The voice's cache copied into the chunk's arrays, then conditioned on the chunk's text rows.
// The models' outputs replace the copy's arrays in the state returned, not in `chunkCache`.
synthesizer::KVCacheState keyValueChunkCache(const PocketTtsKeyValueSessionParts& parts,
                                             synthesizer::KVCacheState& chunkCache,
                                             const std::vector<std::vector<float>>& rows) {
    // Has to come before conditioning, which appends the text after the voice; arrays still
    // holding an earlier chunk would put the text behind the wrong content.
    synthesizer::copyKVCacheState(*parts.voiceKVSnapshot, chunkCache);
    synthesizer::KVCacheState cache = chunkCache;
    synthesizer::conditionOnRows(rows, cache, *parts.condModel, *parts.condLayerKeys,
                                 parts.condPrefill.fastPrefill());
    return cache;
}

}  // namespace

void generateKeyValueChunk(const PocketTtsKeyValueSessionParts& parts,
                           synthesizer::KVCacheState& chunkCache,
                           const PocketTtsSessionChunkPlace& place,
                           const PocketTtsSessionFixed& fixed, PocketTtsSessionRunning& running,
                           const synthesizer::FrameStream::Continuation& frames) {
    // Guards the dereferences of the optionals and model pointers below.
    if (!keyValuePartsComplete(parts)) {
        throw PocketTTSError::processingFailed(
            "PocketTTS session misconfigured: IO models missing");
    }
    const synthesizer::NormalizedText normalized =
        synthesizer::normalizeText(place.text, place.isMidSentence, fixed.language);
    const std::string chunkLabel = "Session chunk " + std::to_string(place.chunkIndex);
    pocketTtsSessionLogger().info(chunkLabel + ": '" + normalized.text + "'");
    synthesizer::KVCacheState cache = keyValueChunkCache(
        parts, chunkCache, synthesizer::embedText(normalized.text, *fixed.constants));

    // The position is read after the prefill, so it counts both voice and text, and the plan sees
    // only the room really left for frames. The frame estimate takes the text as cut, while the
    // tail after end of speech comes from normalization.
    const synthesizer::FramePlan plan = synthesizer::FramePlan::make(
        synthesizer::kvCachePosition(cache), synthesizer::estimateMaxFrames(place.text),
        normalized.framesAfterEos);
    synthesizer::KeyValueFrameSource source(cache, *parts.stepModel, *parts.flowlmLayerKeys,
                                            parts.bosEmb, fixed.constants->bosEmbedding,
                                            *parts.flowModel, fixed.temperature, running.rng);
    // The output refers to `chunkLabel` instead of owning it, so the label is a named local that
    // lives until the frames are done.
    synthesizer::generateChunkFrames(
        plan, source, sessionChunkFrameOutput(place, fixed, running, frames, chunkLabel));
}

}  // namespace sonavex
