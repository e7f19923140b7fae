#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"

#include <algorithm>
#include <array>
#include <utility>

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

// "@" to " at ", "e.g.," to "for example, ", "i.e.," to "that is, ", in one pass: no two of
// them overlap and no replacement makes another, so this is the three replacements in turn.
void replaceSupertonic3Expressions(std::string& text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> expressions{
        {{"@", " at "}, {"e.g.,", "for example, "}, {"i.e.,", "that is, "}}};
    const auto next = [&](std::size_t from) { return text.find_first_of("@ei", from); };
    std::size_t candidate = next(0);
    std::string replaced;
    std::size_t copied = 0;
    while (candidate != std::string::npos) {
        const auto expression = std::ranges::find_if(expressions, [&](const auto& pair) {
            return std::string_view(text).substr(candidate).starts_with(pair.first);
        });
        if (expression == expressions.end()) {
            candidate = next(candidate + 1);
            continue;
        }
        if (replaced.empty()) {
            replaced.reserve(text.size() + text.size() / 4);
        }
        replaced.append(text, copied, candidate - copied).append(expression->second);
        copied = candidate + expression->first.size();
        candidate = next(copied);
    }
    if (copied > 0) {
        replaced.append(text, copied);
        text.swap(replaced);
    }
}

// The bytes of the UTF-8 sequence a lead byte starts, within what is left of the text.
std::size_t supertonic3ScalarLength(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - position);
}

// What a rewrite makes of one scalar: the scalar kept, dropped, or replaced by one ASCII
// character.
struct Supertonic3ScalarRewrite {
    enum class Action { keep, drop, replace };
    Action action = Action::keep;
    char replacement = 0;

    static Supertonic3ScalarRewrite kept() { return {}; }
    static Supertonic3ScalarRewrite dropped() { return {Action::drop}; }
    static Supertonic3ScalarRewrite replacedBy(char ascii) { return {Action::replace, ascii}; }
};

// Rewrites UTF-8 in place, scalar by scalar, by `step(previousWritten, scalar, nextByte)`.
// Nothing written outgrows what was read, so the text is rewritten where it stands, and a kept
// scalar is moved only once something before it has been dropped.
template <typename Step>
void rewriteSupertonic3Scalars(std::string& text, Step step) {
    std::size_t written = 0;
    for (std::size_t read = 0; read < text.size();) {
        const auto lead = static_cast<unsigned char>(text[read]);
        const std::size_t length = lead < 0x80 ? 1 : supertonic3ScalarLength(text, read);
        const char32_t scalar =
            lead < 0x80 ? lead
                        : platform::text::firstScalar(std::string_view(text).substr(read, length));
        const char next = read + length < text.size() ? text[read + length] : '\0';
        const char previous = written > 0 ? text[written - 1] : '\0';
        const Supertonic3ScalarRewrite rewrite = step(previous, scalar, next);
        if (rewrite.action == Supertonic3ScalarRewrite::Action::keep) {
            if (written != read) {
                // At most four bytes, moved one by one.
                for (std::size_t offset = 0; offset < length; ++offset) {
                    text[written + offset] = text[read + offset];
                }
            }
            written += length;
        } else if (rewrite.action == Supertonic3ScalarRewrite::Action::replace) {
            text[written++] = rewrite.replacement;
        }
        read += length;
    }
    text.resize(written);
}

// The vulgar fractions, whose compatibility form is digits around U+2044 FRACTION SLASH
// ("½" is "1⁄2"): U+00BC-00BE, U+2150-215F and U+2189.
bool isSupertonic3VulgarFraction(char32_t scalar) {
    return (scalar >= 0x00BC && scalar <= 0x00BE) || (scalar >= 0x2150 && scalar <= 0x215F) ||
           scalar == 0x2189;
}

// The text with a space between a decimal digit (of any script) and a vulgar fraction right
// after it, so that the decomposition of "1½" reads "1 1⁄2" (one and a half) rather
// than "11⁄2" (eleven halves); text without such a pair comes back unchanged. ASCII bytes are
// passed over without decoding.
std::string withSeparatedSupertonic3Fractions(std::string_view text) {
    std::string separated;
    std::size_t copied = 0;
    char32_t previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            previous = lead;
            ++at;
            continue;
        }
        const std::string_view rest = text.substr(at);
        const std::size_t length =
            std::max<std::size_t>(platform::text::firstScalarLength(rest), 1);
        const char32_t scalar = platform::text::firstScalar(rest);
        if (isSupertonic3VulgarFraction(scalar) && platform::text::decimalDigitValue(previous)) {
            separated.append(text.substr(copied, at - copied)).push_back(' ');
            copied = at;
        }
        previous = scalar;
        at += length;
    }
    if (copied == 0) {
        return std::string(text);
    }
    separated.append(text.substr(copied));
    return separated;
}

}  // namespace

std::string Supertonic3UnicodeProcessor::preprocess(std::string_view text,
                                                    std::string_view language) {
    std::string processed =
        platform::text::compatibilityDecomposition(withSeparatedSupertonic3Fractions(text));
    // Emoji removed, symbols replaced, decorative symbols removed: each replacement is one
    // ASCII character.
    rewriteSupertonic3Scalars(processed, [](char, char32_t scalar, char) {
        if (isSupertonic3StrippedEmoji(scalar)) {
            return Supertonic3ScalarRewrite::dropped();
        }
        const char32_t replaced = supertonic3ReplacedSymbol(scalar);
        if (isSupertonic3DecorativeSymbol(replaced)) {
            return Supertonic3ScalarRewrite::dropped();
        }
        return replaced == scalar
                   ? Supertonic3ScalarRewrite::kept()
                   : Supertonic3ScalarRewrite::replacedBy(static_cast<char>(replaced));
    });
    replaceSupertonic3Expressions(processed);
    // A removed space never brings two other matches together, so one pass drops them all.
    rewriteSupertonic3Scalars(processed, [](char, char32_t scalar, char next) {
        return scalar == U' ' &&
                       isSupertonic3PunctuationAfterSpace(static_cast<unsigned char>(next))
                   ? Supertonic3ScalarRewrite::dropped()
                   : Supertonic3ScalarRewrite::kept();
    });
    rewriteSupertonic3Scalars(processed, [](char previous, char32_t scalar, char) {
        return isSupertonic3CollapsedQuote(scalar) && previous == static_cast<char>(scalar)
                   ? Supertonic3ScalarRewrite::dropped()
                   : Supertonic3ScalarRewrite::kept();
    });
    rewriteSupertonic3Scalars(processed, [](char previous, char32_t scalar, char) {
        const bool space = scalar < 0x80 ? scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r')
                                         : platform::text::isWhiteSpace(scalar);
        if (!space) {
            return Supertonic3ScalarRewrite::kept();
        }
        return previous == ' ' ? Supertonic3ScalarRewrite::dropped()
                               : Supertonic3ScalarRewrite::replacedBy(' ');
    });
    std::string_view trimmed = processed;
    if (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
    }
    if (!trimmed.empty() && trimmed.front() == ' ') {
        trimmed.remove_prefix(1);
    }
    bool needsStop = false;
    if (!trimmed.empty()) {
        std::size_t last = trimmed.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(trimmed[last]) & 0xC0) == 0x80) {
            --last;
        }
        needsStop =
            !isSupertonic3ClosingCharacter(platform::text::firstScalar(trimmed.substr(last)));
    }
    std::string tagged;
    tagged.reserve(trimmed.size() + 2 * language.size() + 6);
    tagged.append("<").append(language).append(">").append(trimmed);
    if (needsStop) {
        tagged.push_back('.');
    }
    tagged.append("</").append(language).append(">");
    return tagged;
}

std::u32string Supertonic3UnicodeProcessor::preprocessedScalars(std::string_view text,
                                                                std::string_view language) {
    return platform::text::unicodeScalars(preprocess(text, language));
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
