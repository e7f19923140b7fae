/*
 * Animates the bars in two pure steps that frame() joins: step() eases the drawn level toward the
 * model's target, then shape() computes the bars from that level and the time. Between frames the
 * state lives in the model, so frame() writes both values back.
 */
#include "Talvoro/Waveform.h"

#include <algorithm>
#include <cmath>

namespace talvoro {

namespace {

constexpr double kBarWidth = 3;
constexpr double kCornerRadius = 1.5;
constexpr double kFirstStep = 1.0 / 60;
constexpr double kLongestStep = 0.1;
constexpr double kRiseRate = 18;
constexpr double kFallRate = 5;

}  // namespace

Waveform::Level Waveform::step(Level level, double target, double t) {
    double dt = level.lastFrame == 0 ? kFirstStep : std::min(t - level.lastFrame, kLongestStep);
    // A frame time before the last one moves nothing: a negative step would push the level
    // away from its target, below 0 or above 1.
    dt = std::max(dt, 0.0);
    const double rate = level.smoothed < target ? kRiseRate : kFallRate;
    // The share is capped at 1 so that the level cannot overshoot: a rise over 0.1 s gives 1.8 and
    // lands on the target, a fall gives 0.5 and covers half the gap.
    level.smoothed += (target - level.smoothed) * std::min(dt * rate, 1.0);
    level.lastFrame = t;
    return level;
}

std::array<Waveform::Bar, Waveform::bars> Waveform::shape(double t, double smoothed,
                                                          HUDSize canvas) {
    constexpr double n = bars;
    const double amplitude = (canvas.height - 3) * smoothed;
    const double spacing = (canvas.width - kBarWidth * n) / (n - 1) + kBarWidth;
    std::array<Bar, bars> result;
    for (int bar = 0; bar < bars; ++bar) {
        const double i = bar;
        const double offset = (i - (n - 1) / 2) / (0.3 * n);
        const double envelope = std::exp(-(offset * offset));
        const double idle = (std::sin(2.4 * t + 0.55 * i) * 0.5 + 0.5) * 1.2 + 3;
        // The waves' factor stays between 0.2 and 1, so at level 1 a bar can at most fill the
        // canvas: amplitude leaves out the 3 that is added back here.
        const double active =
            amplitude * envelope *
                (std::cos(2.9 * t + 1.6 * i) * std::sin(7.3 * t + 0.85 * i) * 0.4 + 0.6) +
            3;
        const double height = std::max(idle, active);
        result[static_cast<std::size_t>(bar)] = Bar{
            HUDRect{i * spacing, (canvas.height - height) / 2, kBarWidth, height},
            kCornerRadius,
            envelope * 0.4 + 0.55,
        };
    }
    return result;
}

std::array<Waveform::Bar, Waveform::bars> Waveform::frame(HUDModel& model, double t,
                                                          HUDSize canvas) {
    const Level level = step({model.smoothed, model.lastFrame}, model.target, t);
    model.smoothed = level.smoothed;
    model.lastFrame = level.lastFrame;
    return shape(t, model.smoothed, canvas);
}

}  // namespace talvoro
