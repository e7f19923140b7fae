#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"

namespace sonavex {

// Turns one utterance of StyleTTS2 symbol ids into mono float samples at 24 kHz in the voice
// of a reference mel (80 x frames values, band-major, from StyleTTS2MelExtractor): the eight
// stage models of the store in order (StyleTTS2Stages.h) and the arithmetic between them
// (StyleTTS2GlueOps.h). Up to 57 ids use the default BERT and sampler models, longer utterances
// the store's smallest bucket that holds them.
//
// An actor without state of its own: every call builds its inputs and noise afresh, so the same
// ids, mel, weights and seed give the same samples. Its predictions run one after the other and
// give the actor up while they run, so a second call may start meanwhile.
class StyleTTS2Synthesizer {
  public:
    explicit StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store);
    StyleTTS2Synthesizer(const StyleTTS2Synthesizer&) = delete;
    StyleTTS2Synthesizer& operator=(const StyleTTS2Synthesizer&) = delete;

    // The waveform less its last 50 samples (empty when it has no more). `alpha` and `beta`
    // weigh the sampled style against the reference's (decoder and prosody halves); a
    // `noiseSeed` of 0 selects the noise source's fixed seed. Before any model runs: no ids, or
    // a mel that is not 80 x frames values with at least one frame, is
    // StyleTTS2Error::invalidTensorShape ("tokens", "ref_encoder.mel"); more than 256 ids
    // noBucketAvailable. The store's errors (notInitialized, downloads, loads) pass through;
    // the stages' as StyleTTS2Stages.h says; an alignment too long for the matrix routines is
    // inferenceFailed("duration_predictor", ...). No partial result is ever returned.
    std::vector<float> synthesize(std::span<const std::int32_t> tokenIds,
                                  std::span<const float> referenceMel,
                                  std::int64_t referenceMelFrames, float alpha, float beta,
                                  std::uint64_t noiseSeed);

  private:
    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::shared_ptr<StyleTTS2ModelStore> store_;
};

}  // namespace sonavex
