// The one reading loop every language shares: the text between numbers copied as it is, the
// words set apart from letters where the language spaces its words, a speller's reading taken
// past the form when it reads what follows, and the reading of a number the same wherever it
// stands in a long text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace {

using namespace sonavex::Numbers;

// Reads every form as "<" and its digits ">", takes the suffix "th" with it, and, in the
// unspaced variant, sets no blank around its words.
class BracketingSpeller final : public NumberSpeller {
  public:
    explicit BracketingSpeller(bool spaced) : spaced_(spaced) {}

    NumberWriting writing() const override { return {}; }
    bool partsWordsFromLetters() const override { return spaced_; }

    SpelledNumber spell(const NumberForm& form, std::string_view text) const override {
        SpelledNumber spelled{"<", form.end};
        for (const char byte : text.substr(form.start, form.end - form.start)) {
            if (byte >= '0' && byte <= '9') {
                spelled.words += byte;
            }
        }
        spelled.words += ">";
        if (const auto* amount = std::get_if<Amount>(&form.value);
            amount && amount->suffix == "th") {
            spelled.end += amount->suffix.size();
        }
        return spelled;
    }

  private:
    bool spaced_;
};

TEST(NumberReadingTests, CopiesTheTextBetweenNumbersAndPartsWordsFromLetters) {
    const BracketingSpeller spaced(true);
    const BracketingSpeller unspaced(false);
    struct Case {
        std::string_view text;
        std::string spaced;
        std::string unspaced;
    };
    const std::vector<Case> cases = {
        {"no numbers here", "no numbers here", "no numbers here"},
        {"", "", ""},
        {"A4 and 3D", "A <4> and <3> D", "A<4> and <3>D"},
        {"the 4th day", "the <4> day", "the <4> day"},
        {"价格100元", "价格<100>元", "价格<100>元"},
        {"(12) 7", "(<12>) <7>", "(<12>) <7>"},
        {"bad \xFF 5", "bad \xEF\xBF\xBD <5>", "bad \xEF\xBF\xBD <5>"},
    };
    for (const auto& [text, expectedSpaced, expectedUnspaced] : cases) {
        EXPECT_EQ(readNumbers(text, spaced), expectedSpaced) << text;
        EXPECT_EQ(readNumbers(text, unspaced), expectedUnspaced) << text;
    }
}

// A number reads the same wherever it stands in a long text: at every offset around the
// places where a reader that walked the text in windows would have cut it, and after long runs
// of blanks, letters or other numbers.
TEST(NumberReadingTests, ANumbersReadingDoesNotDependOnWhereItStands) {
    const BracketingSpeller speller(true);
    const std::vector<std::string_view> numbers = {
        "1,000.50", "pages 5 -10", "555 123 4567", "9:00 a.m.", "2024-05-06",
        "1 1/2",    "-$5",         "tengo 21   ",  "v1.2.3",    "10 000 000"};
    // What stands before a number may change how it reads ("5 -10" is a range): these fillers
    // do not, so any difference is the reader's own.
    const std::vector<std::string> fillers = {" ", "xxx ", "é ", "word, ", "7.\n", "价格"};
    for (const std::string_view number : numbers) {
        const std::string alone = readNumbers(number, speller);
        for (const std::string& filler : fillers) {
            for (const std::size_t repeats : {0U, 1U, 4095U, 4096U, 4097U, 16383U, 16384U}) {
                std::string before;
                for (std::size_t index = 0; index < repeats; ++index) {
                    before += filler;
                }
                const std::string read = readNumbers(before + std::string(number), speller);
                const std::string readBefore = readNumbers(before, speller);
                ASSERT_EQ(read.substr(0, readBefore.size()), readBefore) << number;
                EXPECT_EQ(read.substr(readBefore.size()), alone)
                    << number << " after " << repeats << " of \"" << filler << "\"";
            }
        }
    }
}

// Prose is looked at eight bytes at a time for anything that may start a number: a digit or a
// character beyond ASCII at any place in those bytes, or in the bytes after the last eight, is
// found, and the characters next to the digits are not taken for them.
TEST(NumberReadingTests, FindsADigitOrACharacterBeyondASCIIAtEveryPlaceInProse) {
    const BracketingSpeller speller(false);
    struct Case {
        std::string_view inserted;
        std::string_view read;
    };
    const std::vector<Case> cases = {
        {"0", "<0>"},     {"5", "<5>"}, {"9", "<9>"}, {"/", "/"}, {":", ":"},
        {"\x7F", "\x7F"}, {"½", "<>"},  {"١", "<>"},  {"é", "é"},
    };
    for (const auto& [inserted, read] : cases) {
        for (const std::size_t length : {0U, 7U, 8U, 9U, 23U}) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'x');
                text.insert(at, inserted);
                std::string expected(length, 'x');
                expected.insert(at, read);
                EXPECT_EQ(readNumbers(text, speller), expected)
                    << "\"" << inserted << "\" at " << at << " of " << length;
            }
        }
    }
}

}  // namespace
