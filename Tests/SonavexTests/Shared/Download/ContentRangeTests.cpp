/*
 * Checks how a Content-Range value is parsed into an optional first byte and an optional complete
 * length, and that malformed text yields no result.
 */
#include "Sonavex/Shared/Download/ContentRange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using sonavex::ContentRange;
using sonavex::parseContentRange;

TEST(ContentRangeTest, WellFormedValuesGiveTheirFirstByteAndCompleteLength) {
    const std::pair<std::string, ContentRange> cases[] = {
        {"bytes 0-99/100", {0, 100}},
        {"bytes 100-199/*", {100, std::nullopt}},
        {"bytes */1000", {std::nullopt, 1000}},
        // The answer to a range request for an empty file.
        {"bytes */0", {std::nullopt, 0}},
        {"bytes 5-5/6//", {5, 6}},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(parseContentRange(value), expected) << value;
    }
}

TEST(ContentRangeTest, MalformedValuesGiveNothing) {
    // The last byte is inclusive, so "0-10/10" names an eleventh byte of ten. The twenty-digit
    // offset exceeds 64 bits.
    for (const std::string value :
         {"100", "bytes 0-99", "bytes */*", "bytes 9-5/10", "bytes 0-10/10", "bytes -1-5/10",
          "bytes +0-5/10", "bytes 0 - 5/10", "bytes 0-5/-10", "bytes 0-99999999999999999999/*",
          "items 0-5/10", "bytes 0-5/1x", ""}) {
        EXPECT_EQ(parseContentRange(value), std::nullopt) << value;
    }
}

}  // namespace
