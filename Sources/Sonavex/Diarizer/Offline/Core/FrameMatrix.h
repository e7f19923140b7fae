#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavex {

// Per-frame values of one analysis window, flat and row-major: the value of column c in
// frame f sits at f × columns + c. One allocation per window, however many frames it has.
struct FrameMatrix {
    std::int64_t frames = 0;
    std::int64_t columns = 0;
    std::vector<float> values;

    FrameMatrix() = default;
    FrameMatrix(std::int64_t frameCount, std::int64_t columnCount)
        : frames(frameCount),
          columns(columnCount),
          values(static_cast<std::size_t>(frameCount * columnCount), 0.0f) {}

    bool empty() const { return frames == 0; }
    std::span<const float> row(std::int64_t frame) const {
        return std::span(values).subspan(static_cast<std::size_t>(frame * columns),
                                         static_cast<std::size_t>(columns));
    }
    std::span<float> row(std::int64_t frame) {
        return std::span(values).subspan(static_cast<std::size_t>(frame * columns),
                                         static_cast<std::size_t>(columns));
    }
    float at(std::int64_t frame, std::int64_t column) const {
        return values[static_cast<std::size_t>(frame * columns + column)];
    }

    bool operator==(const FrameMatrix&) const = default;
};

}  // namespace sonavex
