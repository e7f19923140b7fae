/*
 * Tells whether a noun is feminine, from listed nouns first and word endings second. The
 * constructor puts both noun lists into one hash map and groups the endings by last byte;
 * isFeminine then reads these without changing them.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

#include <algorithm>

namespace sonavex::Numbers {

NounGenderTable::NounGenderTable(std::span<const std::string_view> feminineNouns,
                                 std::span<const std::string_view> masculineNouns,
                                 std::span<const std::string_view> feminineEndings) {
    // A noun listed as both is masculine, as when the masculine list was looked in first.
    for (const std::string_view noun : masculineNouns) {
        listedNouns_.emplace(noun, false);
    }
    // emplace leaves an entry that is already there, so this loop has to run after the masculine
    // one.
    for (const std::string_view noun : feminineNouns) {
        listedNouns_.emplace(noun, true);
    }
    // With the endings "a" (byte 97) and "ion" (last byte 110), the starts are 0 up to byte 97, 1
    // from 98 to 110 and 2 from 111 on. No ending may be empty, as back() needs a byte.
    for (std::size_t byte = 0; byte < 256; ++byte) {
        firstEndingOfByte_[byte] = static_cast<std::uint16_t>(endingsByLastByte_.size());
        for (const std::string_view ending : feminineEndings) {
            if (static_cast<unsigned char>(ending.back()) == byte) {
                endingsByLastByte_.push_back(ending);
            }
        }
    }
    // Closes the group of byte 255, so that `last + 1` is a valid index for every byte.
    firstEndingOfByte_[256] = static_cast<std::uint16_t>(endingsByLastByte_.size());
}

bool NounGenderTable::isFeminine(std::span<const std::string_view> singulars) const {
    for (const std::string_view singular : singulars) {
        if (singular.empty()) {
            continue;
        }
        if (const auto listed = listedNouns_.find(singular); listed != listedNouns_.end()) {
            return listed->second;
        }
    }
    return std::ranges::any_of(singulars, [&](std::string_view singular) {
        if (singular.empty()) {
            return false;
        }
        const auto last = static_cast<unsigned char>(singular.back());
        const std::span<const std::string_view> endings(
            endingsByLastByte_.begin() + firstEndingOfByte_[last],
            endingsByLastByte_.begin() + firstEndingOfByte_[last + 1]);
        return std::ranges::any_of(
            endings, [&](std::string_view ending) { return singular.ends_with(ending); });
    });
}

}  // namespace sonavex::Numbers
