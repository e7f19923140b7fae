#pragma once

#include <span>
#include <vector>

// How loud the audio is, 10 ms at a time, for placing the Paraformer tokens in time.
namespace sonavex::LoudnessEnvelope {

// The root mean square of each complete hop of ⌊sampleRate × hopSeconds⌋ samples (at least 1),
// in 32-bit floats; empty when the samples make no more than one hop. A hop holding a NaN is
// NaN, which is never loud.
std::vector<float> energyEnvelope(std::span<const float> audio, double sampleRate,
                                  double hopSeconds);

// Each value the mean of itself and its neighbours within half the window (the ends average
// fewer); unchanged when the window is below 2 or not below the number of values.
std::vector<float> smooth(std::span<const float> values, int window);

// The value at index ⌊q × (count − 1)⌋ of the values sorted ascending, with no interpolation;
// 0 for no values. NaNs sort after every number.
float percentile(std::span<const float> values, float q);

// What counts as loud: 2.5 × the 0.1 percentile of the envelope, at least 0.0001.
float loudnessThreshold(std::span<const float> envelope);

}  // namespace sonavex::LoudnessEnvelope
