#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// A run of bytes of UTF-8 text: where a match or a group lies in the text searched.
struct UTF8Range {
    std::size_t offset = 0;
    std::size_t length = 0;

    std::size_t end() const { return offset + length; }
    bool operator==(const UTF8Range&) const = default;
};

// The bytes of the text that the range covers; none when the range runs past the text's end or
// begins or ends inside a well-formed multi-byte sequence, where it cannot be a range of the
// text's characters.
std::optional<std::string_view> textInRange(std::string_view text, UTF8Range range);

// A compiled regular expression in ICU's syntax (look-behind, Unicode properties such as
// \p{L}, case-insensitive matching by full Unicode case folding), searched in UTF-8 text and
// answering with byte ranges of that same text, so that callers cut and splice their own
// strings. The pattern and the text are read as scalars: an ill-formed byte sequence reads as
// U+FFFD but keeps its bytes in the ranges.
//
// Backtracking has no depth limit: a search over a long run (a megabyte of spaces under
// "[ \t]{2,}") succeeds where ICU's default limit would fail it, taking memory in proportion
// to the run (tens of bytes per character).
//
// An expression is immutable once compiled; copies share it and may be used from any number of
// threads at once.
class RegularExpression {
  public:
    struct Options {
        bool caseInsensitive = false;
        // "^" and "$" match at the start and end of every line, not only of the whole text.
        bool anchorsMatchLines = false;
    };

    struct Match {
        // The whole match.
        UTF8Range range;
        // Capture groups 1 to captureGroupCount(), in order; none for a group that took no
        // part in the match.
        std::vector<std::optional<UTF8Range>> groups;

        bool operator==(const Match&) const = default;
    };

    // Compiles the pattern; throws std::invalid_argument naming the pattern, ICU's reason and
    // where in the pattern it stopped when it cannot.
    RegularExpression(std::string_view pattern, Options options);
    explicit RegularExpression(std::string_view pattern) : RegularExpression(pattern, Options()) {}

    // A pattern that matches exactly the literal text: every character with a meaning in a
    // pattern is preceded by a backslash.
    static std::string escapedPattern(std::string_view literal);

    const std::string& pattern() const;
    std::size_t captureGroupCount() const;

    // The first match that starts at or after byte `from` (a character boundary of the text);
    // none when there is none.
    std::optional<Match> firstMatch(std::string_view text, std::size_t from = 0) const;

    // Every match, from the first to the last, none overlapping another: each search goes on
    // where the previous match ended (one character further after an empty match).
    std::vector<Match> matches(std::string_view text) const;

    // The same matches from the last to the first: the order in which a caller replaces them
    // in its own copy of the text, so that the ranges still to come stay valid.
    std::vector<Match> matchesFromLast(std::string_view text) const;

    // The text with every match replaced by the template, in which "$n" stands for the text of
    // capture group n (empty when the group took no part; of several digits, as many as name
    // a group), a backslash takes the character after it literally, and anything else is
    // itself. Throws std::invalid_argument when the template names a group the pattern lacks.
    std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;

  private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform::text
