/*
 * Derives the size and opacity of every dot from one sine of the time, each dot 0.7 radians behind
 * its left neighbour.
 */
#include "Talvoro/TypingDots.h"

#include <cmath>

namespace talvoro {

std::array<TypingDots::Dot, TypingDots::dots> TypingDots::shape(double t, HUDSize canvas) {
    std::array<Dot, dots> result;
    for (int dot = 0; dot < dots; ++dot) {
        const double k = dot;
        const double wave = std::sin(5 * t - 0.7 * k);
        const double diameter = ((wave * 0.5 + 0.5) * 0.35 + 0.75) * 5;
        // Slots 5 wide stand 11 apart, so three span 27; half of 5 - diameter keeps a dot centred
        // in its slot.
        result[static_cast<std::size_t>(dot)] = Dot{
            HUDRect{(canvas.width - 27) / 2 + 11 * k + (5 - diameter) / 2,
                    (canvas.height - diameter) / 2, diameter, diameter},
            (wave * 0.5 + 0.5) * 0.5 + 0.45,
        };
    }
    return result;
}

}  // namespace talvoro
