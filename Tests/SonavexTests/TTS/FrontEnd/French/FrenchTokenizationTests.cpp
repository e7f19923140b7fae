// Cutting French text into tokens, the fixed phrases among them, and joining readings back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/French/FrenchTokenization.h"

namespace french = sonavex::FrenchPhonology;
using french::JoinPiece;
using french::Token;

namespace {

// Pins how text becomes tokens, how a run of tokens is looked up as a fixed phrase from a start
// index, and how pieces become one string again. The phrase tests feed matchPhrase from tokenize,
// so a change in where words are cut also moves the phrase results and their token counts. The
// spacing flag that ends a token has its counterpart at the end of a JoinPiece, where join reads
// it. The last test holds two tokenizer paths to the same output.
TEST(FrenchTokenizationTests, CutsWordsAndPunctuation) {
    struct Case {
        std::string text;
        std::vector<Token> tokens;
    };
    // The last flag records a blank before the token even when dropped text stood in between: in
    // "a_b 3c" the digit gives no token, yet c is marked by the blank before the 3, while b,
    // parted only by an underscore, is not. Hyphens stay in a word only between letters.
    const std::vector<Case> cases = {
        {"L'homme, dit-il.",
         {{"L'homme", true, false},
          {",", false, false},
          {"dit-il", true, true},
          {".", false, false}}},
        {"l' homme", {{"l'", true, false}, {"homme", true, true}}},
        {"l''a", {{"l'", true, false}, {"'", false, false}, {"a", true, false}}},
        {" rock'n'roll", {{"rock'n'roll", true, true}}},
        {"--a- b",
         {{"-", false, false},
          {"-", false, false},
          {"a", true, false},
          {"-", false, false},
          {"b", true, true}}},
        {"12 h", {{"h", true, true}}},
        {"a_b 3c", {{"a", true, false}, {"b", true, false}, {"c", true, true}}},
        {"«x»", {{"«", false, false}, {"x", true, false}, {"»", false, false}}},
        {"e\u0301te\u0301 😀", {{"e\u0301te\u0301", true, false}, {"😀", false, true}}},
        {"", {}},
        {" \t\n", {}},
    };
    for (const auto& [text, tokens] : cases) {
        EXPECT_EQ(french::tokenize(text), tokens) << text;
    }
}

TEST(FrenchTokenizationTests, PhrasesMatchOnlyWholeWordRuns) {
    const auto match = [](const std::string& text, std::size_t start = 0) {
        return french::matchPhrase(french::tokenize(text), start);
    };
    EXPECT_EQ(match("Tout le monde"), (std::pair<std::size_t, std::string>{3, "tulmˈɔ̃d"}));
    EXPECT_EQ(match("parce que"), (std::pair<std::size_t, std::string>{2, "paʁskˌə"}));
    EXPECT_EQ(match("est-ce que"), (std::pair<std::size_t, std::string>{2, "ɛs kə"}));
    EXPECT_EQ(match("C'est-à-dire"), (std::pair<std::size_t, std::string>{1, "sɛtadˈiʁ"}));
    // The number returned is how many tokens the phrase takes, not where it ends: starting at
    // token 1, "etc" still gives 1.
    EXPECT_EQ(match("et etc", 1), (std::pair<std::size_t, std::string>{1, "ɛtseteʁˈa"}));
    EXPECT_EQ(match("parce, que"), std::nullopt);
    EXPECT_EQ(match("tout le"), std::nullopt);
    EXPECT_EQ(match("parce"), std::nullopt);
    EXPECT_EQ(match("que parce", 2), std::nullopt);
}

TEST(FrenchTokenizationTests, JoinsWordsWithOneSpaceAndKeepsPunctuationWhereItStood) {
    struct Case {
        std::vector<JoinPiece> pieces;
        std::string expected;
    };
    // Two words in a row get a blank whatever their flags say; next to punctuation the flag
    // decides. An empty word writes nothing but passes its blank on, as in "le ,", and no blank
    // opens the result.
    const std::vector<Case> cases = {
        {{{true, "le", false}, {true, "ami", true}}, "le ami"},
        {{{true, "le", false}, {true, "ami", false}}, "le ami"},
        {{{true, "ami", false}, {false, ",", false}, {true, "le", true}}, "ami, le"},
        {{{true, "ami", false}, {false, "!", true}}, "ami !"},
        {{{false, "“", false}, {true, "ami", true}, {false, "”", true}}, "“ ami ”"},
        {{{true, "", true}, {true, "ami", true}}, "ami"},
        {{{true, "le", false}, {true, "", true}, {false, ",", false}}, "le ,"},
        {{{false, ",", false}, {false, ".", false}}, ",."},
        {{}, ""},
    };
    for (const auto& [pieces, expected] : cases) {
        EXPECT_EQ(french::join(pieces), expected) << expected;
    }
}

// Plain ASCII text is cut byte by byte, skipping ICU. A superscript two, a number the tokenizer
// drops, sends the same text down the general path, and both must agree.
TEST(FrenchTokenizationTests, ASCIITextCutsAsTheGeneralPathDoes) {
    std::string everyByte;
    for (int byte = 1; byte < 0x80; ++byte) {
        // Puts the byte inside a word, right before an apostrophe, so that letters, blanks, signs
        // and control characters are tried where they can split or extend a token.
        everyByte += "x" + std::string(1, static_cast<char>(byte)) + "'y-z ";
    }
    for (const std::string& text :
         {everyByte, std::string("L'HOMME, dit-il. \r\n l'' a--b 12h rock'n'roll_x")}) {
        EXPECT_EQ(french::tokenize(text), french::tokenize(text + "\u00B2")) << text;
    }
}

}  // namespace
