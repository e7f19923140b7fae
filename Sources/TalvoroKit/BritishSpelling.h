#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/Text/RegularExpression.h"

namespace talvoro::kit {

// American to British spelling: the word table, its lookup through common prefixes, and the
// conversion of whole texts. The table is built once, on first use, and only read afterwards,
// so every function may be called from any thread.
struct BritishSpelling {
    BritishSpelling() = delete;

    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Map = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

    // Prefixes tried, in this order, on a word the table does not hold.
    static constexpr std::array<std::string_view, 13> prefixes = {
        "un",   "de",    "re", "dis", "non",   "pre", "mis",
        "over", "under", "co", "sub", "inter", "anti"};

    // The table from a lower-case American spelling to its British one: the -ize and -yze
    // families of every stem followed by whole-word pairs, 1,688 entries.
    static const Map& map();

    // Runs of ASCII letters, the words `convert` looks up; none if the pattern would not
    // compile, and then `convert` changes nothing.
    static const std::optional<platform::text::RegularExpression>& wordPattern();

    // The British spelling of a lower-case word: the table's, else a prefix followed by the
    // table's spelling of the rest when at least four letters remain (so "recolored" is
    // "recoloured" but "deal" is never "de" + "al"); none otherwise.
    static std::optional<std::string> lookup(std::string_view word);

    // The text with every run of ASCII letters that has a British spelling replaced by it, in
    // the run's letter case: all capitals stay all capitals ("COLOR" -> "COLOUR"), a capital
    // first letter stays one ("Color" -> "Colour"), anything else takes the table's form.
    // Letters outside A to Z end a run, so "color2" -> "colour2" and "color's" -> "colour's".
    // A text without such a word comes back byte for byte.
    static std::string convert(std::string_view text);
};

}  // namespace talvoro::kit
