/*
 * Tests decoding UTF-8 to scalars, encoding scalars back, repairing and judging bytes, and
 * measuring the first scalar. Tables fix the expected results for chosen inputs, and the functions
 * are also held against one another. Decoding is the common reference: repair must equal encoding
 * what was decoded, the well-formedness check must agree with that round trip, and the measured
 * lengths must number as many as the decoded scalars.
 */
#include "Platform/Text/UnicodeScalars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::text;

TEST(UnicodeScalarsTest, DecodesAndEncodesEveryLengthOfSequence) {
    // "aé▁😀": one, two, three and four bytes.
    const std::string text = "a\xC3\xA9\xE2\x96\x81\xF0\x9F\x98\x80";
    const std::u32string scalars = U"a\u00E9\u2581\U0001F600";
    EXPECT_EQ(unicodeScalars(text), scalars);
    EXPECT_EQ(utf8(scalars), text);
    EXPECT_EQ(utf8(U'\u2581'), "\xE2\x96\x81");
    EXPECT_EQ(repairedUTF8(text), text);
    // These are the offsets where the four scalars begin, after sequences of one, two and three
    // bytes: 0, 1, 1 + 2 and 3 + 3.
    for (const std::size_t start : {0U, 1U, 3U, 6U}) {
        EXPECT_EQ(firstScalar(std::string_view(text).substr(start)),
                  unicodeScalars(text.substr(start)).front());
    }
    // Empty input has no scalar, yet the answer is U+FFFD, so a caller can't tell it from a broken
    // byte by the value alone.
    EXPECT_EQ(firstScalar(""), U'\uFFFD');
}

TEST(UnicodeScalarsTest, IllFormedBytesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string scalars;
    };
    // A cut sequence whose bytes could begin a valid one, such as E2 96, gives a single U+FFFD. C0
    // can begin none and A0 may not follow ED, so in those rows each byte gets its own.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", U"a\uFFFDz"},
        {"truncated sequence at the end", "a\xE2\x96", U"a\uFFFD"},
        {"truncated sequence before ASCII", "\xE2\x96z", U"\uFFFDz"},
        {"overlong encoding", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"byte never used", "\xFF", U"\uFFFD"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(unicodeScalars(testCase.bytes), testCase.scalars);
        EXPECT_EQ(repairedUTF8(testCase.bytes), utf8(testCase.scalars));
        EXPECT_EQ(firstScalar(testCase.bytes), testCase.scalars.front());
    }
}

TEST(UnicodeScalarsTest, ValuesThatAreNoScalarsEncodeAsReplacementCharacters) {
    // Surrogates and values above U+10FFFF have no UTF-8 form, so both encode as the three bytes
    // of U+FFFD.
    EXPECT_EQ(utf8(char32_t{0xD800}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8(char32_t{0x110000}), "\xEF\xBF\xBD");
    EXPECT_TRUE(isASCII("plain text\r\n"));
    EXPECT_FALSE(isASCII("caf\xC3\xA9"));
}

TEST(UnicodeScalarsTest, TellsWellFormedUTF8) {
    using platform::text::isWellFormedUTF8;
    // The last text encodes U+FFFE, a noncharacter, which is still a scalar value and so
    // well-formed.
    for (const char* text : {"", "plain", "Zoë", "東京", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE"}) {
        EXPECT_TRUE(isWellFormedUTF8(text)) << text;
    }
    // Stray continuation, truncated, overlong, surrogate and beyond U+10FFFF.
    for (const char* text : {"\x80", "a\xC3", "\xE6\x9D", "\xC0\x80", "\xE0\x80\xAF",
                             "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(isWellFormedUTF8(text)) << text;
    }
    // The length is given because a view made from the bare literal would end at the zero byte.
    EXPECT_TRUE(isWellFormedUTF8(std::string_view("a\0b", 3)));
}

// Against decoding: text is well-formed exactly where decoding and encoding it again changes
// nothing. Every lead
// byte, followed by two bytes from the edges of each range a sequence may hold and a last one
// that continues it or not, after no ASCII and after more than eight bytes of it.
TEST(UnicodeScalarsTest, TellsWellFormedUTF8AsDecodingFindsIt) {
    using platform::text::isWellFormedUTF8;
    const std::uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (const std::string& prefix : {std::string(), std::string(9, 'a')}) {
        for (int lead = 0; lead < 256; ++lead) {
            for (const std::uint8_t second : edges) {
                for (const std::uint8_t third : edges) {
                    for (const std::uint8_t fourth : {0x41, 0x80, 0xBF, 0xC0}) {
                        std::string text = prefix;
                        for (const int byte : {lead, int{second}, int{third}, int{fourth}}) {
                            text.push_back(static_cast<char>(byte));
                        }
                        // Each length from one to four bytes past the prefix is tried, so
                        // sequences cut short at the end of the text are judged as well as whole
                        // ones.
                        for (std::size_t length = prefix.size() + 1; length <= text.size();
                             ++length) {
                            const std::string_view piece(text.data(), length);
                            // Encoding yields only well-formed text, so an ill-formed piece can't
                            // equal its round trip.
                            ASSERT_EQ(isWellFormedUTF8(piece), utf8(unicodeScalars(piece)) == piece)
                                << std::hex << lead << ' ' << int{second} << ' ' << int{third}
                                << ' ' << int{fourth} << " of " << std::dec << length;
                        }
                    }
                }
            }
        }
    }
}

TEST(UnicodeScalarsTest, MeasuresTheBytesBehindEachScalar) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::size_t> lengths;
    };
    // D6 needs a continuation byte and the second D6 is none, so the first stands alone with
    // length 1, while D6 92 forms a pair.
    const Case cases[] = {
        {"every length of sequence", "a\xC3\xA9\xE2\x96\x81\xF0\x9F\x98\x80", {1, 2, 3, 4}},
        {"lone continuation byte", "a\x80z", {1, 1, 1}},
        {"truncated sequence before ASCII", "\xE2\x96z", {2, 1}},
        {"truncated sequence at the end", "a\xF0\x9F\x98", {1, 3}},
        {"overlong encoding", "\xC0\xAF", {1, 1}},
        {"lead byte before a lead byte", "\xD6\xD6\x92", {1, 2}},
        {"empty", "", {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::size_t> lengths;
        // The step reads the length the body has just pushed, so the push must come first. A
        // length of 0 for a text that isn't empty would keep this loop from ending.
        for (std::string_view rest = testCase.bytes; !rest.empty();
             rest.remove_prefix(lengths.back())) {
            lengths.push_back(firstScalarLength(rest));
        }
        EXPECT_EQ(lengths, testCase.lengths);
        // One length per decoded scalar lets a caller walk the bytes and the scalars in step, even
        // through ill-formed input.
        EXPECT_EQ(lengths.size(), unicodeScalars(testCase.bytes).size());
    }
    EXPECT_EQ(firstScalarLength(""), 0U);
}
