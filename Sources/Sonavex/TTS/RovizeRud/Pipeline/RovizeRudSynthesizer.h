#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageModels.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"

namespace sonavex {

// The legacy Kokoro generation: one chunk of token ids through the seven stage models, in
// order, with the copies between them made on the CPU. Runs on the caller's thread, keeps no
// state between calls and shares no array between runs, so runs over the same models may
// overlap.
class RovizeRudSynthesizer {
  public:
    // Speaks `inputIds` (already framed by the two zero ids) with the two 128-value halves of a
    // voice row. The result holds the tail's samples at 24000 Hz, the ids, the durations and
    // the seven stage times (the model call alone, through the platform's uptime clock).
    //
    // Throws RovizeRudError: invalidVoicePack for a style half that is not 128 long (styleS
    // first, before any model runs); modelNotLoaded from the models; predictionFailed when a
    // model fails; unexpectedOutputShape for a missing output; nonFiniteModelOutput for a
    // duration ("postAlbert", "duration") or a sample ("tail", "audio") that is not finite;
    // acousticFramesExceedCap when the durations add up to more than 2000 frames. Cancellation
    // of the current task is looked at before the first model and after each of the first six,
    // and passed on as the platform's CancellationError, as is one a model reports; once the
    // tail has run, the result is returned.
    static RovizeRudSynthesisResult synthesize(std::span<const std::int32_t> inputIds,
                                               std::span<const float> styleS,
                                               std::span<const float> styleTimbre, float speed,
                                               RovizeRudStageModels& models);

    // Frame counts of the duration model's values: nearest integer with halves away from zero,
    // at least 1 and at most 2000. Throws RovizeRudError nonFiniteModelOutput("postAlbert",
    // "duration") when any value is not finite, before converting any.
    static std::vector<std::int32_t> predictedDurations(std::span<const float> values);
};

}  // namespace sonavex
