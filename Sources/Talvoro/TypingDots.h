#pragma once

#include <array>

#include "Talvoro/HUDGeometry.h"

namespace talvoro {

// The status panel's sign of transcribing: three white dots that pulse in a wave from left to
// right, each between 3.75 and 5.5 pt across. The window redraws them on every display frame
// from this pure function.
struct TypingDots {
    static constexpr int dots = 3;

    // One dot: a circle filling `square`, white at `opacity`.
    struct Dot {
        HUDRect square;
        double opacity = 0;

        friend bool operator==(const Dot&, const Dot&) = default;
    };

    // The dots of the frame at time `t` (in seconds) on a canvas of `canvas`.
    static std::array<Dot, dots> shape(double t, HUDSize canvas);
};

}  // namespace talvoro
