// Reading a text file a line at a time in chunks of 64 KiB: lines across the chunks, line
// endings, the last line, white space, and text that is not UTF-8.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALineReader.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ARPALineReader;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

constexpr std::size_t chunk = ARPALineReader::chunkSize;

// Every line the reader gives, up to the first absent one.
std::vector<std::string> linesOf(const std::string& contents) {
    testsupport::TemporaryDirectory directory;
    auto reader = ARPALineReader::open(directory.write("text", contents));
    EXPECT_TRUE(reader.has_value());
    std::vector<std::string> lines;
    while (reader) {
        const auto line = reader->readLine();
        if (!line) {
            break;
        }
        lines.push_back(*line);
    }
    return lines;
}

}  // namespace

TEST(ARPALineReaderTest, LinesCrossingTheChunksComeWhole) {
    ASSERT_EQ(chunk, 65536u);
    const std::string first(chunk - 6, 'x');
    const std::string straddling = "this line crosses the first chunk's end";
    const std::string long1(2 * chunk + 17, 'y');
    // The line feed itself as the last byte of the first chunk and the first of another.
    const std::string endsAtChunk(chunk - 1, 'z');

    EXPECT_THAT(linesOf(first + "\n" + straddling + "\n" + long1 + "\nend\n"),
                ElementsAre(first, straddling, long1, "end"));
    EXPECT_THAT(linesOf(endsAtChunk + "\nnext\n"), ElementsAre(endsAtChunk, "next"));
    EXPECT_THAT(linesOf(std::string(chunk, 'w') + "\n"), ElementsAre(std::string(chunk, 'w')));

    // Many short lines over several chunks: none is lost or doubled.
    std::string many;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
        expected.push_back("line " + std::to_string(i));
        many += expected.back() + "\n";
    }
    ASSERT_GT(many.size(), 3 * chunk);
    EXPECT_THAT(linesOf(many), ElementsAreArray(expected));
}

TEST(ARPALineReaderTest, LineEndingsAndWhiteSpaceAreTrimmed) {
    const struct {
        const char* name;
        std::string contents;
        std::vector<std::string> expected;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"no last line feed", "one\ntwo", {"one", "two"}},
        {"a last line of CR alone", "one\n\r", {"one", ""}},
        {"empty lines", "\n\none\n\n", {"", "", "one", ""}},
        {"just a line feed", "\n", {""}},
        {"nothing", "", {}},
        {"spaces and tabs at the ends, not inside", " \tone\ttwo \t\n", {"one\ttwo"}},
        {"Unicode spaces", "\xC2\xA0one\xE3\x80\x80\n\xE2\x80\xA8two\xC2\x85\n", {"one", "two"}},
        {"a line of white space", "  \t \xC2\xA0\n", {""}},
        {"a NUL is text", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"letters that are no space", "\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.contents), c.expected);
    }
}

TEST(ARPALineReaderTest, ALineThatIsNotUTF8IsRefusedAndSaysSo) {
    testsupport::TemporaryDirectory directory;
    auto reader = ARPALineReader::open(directory.write("text", "one\ntwo\xFF\nthree"));
    ASSERT_TRUE(reader);

    EXPECT_EQ(reader->readLine(), "one");
    EXPECT_FALSE(reader->endedAtMalformedText());
    EXPECT_EQ(reader->readLine(), std::nullopt);
    EXPECT_TRUE(reader->endedAtMalformedText());
    EXPECT_EQ(reader->lineNumber(), 2u);
    // A reader asked again goes on with the next line.
    EXPECT_EQ(reader->readLine(), "three");
    EXPECT_FALSE(reader->endedAtMalformedText());
    EXPECT_EQ(reader->readLine(), std::nullopt);
    EXPECT_FALSE(reader->endedAtMalformedText());
    EXPECT_EQ(reader->lineNumber(), 3u);

    // Overlong forms, surrogates and a last line cut inside a character are no UTF-8 either.
    for (const char* bytes : {"\xC0\xAF\n", "\xED\xA0\x80\n", "ok\n\xE2\x96"}) {
        EXPECT_THAT(linesOf(bytes), ::testing::Not(::testing::Contains(std::string(bytes))));
    }
    EXPECT_THAT(linesOf("\xE2\x96"), IsEmpty());
}

TEST(ARPALineReaderTest, WhatCannotBeOpenedGivesNoReader) {
    testsupport::TemporaryDirectory directory;
    EXPECT_FALSE(ARPALineReader::open(directory / "missing.arpa").has_value());
    EXPECT_FALSE(ARPALineReader::open(directory.path()).has_value());
    EXPECT_FALSE(ARPALineReader::open("").has_value());
}
