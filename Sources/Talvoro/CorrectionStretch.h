#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvoro::correction {

// The text rules of the correction watcher: how field text is normalized, where the pasted
// text is found in a field, and how the watched stretch is cut out of later versions of it.
// Text is UTF-16 and offsets count its units, as the accessibility interface reports them.

// Up to this many units of field text are kept on either side of the pasted text.
inline constexpr std::size_t kContextLength = 24;

// The form in which pasted text and field values are compared: no-break spaces become
// spaces, curly single and double quotes straight ones, zero-width spaces and byte-order marks
// go, each run of white space becomes one space, and spaces and tabs at both ends go.
std::u16string normalize(std::u16string_view text);

// The offsets of `pattern` in `text`, searching from the start. With `overlapping` each next
// search starts one unit after the previous occurrence's start, else after its end. An empty
// pattern has no occurrences.
std::vector<std::size_t> occurrences(std::u16string_view text, std::u16string_view pattern,
                                     bool overlapping);

// Of occurrences of a given length (at least one), the one whose end is nearest to `offset`;
// the earlier one on a tie.
std::size_t nearestByEnd(const std::vector<std::size_t>& starts, std::size_t length,
                         std::int64_t offset);

// The pasted text and the context that marks where it sits in the field.
struct WatchedStretch {
    std::u16string original;
    // The user-perceived characters of `original`, which bound how far an edit may grow.
    std::size_t originalCharacters = 0;
    std::u16string left;
    std::u16string right;
    std::size_t spanStart = 0;
};

// Finds `original` (normalized, not empty) in a normalized field value. With the selection's
// start known, the occurrence whose end is nearest to it is taken, else the last one; the
// context is up to kContextLength units on either side, never cutting a surrogate pair.
// None when the text does not occur.
std::optional<WatchedStretch> locateStretch(std::u16string_view value, std::u16string_view original,
                                            std::optional<std::int64_t> selectionStart);

// The watched stretch in a normalized field value: the text between the occurrence of `left`
// whose end is nearest to `spanStart` and the first occurrence of `right` after it, trimmed of
// spaces and tabs. It is accepted only when it has at most 3 times the characters of the
// original plus 40; then `spanStart` moves to where it starts. None when the context is not
// found or the stretch is too long.
std::optional<std::u16string> span(WatchedStretch& stretch, std::u16string_view text);

}  // namespace talvoro::correction
