// The one reading loop every language shares: the text between numbers copied as it is, the
// words set apart from letters where the language spaces its words, a speller's reading taken
// past the form when it reads what follows; with every language's speller, the scanner's
// decisions read alike, and the reading of a number the same wherever it stands in a long text
// and whatever stands on the next line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"

namespace {

using namespace sonavex::Numbers;

struct NamedSpeller {
    std::string_view name;
    const NumberSpeller& speller;
};

// Every language's speller, in the order the readings of a row are written below.
const std::vector<NamedSpeller>& everySpeller() {
    static const std::vector<NamedSpeller> spellers = {
        {"English", englishNumberSpeller()},   {"LuxTTS", luxTtsNumberSpeller()},
        {"Spanish", spanishNumberSpeller()},   {"French", frenchNumberSpeller()},
        {"Mandarin", mandarinNumberSpeller()}, {"Japanese", japaneseNumberSpeller()},
    };
    return spellers;
}

// A text and its reading by each speller of everySpeller(), in that order.
struct EveryLanguageRow {
    std::string_view text;
    std::vector<std::string_view> readings;
};

void expectEveryLanguageReads(const std::vector<EveryLanguageRow>& rows) {
    for (const auto& [text, readings] : rows) {
        ASSERT_EQ(readings.size(), everySpeller().size()) << text;
        for (std::size_t index = 0; index < readings.size(); ++index) {
            const auto& [name, speller] = everySpeller()[index];
            EXPECT_EQ(readNumbers(text, speller), readings[index]) << name << ": " << text;
        }
    }
}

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
        // Words longer than the whole text, after a letter, a blank or nothing.
        {"A4", "A <4>", "A<4>"},
        {"a 7b", "a <7> b", "a <7>b"},
        {"7", "<7>", "<7>"},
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

// Forms every language must decide alike, as each speller reads them: an improper fraction, a
// unit after a sequence, a minus after a signed amount (the next amount's sign, not "to"),
// counts over a part that stay two numbers.
TEST(NumberReadingTests, EveryLanguageReadsTheScannersDecisionsAlike) {
    const std::vector<EveryLanguageRow> rows = {
        {"3/2",
         {"three halves", " three halves ", "tres medios", "trois demis", "二分之三",
          " にぶんのさん"}},
        {"1.5.5%",
         {"one point five point five percent", " one point five point five percent ",
          "uno punto cinco punto cinco por ciento", "un point cinq point cinq pour cent",
          "百分之一点五点五", " いちてんごてんごパーセント"}},
        {"-5 -3",
         {"minus five minus three", " minus  five   minus  three ", "menos cinco menos tres",
          "moins cinq moins trois", "负五 负三", " マイナスご  マイナスさん"}},
        {"x=-.5 -½",
         {"x equals minus point five minus one half",
          "x equals  minus  point  five   minus  one half ",
          "x es igual a menos coma cinco menos medio", "x égale moins virgule cinq moins un demi",
          "x等于负零点五 负二分之一", "x はマイナスゼロてんご  マイナスにぶんのいち"}},
        {"250/3",
         {"two hundred fifty slash three", " two hundred fifty slash three ",
          "doscientos cincuenta barra tres", "deux cent cinquante sur trois", "二百五十杠三",
          " にひゃくごじゅうスラッシュさん"}},
    };
    expectEveryLanguageReads(rows);
}

// Two numbers that only blanks part stay two numbers: where their words said side by side would
// be heard as one number, each language says its pause between them; where they would not, they
// stand as written. A number grouped by blanks, a telephone number in
// groups, a date, a clock time and a code said digit by digit keep their readings.
TEST(NumberReadingTests, EveryLanguageSaysTwoNumbersPartedByBlanksApart) {
    const std::vector<EveryLanguageRow> rows = {
        {"2.1 4",
         {"two point one, four", " two  point  one,   four ", "dos coma uno, cuatro",
          "deux virgule un, quatre", "二点一， 四", " にてんいち、  よん"}},
        {"10 1903",
         {"ten nineteen oh three", " ten   nineteen oh three ", "diez, mil novecientos tres",
          "dix, mille neuf cent trois", "十 一千九百零三", " じゅう、  せんきゅうひゃくさん"}},
        {"1010 1001",
         {"ten ten ten oh one", " ten ten   ten oh one ", "mil diez, mil uno",
          "mille dix, mille et un", "一千零一十 一千零一", " せんじゅう  せんいち"}},
        {"100 44 0",
         {"one hundred, forty four zero", " one hundred,   forty-four   zero ",
          "cien, cuarenta y cuatro cero", "cent, quarante-quatre zéro", "一百， 四十四 零",
          " ひゃく、  よんじゅうよん  ゼロ"}},
        {"0.181 0",
         {"zero point one eight one, zero", " zero  point  one eight one,   zero ",
          "cero coma uno ocho uno, cero", "zéro virgule un huit un, zéro", "零点一八一， 零",
          " ゼロてんいちはちいち、  ゼロ"}},
        {"1 2 3",
         {"one two three", " one   two   three ", "uno dos tres", "un deux trois", "一 二 三",
          " いち  に  さん"}},
        {"1 000 000",
         {"one million", " one million ", "un millón", "un million", "一百万", " ひゃくまん"}},
        {"01 23 45 67 89 and 2024-05-06 at 10:30",
         {"zero one, two three, four five, six seven, eight nine and May sixth, twenty twenty four "
          "at ten thirty",
          " zero one, two three, four five, six seven, eight nine  and  May sixth, twenty "
          "twenty-four  at  ten thirty ",
          "cero uno, dos tres, cuatro cinco, seis siete, ocho nueve and seis de mayo de dos mil "
          "veinticuatro at diez y media",
          "zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf and le six mai "
          "deux mille vingt-quatre at dix heures trente",
          "零幺 二三 四五 六七 八九 and 二零二四年五月六日 at 十点三十分",
          " ゼロいちのにさんのよんごのろくななのはちきゅう and  にせんにじゅうよねんごがつむいか "
          "at  "
          "じゅうじさんじゅっぷん"}},
    };
    expectEveryLanguageReads(rows);
}

// The number after the blanks may open with the point of decimals written without their whole,
// or with a digit of another script: the pause is said before it as before an ASCII digit.
TEST(NumberReadingTests, APauseComesBeforeBareDecimalsAndDigitsOfAnyScript) {
    const std::vector<EveryLanguageRow> rows = {
        {"2.1 .5",
         {"two point one, point five", " two  point  one,   point  five ",
          "dos coma uno, coma cinco", "deux virgule un, virgule cinq", "二点一， 零点五",
          " にてんいち、  ゼロてんご"}},
        {"2.1 \u0664",
         {"two point one, four", " two  point  one,   four ", "dos coma uno, cuatro",
          "deux virgule un, quatre", "二点一， 四", " にてんいち、  よん"}},
    };
    expectEveryLanguageReads(rows);
}

// How many times a filler is repeated before a number: once, and around the ends of the
// 4 KiB and 16 KiB windows a reader once walked the text in (a blank's repeats end at those
// bytes; a longer filler's at its multiples of 4,096).
std::vector<std::size_t> repeatsOf(std::string_view filler) {
    if (filler.size() == 1) {
        return {1, 4095, 4096, 4097, 16383, 16384, 16385};
    }
    return {1, 4095, 4096, 4097};
}

// A number reads the same wherever it stands in a long text, in every language: at the start
// of the text, at every offset around the places where a reader that walked the text in
// windows would have cut it, after long runs of blanks, letters or other numbers, and before a
// line break whatever the next line holds.
TEST(NumberReadingTests, ANumbersReadingDoesNotDependOnWhereItStands) {
    const std::vector<std::string_view> numbers = {
        "1,000.50", "pages 5 -10", "555 123 4567", "9:00 a.m.", "2024-05-06",
        "1 1/2",    "-$5",         "tengo 21   ",  "v1.2.3",    "10 000 000",
        "21",       "3/2",         "1.5.5%",       "-5 -3",     "2"};
    // What stands before a number may change how it reads ("5 -10" is a range, a blank parts
    // words from letters): these fillers do not change it from one repeat to the next, and
    // after a blank or a line break it reads as at the start of the text. Kana and ideographs
    // are passed by their first bytes where the language is written without blanks, save the
    // symbols among them (the hexagram "䷀").
    const std::vector<std::string> fillers = {" ",    "xxx ", "é ",   "word, ",
                                              "7.\n", "价格", "カナ", "㐀䷀"};
    // A noun of each language that a number before it would count.
    const std::string nextLine = "\ncasas filles 人 dollars";
    for (const auto& [name, speller] : everySpeller()) {
        std::vector<std::string> alone;
        for (const std::string_view number : numbers) {
            alone.push_back(readNumbers(number, speller));
            EXPECT_EQ(readNumbers(std::string(number) + nextLine, speller),
                      alone.back() + readNumbers(nextLine, speller))
                << name << ": " << number << " before a line break";
        }
        for (const std::string& filler : fillers) {
            const bool freeStart = filler.back() == ' ' || filler.back() == '\n';
            std::vector<std::string> afterOne(numbers.size());
            for (const std::size_t repeats : repeatsOf(filler)) {
                std::string before;
                for (std::size_t index = 0; index < repeats; ++index) {
                    before += filler;
                }
                const std::string readBefore = readNumbers(before, speller);
                for (std::size_t index = 0; index < numbers.size(); ++index) {
                    const std::string read =
                        readNumbers(before + std::string(numbers[index]), speller);
                    ASSERT_EQ(read.substr(0, readBefore.size()), readBefore)
                        << name << ": " << numbers[index];
                    const std::string number = read.substr(readBefore.size());
                    if (repeats == 1) {
                        afterOne[index] = number;
                    }
                    EXPECT_EQ(number, freeStart ? alone[index] : afterOne[index])
                        << name << ": " << numbers[index] << " after " << repeats << " of \""
                        << filler << "\"";
                }
            }
        }
    }
}

// The pronoun "I" asks the scanner for no form: prose with it is read with the same work as the
// same prose with another word in its place, in the two English readers. The amount in both is
// asked for, so a count that never counts fails here too.
TEST(NumberReadingTests, ThePronounIAsksTheScannerNothing) {
    const std::string_view withPronoun =
        "\"I said I'd pay 5 dollars,\" Then I did, and I'm glad I paid. So I won.";
    const std::string_view withoutPronoun =
        "\"We said we'd pay 5 dollars,\" Then we did, and we're glad we paid. So we won.";
    const std::vector<const NumberSpeller*> englishSpellers = {&englishNumberSpeller(),
                                                               &luxTtsNumberSpeller()};
    for (const NumberSpeller* speller : englishSpellers) {
        std::size_t triedWith = 0;
        std::size_t triedWithout = 0;
        readNumbersCountingForms(withPronoun, *speller, triedWith);
        readNumbersCountingForms(withoutPronoun, *speller, triedWithout);
        EXPECT_GT(triedWithout, 0U);
        EXPECT_EQ(triedWith, triedWithout);
    }
}

// The accented letters of Latin-1 ask the scanner nothing, in every language: prose with them is
// read with the same work as the same prose without their accents. The signs of multiplication
// and division, which share their first byte, are asked at wherever they stand, after an accented
// letter as after a plain one. Each text holds a number, so that it is read at all.
TEST(NumberReadingTests, AccentedLettersAskTheScannerNothingAndTheSignsBesideThemAreAsked) {
    struct Case {
        std::string_view accented;
        std::string_view plain;
        // The places the scanner is asked at in each.
        std::size_t asked = 0;
    };
    const std::vector<Case> cases = {
        {"Él sólo leía «año» à côté, über señal 5", "El solo leia «ano» a cote, uber senal 5", 1},
        {"té×dé÷ÿ 5", "te×de÷y 5", 3},
        {"×é÷5", "×e÷5", 3},
    };
    for (const auto& [name, speller] : everySpeller()) {
        for (const auto& [accented, plain, asked] : cases) {
            std::size_t triedAccented = 0;
            std::size_t triedPlain = 0;
            readNumbersCountingForms(accented, speller, triedAccented);
            readNumbersCountingForms(plain, speller, triedPlain);
            EXPECT_EQ(triedAccented, asked) << name << ": " << accented;
            EXPECT_EQ(triedPlain, asked) << name << ": " << plain;
        }
    }
}

// A comma, point, opening bracket or apostrophe is asked at only with a digit right after it, past
// the marks it carries, and then before the digit: a form that starts at it takes the digit with
// it, and where none does the digit is asked at next. Where a web address may stand in the text,
// such a mark is asked at with no digit after it too (the comma after the address).
TEST(NumberReadingTests, AMarkIsAskedAtOnlyBeforeADigitAndBeforeTheDigit) {
    struct Case {
        std::string_view text;
        std::size_t asked = 0;
        std::string_view read;
    };
    const std::vector<Case> cases = {
        {"a, b. (c) 'd' e 5", 1, "a, b. (c) 'd' e five"},
        {"pay .5 now", 1, "pay point five now"},
        {"in '90 and", 2, ""},
        {"x (5 y", 2, "x (five y"},
        {"call (617) 555-0134 now", 1, ""},
        {"a .\u0332 b .\u03325", 1, ""},
        {"see a.b.example.com, 5", 3, ""},
    };
    for (const auto& [text, asked, read] : cases) {
        std::size_t tried = 0;
        const std::string reading = readNumbersCountingForms(text, englishNumberSpeller(), tried);
        EXPECT_EQ(tried, asked) << text;
        if (!read.empty()) {
            EXPECT_EQ(reading, read) << text;
        }
    }
}

// Prose is looked at a block of bytes at a time for anything that may start a number, its last
// bytes in half a block where they fit one: a digit or a character beyond ASCII at any place in
// a block, in the last bytes, and either side of where those lengths end, is found, and the
// characters next to the digits are not taken for them.
TEST(NumberReadingTests, FindsADigitOrACharacterBeyondASCIIAtEveryPlaceInProse) {
    const BracketingSpeller speller(false);
    struct Case {
        std::string_view inserted;
        std::string_view read;
    };
    const std::vector<Case> cases = {
        {"0", "<0>"},     {"5", "<5>"}, {"9", "<9>"}, {"/", "/"}, {":", ":"},
        {"\x7F", "\x7F"}, {"½", "<>"},  {"١", "<>"},  {"é", "é"}, {"é5", "é<5>"},
    };
    for (const auto& [inserted, read] : cases) {
        for (const std::size_t length : {0U, 7U, 8U, 9U, 23U, 63U, 64U, 65U, 127U, 128U, 129U}) {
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
