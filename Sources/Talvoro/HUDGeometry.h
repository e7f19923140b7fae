#pragma once

namespace talvoro {

// Points of the desktop in which the status panel is placed and drawn: x grows to the right
// and y downward, from the top left of the whole desktop (of a canvas, when drawing).

struct HUDPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const HUDPoint&, const HUDPoint&) = default;
};

struct HUDSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const HUDSize&, const HUDSize&) = default;
};

struct HUDRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double midX() const { return x + width / 2; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    // Whether the point lies in the rectangle, its left and top edges included, its right and
    // bottom edges not, so that a point on the border of two screens lies in one of them.
    bool contains(HUDPoint point) const {
        return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
    }

    friend bool operator==(const HUDRect&, const HUDRect&) = default;
};

// One screen of the desktop.
struct HUDScreen {
    // The whole screen.
    HUDRect frame;
    // The part that windows may use: the screen less its panels and docks.
    HUDRect visibleFrame;

    friend bool operator==(const HUDScreen&, const HUDScreen&) = default;
};

}  // namespace talvoro
