#pragma once

namespace sonavex {

// A half-open range of integer positions [lowerBound, upperBound): word, token or character
// indices, or UTF-8 byte offsets.
struct IndexRange {
    int lowerBound = 0;
    int upperBound = 0;

    int count() const { return upperBound - lowerBound; }
    bool isEmpty() const { return upperBound <= lowerBound; }

    bool operator==(const IndexRange&) const = default;
};

}  // namespace sonavex
