#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"

// One chunk of Kokoro-vocabulary token ids to mono audio at 24000 Hz through the Corvina text
// and acoustic models, with the frame expansion and the seeded noise between them. Pure
// functions of their arguments, run on the caller's thread; the two predictions run one after
// the other.
//
// The models' contract (N tokens, F frames):
//   text:     "input_ids" int32 [1, N] → "duration" (N values), "d" (224 × N) and "asr_tok"
//             (512 × N), float32, each with last dimension N
//   acoustic: "en" float32 [1, 224, F], "asr" float32 [1, 512, F], "noise" float32
//             [1, 1, 600 F] → "audio" float32, 600 F values, last dimension 600 F
// Outputs are read through their strides, so padded outputs read as dense ones.
namespace sonavex::CorvinaSynthesizer {

// The samples of one chunk: exactly 600 per frame, as the acoustic model gives them (no
// trimming, scaling or fading). Frames per token are its duration divided by the speed,
// rounded ties to even, at least 1; the noise comes from `noiseSeed` (see SeededGaussianNoise.h).
//
// Throws CorvinaError, in this order: inputProcessingFailed for a token count outside 3...512
// ("token count <N> out of range (3...512)"), then for a speed not above 0 ("speed must be
// > 0, got <speed>"); predictionFailed with the runtime's description when the text model
// fails; predictionFailed for "duration", "d" and "asr_tok" in turn when one is missing
// ("missing output '<name>'"), not float32 ("output '<name>' is not float32") or of another
// size ("output '<name>' has shape [1, 224, 57], expected 224×56"); predictionFailed naming
// "duration" for a frame count no integer holds; durationOverflow when the frames add up to
// more than 4000; then the acoustic model's failure and the "audio" output's as above.
std::vector<float> synthesize(std::span<const std::int32_t> inputIds, float speed,
                              std::uint64_t noiseSeed, const platform::ml::MLModel& text,
                              const platform::ml::MLModel& acoustic);

}  // namespace sonavex::CorvinaSynthesizer
