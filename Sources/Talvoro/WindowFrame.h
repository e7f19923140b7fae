#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Defaults/UserDefaults.h"

namespace talvoro {

// A window's content rectangle in screen coordinates, in pixels of the desktop.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowFrame&) const = default;

    // "x y width height": the form the frame is kept in between launches.
    std::string text() const;
    // The frame written by text(); none for anything else, including a size that is not
    // positive or numbers that no screen could hold, so that a damaged entry is ignored
    // instead of producing a window nobody can see or reach.
    static std::optional<WindowFrame> parse(std::string_view text);
};

// Where a window is placed when it is made: the saved size, or the default one when none was
// saved, never below the minimum and, as far as the minimum allows, never larger than the
// screen's free area; then centred on that area. The saved position is not used, since the
// window is centred each time it is made.
WindowFrame placeWindow(std::optional<WindowFrame> saved, WindowFrame defaultSize,
                        WindowFrame minimumSize, WindowFrame screen);

// One window's frame kept in the user defaults under the window's own name, as text.
//
// Reads never fail: a missing, mistyped or unreadable entry reads as none. Neither do writes: a
// frame that cannot be stored is dropped, since a window's size is no reason to bother the
// user, and the next change tries again.
class SavedWindowFrame {
  public:
    SavedWindowFrame(platform::defaults::UserDefaults& defaults, std::string name)
        : defaults_(defaults), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::optional<WindowFrame> load() const;
    // Stores the frame unless it is the one stored last by this object; answers whether it
    // reached the defaults.
    bool save(const WindowFrame& frame);

  private:
    platform::defaults::UserDefaults& defaults_;
    std::string name_;
    std::optional<WindowFrame> lastSaved_;
};

}  // namespace talvoro
