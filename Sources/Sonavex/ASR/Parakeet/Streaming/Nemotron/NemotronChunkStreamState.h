#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronLoudnessGate.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"

namespace sonavex {

// Everything one chunk of a multilingual stream may change, gathered so that a chunk works on a
// copy and the stream takes it only when the chunk succeeds. Arrays are replaced by new ones,
// never written in place, so copying the pointers is enough; a stateful encoder's state is the
// exception, kept in two buffers (NemotronEncoderStateBuffers).
struct NemotronChunkStreamState {
    // Encoder caches carried from chunk to chunk; a stateful encoder keeps its channel and time
    // caches in encoderState instead and only cacheLen here.
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel{};
    std::shared_ptr<platform::ml::MLMultiArray> cacheTime{};
    std::shared_ptr<platform::ml::MLMultiArray> cacheLen{};
    std::shared_ptr<platform::ml::MLState> encoderState{};
    // The previous chunk's last mel frames, put in front of the next chunk's.
    std::shared_ptr<platform::ml::MLMultiArray> melCache{};
    // The next chunk's encoder output, computed ahead; the caches and mel cache already stand
    // after that chunk when these are set.
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoded{};
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoderProj{};
    // Decoder state: [decoderLayers, 1, decoderHidden] float32, from before lastToken was fed.
    std::shared_ptr<platform::ml::MLMultiArray> hState{};
    std::shared_ptr<platform::ml::MLMultiArray> cState{};
    std::int32_t lastToken = 0;
    // The stream's ids, timings and language.
    NemotronEmittedTokens emitted{};
    // 80 ms encoder frames of the stream before the next chunk.
    std::int64_t absoluteFrameBase = 0;
    // Chunks decoded since the last reset.
    std::int64_t processedChunks = 0;
    NemotronLoudnessGate gate{};
};

}  // namespace sonavex
