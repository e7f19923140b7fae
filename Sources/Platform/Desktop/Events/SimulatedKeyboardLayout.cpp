/*
 * Builds key-to-character tables from strings that run parallel to rows of key codes. us() and
 * dvorak() share the same rows and differ only in their strings; each call makes a fresh immutable
 * layout. translate() then looks a key up and picks the plain or shifted half of its pair.
 */
#include "Platform/Desktop/Events/SimulatedKeyboardLayout.h"

#include <array>
#include <string_view>

#include "Platform/Desktop/Events/KeyCodes.h"

namespace platform::events {

namespace {

using namespace keycodes;

// The keys of the four character rows, left to right, as they sit on an ANSI keyboard.
constexpr std::array<KeyCode, 13> kNumberRow = {ansiGrave, ansi1,     ansi2,    ansi3, ansi4,
                                                ansi5,     ansi6,     ansi7,    ansi8, ansi9,
                                                ansi0,     ansiMinus, ansiEqual};
constexpr std::array<KeyCode, 13> kTopRow = {ansiQ,        ansiW, ansiE,           ansiR,
                                             ansiT,        ansiY, ansiU,           ansiI,
                                             ansiO,        ansiP, ansiLeftBracket, ansiRightBracket,
                                             ansiBackslash};
constexpr std::array<KeyCode, 11> kHomeRow = {ansiA, ansiS, ansiD, ansiF,         ansiG,    ansiH,
                                              ansiJ, ansiK, ansiL, ansiSemicolon, ansiQuote};
constexpr std::array<KeyCode, 10> kBottomRow = {ansiZ, ansiX, ansiC,     ansiV,      ansiB,
                                                ansiN, ansiM, ansiComma, ansiPeriod, ansiSlash};

// Pairs keys and characters by position, so both strings need at least N characters in the row's
// order. For the number row, index 1 gives ansi1 the pair '1' and '!'. Nothing checks the lengths,
// and a shorter string would be read past its end.
template <std::size_t N>
void addRow(SimulatedKeyboardLayout::Table& table, const std::array<KeyCode, N>& keys,
            std::u16string_view plain, std::u16string_view shifted) {
    for (std::size_t index = 0; index < N; ++index) {
        table[keys[index]] = {plain[index], shifted[index]};
    }
}

// Space is in none of the rows, so it is added here, typing the same with and without Shift.
SimulatedKeyboardLayout::Table withSpace(SimulatedKeyboardLayout::Table table) {
    table[space] = {u' ', u' '};
    return table;
}

}  // namespace

SimulatedKeyboardLayout::SimulatedKeyboardLayout(Table table) : table_(std::move(table)) {}

std::shared_ptr<const SimulatedKeyboardLayout> SimulatedKeyboardLayout::us() {
    Table table;
    addRow(table, kNumberRow, u"`1234567890-=", u"~!@#$%^&*()_+");
    addRow(table, kTopRow, u"qwertyuiop[]\\", u"QWERTYUIOP{}|");
    addRow(table, kHomeRow, u"asdfghjkl;'", u"ASDFGHJKL:\"");
    addRow(table, kBottomRow, u"zxcvbnm,./", u"ZXCVBNM<>?");
    return std::make_shared<SimulatedKeyboardLayout>(withSpace(std::move(table)));
}

std::shared_ptr<const SimulatedKeyboardLayout> SimulatedKeyboardLayout::dvorak() {
    Table table;
    addRow(table, kNumberRow, u"`1234567890[]", u"~!@#$%^&*(){}");
    addRow(table, kTopRow, u"',.pyfgcrl/=\\", u"\"<>PYFGCRL?+|");
    addRow(table, kHomeRow, u"aoeuidhtns-", u"AOEUIDHTNS_");
    // Position decides the result: index 8 is ansiPeriod and gets 'v', while ansiV at index 3 gets
    // 'k'.
    addRow(table, kBottomRow, u";qjkxbmwvz", u":QJKXBMWVZ");
    return std::make_shared<SimulatedKeyboardLayout>(withSpace(std::move(table)));
}

std::optional<std::u16string> SimulatedKeyboardLayout::translate(
    KeyCode key, std::uint32_t modifierState) const {
    const auto found = table_.find(key);
    // Option wins over Shift: with both set the key types nothing.
    if (found == table_.end() || (modifierState & layoutmodifiers::option) != 0) {
        return std::nullopt;
    }
    // Only the Shift and Option bits are read. Command with Shift therefore gives the shifted
    // character, and Command alone the plain one.
    const bool shifted = (modifierState & layoutmodifiers::shift) != 0;
    return std::u16string(1, shifted ? found->second.second : found->second.first);
}

}  // namespace platform::events
