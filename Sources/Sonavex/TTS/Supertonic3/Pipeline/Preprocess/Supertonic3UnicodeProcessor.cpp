#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"

#include <algorithm>

#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

namespace {

bool isSupertonic3StrippedEmoji(char32_t scalar) {
    return (scalar >= 0x1F1E6 && scalar <= 0x1F1FF) || (scalar >= 0x2600 && scalar <= 0x26FF) ||
           (scalar >= 0x2700 && scalar <= 0x27BF) || (scalar >= 0x1F300 && scalar <= 0x1F64F) ||
           (scalar >= 0x1F680 && scalar <= 0x1F6FF) || (scalar >= 0x1F700 && scalar <= 0x1F7FF) ||
           (scalar >= 0x1F800 && scalar <= 0x1F9FF) || (scalar >= 0x1FA00 && scalar <= 0x1FAFF);
}

// Every symbol replacement maps one scalar to one scalar and none produces another's source,
// so one pass applies them all in their order.
char32_t supertonic3ReplacedSymbol(char32_t scalar) {
    switch (scalar) {
        case 0x2013:  // en dash
        case 0x2011:  // non-breaking hyphen
        case 0x2014:  // em dash
            return U'-';
        case U'_':
        case U'[':
        case U']':
        case U'|':
        case U'/':
        case U'#':
        case 0x2192:  // rightwards arrow
        case 0x2190:  // leftwards arrow
            return U' ';
        case 0x201C:
        case 0x201D:
            return U'"';
        case 0x2018:
        case 0x2019:
        case 0x00B4:  // acute accent
        case U'`':
            return U'\'';
        default:
            return scalar;
    }
}

bool isSupertonic3DecorativeSymbol(char32_t scalar) {
    return scalar == 0x2665 || scalar == 0x2606 || scalar == 0x2661 || scalar == 0x00A9 ||
           scalar == U'\\';
}

bool isSupertonic3PunctuationAfterSpace(char32_t scalar) {
    return std::u32string_view(U",.!?;:'").find(scalar) != std::u32string_view::npos;
}

bool isSupertonic3CollapsedQuote(char32_t scalar) {
    return scalar == U'"' || scalar == U'\'' || scalar == U'`';
}

// The characters after which no full stop is added.
bool isSupertonic3ClosingCharacter(char32_t scalar) {
    return std::u32string_view(
               U".!?;:,'\"\u201C\u201D\u2018\u2019)]}\u2026\u3002\u300D\u300F"
               U"\u3011\u3009\u300B\u203A\u00BB")
               .find(scalar) != std::u32string_view::npos;
}

// Every occurrence of `from` replaced by `to`, left to right, never rescanning what was put in.
void replaceAllSupertonic3(std::u32string& text, std::u32string_view from, std::u32string_view to) {
    std::size_t found = text.find(from);
    if (found == std::u32string::npos) {
        return;
    }
    std::u32string replaced;
    replaced.reserve(text.size() + text.size() / 4);
    std::size_t position = 0;
    while (found != std::u32string::npos) {
        replaced.append(text, position, found - position);
        replaced.append(to);
        position = found + from.size();
        found = text.find(from, position);
    }
    replaced.append(text, position);
    text.swap(replaced);
}

// Keeps the scalars for which `keep(previousKept, scalar, next)` holds, in place.
template <typename Keep>
void keepSupertonic3Scalars(std::u32string& text, Keep keep) {
    std::size_t written = 0;
    for (std::size_t read = 0; read < text.size(); ++read) {
        const char32_t next = read + 1 < text.size() ? text[read + 1] : U'\0';
        const char32_t previous = written > 0 ? text[written - 1] : U'\0';
        if (keep(previous, text[read], next)) {
            text[written++] = text[read];
        }
    }
    text.resize(written);
}

}  // namespace

std::u32string Supertonic3UnicodeProcessor::preprocessedScalars(std::string_view text,
                                                                std::string_view language) {
    const std::u32string decomposed =
        platform::text::unicodeScalars(platform::text::compatibilityDecomposition(text));
    std::u32string scalars;
    scalars.reserve(decomposed.size() + 16);
    for (const char32_t scalar : decomposed) {
        if (isSupertonic3StrippedEmoji(scalar)) {
            continue;
        }
        const char32_t replaced = supertonic3ReplacedSymbol(scalar);
        if (!isSupertonic3DecorativeSymbol(replaced)) {
            scalars.push_back(replaced);
        }
    }
    replaceAllSupertonic3(scalars, U"@", U" at ");
    replaceAllSupertonic3(scalars, U"e.g.,", U"for example, ");
    replaceAllSupertonic3(scalars, U"i.e.,", U"that is, ");
    // A removed space never brings two other matches together, so one pass drops them all.
    keepSupertonic3Scalars(scalars, [](char32_t, char32_t scalar, char32_t next) {
        return !(scalar == U' ' && isSupertonic3PunctuationAfterSpace(next));
    });
    keepSupertonic3Scalars(scalars, [](char32_t previous, char32_t scalar, char32_t) {
        return !(isSupertonic3CollapsedQuote(scalar) && previous == scalar);
    });
    for (char32_t& scalar : scalars) {
        if (platform::text::isWhiteSpace(scalar)) {
            scalar = U' ';
        }
    }
    keepSupertonic3Scalars(scalars, [](char32_t previous, char32_t scalar, char32_t) {
        return !(scalar == U' ' && previous == U' ');
    });
    if (!scalars.empty() && scalars.back() == U' ') {
        scalars.pop_back();
    }
    if (!scalars.empty() && scalars.front() == U' ') {
        scalars.erase(scalars.begin());
    }
    if (!scalars.empty() && !isSupertonic3ClosingCharacter(scalars.back())) {
        scalars.push_back(U'.');
    }
    const std::u32string tag = platform::text::unicodeScalars(language);
    std::u32string tagged;
    tagged.reserve(scalars.size() + 2 * tag.size() + 5);
    tagged.append(U"<").append(tag).append(U">");
    tagged.append(scalars);
    tagged.append(U"</").append(tag).append(U">");
    return tagged;
}

std::string Supertonic3UnicodeProcessor::preprocess(std::string_view text,
                                                    std::string_view language) {
    return platform::text::utf8(preprocessedScalars(text, language));
}

void Supertonic3UnicodeProcessor::requireSupportedLanguage(std::string_view language) {
    if (!Supertonic3Constants::isAvailableLanguage(language)) {
        throw Supertonic3Error::unsupportedLanguage(std::string(language));
    }
}

Supertonic3UnicodeProcessor::Encoded Supertonic3UnicodeProcessor::encode(
    const std::vector<std::string>& texts, const std::vector<std::string>& languages) const {
    constexpr auto fixedLength = static_cast<std::size_t>(Supertonic3Constants::textTFixed);
    Encoded encoded;
    std::vector<std::int64_t> lengths;
    for (std::size_t item = 0; item < texts.size() && item < languages.size(); ++item) {
        requireSupportedLanguage(languages[item]);
        const std::u32string scalars = preprocessedScalars(texts[item], languages[item]);
        if (scalars.empty()) {
            throw Supertonic3Error::emptyText();
        }
        const std::size_t length = std::min(scalars.size(), fixedLength);
        std::vector<std::int64_t> row(fixedLength, 0);
        for (std::size_t position = 0; position < length; ++position) {
            const auto value = static_cast<std::size_t>(scalars[position]);
            row[position] = value < indexer_.size() ? indexer_[value] : -1;
        }
        encoded.ids.push_back(std::move(row));
        lengths.push_back(static_cast<std::int64_t>(length));
    }
    encoded.mask = mask(lengths, static_cast<std::int64_t>(fixedLength));
    return encoded;
}

std::vector<std::vector<float>> Supertonic3UnicodeProcessor::mask(
    const std::vector<std::int64_t>& lengths, std::int64_t maxLen) {
    std::vector<std::vector<float>> rows;
    rows.reserve(lengths.size());
    const std::int64_t width = std::max<std::int64_t>(maxLen, 0);
    for (const std::int64_t length : lengths) {
        std::vector<float> row(static_cast<std::size_t>(width), 0.0f);
        std::fill_n(row.begin(), std::clamp<std::int64_t>(length, 0, width), 1.0f);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace sonavex
