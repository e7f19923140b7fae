#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonavex {

// A "Content-Range" value, "bytes first-last/complete", where the range or the complete
// length may be "*" (unknown). None of the numbers can be negative.
struct ContentRange {
    // The first byte position; none for an unsatisfied range ("bytes */complete").
    std::optional<std::int64_t> first;
    // The complete length; none when the server gave "*".
    std::optional<std::int64_t> complete;

    bool operator==(const ContentRange&) const = default;
};

// None when the value is malformed: without the "bytes" unit (a bare number, say), with a
// negative or unreadable number, a range that ends before it starts or beyond the complete
// length. Empty pieces after the last "/" are dropped.
std::optional<ContentRange> parseContentRange(std::string_view value);

}  // namespace sonavex
