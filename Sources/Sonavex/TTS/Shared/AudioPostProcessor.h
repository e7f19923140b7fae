#pragma once

#include <span>

// Cleans up synthesized speech in place: removes low-frequency rumble, softens sibilants with a
// high-shelf cut and smooths the top of the spectrum with a gentle low-pass. All arithmetic is
// 32-bit; 2π is taken as 6.283185. Pure functions over the caller's samples that allocate
// nothing; callable from any thread, one call per buffer at a time.
//
// Every filter leaves the samples unchanged when the sample rate or the cutoff is not a finite
// positive number, since no coefficient could be formed from it.
namespace sonavex::AudioPostProcessor {

// The chain: removeRumble at 80 Hz; then, only when `deEssAmount` is below 0 dB (not a number
// skips it), deEss at 6000 Hz by that amount; then, when `smoothing`, smoothHighFrequencies at
// 10000 Hz.
void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount,
                            bool smoothing);

// A first-order RC high-pass. The first sample is kept; fewer than 2 samples are left alone.
void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz);

// A second-order high shelf (quality factor about 0.707) by `reductionDb` above `cutoffHz`,
// run from the first sample in transposed direct form II; fewer than 3 samples are left alone.
// A cutoff at or above half the sample rate, where the shelf would be unstable, and a reduction
// that is not finite leave the samples unchanged as well.
void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb);

// A first-order RC low-pass. The first sample is kept; fewer than 2 samples are left alone.
void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz);

}  // namespace sonavex::AudioPostProcessor
