#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Where the tokens of a Paraformer transcription fire in time: integrate-and-fire without
// embeddings over the encoder's alphas stretched to three steps of 0.02 s per frame.
namespace sonavex::CifFireIndices {

// The fire threshold of the timing.
inline constexpr float threshold = 0.9999f;
// Seconds per stretched step.
inline constexpr double stepSeconds = 0.02;

// Each alpha three times, then 0.45: 3F + 1 weights.
std::vector<float> upsampledWeights(std::span<const float> alphas);

// The indexes at which the running sum of the weights reaches the threshold; each such index
// takes 1 off the sum, once however large the sum is.
std::vector<int> cifWoHiddenFireIndices(std::span<const float> weights, float threshold);

// The fire indices that time `pieces` pieces: those of the stretched alphas when they number
// pieces + 1; otherwise those of the weights rescaled by (pieces + 1) / S, S their sum (at
// least 0.000001), whatever their number then.
std::vector<int> timingFireIndices(std::span<const float> alphas, std::size_t pieces);

}  // namespace sonavex::CifFireIndices
