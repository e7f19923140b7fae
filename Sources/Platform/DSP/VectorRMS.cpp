#include "Platform/DSP/VectorRMS.h"

#include <cmath>
#include <cstddef>

namespace platform::dsp {

float rootMeanSquare(std::span<const float> values) {
    if (values.empty()) {
        return 0;
    }
    // Four independent sums let the loop run without waiting on one accumulator, and keep
    // the result the same on every processor (no reassociation is left to the compiler).
    double sums[4] = {0, 0, 0, 0};
    const std::size_t count = values.size();
    const std::size_t whole = count - count % 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const double value = values[i + lane];
            sums[lane] += value * value;
        }
    }
    for (std::size_t i = whole; i < count; ++i) {
        const double value = values[i];
        sums[i - whole] += value * value;
    }
    const double total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return static_cast<float>(std::sqrt(total / static_cast<double>(count)));
}

}  // namespace platform::dsp
