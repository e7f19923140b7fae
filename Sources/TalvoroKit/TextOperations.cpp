/*
 * Splits, trims, measures and recases UTF-8 text, and builds the case-insensitive expressions that
 * find whole phrases in it. Work on white space and categories goes through decoded scalars, while
 * work on characters goes through grapheme clusters, so a letter and its combining accent stay
 * together. The first-letter tests and changes build on firstCharacter. A phrase is split into
 * words, which are escaped and joined into one pattern and handed to compiledOnce. Its
 * mutex-guarded cache is the only state kept between calls.
 */
#include "TalvoroKit/TextOperations.h"

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace talvoro::kit::textops {

namespace text = platform::text;

std::vector<std::string> splitAtWhiteSpace(std::string_view input) {
    std::vector<std::string> words;
    const std::u32string scalars = text::unicodeScalars(input);
    std::size_t begin = 0;
    // Runs one step past the last scalar, so that a word ending with the text is pushed too.
    for (std::size_t index = 0; index <= scalars.size(); ++index) {
        if (index == scalars.size() || text::isWhiteSpace(scalars[index])) {
            if (index > begin) {
                words.push_back(
                    text::utf8(std::u32string_view(scalars).substr(begin, index - begin)));
            }
            // In "a  b" begin goes from 0 to 2 to 3; at the second space index equals begin, so no
            // empty piece is pushed.
            begin = index + 1;
        }
    }
    return words;
}

// The pieces are views into the input, which must outlive them.
std::vector<std::string_view> splitAtSpaces(std::string_view input) {
    std::vector<std::string_view> words;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        std::size_t end = input.find(' ', begin);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        if (end > begin) {
            words.push_back(input.substr(begin, end - begin));
        }
        // After the last piece this is one past the size, which ends the loop.
        begin = end + 1;
    }
    return words;
}

std::string trimmingWhiteSpace(std::string_view input) {
    const std::u32string scalars = text::unicodeScalars(input);
    return text::utf8(text::trimmingScalars(scalars, &text::isWhiteSpace));
}

std::string firstCharacter(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    // Only the first few scalars can belong to the first character in practice, but a
    // character has no length limit, so the whole text is taken apart.
    std::vector<std::string> characters = text::graphemeClusters(input);
    return characters.empty() ? std::string() : std::move(characters.front());
}

bool startsWithUppercaseLetter(std::string_view input) {
    const std::string first = firstCharacter(input);
    return !first.empty() && text::isUppercaseCharacter(first);
}

bool startsWithLowercaseLetter(std::string_view input) {
    const std::string first = firstCharacter(input);
    return !first.empty() && text::isLowercaseCharacter(first);
}

std::string_view droppingFirstCharacter(std::string_view input) {
    // A malformed byte is read as U+FFFD, three bytes in UTF-8, so the first character can be
    // longer than the input; the minimum keeps substr from throwing.
    return input.substr(std::min(input.size(), firstCharacter(input).size()));
}

std::string uppercasingFirstCharacter(std::string_view input) {
    const std::string first = firstCharacter(input);
    // The rest is cut by the length of the original character, so a case mapping that changes the
    // byte length does not move the cut.
    return text::uppercased(first) + std::string(input.substr(first.size()));
}

std::string lowercasingFirstCharacter(std::string_view input) {
    const std::string first = firstCharacter(input);
    return text::lowercased(first) + std::string(input.substr(first.size()));
}

std::size_t letterCount(std::string_view input) {
    std::size_t count = 0;
    for (const std::string& character : text::graphemeClusters(input)) {
        const std::u32string scalars = text::unicodeScalars(character);
        // Counting by cluster makes "e" followed by a combining acute one letter, not two.
        if (!scalars.empty() && text::isAlphabetic(scalars.front())) {
            ++count;
        }
    }
    return count;
}

bool containsNumber(std::string_view input) {
    for (const std::string& character : text::graphemeClusters(input)) {
        const std::u32string scalars = text::unicodeScalars(character);
        if (!scalars.empty() && text::hasNumericType(scalars.front())) {
            return true;
        }
    }
    return false;
}

// Works scalar by scalar; marks are kept so that decomposed accents survive. "it's 5" becomes
// "its5".
std::string keepingAlphanumerics(std::string_view input) {
    std::u32string kept;
    for (const char32_t scalar : text::unicodeScalars(input)) {
        switch (text::generalCategory(scalar)) {
            case text::GeneralCategory::uppercaseLetter:
            case text::GeneralCategory::lowercaseLetter:
            case text::GeneralCategory::titlecaseLetter:
            case text::GeneralCategory::modifierLetter:
            case text::GeneralCategory::otherLetter:
            case text::GeneralCategory::nonspacingMark:
            case text::GeneralCategory::spacingMark:
            case text::GeneralCategory::enclosingMark:
            case text::GeneralCategory::decimalNumber:
            case text::GeneralCategory::letterNumber:
            case text::GeneralCategory::otherNumber:
                kept.push_back(scalar);
                break;
            default:
                break;
        }
    }
    return text::utf8(kept);
}

namespace {

// Patterns kept compiled at most; the user's terms and rules are far fewer, and a cache that
// reaches it starts again.
constexpr std::size_t kMostKeptExpressions = 4096;

// The case-insensitive expression of a pattern, compiled once and kept. Compiling one takes
// milliseconds (the engine closes the letter and number classes over case), and every part of
// every dictation is matched against the same phrases again; a compiled expression is
// immutable and may be shared by threads.
std::optional<text::RegularExpression> compiledOnce(const std::string& pattern) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<text::RegularExpression>, std::less<>> compiled;
    // Held while compiling too, so two threads asking for the same new pattern compile it once.
    std::lock_guard lock(mutex);
    if (const auto found = compiled.find(pattern); found != compiled.end()) {
        // A copy is returned, so a later clear of the map takes nothing from the caller.
        return found->second;
    }
    // Checked only after a miss: with 4096 patterns kept, a known one is still served, and the
    // next new one empties the map first.
    if (compiled.size() >= kMostKeptExpressions) {
        compiled.clear();
    }
    std::optional<text::RegularExpression> expression;
    try {
        expression.emplace(pattern, text::RegularExpression::Options{.caseInsensitive = true});
    } catch (const std::invalid_argument&) {
        // Refused now, refused every time: kept as none.
    }
    compiled.emplace(pattern, expression);
    return expression;
}

}  // namespace

std::optional<platform::text::RegularExpression> wholeWordsExpression(
    const std::vector<std::string>& words, std::string_view separators) {
    // Without words the pattern would be just the two lookarounds, which match empty text.
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string separator = "[" + std::string(separators) + "]+";
    // Lookarounds instead of \b, because a term such as "C++" ends in a sign, where \b would
    // demand a letter or digit next. "New York" is found in "new, york" but not in "new yorker".
    std::string pattern = R"((?<![\p{L}\p{N}]))";
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0) {
            pattern += separator;
        }
        // Escaped, so that signs in a word match literally; the separators go in as they are,
        // since they are class contents.
        pattern += platform::text::RegularExpression::escapedPattern(words[index]);
    }
    pattern += R"((?![\p{L}\p{N}]))";
    return compiledOnce(pattern);
}

std::optional<platform::text::RegularExpression> phraseExpression(std::string_view phrase) {
    // Only white space splits the phrase: in "Smith, John" the comma stays with the first word and
    // must be in the text.
    return wholeWordsExpression(splitAtWhiteSpace(phrase), R"(\s,)");
}

}  // namespace talvoro::kit::textops
