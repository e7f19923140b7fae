#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Text/RegularExpression.h"

// Finds the SSML elements the engine understands, phoneme, sub and say-as, each as
// "<name attributes>content</name>" with names in any case, attributes holding no ">" and
// content holding no "<" (so elements never nest). An element without its required attribute
// (ph, alias, interpret-as) is not recognised. Pure functions; any thread.
namespace sonavex::SSMLTagParser {

struct Phoneme {
    std::string alphabet;  // "ipa" when not given; kept, never checked
    std::string ph;
    std::string content;
    bool operator==(const Phoneme&) const = default;
};

struct Sub {
    std::string alias;
    std::string content;
    bool operator==(const Sub&) const = default;
};

struct SayAs {
    std::string interpretAs;
    std::optional<std::string> format;
    std::string content;
    bool operator==(const SayAs&) const = default;
};

struct ParsedTag {
    std::variant<Phoneme, Sub, SayAs> type;
    // The whole element, in bytes of the text parsed.
    platform::text::UTF8Range range;
    bool operator==(const ParsedTag&) const = default;
};

// The recognised elements, the last in the text first. Finds them in time linear in the text:
// the first ">" after an element's start and the first "<" after that decide whether it
// matches, so starts sharing a ">" are tried once and no ">" left ends the search.
std::vector<ParsedTag> parse(std::string_view text);

}  // namespace sonavex::SSMLTagParser
