#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3VoiceStyle.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3LatentSampler.h"

namespace sonavex {

// Speaks one chunk of text in one language and voice: the duration predictor sizes the
// utterance, the text encoder embeds the text, the vector estimator denoises a random latent
// `totalSteps` times and the vocoder turns it into samples at the configuration's rate.
//
// The models' tensors (N = 128 text ids, C latent channels, T the latent length the durations
// call for, L the length the vector estimator runs at: T, or its bucket):
//   duration predictor  text_ids int32 [1, N], text_mask float32 [1, 1, N],
//                       style_dp float32 [1, 8, 16]                        → duration (seconds)
//   text encoder        text_ids, text_mask, style_ttl float32 [1, 50, 256]   → text_emb
//   vector estimator    noisy_latent [1, C, L], text_emb, style_ttl, latent_mask [1, 1, L],
//                       text_mask, current_step [1], total_step [1]         → denoised_latent
//   vocoder             latent float32 [1, C, T]                            → wav (any shape)
// The geometry comes from the store's loaded configuration at every call, never the defaults.
//
// A value; it keeps no state between calls, reaches the store (an actor) once per access and
// runs the predictions one after another on the calling thread.
class Supertonic3Synthesizer {
  public:
    struct Result {
        std::vector<float> samples;
        // The predicted duration after the speed scaling, in seconds.
        float duration = 0.0f;
    };

    // The largest latent a call holds, in values (512 MiB of floats): a duration that needs
    // more, or whose sample count leaves 64 bits, is refused before anything is drawn.
    static constexpr std::int64_t maxLatentValues = std::int64_t{1} << 27;

    Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store,
                           Supertonic3UnicodeProcessor processor,
                           Supertonic3LatentSampler::UniformSource uniformSource =
                               Supertonic3LatentSampler::systemUniformSource());

    // The samples of one chunk. Each predicted duration d becomes max(d ÷ s, 0.05) with
    // s = max(speed, 0.05) (NaN → 0.05), so a speed above 1 shortens the speech; the waveform is
    // cut to Int(D × rate) samples, D the first duration, unless that is below 1 or longer than
    // the waveform. totalSteps of 0 (or less) runs no vector estimator.
    //
    // Supertonic3Error: the processor's (unsupportedLanguage, emptyText); notInitialized for a
    // model the store has not loaded; inferenceFailed(stage, reason) for a failing prediction, a
    // missing output ("missing 'duration' output" …) or a duration too long to hold
    // ("duration_predictor"); invalidTensorShape("tensor", shape, "len=…") for an input of the
    // wrong size and ("vector_estimator", shape, "count=…") for a denoised latent of the wrong
    // size; the store's errors for the vector estimator.
    Result infer(std::string_view text, std::string_view language,
                 const Supertonic3VoiceStyle& style, int totalSteps, float speed) const;

  private:
    std::shared_ptr<Supertonic3ModelStore> store_;
    Supertonic3UnicodeProcessor processor_;
    Supertonic3LatentSampler::UniformSource uniformSource_;
};

}  // namespace sonavex
