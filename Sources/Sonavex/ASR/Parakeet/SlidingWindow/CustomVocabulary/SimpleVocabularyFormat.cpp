/*
 * Turns the text of a vocabulary into entries by decoding it to Unicode scalars, cutting it into
 * lines and splitting each line at its first colon and then at commas. The lines and pieces are
 * views into the decoded string, which lives only inside `entries`, so each piece is converted to
 * its own UTF-8 string before it is kept.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/SimpleVocabularyFormat.h"

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::simple_vocabulary_format {

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

namespace {

// White space and line breaks: category Z, U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrLineBreak(char32_t scalar) {
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85 ||
           platform::text::isSeparator(scalar);
}

std::vector<std::u32string_view> lines(std::u32string_view scalars) {
    std::vector<std::u32string_view> found;
    std::size_t start = 0;
    for (std::size_t index = 0; index < scalars.size(); ++index) {
        if (!isLineBreak(scalars[index])) {
            continue;
        }
        found.push_back(scalars.substr(start, index - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (scalars[index] == U'\r' && index + 1 < scalars.size() && scalars[index + 1] == U'\n') {
            ++index;
        }
        start = index + 1;
    }
    // The piece after the last break is kept even when empty, so an empty text gives one empty
    // line, which `entries` skips.
    found.push_back(scalars.substr(start));
    return found;
}

std::string horizontallyTrimmed(std::u32string_view scalars) {
    return platform::text::utf8(
        platform::text::trimmingScalars(scalars, &platform::text::isSpaceOrTab));
}

}  // namespace

std::vector<Entry> entries(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    std::vector<Entry> found;
    for (const std::u32string_view untrimmed : lines(scalars)) {
        const std::u32string_view line =
            platform::text::trimmingScalars(untrimmed, &isWhiteSpaceOrLineBreak);
        if (line.empty() || line.front() == U'#') {
            continue;
        }
        const auto colon = line.find(U':');
        // A line without a colon is a term as a whole, commas included.
        if (colon == std::u32string_view::npos) {
            found.push_back({platform::text::utf8(line), {}});
            continue;
        }
        Entry entry{horizontallyTrimmed(line.substr(0, colon)), {}};
        std::u32string_view rest = line.substr(colon + 1);
        for (;;) {
            const auto comma = rest.find(U',');
            // Without a comma the count is npos and substr takes all that is left, so the last
            // alias needs no special case. "Foo: bar, , baz" gives the aliases "bar" and "baz".
            std::string alias = horizontallyTrimmed(rest.substr(0, comma));
            if (!alias.empty()) {
                entry.aliases.push_back(std::move(alias));
            }
            if (comma == std::u32string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace sonavex::simple_vocabulary_format
