#pragma once

#include <map>
#include <memory>
#include <utility>

#include "Platform/Desktop/Events/KeyboardLayout.h"

namespace platform::events {

// A keyboard layout given as a table: for each key, the character it types alone and with
// Shift. Command and Control type what the key types alone, as they do on the US layout;
// Option types nothing. Keys not in the table type nothing.
class SimulatedKeyboardLayout final : public KeyboardLayout {
  public:
    // Each key's (plain, shifted) character, UTF-16.
    using Table = std::map<KeyCode, std::pair<char16_t, char16_t>>;

    explicit SimulatedKeyboardLayout(Table table);

    // The US layout on an ANSI keyboard.
    static std::shared_ptr<const SimulatedKeyboardLayout> us();
    // The Dvorak layout: letters and punctuation moved, "v" on the US full stop's key.
    static std::shared_ptr<const SimulatedKeyboardLayout> dvorak();

    std::optional<std::u16string> translate(KeyCode key,
                                            std::uint32_t modifierState) const override;

  private:
    Table table_;
};

}  // namespace platform::events
