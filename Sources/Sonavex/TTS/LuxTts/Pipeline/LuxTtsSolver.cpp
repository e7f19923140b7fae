/*
 * Stateless arithmetic for one decoder pass. A caller sizes the pass with generatedFrames, assigns
 * frames to tokens with tokensIndex, fills the state with initialNoise, then feeds neighbouring
 * pairs of timeSteps to anchorEulerUpdate.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex::LuxTtsSolver {

double generatedFrames(std::int64_t promptFrames, std::int64_t promptTokenCount,
                       std::int64_t textTokenCount, double speed) {
    return std::ceil(static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount) *
                     static_cast<double>(textTokenCount) / speed);
}

std::vector<double> timeSteps(int numSteps, double tShift) {
    if (numSteps < 1) {
        return {};
    }
    std::vector<double> steps(static_cast<std::size_t>(numSteps) + 1);
    for (int j = 0; j <= numSteps; ++j) {
        const double u = static_cast<double>(j) / numSteps;
        // A shift below 1 bends the even grid towards 0: with 4 steps and shift 0.5 the gaps widen
        // from about 0.14 to 0.4.
        steps[static_cast<std::size_t>(j)] = tShift * u / ((tShift - 1.0) * u + 1.0);
    }
    return steps;
}

std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength) {
    const std::int64_t framesPerToken = tokensCount > 0 ? featuresLength / tokensCount : 0;
    if (framesPerToken < 1) {
        throw LuxTtsError::degenerateDuration(featuresLength, tokensCount);
    }
    // Starting from the pad index leaves the remainder correct without a second loop: 10 frames
    // over 3 tokens give 3 each, and frame 9 keeps index 3.
    std::vector<std::int64_t> index(static_cast<std::size_t>(featuresLength), tokensCount);
    for (std::int64_t frame = 0; frame < tokensCount * framesPerToken; ++frame) {
        index[static_cast<std::size_t>(frame)] = frame / framesPerToken;
    }
    return index;
}

void initialNoise(std::uint64_t seed, std::span<float> values) {
    constexpr std::uint64_t defaultNoiseSeed = 0xdeadbeefcafebabeull;
    SplitMix64 generator(seed == 0 ? defaultNoiseSeed : seed);
    const auto uniform = [&generator] {
        const double u = generator.nextUniform();
        // log(0) would make the draw infinite.
        return u == 0.0 ? std::numeric_limits<double>::min() : u;
    };
    for (float& value : values) {
        const double u1 = uniform();
        const double u2 = uniform();
        value = static_cast<float>(std::sqrt(-2.0 * std::log(u1)) *
                                   std::cos(2.0 * std::numbers::pi * u2));
    }
}

void anchorEulerUpdate(std::span<float> x, std::span<const float> v, float tCur, float tNext,
                       bool isLast) {
    const float toOne = 1.0f - tCur;
    if (isLast) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = x[i] + toOne * v[i];
        }
        return;
    }
    const float keep = 1.0f - tNext;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float end = x[i] + toOne * v[i];
        // Blending both ends equals x + (tNext − tCur)·v before rounding: x = 1, v = 2, times 0.2
        // and 0.5 give start 0.6, end 2.6, result 1.6.
        const float start = x[i] - tCur * v[i];
        x[i] = keep * start + tNext * end;
    }
}

}  // namespace sonavex::LuxTtsSolver
