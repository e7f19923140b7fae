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

// A compiled regular expression in ICU's syntax (look-behind, Unicode properties such as
// \p{L}, case-insensitive matching by full Unicode case folding), searched in UTF-8 text and
// answering with byte ranges of that same text, so that callers cut and splice their own
// strings. The pattern and the text are read as scalars: an ill-formed byte sequence reads as
// U+FFFD but keeps its bytes in the ranges.
//
// An expression is immutable once compiled; copies share it and may be used from any number of
// threads at once.
class RegularExpression {
  public:
    struct Options {
        bool caseInsensitive = false;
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

  private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform::text
