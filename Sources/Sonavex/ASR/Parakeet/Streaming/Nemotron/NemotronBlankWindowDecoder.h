#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStepFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace sonavex {

// Windows the speculative decoding of one chunk examined: every window it scored, those whose
// frames were all blank, and those with a frame that was not. The recognizer adds them to its
// performance counters of the same names.
struct NemotronBlankWindowCounters {
    std::int64_t specWindowsTotal = 0;
    std::int64_t specWindowsAllBlank = 0;
    std::int64_t specWindowsHitNonBlank = 0;
};

// Greedy decoding of one multilingual chunk that skips blank stretches whole. The chunk's
// frames are taken in windows of up to K (the context's jointNoEncProjBatchedK): the bare
// prediction network ("decoder") runs once on the pending token and state, and the batched
// joint ("joint_noencproj_batched") scores every projected frame of the window against that one
// output in a single call. Most frames are blank, so a window whose frames all come out blank
// costs two calls where the per-frame decoding pays at least one step a frame.
//
// The window's frames are scanned in order for the first whose token (the plain argmax, then the
// vocabulary bias, so a boosted term can make a frame a hit) is not blank. At a hit on frame f
// the frames before it are done, its token is emitted with the window prediction's state, and
// frame f is decoded further by the per-frame decoding (NemotronFrameDecoder::decodeFrame) with
// at most 9 more tokens; the next window starts at f + 1. The prediction network runs again for
// every window, also when neither token nor state changed since the last.
//
// K and the blank id are read once per chunk. The batch, float32 [1, K, 640], lives in the
// context's encProjBatchReusable and is made again only when K changes; rows past a short
// window are zeroed, and their logits never read. The batched "logits" [1, K, 1, V] are read in
// place through their strides, float16 widened.
//
// Failures end the call with ASRError processingFailed: a missing decoder, batched joint or
// "encoder_proj" ("Speculative decoding needs ..."), an "encoded" or "encoder_proj" that cannot
// be read for every frame (before any prediction), a window model whose outputs fall short
// ("Speculative decoder failed", "Speculative joint_noencproj_batched failed"), batched logits
// of fewer than 4 dimensions or fewer frames than the window (naming "logits", nothing read), and
// the drain's own messages ("Drain B3+B1 failed", "Drain B2 failed", "Drain B1 failed", "Drain
// decoder failed", "Drain joint failed", and the per-frame decoding's "No decode path: ...").
// Predictions and array creation throw their own errors. What was emitted and counted before a
// failure stays.
//
// Made for one chunk on the recognizer's actor; the context, bias and emission must outlive it.
class NemotronBlankWindowDecoder {
  public:
    NemotronBlankWindowDecoder(NemotronMultilingualDecodeContext& context,
                               const NemotronMultilingualStreamingConfig& config,
                               NemotronVocabularyBias* bias, NemotronTokenEmission& emission,
                               platform::concurrency::ActorExecutor* actor = nullptr);

    // Decodes frames 0 to numEncoderFrames - 1. No frames make no call and count nothing.
    void decodeFrames(const NemotronFrameDecoder::EncoderFrames& frames,
                      NemotronDecoderWorkingState& state);

    // What this decoder has counted so far, also after a failure.
    const NemotronBlankWindowCounters& counters() const { return counters_; }

  private:
    // The prediction network's answer for the pending token, shared by a window's frames.
    struct WindowPrediction {
        std::shared_ptr<platform::ml::MLMultiArray> hOut;
        std::shared_ptr<platform::ml::MLMultiArray> cOut;
    };

    void requireWindowModels(const NemotronFrameDecoder::EncoderFrames& frames) const;
    WindowPrediction predictWindow(const NemotronDecoderWorkingState& state);
    std::shared_ptr<platform::ml::MLMultiArray> scoreWindow(
        const std::shared_ptr<platform::ml::MLMultiArray>& batch);

    NemotronMultilingualDecodeContext& context_;
    const NemotronMultilingualStreamingConfig& config_;
    NemotronVocabularyBias* bias_;
    // The recognizer's actor, given up at every prediction; none on a bare decoder.
    platform::concurrency::ActorExecutor* actor_;
    NemotronTokenEmission& emission_;
    const NemotronBiasTrace trace_;
    NemotronFrameDecoder drain_;
    NemotronBlankWindowCounters counters_;

    NemotronStepFeatureProvider inputs_;
    // The window prediction's "decoder_out" as [1, H, 1], refilled at every window.
    std::shared_ptr<platform::ml::MLMultiArray> decoderStep_;
};

}  // namespace sonavex
