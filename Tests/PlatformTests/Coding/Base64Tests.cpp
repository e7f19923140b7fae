/*
 * Checks that encoding and decoding undo each other, over known pairs and all 256 byte values, and
 * that the decoder refuses malformed or non-canonical text.
 */
#include "Platform/Coding/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::coding::base64Decoded;
using platform::coding::base64Encoded;

TEST(Base64Test, EncodesTheStandardVectorsAndReadsThemBack) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64Encoded(bytes), text);
        EXPECT_EQ(base64Decoded(text), bytes) << text;
    }
    std::string every;
    for (int byte = 0; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(base64Decoded(base64Encoded(every)), every);
}

TEST(Base64Test, RefusesTextsThatAreNotExactlyOneEncoding) {
    // Zh== and Zm9= have the right shape but set bits that the padding drops: h stands for 100001,
    // and its last four bits must be 0.
    for (const char* text : {"Zg", "Zg=", "Zm9v\n", "Zm 9", "Z===", "====", "Zg==Zg==", "Zh==",
                             "Zm9=", "Zm-v", "Zm_v", "Zm9v===="}) {
        EXPECT_EQ(base64Decoded(text), std::nullopt) << text;
    }
}

}  // namespace
