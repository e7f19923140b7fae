#include "Talvoro/WindowFrame.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace talvoro {
namespace {

// Far beyond any desktop, near enough that sums of them stay well inside an int.
constexpr int kLargestCoordinate = 1'000'000;
constexpr int kLargestSize = 100'000;

}  // namespace

std::string WindowFrame::text() const {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
           std::to_string(height);
}

std::optional<WindowFrame> WindowFrame::parse(std::string_view text) {
    int numbers[4] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (at == end || *at != ' ') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, numbers[index]);
        if (error != std::errc() || next == at) {
            return std::nullopt;
        }
        at = next;
    }
    if (at != end) {
        return std::nullopt;
    }
    const WindowFrame frame{numbers[0], numbers[1], numbers[2], numbers[3]};
    // Compared both ways rather than through the magnitude, which the lowest int lacks.
    const auto onAnyScreen = [](int coordinate) {
        return coordinate >= -kLargestCoordinate && coordinate <= kLargestCoordinate;
    };
    const bool placeable = onAnyScreen(frame.x) && onAnyScreen(frame.y) && frame.width > 0 &&
                           frame.height > 0 && frame.width <= kLargestSize &&
                           frame.height <= kLargestSize;
    return placeable ? std::optional(frame) : std::nullopt;
}

WindowFrame placeWindow(std::optional<WindowFrame> saved, WindowFrame defaultSize,
                        WindowFrame minimumSize, WindowFrame screen) {
    WindowFrame frame = saved.value_or(defaultSize);
    // A size saved on a larger screen would put the title bar or the edges out of reach.
    if (screen.width > 0 && screen.height > 0) {
        frame.width = std::min(frame.width, screen.width);
        frame.height = std::min(frame.height, screen.height);
    }
    frame.width = std::max(frame.width, minimumSize.width);
    frame.height = std::max(frame.height, minimumSize.height);
    frame.x = screen.x + (screen.width - frame.width) / 2;
    frame.y = screen.y + (screen.height - frame.height) / 2;
    // On a screen smaller than the minimum, the title bar and the left edge stay on it.
    frame.x = std::max(frame.x, screen.x);
    frame.y = std::max(frame.y, screen.y);
    return frame;
}

std::optional<WindowFrame> SavedWindowFrame::load() const {
    const auto text = defaults_.text(name_);
    return text ? WindowFrame::parse(*text) : std::nullopt;
}

bool SavedWindowFrame::save(const WindowFrame& frame) {
    if (lastSaved_ == frame) {
        return true;
    }
    try {
        defaults_.setText(name_, frame.text());
    } catch (const std::exception&) {
        return false;
    }
    lastSaved_ = frame;
    return true;
}

}  // namespace talvoro
