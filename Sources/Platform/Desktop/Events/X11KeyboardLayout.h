#pragma once

// For the Linux key event backend only: the layout in force, read from XKB.

#include <X11/Xlib.h>

#include <memory>

#include "Platform/Desktop/Events/KeyboardLayout.h"
#include "Platform/Desktop/Events/X11Keymap.h"

namespace platform::events::x11 {

// A copy of the server's key map and the keyboard's current group (the layout the user
// switched to), translated without asking the server again.
class X11KeyboardLayout final : public KeyboardLayout {
  public:
    // None when the server has no XKB key map to give.
    static std::shared_ptr<const X11KeyboardLayout> read(Display* display, const X11Keymap& keymap);
    ~X11KeyboardLayout() override;

    std::optional<std::u16string> translate(KeyCode key,
                                            std::uint32_t modifierState) const override;

  private:
    struct Map;
    X11KeyboardLayout(std::unique_ptr<Map> map, X11Keymap keymap, unsigned group);

    std::unique_ptr<Map> map_;
    X11Keymap keymap_;
    unsigned group_;
};

}  // namespace platform::events::x11
