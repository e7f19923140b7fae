/*
 * Stretches the per-token prior over the frames each token lasts and adds seeded Gaussian noise,
 * filling the channels of one frame before going on to the next. The generator is local to the
 * call, so no noise state carries over from one chunk to another.
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroLatentSampler.h"

#include <cmath>
#include <vector>

#include "Sonavex/TTS/Shared/SeededGaussianNoise.h"

namespace sonavex::TessaroLatentSampler {

void sample(const Prior& prior, std::span<const std::int64_t> counts, float noiseScale,
            std::uint64_t seed, std::span<float> latent, std::int64_t frameStride) {
    SeededGaussianNoise noise(seed);
    // A token's standard deviations serve all its frames: exp is taken once per channel.
    std::vector<float> deviations(static_cast<std::size_t>(prior.channels));
    // Runs on across tokens: counts 2, 0, 3 put token 0 in frames 0 and 1 and token 2 in frames 2
    // to 4, while token 1 draws no noise.
    std::int64_t frame = 0;
    for (std::size_t token = 0; token < counts.size(); ++token) {
        for (std::int64_t c = 0; c < prior.channels; ++c) {
            deviations[c] = std::exp(prior.logStds[c * prior.tokenStride + token]);
        }
        for (std::int64_t repeat = 0; repeat < counts[token]; ++repeat, ++frame) {
            for (std::int64_t c = 0; c < prior.channels; ++c) {
                latent[c * frameStride + frame] = prior.means[c * prior.tokenStride + token] +
                                                  noiseScale * (noise.next() * deviations[c]);
            }
        }
    }
}

}  // namespace sonavex::TessaroLatentSampler
