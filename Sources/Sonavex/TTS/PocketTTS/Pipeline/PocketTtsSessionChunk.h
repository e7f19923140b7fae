#pragma once

#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"

// A session's chunks on the key-value-cache models: every chunk starts from its own copy of the
// cache the voice left, so the voice is conditioned once per session and never consumed. The
// copy goes into arrays the session keeps for it from chunk to chunk, which saves touching some
// 4 MB of fresh memory per layer at every chunk.
namespace sonavex {

// The key-value path's own fixed parts. The factory fills every one; a chunk refuses to run
// without the conditioner, the step and flow models, their keys and the voice's cache.
struct PocketTtsKeyValueSessionParts {
    using Model = std::shared_ptr<platform::ml::MLModel>;

    // The conditioner step model (one row per call).
    Model condModel;
    PocketTtsSynthesizer::PocketTtsBatchedPrefill condPrefill;
    Model stepModel;
    Model flowModel;
    std::optional<PocketTtsLayerKeys> condLayerKeys;
    std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
    // The cache right after the voice; chunks copy it and never write it.
    std::optional<PocketTtsSynthesizer::KVCacheState> voiceKVSnapshot;
    // [32] float32: the BOS embedding every flow-LM step takes.
    std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
};

// One chunk: normalize, tokenize and embed its text; copy the voice's cache into `chunkCache`
// (whatever a model left there) and prefill the text into the copy, batched when the batched
// model and its keys are there, else row by row through the conditioner; then flow-LM step, flow
// decoding on the running generator's noise and Mimi decoding per frame until the chunk's frame
// plan ends it. Logs "Session chunk {i}: '{normalized}'" and "Session chunk {i} EOS at step
// {step}".
//
// Throws processingFailed "PocketTTS session misconfigured: IO models missing" before anything
// when a part is missing, the exhaustion message when the cache bounded the chunk before its
// speech and tail ended (not after cancellation), and passes the models' and the copy's errors.
// A failed step leaves the Mimi state as it was.
void generateKeyValueChunk(const PocketTtsKeyValueSessionParts& parts,
                           PocketTtsSynthesizer::KVCacheState& chunkCache,
                           const PocketTtsSessionChunkPlace& place,
                           const PocketTtsSessionFixed& fixed, PocketTtsSessionRunning& running,
                           const PocketTtsSynthesizer::FrameStream::Continuation& frames);

}  // namespace sonavex
