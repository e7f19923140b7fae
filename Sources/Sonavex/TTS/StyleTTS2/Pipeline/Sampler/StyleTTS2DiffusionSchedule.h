#pragma once

#include <vector>

namespace sonavex::StyleTTS2DiffusionSchedule {

// The Karras noise levels: numSteps values falling from sigmaMax to sigmaMin evenly in
// sigma^(1/rho), then a final 0, numSteps + 1 in all. Throws std::invalid_argument when
// numSteps is below 2.
std::vector<double> karrasSigmas(int numSteps, double sigmaMin, double sigmaMax, double rho);

}  // namespace sonavex::StyleTTS2DiffusionSchedule
