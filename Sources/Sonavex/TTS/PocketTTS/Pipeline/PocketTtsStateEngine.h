#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLState.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsStateModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateBuffers.h"

namespace sonavex {

// The flow language model of the stateful placement, whose key-value caches live inside one
// model state that both functions of "pocket_state.mlmodelc" run against: "prefill" writes
// conditioning rows into the caches, "generate" turns the previous latent and a noise frame into
// the next latent and an end-of-speech logit, one cache position per call. The engine keeps the
// position counter and moves the caches in and out as half-precision snapshots, so a voice is
// conditioned once and restored before every text chunk.
//
// State tensors: "k_cache{i}" and "v_cache{i}" for every layer i, each float16 of 524,288
// elements (512 positions × 16 heads × 64) in logical order: positions 0 ..< n are the first
// n × 1,024 values. Inputs are float32: "prefill" takes "conditioning" [1, 256, 1024] (the rows
// fed, zero after them), "valid_len" [1] and "position" [1] and may answer "new_position";
// "generate" takes "sequence" [1, 1, 32], "latent_init" [1, 32] and "position" [1] and answers
// "latent_final" (32 values of any element type) and "is_eos" (element 0).
//
// An actor: its calls run one at a time, each holding the engine until it returns, predictions
// included, so no write to the state can meet a prediction reading it. One session uses it.
class PocketTtsStateEngine {
  public:
    using StateError = PocketTtsStateBuffers::StateError;

    // Every layer's caches as 524,288 half-precision values each, and the positions they fill.
    struct Fp16Snapshot {
        std::vector<std::vector<platform::dsp::HalfBits>> kBuffers;
        std::vector<std::vector<platform::dsp::HalfBits>> vBuffers;
        float position = 0.0F;

        bool operator==(const Fp16Snapshot&) const = default;
    };

    struct GeneratedFrame {
        PocketTtsSynthesizer::Latent latent{};
        float eosLogit = 0.0F;
    };

    // The state made by the "generate" function; position 0. The caches hold whatever a new
    // state holds: callers start with resetToZero or reset.
    PocketTtsStateEngine(PocketTtsStateModels models, std::int64_t layers);
    PocketTtsStateEngine(const PocketTtsStateEngine&) = delete;
    PocketTtsStateEngine& operator=(const PocketTtsStateEngine&) = delete;

    // Cache positions filled.
    float position();

    // Writes the snapshot layer by layer (keys, then values) and takes its position once every
    // layer is written. A snapshot with fewer than `layers` buffers of either kind is
    // stateBufferMismatch for the first missing tensor, with nothing written; a buffer that does
    // not fit its tensor stops the writing there (earlier layers stay written, the position
    // unchanged). StateError, and the state's error for a tensor it lacks.
    void reset(const Fp16Snapshot& snapshot);
    // Zeroes every cache the same way; then the position is 0.
    void resetToZero();
    // Every cache copied out, with the current position. StateError for a tensor not float16
    // or of a layout the copies do not walk.
    Fp16Snapshot captureSnapshot();

    // Feeds `tokenCount` rows of 1,024 floats from the flat list, 256 rows per call; rows the
    // list does not reach are zero. No call for fewer than 1 row. The whole request must fit the
    // 512 positions (validateKVCacheCapacity, before any call). After each call the position is
    // the model's "new_position" when it answers one, else it moves by the rows fed. Prediction
    // errors pass through, the calls before them kept.
    void prefill(std::span<const float> flatConditioning, std::int64_t tokenCount);

    // One "generate" call from the first 32 values of each list (zero where shorter), once one
    // more position fits. The position moves by one only when the answer is usable:
    // missingOutput("latent_final") or missingOutput("is_eos") (absent, or "is_eos" empty), and
    // processingFailed for a latent of fewer than 32 values, leave it where it was.
    GeneratedFrame generateFrame(std::span<const float> sequence, std::span<const float> noise);

    // A voice's stored float32 cache as a snapshot, without any model: the first n × 1,024 floats
    // of each layer are its keys and the next n × 1,024 its values (n = cacheSeqLen), rounded to
    // half precision at the start of zero buffers; the position is the first layer's offset.
    // processingFailed "voice snapshot layer count {count} != model layer count {layers}",
    // "voice snapshot seqLen {n} exceeds capacity 512" or "voice snapshot layer {i} has {count}
    // floats, expected {n × 2048}".
    static Fp16Snapshot fp16Snapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                     std::int64_t layers);

    // A position truncated to whole positions; NaN and values below −1 give −1 (which no
    // capacity check accepts), values above 2^31 give 2^31.
    static std::int64_t wholePositions(float position);

  private:
    platform::concurrency::ActorExecutor executor_;
    const PocketTtsStateModels models_;
    const std::shared_ptr<platform::ml::MLState> state_;
    const std::int64_t layers_;
    float position_ = 0.0F;
};

}  // namespace sonavex
