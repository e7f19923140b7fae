#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The small numeric rules of one LuxTTS pass: the duration estimate, the decoder's time
// schedule, the token each frame belongs to, and the anchored Euler update.
namespace sonavex::LuxTtsSolver {

// ceil(promptFrames / promptTokenCount × textTokenCount / speed) in double, in that order of
// operations: the frames the text will take at the prompt's pace. Not a number or beyond any
// frame count for degenerate input (no prompt tokens, a speed near 0); callers compare it in
// double before narrowing.
double generatedFrames(std::int64_t promptFrames, std::int64_t promptTokenCount,
                       std::int64_t textTokenCount, double speed);

// numSteps + 1 times: t_j = shift·u / ((shift − 1)·u + 1) with u = j / numSteps. With 4 steps
// and shift 0.5: 0, 1/7, 1/3, 3/5, 1. None for fewer than one step.
std::vector<double> timeSteps(int numSteps, double tShift);

// For each of the featuresLength frames, the token it belongs to: with a = featuresLength /
// tokensCount (integer division) every token i owns frames i·a ..< (i + 1)·a, and the
// featuresLength − tokensCount·a frames left at the end map to index tokensCount, the pad row.
// LuxTtsError degenerateDuration when a is below 1.
std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength);

// The decoder's initial state: `values` standard normal draws, frame-major. SplitMix64 seeded
// with `seed`, 0 meaning 0xdeadbeefcafebabe; each value takes two 53-bit uniforms u1 then u2
// (a uniform of 0 becomes the smallest normal double) and is √(−2 ln u1)·cos(2π u2), computed
// in double and stored as float.
void initialNoise(std::uint64_t seed, std::span<float> values);

// One step of the anchored Euler rule, in place over x and v of equal length (v unchanged):
// x̂1 = x + (1 − tCur)·v; the last step takes x̂1, any other (1 − tNext)·(x − tCur·v) +
// tNext·x̂1. In single precision, as the pass runs it.
void anchorEulerUpdate(std::span<float> x, std::span<const float> v, float tCur, float tNext,
                       bool isLast);

}  // namespace sonavex::LuxTtsSolver
