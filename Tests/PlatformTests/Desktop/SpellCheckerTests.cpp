/*
 * Checks the spell checker with its English dictionary: a search runs from a byte offset to the
 * first misspelled word and answers its range, or nothing. The helpers share one checker and fix
 * the language to "en", while the tests of construction and of refused languages make their own.
 */
#include "Platform/Desktop/SpellChecking/SpellChecker.h"

#include <gtest/gtest.h>

#include "TestSupport/TemporaryDirectory.h"

using platform::spelling::SpellChecker;
using platform::spelling::SpellCheckerError;
using platform::spelling::TextRange;

namespace {

std::optional<TextRange> firstMisspelled(std::string_view text, std::size_t start = 0,
                                         bool wrap = false) {
    // Built on the first call and kept for the rest of the run, so the searches made through this
    // helper share one loaded dictionary.
    static const SpellChecker checker;
    return checker.firstMisspelledRange(text, start, "en", wrap);
}

std::string misspelledWord(std::string_view text) {
    const auto range = firstMisspelled(text);
    return range ? std::string(text.substr(range->location, range->length)) : std::string();
}

}  // namespace

TEST(SpellCheckerTest, ServesTheLanguageOfItsDictionary) {
    EXPECT_EQ(SpellChecker().language(), "en");
}

TEST(SpellCheckerTest, KnowsOrdinaryWordsWithTheirInflectionsAndCapitals) {
    for (const char* text : {
             "walk walks walked walking",
             "city cities",
             "run runs ran running runner",
             "happy happier happiest happily unhappiness",
             "analyze analyzed analyzes color colors colored",
             "don't we're it's children's",
             "Paris London Monday",
             "Hello HELLO hello",
         }) {
        EXPECT_EQ(firstMisspelled(text), std::nullopt) << text;
    }
}

TEST(SpellCheckerTest, AnswersTheFirstInventedWord) {
    EXPECT_EQ(misspelledWord("The zorblaxing flimwort wobbled"), "zorblaxing");
    EXPECT_EQ(misspelledWord("we run Kubernetis here"), "Kubernetis");
    EXPECT_EQ(misspelledWord("flimwort"), "flimwort");
}

TEST(SpellCheckerTest, LeavesNumbersPunctuationAndEmptyTextAlone) {
    for (const char* text : {"", "   ", "10:30, 42 - !!! ... 3.14", "\"(yes)\""}) {
        EXPECT_EQ(firstMisspelled(text), std::nullopt) << text;
    }
}

TEST(SpellCheckerTest, RangesAreBytesOfTheUTF8Text) {
    // Curly quotation marks and a curly apostrophe, three bytes each, before the word.
    const std::string text = "“Hello” — it’s xqzzt";
    // Both find() and the range count bytes: the word begins at byte 23, where counting characters
    // would give 15.
    EXPECT_EQ(firstMisspelled(text), (TextRange{text.find("xqzzt"), 5}));
}

TEST(SpellCheckerTest, StartsAtTheGivenByteAndWrapsOnlyWhenAsked) {
    const std::string text = "blorf is here and zing frobnitz";
    const std::size_t afterFirst = text.find("is");
    EXPECT_EQ(firstMisspelled(text, 0), (TextRange{0, 5}));
    // Byte 6 lies past "blorf", so the search goes on to the next unknown word. The location still
    // counts from the start of the text, not from the starting byte: {23, 8}.
    EXPECT_EQ(firstMisspelled(text, afterFirst), (TextRange{text.find("frobnitz"), 8}));
    EXPECT_EQ(firstMisspelled("blorf is here", 5, false), std::nullopt);
    EXPECT_EQ(firstMisspelled("blorf is here", 5, true), (TextRange{0, 5}));
    // A start far beyond the end is accepted and finds nothing.
    EXPECT_EQ(firstMisspelled("blorf", 999, false), std::nullopt);
}

TEST(SpellCheckerTest, IllFormedBytesNeverJoinAWord) {
    EXPECT_EQ(firstMisspelled("good \xff\xfe words"), std::nullopt);
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "flurbo" is one.
    const std::string text =
        "yes \xff"
        "flurbo";
    // "yes " fills bytes 0 to 3 and the stray byte is number 4, so the word starts at 5 and its
    // six bytes leave the stray one out.
    EXPECT_EQ(firstMisspelled(text), (TextRange{5, 6}));
    EXPECT_EQ(firstMisspelled("\xc3"), std::nullopt);
}

TEST(SpellCheckerTest, AMissingDictionaryIsAClearErrorWhenTheCheckerIsMade) {
    const testsupport::TemporaryDirectory folder;
    try {
        SpellChecker checker("en_US", folder.path());
        FAIL() << "a checker without its dictionary was made";
    } catch (const SpellCheckerError& error) {
        // The message has to name the full path of the affix file, so that the reader learns where
        // the dictionary was expected.
        EXPECT_NE(std::string(error.what()).find((folder.path() / "en_US.aff").string()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(SpellChecker("xx_XX"), SpellCheckerError);
}

TEST(SpellCheckerTest, RefusesALanguageItDoesNotServe) {
    const SpellChecker checker;
    // A language other than the checker's own is a caller's error and throws, so it cannot be
    // mistaken for a text without misspellings.
    EXPECT_THROW((void)checker.firstMisspelledRange("bonjour", 0, "fr", false),
                 std::invalid_argument);
}
