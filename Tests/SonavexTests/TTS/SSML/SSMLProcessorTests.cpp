// SSML elements replaced in text, word positions of phoneme overrides, and markup that must
// stay as written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/SSML/SSMLProcessor.h"
#include "Sonavex/TTS/SSML/SSMLTagParser.h"

namespace ssml = sonavex::SSMLProcessor;
using sonavex::TtsPhoneticOverride;

// The element and attribute names and the interpret-as value are matched without regard to case,
// and either kind of quote is accepted. An unknown interpret-as such as "address" keeps the
// content, spaces included, while an empty alias removes the element. An element that is
// incomplete, lacks its needed attribute or contains other markup is left alone.
TEST(SSMLProcessorTest, ReplacesSubAndSayAsElements) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"Say <sub alias=\"World Wide Web\">WWW</sub> now", "Say World Wide Web now"},
        {"<say-as interpret-as=\"ordinal\">3</say-as> place", "third place"},
        {"<say-as interpret-as='date' format=\"dmy\">25/12/2024</say-as>",
         "twenty-fifth December twenty twenty-four"},
        {"<SAY-AS INTERPRET-AS=\"Cardinal\">3.5</SAY-AS>", "three point five"},
        {"<say-as interpret-as=\"address\"> 1 Main </say-as>", " 1 Main "},
        {"<sub alias=''>gone</sub>x", "x"},
        // Not recognised: stays verbatim.
        {"<speak>Hello</speak>", "<speak>Hello</speak>"},
        {"<sub>WWW</sub>", "<sub>WWW</sub>"},
        {"<say-as format=\"dmy\">1/2/2000</say-as>", "<say-as format=\"dmy\">1/2/2000</say-as>"},
        {"<phoneme alphabet=\"ipa\">x</phoneme>", "<phoneme alphabet=\"ipa\">x</phoneme>"},
        {"<sub alias=\"a\">x<b>y</b></sub>", "<sub alias=\"a\">x<b>y</b></sub>"},
        {"<sub alias=\"a\"/>", "<sub alias=\"a\"/>"},
        {"<sub alias=\"a\">unclosed", "<sub alias=\"a\">unclosed"},
        {"<sub >x</sub>", "<sub >x</sub>"},
        {"<sub  >x</sub>", "<sub  >x</sub>"},
        {"<subalias=\"a\">x</sub>", "<subalias=\"a\">x</sub>"},
        {"<break time=\"1s\"/> a < b", "<break time=\"1s\"/> a < b"},
    };
    for (const auto& c : cases) {
        const auto result = ssml::process(c.input);
        EXPECT_EQ(result.text, c.expected) << c.input;
        // Only a phoneme element that is actually replaced gives an override, so the one without
        // ph leaves none.
        EXPECT_TRUE(result.phoneticOverrides.empty()) << c.input;
    }
}

TEST(SSMLProcessorTest, RecordsPhonemeOverridesAtTheirWordInTheFinalText) {
    const auto tomato =
        ssml::process("I like <phoneme alphabet=\"ipa\" ph=\"t ə m a t o\">tomato</phoneme>");
    EXPECT_EQ(tomato.text, "I like tomato");
    ASSERT_EQ(tomato.phoneticOverrides.size(), 1u);
    const TtsPhoneticOverride& entry = tomato.phoneticOverrides[0];
    // Word indexes start at 0: "I" is 0 and "like" is 1, so "tomato" is 2.
    EXPECT_EQ(entry.wordIndex, 2u);
    EXPECT_EQ(entry.tokens, (std::vector<std::string>{"t", "ə", "m", "a", "t", "o"}));
    // tokens splits the value at spaces, while scalarTokens counts the spaces too: six letters and
    // five spaces make 11.
    EXPECT_EQ(entry.scalarTokens.size(), 11u);
    EXPECT_EQ(entry.raw, "t ə m a t o");
    EXPECT_EQ(entry.word, "tomato");

    // Indexes refer to the text after replacement. In the first case "x" becomes the two words "A
    // B", so "y" is word 2 and not 1. An element that starts inside a word, as in "record", gets
    // that word's index.
    const struct {
        std::string input;
        std::string text;
        std::vector<std::size_t> wordIndexes;
    } cases[] = {
        // An earlier element is counted as replaced.
        {"<sub alias=\"A B\">x</sub> <phoneme ph=\"b\">y</phoneme>", "A B y", {2}},
        // A later element, replaced too, changes nothing before it.
        {"<phoneme ph=\"b\">y</phoneme> <say-as interpret-as=\"cardinal\">21</say-as>",
         "y twenty-one",
         {0}},
        {"re<phoneme ph=\"k\">cord</phoneme> it", "record it", {0}},
        {"<phoneme ph=\"a\">one</phoneme> and <PHONEME PH='b'>two</PHONEME>",
         "one and two",
         {0, 2}},
        // Emoji, "#" and "©" make words; U+2019 splits one, U+02BC does not.
        {"\U0001F600 # © <phoneme ph=\"x\">w</phoneme>", "\U0001F600 # © w", {3}},
        {"don\u2019t <phoneme ph=\"x\">w</phoneme>", "don\u2019t w", {2}},
        {"don\u02BCt <phoneme ph=\"x\">w</phoneme>", "don\u02BCt w", {1}},
        {"-- , <phoneme ph=\"x\">w</phoneme>", "-- , w", {0}},
    };
    for (const auto& c : cases) {
        const auto result = ssml::process(c.input);
        EXPECT_EQ(result.text, c.text) << c.input;
        std::vector<std::size_t> indexes;
        // The word override is special only in class and member function declarations, so it can
        // name a variable here.
        for (const auto& override : result.phoneticOverrides) {
            indexes.push_back(override.wordIndex);
        }
        // Comparing whole lists also checks the number of overrides and their order.
        EXPECT_EQ(indexes, c.wordIndexes) << c.input;
    }
}

// Both elements fall into the single word "xy" and so share index 0. A stable sort keeps them in
// the order they were recorded, which is last element first.
TEST(SSMLProcessorTest, SortsOverridesStablyWithTheLastElementFirstOnTies) {
    const auto result =
        ssml::process("<phoneme ph=\"a\">x</phoneme><phoneme ph=\"b\">y</phoneme> z");
    EXPECT_EQ(result.text, "xy z");
    ASSERT_EQ(result.phoneticOverrides.size(), 2u);
    EXPECT_EQ(result.phoneticOverrides[0].raw, "b");
    EXPECT_EQ(result.phoneticOverrides[1].raw, "a");
}

// Tags come back from the last in the text to the first. Replacing in that order leaves the
// offsets of the earlier elements valid.
TEST(SSMLProcessorTest, ReadsAttributesAsTheParserDoes) {
    using namespace sonavex::SSMLTagParser;
    // The first ph opens with one kind of quote and closes with the other, and its value is still
    // read as "a".
    const auto tags = parse(
        "<phoneme ph=\"a'>x</phoneme> <say-as interpret-as=\"date\">1</say-as> "
        "<phoneme ph=\"\" alphabet='x-sampa'>y</phoneme>");
    ASSERT_EQ(tags.size(), 3u);
    // An empty ph is kept as an empty value and does not count as missing.
    EXPECT_EQ(std::get<Phoneme>(tags[0].type), (Phoneme{"x-sampa", "", "y"}));
    // A missing format stays nullopt, apart from an empty one.
    EXPECT_EQ(std::get<SayAs>(tags[1].type), (SayAs{"date", std::nullopt, "1"}));
    // Without an alphabet attribute the alphabet is "ipa".
    EXPECT_EQ(std::get<Phoneme>(tags[2].type), (Phoneme{"ipa", "a", "x"}));
    // Offset 0 confirms that the last tag returned is the first element in the text.
    EXPECT_EQ(tags[2].range.offset, 0u);
}

// Spaces around and between tokens give no empty tokens. A value with no inner space stays one
// token and is not split into letters.
TEST(SSMLProcessorTest, TokenizesPhonemeValues) {
    EXPECT_EQ(ssml::tokenizePhonemes("  h ə  l oʊ\t"),
              (std::vector<std::string>{"h", "ə", "l", "oʊ"}));
    EXPECT_EQ(ssml::tokenizePhonemes("\thəloʊ "), (std::vector<std::string>{"həloʊ"}));
    // An empty value gives one empty token, not an empty list.
    EXPECT_EQ(ssml::tokenizePhonemes(""), (std::vector<std::string>{""}));
}

// Only words that end before the index count. Index 8 is the start of "three", so two are
// complete; index 6 is the last letter of "two", so only "one" is.
TEST(SSMLProcessorTest, CountsWordsBeforeAnIndex) {
    EXPECT_EQ(ssml::countWordsBeforeIndex("one two three", 8), 2u);
    EXPECT_EQ(ssml::countWordsBeforeIndex("one two three", 6), 1u);
    // An index past the end is treated as the end. "two" runs right up to it and so is not counted
    // as complete.
    EXPECT_EQ(ssml::countWordsBeforeIndex("one two", 100), 1u);
    EXPECT_EQ(ssml::countWordsBeforeIndex("", 0), 0u);
}

TEST(SSMLProcessorTest, CountsWordsUpToTheStartOfTheCharacterAnIndexFallsIn) {
    // "1", a stray continuation byte (a character that is no word), then "0" with a combining
    // mark (two bytes) and "0": one complete word, "1".
    const std::string stray = "\x31\x92\x30\xd6\x92\x30";
    // Indexes are byte offsets, moved back to the start of the character they fall in. In "aé b"
    // the é takes bytes 1 and 2 and the space byte 3. Index 2 moves back to 1, index 3 still
    // touches the word, and only index 4 has a complete word before it.
    const struct {
        std::string name;
        std::string text;
        std::size_t index;
        std::size_t words;
    } cases[] = {
        {"inside a combining mark's bytes", stray, 4, 1},
        {"inside a character after its first scalar", stray, 3, 1},
        {"the whole text", stray, 6, 1},
        {"inside a letter's two bytes", "a\xc3\xa9 b", 2, 0},
        {"after a letter of two bytes", "a\xc3\xa9 b", 3, 0},
        {"after the space", "a\xc3\xa9 b", 4, 1},
        {"inside an emoji's four bytes", "hi\xf0\x9f\x98\x80 x", 3, 0},
        {"after the emoji's space", "hi\xf0\x9f\x98\x80 x", 7, 1},
        {"between a space and its combining mark",
         "a \xcc\x81"
         "b",
         2, 0},
        // Stray bytes read as U+FFFD, which is longer than they are: offsets stay the text's.
        {"after stray bytes, inside a word", "\x92\x92\x92 ab cd", 5, 0},
        {"after stray bytes, at a word", "\x92\x92\x92 ab cd", 7, 1},
        {"inside a sequence cut short", "ab \xe2\x96 c", 4, 1},
    };
    for (const auto& c : cases) {
        // Names the case on failure, as the texts hold raw bytes that may not print readably.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ssml::countWordsBeforeIndex(c.text, c.index), c.words);
    }

    // A phoneme element after stray bytes is placed by the same count.
    const auto result = ssml::process("\x92 a <phoneme ph=\"x\">b</phoneme>");
    // The stray byte passes through unchanged and is not turned into U+FFFD in the output.
    EXPECT_EQ(result.text, "\x92 a b");
    ASSERT_EQ(result.phoneticOverrides.size(), 1u);
    // The stray byte is no word, so "a" is word 0 and "b" is word 1.
    EXPECT_EQ(result.phoneticOverrides[0].wordIndex, 1u);
}

// Large inputs for which a new search to the end of the text from each opening tag would take
// quadratic time.
TEST(SSMLProcessorTest, StaysLinearAndWholeOnHostileMarkup) {
    std::string unclosed;
    // Each round adds ten bytes, so just over a mebibyte holds 104,858 openings.
    while (unclosed.size() < (1 << 20)) {
        unclosed += "<phoneme a";
    }
    EXPECT_EQ(ssml::process(unclosed).text, unclosed);
    // Even with a ">" that ends the last tag there is no closing element, so the text must come
    // back whole.
    EXPECT_EQ(ssml::process(unclosed + ">").text, unclosed + ">");
    EXPECT_EQ(ssml::process(unclosed + ">x<").text, unclosed + ">x<");

    std::string nested;
    // Only the innermost element has plain content, so only that one can be replaced.
    for (int depth = 0; depth < 10000; ++depth) {
        nested += "<sub alias=\"a\">";
    }
    nested += "inner";
    for (int depth = 0; depth < 10000; ++depth) {
        nested += "</sub>";
    }
    const auto result = ssml::process(nested);
    // The innermost element gives way to its alias, a single character, which is the + 1.
    EXPECT_EQ(result.text.size(),
              nested.size() - std::string("<sub alias=\"a\">inner</sub>").size() + 1);
    // The new "a" now stands inside another sub element, which stays: replaced text is not
    // searched again.
    EXPECT_NE(result.text.find("<sub alias=\"a\">a</sub>"), std::string::npos);

    const std::string hugeAttribute = "<sub alias=\"" + std::string(1 << 20, 'a') + "\">x</sub>";
    EXPECT_EQ(ssml::process(hugeAttribute).text, std::string(1 << 20, 'a'));
    // Only the absence of an exception is checked, for an alias that is not valid UTF-8 and a
    // control character followed by a combining mark.
    EXPECT_NO_THROW(ssml::process("<sub alias=\"\xFF\">\x01\u0301</sub>"));
}
