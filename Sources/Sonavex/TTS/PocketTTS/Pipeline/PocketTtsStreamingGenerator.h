#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsBundle.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunk.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

namespace sonavex::PocketTtsSynthesizer {

// Speaks the chunks of one text on the key-value-cache models, frame by frame into a stream.
// Per chunk: normalize, tokenize and embed its text, prefill a fresh cache with the voice and
// the text, then step the flow LM, decode the latent from seeded noise and run the Mimi decoder
// until the chunk's frame plan ends it. Nothing of the cache carries over between chunks; the
// noise generator and the Mimi state run on through the whole text, and the frames of
// consecutive chunks follow each other directly.
//
// An actor: generate runs on its executor from start to end. Only the stream's generating task
// uses a generator.
class StreamingGenerator {
  public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    // What the set-up gathered from the model store for one stream.
    struct Setup {
        std::shared_ptr<const PocketTtsConstantsBundle> constants;
        PocketTtsVoiceData voiceData;
        std::vector<TextChunk> chunks;
        Model condModel;
        PocketTtsBatchedPrefill condPrefill;
        Model stepModel;
        Model flowModel;
        Model mimiModel;
        PocketTtsLayerKeys condLayerKeys;
        PocketTtsLayerKeys flowlmLayerKeys;
        PocketTtsMimiKeys mimiKeys;
        MimiState mimiState;
        // [32]: the BOS embedding every step takes.
        std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
        SeededRNG rng{0};
        float temperature = 0.0F;
        PocketTtsLanguage language = PocketTtsLanguage::english;
    };

    explicit StreamingGenerator(Setup setup);
    StreamingGenerator(const StreamingGenerator&) = delete;
    StreamingGenerator& operator=(const StreamingGenerator&) = delete;

    // Runs every chunk and ends the stream through the continuation: normally when the text is
    // done or the running task is cancelled (checked before every flow-LM step and after every
    // chunk), otherwise with the error that stopped it, after the frames already yielded. A
    // chunk bounded by the cache that did not finish its speech is the exhaustion error.
    void generate(const FrameStream::Continuation& continuation);

  private:
    platform::concurrency::ActorExecutor executor_;
    Setup setup_;
    // The arrays every chunk's cache is conditioned in, kept from chunk to chunk.
    KVCacheState chunkArrays_;
};

// One chunk of the set-up's text, its frames yielded into `continuation` as the generator yields
// them, on the Mimi state and noise generator given (the set-up's own are not touched), its
// cache conditioned in `chunkArrays`, the arrays the chunks of one synthesis share, one after the
// other (prefillKVCacheInto), so that its cost never depends on how much the call has made; logging
// "Stream chunk {i}/{n}: '{normalized}'" and "Stream chunk {i} EOS at step {step}". Whether
// generation goes on: false once the calling task has been cancelled. Throws the exhaustion
// error when the cache bounded the chunk before its speech and tail ended, and passes the
// models' errors.
bool generateStreamChunk(const StreamingGenerator::Setup& setup, std::int64_t chunkIndex,
                         MimiState& mimiState, SeededRNG& rng, KVCacheState& chunkArrays,
                         const FrameStream::Continuation& continuation);

}  // namespace sonavex::PocketTtsSynthesizer
