/*
 * Finds phoneme, sub and say-as elements in a text and returns each with its attributes, content
 * and byte range. One scan per element kind walks the text with that kind's patterns and hands the
 * attribute text and content to a small builder, which refuses an element lacking its required
 * attribute. The three scans fill one list, sorted at the end so that the last element comes
 * first. Markup that is not matched or is refused yields no entry.
 */
#include "Sonavex/TTS/SSML/SSMLTagParser.h"

#include <algorithm>
#include <functional>

namespace sonavex::SSMLTagParser {

namespace {

using platform::text::RegularExpression;
using platform::text::UTF8Range;

const RegularExpression::Options caseInsensitive{.caseInsensitive = true};

// One element kind as "<name\s+([^>]+)>([^<]*)</name>", matched in pieces: the opening
// "<name" before white space, the first ">" and the first "<" after it, then the closing tag
// right there, read from a short window. No failed start ever scans the rest of the text.
struct ElementPattern {
    RegularExpression opening;
    RegularExpression closing;

    // The lookahead leaves the white space out of the match, so the match ends exactly where
    // attributeText must begin. It also keeps "<sub" from matching inside "<subject".
    explicit ElementPattern(std::string_view name)
        : opening("<" + std::string(name) + R"((?=\s))", caseInsensitive),
          closing("^</" + std::string(name) + ">", caseInsensitive) {}
};

// Wider than any spelling of a closing tag, case folding included.
constexpr std::size_t closingWindow = 64;

// The attribute text after the element's name: white space, then group 1, as "\s+([^>]+)"
// reads it.
const RegularExpression& attributeText() {
    static const RegularExpression expression(R"(^\s+([^>]+)\z)");
    return expression;
}

const ElementPattern& phonemePattern() {
    static const ElementPattern pattern("phoneme");
    return pattern;
}

const ElementPattern& subPattern() {
    static const ElementPattern pattern("sub");
    return pattern;
}

const ElementPattern& sayAsPattern() {
    static const ElementPattern pattern("say-as");
    return pattern;
}

RegularExpression attributePattern(std::string_view name) {
    // The value ends at the first quote of either kind, so it can be empty but never holds a
    // quote.
    return RegularExpression(R"(\b)" + std::string(name) + R"(\s*=\s*["']([^"']*)["'])",
                             caseInsensitive);
}

std::optional<std::string> attribute(const RegularExpression& pattern, std::string_view text) {
    const auto match = pattern.firstMatch(text);
    // An attribute written with an empty value gives an empty string; only an absent one gives
    // nullopt.
    if (!match || !match->groups[0]) {
        return std::nullopt;
    }
    return std::string(text.substr(match->groups[0]->offset, match->groups[0]->length));
}

// The patterns are built once, on first use. A name other than the four compared here is looked up
// as interpret-as.
std::optional<std::string> attribute(std::string_view name, std::string_view text) {
    static const RegularExpression ph = attributePattern("ph");
    static const RegularExpression alphabet = attributePattern("alphabet");
    static const RegularExpression alias = attributePattern("alias");
    static const RegularExpression interpretAs = attributePattern("interpret-as");
    static const RegularExpression format = attributePattern("format");
    const RegularExpression& pattern = name == "ph"         ? ph
                                       : name == "alphabet" ? alphabet
                                       : name == "alias"    ? alias
                                       : name == "format"   ? format
                                                            : interpretAs;
    return attribute(pattern, text);
}

using TagBuilder =
    std::function<std::optional<decltype(ParsedTag::type)>(std::string_view, std::string_view)>;

void enumerateMatches(const ElementPattern& pattern, std::string_view text,
                      const TagBuilder& createTagType, std::vector<ParsedTag>& tags) {
    std::size_t from = 0;
    while (const auto opening = pattern.opening.firstMatch(text, from)) {
        const std::size_t start = opening->range.offset;
        const std::size_t close = text.find('>', opening->range.end());
        // Later starts would find no ">" either, so the whole scan can end; the same holds for a
        // missing "<" below.
        if (close == std::string_view::npos) {
            return;
        }
        const std::size_t contentStart = close + 1;
        const std::size_t contentEnd = text.find('<', contentStart);
        if (contentEnd == std::string_view::npos) {
            return;
        }
        // Every start before this ">" shares its content and closing, and so its fate.
        from = contentStart;
        const std::string_view afterName =
            text.substr(opening->range.end(), close - opening->range.end());
        const auto attributes = attributeText().firstMatch(afterName);
        // The pattern is anchored to the window's start, so the first "<" after the content must
        // open the closing tag. An element with other markup in its content therefore does not
        // match.
        const auto closing = pattern.closing.firstMatch(text.substr(contentEnd, closingWindow));
        if (!attributes || !closing) {
            continue;
        }
        const auto& group = *attributes->groups[0];
        // For <sub alias="x">ab</sub> at offset 0, the content runs from 15 to 17 and the closing
        // tag takes 6 bytes, so end is 23.
        const std::size_t end = contentEnd + closing->range.length;
        if (auto type = createTagType(afterName.substr(group.offset, group.length),
                                      text.substr(contentStart, contentEnd - contentStart))) {
            tags.push_back({std::move(*type), UTF8Range{start, end - start}});
        }
        // Scanning resumes behind the whole element even when the builder refused it.
        from = end;
    }
}

}  // namespace

std::vector<ParsedTag> parse(std::string_view text) {
    std::vector<ParsedTag> tags;
    enumerateMatches(
        phonemePattern(), text,
        [](std::string_view attributes,
           std::string_view content) -> std::optional<decltype(ParsedTag::type)> {
            auto ph = attribute("ph", attributes);
            if (!ph) {
                return std::nullopt;
            }
            // Without an alphabet attribute the phoneme counts as "ipa".
            return Phoneme{attribute("alphabet", attributes).value_or("ipa"), std::move(*ph),
                           std::string(content)};
        },
        tags);
    enumerateMatches(
        subPattern(), text,
        [](std::string_view attributes,
           std::string_view content) -> std::optional<decltype(ParsedTag::type)> {
            auto alias = attribute("alias", attributes);
            if (!alias) {
                return std::nullopt;
            }
            return Sub{std::move(*alias), std::string(content)};
        },
        tags);
    enumerateMatches(
        sayAsPattern(), text,
        [](std::string_view attributes,
           std::string_view content) -> std::optional<decltype(ParsedTag::type)> {
            auto interpretAs = attribute("interpret-as", attributes);
            if (!interpretAs) {
                return std::nullopt;
            }
            return SayAs{std::move(*interpretAs), attribute("format", attributes),
                         std::string(content)};
        },
        tags);
    // Descending offsets let a caller replace ranges without shifting those still to come. Ranges
    // of different kinds cannot overlap: a start inside another's opening tag shares its closing
    // tag, which names just one kind.
    std::ranges::stable_sort(tags, std::greater<>(),
                             [](const ParsedTag& tag) { return tag.range.offset; });
    return tags;
}

}  // namespace sonavex::SSMLTagParser
