/*
 * Refuses a temperature that synthesis cannot use and settles the seed, passing a given one
 * through unchanged.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsRequestSettings.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex::PocketTtsSynthesizer {

void requireUsableTemperature(float temperature) {
    if (!std::isfinite(temperature) || temperature < 0.0F) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", static_cast<double>(temperature));
        throw PocketTTSError::processingFailed(
            std::string("PocketTTS temperature must be a finite number of at least 0, got ") +
            shown);
    }
}

std::uint64_t seedOrSystemRandom(std::optional<std::uint64_t> seed) {
    if (seed) {
        return *seed;
    }
    std::random_device device;
    // One draw fills the upper 32 bits and the other the lower 32: 0x1 above and 0x2 below give
    // 0x0000000100000002.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace sonavex::PocketTtsSynthesizer
