// Raw DEFLATE: round trips, and the streams that are refused with zlib's description.

#include "Platform/Coding/RawDeflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::coding::DeflateError;
using platform::coding::rawDeflated;
using platform::coding::rawInflated;

TEST(RawDeflateTest, RoundTripsTextOfEverySize) {
    std::string large;
    // Each line is about 15 bytes, so some 20,000 rounds pass the limit. 7919 shares no factor
    // with 1000, so the numbers run through all 1000 values (0, 919, 838, ...) before one repeats.
    for (int i = 0; large.size() < 300'000; ++i) {
        large += "word" + std::to_string(i * 7919 % 1000) + "\tˈwɝd\n";
    }
    // The count and character build a one-byte string holding NUL; the literal "\0" alone would
    // convert to an empty one.
    for (const std::string& text : std::vector<std::string>{"", "a", std::string(1, '\0'), large}) {
        const std::string compressed = rawDeflated(text);
        EXPECT_EQ(rawInflated(compressed), text) << text.size() << " bytes";
    }
    // No zlib header: the first byte is a block header, not 0x78.
    EXPECT_NE(static_cast<unsigned char>(rawDeflated("hello")[0]), 0x78);
}

TEST(RawDeflateTest, RefusesWhatIsNotAWholeRawStream) {
    const std::string compressed = rawDeflated(std::string(10'000, 'x') + "tail");
    // The explicit length 15 is the four 0xFF bytes plus the eleven of the text. The last case is
    // a whole stream with one byte too many, so it is refused for what follows its end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"truncated", compressed.substr(0, compressed.size() / 2)},
        {"not DEFLATE", std::string("\xFF\xFF\xFF\xFF plain text", 15)},
        {"trailing bytes", compressed + "x"},
    };
    for (const auto& [name, stream] : cases) {
        try {
            rawInflated(stream);
            ADD_FAILURE() << name << " was inflated";
        } catch (const DeflateError& error) {
            EXPECT_FALSE(std::string(error.what()).empty()) << name;
        }
    }
}

}  // namespace
