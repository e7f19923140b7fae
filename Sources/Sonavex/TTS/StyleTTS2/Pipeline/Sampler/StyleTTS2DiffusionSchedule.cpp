/*
 * Computes a falling list of noise levels by interpolating linearly between the rho-th roots of
 * the two limits and raising each point back to the power rho.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2DiffusionSchedule.h"

#include <cmath>
#include <stdexcept>

namespace sonavex::StyleTTS2DiffusionSchedule {

std::vector<double> karrasSigmas(int numSteps, double sigmaMin, double sigmaMax, double rho) {
    // A single step would divide by numSteps - 1 = 0 below.
    if (numSteps < 2)
        throw std::invalid_argument("a Karras schedule needs at least 2 steps");
    const double a = std::pow(sigmaMax, 1.0 / rho);
    const double b = std::pow(sigmaMin, 1.0 / rho);
    std::vector<double> sigmas;
    sigmas.reserve(static_cast<std::size_t>(numSteps) + 1);
    for (int i = 0; i < numSteps; ++i) {
        const double fraction = static_cast<double>(i) / (numSteps - 1);
        // For limits 9 and 1, rho 2 and 3 steps, the roots 3, 2, 1 give 9, 4, 1, then the closing
        // 0.
        sigmas.push_back(std::pow(a + fraction * (b - a), rho));
    }
    sigmas.push_back(0.0);
    return sigmas;
}

}  // namespace sonavex::StyleTTS2DiffusionSchedule
