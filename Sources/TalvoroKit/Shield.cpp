#include "TalvoroKit/Shield.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "Platform/Text/GraphemeClusters.h"
#include "TalvoroKit/TextOperations.h"

namespace talvoro::kit {

namespace {

using platform::text::RegularExpression;
using platform::text::UTF8Range;

// U+E000 and U+E001, private-use characters that no transcript holds.
constexpr std::string_view kOpen = "\xEE\x80\x80";
constexpr std::string_view kClose = "\xEE\x80\x81";

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

// Whether the byte position lies strictly between the first and the last byte of a
// placeholder: after its opening mark and up to its closing mark.
bool isInsidePlaceholder(std::string_view text, std::size_t position) {
    if (position == 0 || position >= text.size()) {
        return false;
    }
    // Back over the digits to the opening mark, which must end exactly there (or the position
    // sits within a mark's own bytes).
    std::size_t begin = position;
    while (begin > 0 && isDigit(text[begin - 1])) {
        --begin;
    }
    const bool opens =
        begin >= kOpen.size() && text.substr(begin - kOpen.size(), kOpen.size()) == kOpen;
    std::size_t end = position;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    const bool closes = text.substr(end, kClose.size()) == kClose;
    if (opens && closes) {
        return true;
    }
    // Within the bytes of a mark itself.
    for (const std::string_view mark : {kOpen, kClose}) {
        for (std::size_t offset = 1; offset < mark.size(); ++offset) {
            if (position >= offset && text.substr(position - offset, mark.size()) == mark) {
                return true;
            }
        }
    }
    return false;
}

const std::vector<std::optional<RegularExpression>>& compiledCodePatterns() {
    static const std::vector<std::optional<RegularExpression>> compiled = [] {
        std::vector<std::optional<RegularExpression>> expressions;
        for (const std::string& pattern : Shield::codePatterns()) {
            try {
                expressions.emplace_back(RegularExpression(pattern));
            } catch (const std::invalid_argument&) {
                expressions.emplace_back(std::nullopt);
            }
        }
        return expressions;
    }();
    return compiled;
}

}  // namespace

std::string Shield::hold(std::string piece) {
    std::string placeholder =
        std::string(kOpen) + std::to_string(held_.size()) + std::string(kClose);
    held_.push_back(std::move(piece));
    return placeholder;
}

bool Shield::cutsIntoPlaceholder(std::string_view text, UTF8Range range) {
    return isInsidePlaceholder(text, range.offset) || isInsidePlaceholder(text, range.end());
}

const std::vector<std::string>& Shield::codePatterns() {
    static const std::vector<std::string> patterns = {
        // E-mail addresses and the like.
        R"(\S+@\S+\.\S+)",
        // Addresses with a scheme.
        R"([A-Za-z][A-Za-z0-9+.-]*://\S+)",
        // File names, paths, dotted identifiers, version numbers, times such as 10:30.
        R"([A-Za-z0-9]+(?:[._/:]+[A-Za-z0-9]+)+)",
    };
    return patterns;
}

std::string Shield::holdMatches(const RegularExpression& expression, std::string_view text) {
    std::string shielded(text);
    for (const auto& match : expression.matchesFromLast(text)) {
        const std::optional<std::string_view> matched =
            platform::text::textInRange(text, match.range);
        if (!matched || matched->find(kOpen) != std::string_view::npos ||
            cutsIntoPlaceholder(text, match.range)) {
            continue;
        }
        shielded.replace(match.range.offset, match.range.length, hold(std::string(*matched)));
    }
    return shielded;
}

std::string Shield::protectPhrases(const std::vector<std::string>& phrases, std::string_view text) {
    std::vector<std::pair<std::size_t, const std::string*>> byLength;
    byLength.reserve(phrases.size());
    for (const std::string& phrase : phrases) {
        byLength.emplace_back(platform::text::graphemeClusters(phrase).size(), &phrase);
    }
    // Longest first, so that a phrase inside a longer one never takes its words away.
    std::ranges::stable_sort(byLength, std::greater<>(),
                             [](const auto& each) { return each.first; });
    std::string shielded(text);
    for (const auto& [length, phrase] : byLength) {
        if (const auto expression = textops::phraseExpression(*phrase)) {
            shielded = holdMatches(*expression, shielded);
        }
    }
    return shielded;
}

std::string Shield::protectCode(std::string_view text) {
    std::string shielded(text);
    for (const auto& expression : compiledCodePatterns()) {
        if (expression) {
            shielded = holdMatches(*expression, shielded);
        }
    }
    return shielded;
}

std::string Shield::restore(std::string_view text) const {
    std::string restored(text);
    for (std::size_t index = held_.size(); index-- > 0;) {
        const std::string placeholder =
            std::string(kOpen) + std::to_string(index) + std::string(kClose);
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t found = restored.find(placeholder); found != std::string::npos;
             found = restored.find(placeholder, from)) {
            replaced.append(restored, from, found - from);
            replaced += held_[index];
            from = found + placeholder.size();
        }
        replaced.append(restored, from);
        restored = std::move(replaced);
    }
    return restored;
}

}  // namespace talvoro::kit
