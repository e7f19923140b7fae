/*
 * Turns two uniforms into one normal value and drops the sine partner, so each call advances the
 * state twice.
 */
#include "Sonavex/TTS/Shared/SplitMix64.h"

#include <algorithm>
#include <cmath>

namespace sonavex {

float SplitMix64::nextNormal() {
    const double u1 = nextUniform();
    const double u2 = nextUniform();
    const double radius = std::sqrt(-2.0 * std::log(std::max(u1, 1e-12)));
    return static_cast<float>(radius * std::cos(6.283185307179586 * u2));
}

}  // namespace sonavex
