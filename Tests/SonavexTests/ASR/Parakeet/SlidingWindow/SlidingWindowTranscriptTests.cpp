/*
 * Checks the free functions that build up a SlidingWindowTranscript as windows arrive: joining two
 * texts, taking a word back at the seam between windows, finding how the last raw word was
 * rendered, and folding in a window's text. The transcript is written as {volatile, confirmed} and
 * compared as a whole, so a change to the wrong half fails too. Folding and taking back edit the
 * transcript in place, and the folding test is one running sequence whose steps depend on each
 * other.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscript.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using sonavex::SlidingWindowTranscript;
using Replacement = sonavex::VocabularyRescorerRecords::RescoringResult;

TEST(SlidingWindowTranscriptTest, AppendingVolatileJoinsTheTextsThatAreNotEmpty) {
    EXPECT_EQ(sonavex::appendingVolatile("", ""), "");
    EXPECT_EQ(sonavex::appendingVolatile("hello", ""), "hello");
    EXPECT_EQ(sonavex::appendingVolatile("", "world"), "world");
    EXPECT_EQ(sonavex::appendingVolatile("hello", "world"), "hello world");
}

// A match counts only at the end of a text, and the space before it goes too, so "hello world"
// becomes "hello". "worldwide" merely starts with "world", so it stays and the confirmed "the
// world" gives up its last word instead. In each row at most one of the two texts changes.
TEST(SlidingWindowTranscriptTest, TheSeamTakesBackTheFirstCandidateThatEitherTextEndsWith) {
    struct Case {
        std::string name;
        SlidingWindowTranscript before;
        std::string removed;
        std::optional<std::string> lastWord;
        SlidingWindowTranscript after;
    };
    const Case cases[] = {
        {"after a space", {"hello world", "earlier"}, "world", std::nullopt, {"hello", "earlier"}},
        {"the whole volatile text", {"world", "earlier"}, "world", std::nullopt, {"", "earlier"}},
        {"not after a space: the confirmed text is tried next",
         {"worldwide", "the world"},
         "world",
         std::nullopt,
         {"worldwide", "the"}},
        {"volatile before confirmed", {"a world", "the world"}, "world", "x", {"a", "the world"}},
        {"the removed text before the rendered word",
         {"postgres here", "back up PostgreSQL"},
         "here",
         "PostgreSQL",
         {"postgres", "back up PostgreSQL"}},
        {"the rendered word when the removed text is not there",
         {"back up PostgreSQL", ""},
         "postgres",
         "PostgreSQL",
         {"back up", ""}},
        {"nothing matches: both stay", {"one two", "three"}, "four", "five", {"one two", "three"}},
        {"an empty removed text takes nothing back", {"one two", ""}, "", "two", {"one two", ""}},
    };
    for (const Case& c : cases) {
        // The rows are const and takeBackSeam edits its argument, so each row works on a copy.
        SlidingWindowTranscript transcript = c.before;
        sonavex::takeBackSeam(transcript, c.removed, c.lastWord);
        EXPECT_EQ(transcript, c.after) << c.name;
    }
}

TEST(SlidingWindowTranscriptTest, TheRenderedLastWordFollowsTheLastMatchingReplacement) {
    const Replacement postgres{
        .originalWord = "postgres", .replacementWord = "PostgreSQL", .shouldReplace = true};
    // Listed after the accepted replacement in one row, so it would win as the last match if
    // shouldReplace were not looked at.
    const Replacement rejected{
        .originalWord = "postgres", .replacementWord = "Postgrex", .shouldReplace = false};
    // Matches the raw word "postgres" despite the capital and the exclamation mark, so case and
    // punctuation do not count in the comparison.
    const Replacement emptyWord{
        .originalWord = "Postgres!", .replacementWord = "", .shouldReplace = true};
    const Replacement other{
        .originalWord = "back", .replacementWord = "Bach", .shouldReplace = true};
    struct Case {
        std::string raw;
        std::string rendered;
        std::vector<Replacement> replacements;
        // Holds no value when the raw or the rendered text has no word. Without a matching
        // replacement, the rendered text's own last word is expected with its punctuation, as in
        // "PostgreSQL.".
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // The trailing full stop is ignored in the comparison.
        {"back up postgres.", "back up PostgreSQL.", {other, postgres}, "PostgreSQL"},
        {"back up postgres.", "back up PostgreSQL.", {postgres, rejected}, "PostgreSQL"},
        {"back up postgres.", "back up PostgreSQL.", {}, "PostgreSQL."},
        {"back up postgres.", "back up PostgreSQL.", {other}, "PostgreSQL."},
        // The last matching replacement decides, even with nothing to write.
        {"back up postgres", "back up postgres", {postgres, emptyWord}, "postgres"},
        {"  POSTGRES  ", "PostgreSQL", {postgres}, "PostgreSQL"},
        {"", "anything", {postgres}, std::nullopt},
        {"   ", "anything", {postgres}, std::nullopt},
        {"word", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sonavex::renderedLastWord(c.raw, c.rendered, c.replacements), c.expected)
            << "'" << c.raw << "' / '" << c.rendered << "'";
    }
}

TEST(SlidingWindowTranscriptTest, AConfirmingWindowsTextStaysVolatileUntilTheNextOneConfirms) {
    SlidingWindowTranscript transcript;
    // Confirming moves the old volatile text to the confirmed side and makes the window's text the
    // new volatile text. Here there was nothing to move, so only the volatile side fills.
    sonavex::foldWindow(transcript, "one two", true);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"one two", ""}));
    sonavex::foldWindow(transcript, "three", false);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"one two three", ""}));
    sonavex::foldWindow(transcript, "four", true);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"four", "one two three"}));
    sonavex::foldWindow(transcript, "", false);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"four", "one two three"}));
    // An empty confirming window still moves the volatile text on.
    sonavex::foldWindow(transcript, "", true);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"", "one two three four"}));
    // The volatile side is empty at this point, so confirming must leave the confirmed text as it
    // was, without a stray space at its end.
    sonavex::foldWindow(transcript, "five", true);
    EXPECT_EQ(transcript, (SlidingWindowTranscript{"five", "one two three four"}));
}

}  // namespace
