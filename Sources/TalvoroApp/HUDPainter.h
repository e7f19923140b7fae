#pragma once

#include "Talvoro/HUDGeometry.h"
#include "Talvoro/HUDModel.h"

class QPainter;

namespace talvoro::app {

// Where the pill sits for the model's phase on a canvas `canvasWidth` wide whose height is the
// layout's own (a notice of several lines makes the pill, and so the canvas, taller), and that
// height: the shadow's room above the pill, the pill, and 8 pt below it.
struct HUDLayout {
    HUDRect pill;
    double canvasHeight = 0;
};
HUDLayout hudLayout(const HUDModel& model, double canvasWidth);

// Draws one frame of the status panel for the model's phase on a canvas of `canvas` (the
// panel's content), at time `t` in seconds: at the bottom, 8 pt above the edge, a pill 32 pt
// high (taller for a notice of several lines, see hudLayout) of black at 0.86 with a faint white
// rim and a soft shadow, holding the waveform (with a lock in hands-free mode), the typing dots or
// the notice's text; nothing while hidden. A waveform frame moves the model's drawn level toward
// its target. The pill comes in with `appearance` (0 to 1): its opacity, and its scale from 0.8
// about its centre.
void paintHUD(QPainter& painter, HUDModel& model, HUDSize canvas, double t, double appearance = 1);

// How far the pill has come in, `elapsed` seconds after the panel appeared: 0 at first, 1
// from about a quarter of a second on, rising quickly and settling without overshoot, as a
// spring of response 0.22 s that is nearly critically damped would.
double hudAppearance(double elapsed);

}  // namespace talvoro::app
