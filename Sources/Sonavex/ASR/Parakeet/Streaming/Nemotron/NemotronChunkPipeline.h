#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkStreamState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeState.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Whether a value of "SONAVEX_ENABLE_SMART_SPECULATIVE" leaves speculative blank decoding on:
// off only for "0", "false" or "no" in any letter case; unset and every other value keep it on.
bool smartSpeculativeEnabled(const std::optional<std::string>& value);

// Whether the next chunk may be computed ahead at all: "SONAVEX_DISABLE_TRIPLE_STAGE" absent.
// Presence alone turns the prefetch off, whatever the value.
bool tripleStageEnabled(const std::optional<std::string>& value);

// One chunk of a multilingual stream, from samples to emitted tokens, on the recognizer's
// decode state (its models, front ends, tokenizer, prompt, bias and partial callback, and the
// stream state it changes):
//   1. the loudness gate may skip it (counted, its frames added to the frame base, nothing
//      else touched);
//   2. its encoder output is the one computed ahead by the previous chunk, or its mel (behind
//      the mel cache) goes through the encoder: a stateful encoder gets "mel", "mel_length",
//      "cache_len" and "prompt_id" and runs on its state, a stateless one also the two caches;
//      "mel_length" always says totalMelFrames. The cache outputs present are installed one by
//      one, then "encoded" is required ("Encoder failed to produce output"), and the next mel
//      cache is the chunk's own mel's last frames;
//   3. the next chunk, when given, is computed ahead on a worker thread while this one is
//      decoded, on a snapshot of the caches and mel cache and with fresh prediction options;
//      it is not computed without the next chunk, with "SONAVEX_DISABLE_TRIPLE_STAGE" present,
//      for a stateful encoder, without a cache, without its own front end, or when the gate is
//      on and the next chunk is quiet;
//   4. the frames are decoded (decodeChunkFrames): speculatively in windows of K frames
//      (NemotronBlankWindowDecoder) when "SONAVEX_ENABLE_SMART_SPECULATIVE", read for every
//      chunk, leaves it on and the batched joint, the bare decoder and "encoder_proj" are all
//      there, else frame by frame (NemotronFrameDecoder);
//   5. the decoder state is committed, the partial callback gets the stream's running text when
//      the chunk emitted, the prefetch is waited for and its outputs, caches and mel cache
//      installed, and the frame base and chunk count advance.
//
// A chunk is all or nothing: it works on a copy of the stream state, a stateful encoder's state
// included (in the spare of its two buffers), that the stream takes only when the chunk
// succeeds, so when it throws every field of the stream state and the encoder's buffers are as
// they were before it, the counters aside; the bias's match state, which the decoders drive in
// the bias itself, is put back. A prefetch that fails is not the chunk's failure: it is dropped
// with a warning and the next chunk computes its own encoder output.
//
// Made once by the recognizer over its decode state, and run on the recognizer's actor, which it
// gives up at every prediction and while waiting for the prefetch; the prefetch never outlives
// the call.
class NemotronChunkPipeline {
  public:
    NemotronChunkPipeline(NemotronMultilingualDecodeState& decoding,
                          platform::concurrency::ActorExecutor& actor, const AppLogger& logger);

    // ASRError notInitialized, changing nothing, without the front end, the encoder, the caches,
    // the decoder state or the tokenizer.
    void processChunk(std::span<const float> chunk,
                      std::optional<std::span<const float>> nextChunk);

    // The next chunk's encoder output and the caches and mel cache after it.
    struct Prefetched {
        std::shared_ptr<platform::ml::MLMultiArray> encoded;
        std::shared_ptr<platform::ml::MLMultiArray> encoderProj;
        std::shared_ptr<platform::ml::MLMultiArray> cacheChannel;
        std::shared_ptr<platform::ml::MLMultiArray> cacheTime;
        std::shared_ptr<platform::ml::MLMultiArray> cacheLen;
        std::shared_ptr<platform::ml::MLMultiArray> newMelCache;
    };

  private:
    // What a chunk keeps from its start, whatever the caller chooses while the actor is given
    // up: the prompt, and the bias and tokenizer, held alive.
    struct ChunkChoices {
        std::int32_t promptId = 0;
        std::shared_ptr<NemotronVocabularyBias> bias;
        std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
    };

    // The steps of the chunk on `stream`, the copy of the stream it works on.
    void runChunk(NemotronChunkStreamState& stream, std::span<const float> chunk,
                  std::optional<std::span<const float>> nextChunk, const ChunkChoices& choices);
    // Steps 2 of the chunk: the chunk's encoder frames, installing what the encoder gave.
    NemotronFrameDecoder::EncoderFrames encodeChunk(NemotronChunkStreamState& stream,
                                                    std::span<const float> chunk,
                                                    std::int32_t promptId);
    bool prefetchApplies(const NemotronChunkStreamState& stream,
                         std::optional<std::span<const float>> nextChunk) const;
    // Decodes the chunk's frames on the working state through the chosen decoder.
    void decodeChunkFrames(NemotronChunkStreamState& stream,
                           const NemotronFrameDecoder::EncoderFrames& frames,
                           NemotronDecoderWorkingState& state, const ChunkChoices& choices);
    static void install(NemotronChunkStreamState& stream, const Prefetched& prefetched);

    NemotronMultilingualDecodeState& decoding_;
    platform::concurrency::ActorExecutor& actor_;
    const AppLogger& logger_;
};

}  // namespace sonavex
