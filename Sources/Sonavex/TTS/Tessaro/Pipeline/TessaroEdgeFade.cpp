/*
 * Silences the outermost samples of a chunk and ramps its volume linearly over both edges, in
 * place, so that it starts and stops without a step.
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroEdgeFade.h"

#include <cstddef>

#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace sonavex::TessaroEdgeFade {

namespace {

constexpr auto tessaroFadeSamples =
    static_cast<std::size_t>(TessaroConstants::sampleRate * TessaroConstants::edgeFadeMs / 1000.0);
static_assert(tessaroFadeSamples == 120);

}  // namespace

void apply(std::span<float> samples) {
    const std::size_t count = samples.size();
    if (count < 2) {
        return;
    }
    // For 5 samples the length is 2 and the gains are 0 and 0.5, giving 0, half, full, half, 0.
    const std::size_t length = count < 2 * tessaroFadeSamples ? count / 2 : tessaroFadeSamples;
    for (std::size_t j = 0; j < length; ++j) {
        const float gain = static_cast<float>(j) / static_cast<float>(length);
        samples[j] *= gain;
        samples[count - 1 - j] *= gain;
    }
}

}  // namespace sonavex::TessaroEdgeFade
