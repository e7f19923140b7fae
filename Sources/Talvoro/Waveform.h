#pragma once

#include <array>

#include "Talvoro/HUDGeometry.h"
#include "Talvoro/HUDModel.h"

namespace talvoro {

// The live waveform of the status panel: 11 white bars, 3 pt wide and evenly spread over the
// canvas, tallest and brightest in the middle, following the input level and gently breathing
// between 3 and 4.2 pt in silence. The window redraws it on every display frame from these
// pure functions; each frame costs a fixed amount of arithmetic.
struct Waveform {
    static constexpr int bars = 11;

    // One bar: a rounded rectangle filled with white at `opacity`.
    struct Bar {
        HUDRect rect;
        double cornerRadius = 0;
        double opacity = 0;

        friend bool operator==(const Bar&, const Bar&) = default;
    };

    // The drawn level and the time of the frame that drew it.
    struct Level {
        double smoothed = 0;
        double lastFrame = 0;

        friend bool operator==(const Level&, const Level&) = default;
    };

    // Moves the drawn level toward `target` for the frame at time `t` (in seconds): quickly
    // (rate 18 per second) while below it, slowly (rate 5) otherwise. The step is the time
    // since the last frame, 1/60 s for the first (lastFrame 0), and at most 0.1 s, so a frame
    // after a pause moves no further than one a tenth of a second after the last.
    static Level step(Level level, double target, double t);

    // The bars of the frame at time `t` for the drawn level, on a canvas of `canvas`.
    static std::array<Bar, bars> shape(double t, double smoothed, HUDSize canvas);

    // One frame on the model: steps its drawn level toward its target and gives the bars.
    static std::array<Bar, bars> frame(HUDModel& model, double t, HUDSize canvas);
};

}  // namespace talvoro
