// Corvina's sentences: the breaks, white space after a sentence mark, trimming of horizontal
// space only, and text that is long, ill-formed or made of several-scalar characters.

#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSentenceSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonavex::tests {
namespace {

using Sentences = std::vector<std::string>;

TEST(CorvinaSentenceSplitterTest, BreaksAndSentenceMarksFollowedByWhiteSpaceEndSentences) {
    struct Case {
        std::string text;
        Sentences sentences;
    };
    const Case cases[] = {
        {"Hello there. How are you?\nFine", {"Hello there.", "How are you?", "Fine"}},
        {"Wait... what", {"Wait...", "what"}},
        {"a.b c", {"a.b c"}},
        {"It costs 3.5 units.Next", {"It costs 3.5 units.Next"}},
        {"Dr. Smith", {"Dr.", "Smith"}},
        {"Yes! No\u2026 maybe?\tSo", {"Yes!", "No\u2026", "maybe?", "So"}},
        // Every line and paragraph break, CR LF as one; blank lines leave nothing.
        {"a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h\n\n\n i",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        // Only horizontal space is trimmed; a no-break space after a mark still ends.
        {"\t one. \u3000 two \u00A0", {"one.", "two"}},
        {"one.\u00A0two", {"one.", "two"}},
        // A mark with a combining accent is another character and ends nothing.
        {"e.\u0301 f", {"e.\u0301 f"}},
        {"   ", {}},
        {"", {}},
        {".  .", {".", "."}},
        // Emoji sequences are single characters.
        {"Hi \U0001F44B\U0001F3FD. Bye", {"Hi \U0001F44B\U0001F3FD.", "Bye"}},
    };
    for (const auto& [text, sentences] : cases) {
        EXPECT_EQ(CorvinaSentenceSplitter::sentences(text), sentences) << text;
    }
}

TEST(CorvinaSentenceSplitterTest, IllFormedBytesReadAsReplacementCharacters) {
    EXPECT_EQ(CorvinaSentenceSplitter::sentences("ab\xFF. \xC3"),
              (Sentences{"ab\uFFFD.", "\uFFFD"}));
}

TEST(CorvinaSentenceSplitterTest, AMegabyteOfSentencesKeepsEveryOne) {
    std::string text;
    int count = 0;
    while (text.size() < 1'000'000) {
        text += "Sentence " + std::to_string(count++) + " ends here.  ";
    }
    const auto sentences = CorvinaSentenceSplitter::sentences(text);
    ASSERT_EQ(sentences.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(sentences.front(), "Sentence 0 ends here.");
    EXPECT_EQ(sentences.back(), "Sentence " + std::to_string(count - 1) + " ends here.");
}

}  // namespace
}  // namespace sonavex::tests
