// The English normalizer's passes and number readings, its roman list markers and the
// initialisms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishInitialisms.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"

namespace normalizer = sonavex::EnglishTextNormalizer;

namespace {

struct NormalizationCase {
    std::string input;
    std::string expected;
};

void expectNormalized(const std::vector<NormalizationCase>& cases) {
    for (const NormalizationCase& c : cases) {
        EXPECT_EQ(normalizer::normalize(c.input), c.expected) << "\"" << c.input << "\"";
    }
}

}  // namespace

TEST(EnglishTextNormalizerTest, ReadsMeridiemTimes) {
    expectNormalized({
        {"at 3:30 pm", "at three thirty p m"},
        {"10:05 a.m.", "ten oh five a m"},
        {"11:00AM", "eleven a m"},
        {"12:59 P.M", "twelve fifty nine p m"},
        // Without a meridiem the amount rules read the time; a 24-hour hour with "pm" stays
        // as it is written.
        {"13:00 pm", "thirteen hundred pm"},
        {"3:30", "three thirty"},
        {"3:30 pmx", "three thirty pmx"},
    });
}

TEST(EnglishTextNormalizerTest, LeavesWhatThePassesMustNotReadPiecemeal) {
    // A bare clock time, grouped numbers and dotted versions are never split into numbers.
    EXPECT_EQ(normalizer::spellNumericForms("3:30"), "3:30");
    EXPECT_EQ(normalizer::spellNumericForms("1,000"), "1,000");
    EXPECT_EQ(normalizer::spellNumericForms("1.2.3"), "1.2.3");
    EXPECT_EQ(normalizer::spellNumericForms("A4"), "A4");
    EXPECT_EQ(normalizer::spellNumericForms("21ST"), "21ST");
    EXPECT_EQ(normalizer::spellNumericForms("12345678901234567890"),
              "one two three four five six seven eight nine zero "
              "one two three four five six seven eight nine zero");
    EXPECT_EQ(normalizer::spellNumericForms("1000000000000000000"),
              "one zero zero zero zero zero zero zero zero zero"
              " zero zero zero zero zero zero zero zero zero");
}

TEST(EnglishTextNormalizerTest, TheNumericRewritesReadTheirSevenFormsAndLeaveTheRest) {
    const std::vector<NormalizationCase> cases = {
        {"at 3:30 pm and 11:00AM", "at three thirty p m and eleven a m"},
        {"the 1990s and '80s", "the nineteen nineties and eighties"},
        {"pi is 3.14", "pi is three point one four"},
        {"the 21st and 2nd", "the twenty first and second"},
        {"agent 007", "agent zero zero seven"},
        {"in 1984 and 42 more", "in nineteen eighty four and forty two more"},
        // Forms the rewrites do not name stay as the scanner found them, whole.
        {"$5, 5 km, 9am, 20-30, 2024-05-06, 1/2", "$5, five km, 9am, 20-30, 2024-05-06, 1/2"},
        {"World War II and 1st2", "World War II and 1st2"},
    };
    for (const NormalizationCase& c : cases) {
        EXPECT_EQ(normalizer::spellNumericForms(c.input), c.expected) << "\"" << c.input << "\"";
    }
}

TEST(EnglishTextNormalizerTest, ReadsEachNumericForm) {
    expectNormalized({
        {"the 1990s", "the nineteen nineties"},
        {"'80s", "eighties"},
        {"2000s", "two thousands"},
        {"1995s", "one thousand nine hundred ninety five s"},
        {"00s", "zero zero s"},
        {"3.14", "three point one four"},
        {"21.05", "twenty one point zero five"},
        {"21st", "twenty first"},
        {"11th", "eleventh"},
        {"112th", "one hundred twelfth"},
        {"1th and 3st", "one th and three st"},
        {"007", "zero zero seven"},
        {"0", "zero"},
        {"1984", "nineteen eighty four"},
        {"2024", "twenty twenty four"},
        {"2005", "two thousand five"},
        {"1900", "nineteen hundred"},
        {"2100", "two thousand one hundred"},
        {"42", "forty two"},
        {"", ""},
        {"no numbers here", "no numbers here"},
        {"Pay 42 of 1,000.", "Pay forty two of one thousand."},
    });
}

TEST(EnglishTextNormalizerTest, LeavesNoDigitForAPhonemizer) {
    const std::string eighteenZeros =
        " zero zero zero zero zero zero zero zero zero"
        " zero zero zero zero zero zero zero zero zero";
    const std::string oneToZero = "one two three four five six seven eight nine zero";
    const std::vector<NormalizationCase> cases = {
        // What normalize reads stays as it reads it.
        {"Pay 42 of 1984, 3.14 and 007 at 3:30 pm",
         "Pay forty two of nineteen eighty four, "
         "three point one four and zero zero seven "
         "at three thirty p m"},
        // Digit groups, with a fraction and a currency sign, as the ungrouped are read.
        {"Pay 42 of 1,000.", "Pay forty two of one thousand."},
        {"10,000,000", "ten million"},
        {"$1,000.50", "one thousand dollars and fifty cents"},
        {"-1,234,567.89",
         "minus one million two hundred thirty four thousand five hundred sixty seven point "
         "eight nine"},
        {"(1,000), 2,500; 3,000", "(one thousand), two thousand five hundred; three thousand"},
        {"the 1,000th visitor", "the one thousandth visitor"},
        // Beyond the largest named power, one word per digit.
        {"999999999999999999",
         "nine hundred ninety nine quadrillion nine hundred ninety nine "
         "trillion nine hundred ninety nine billion nine hundred ninety "
         "nine million nine hundred ninety nine thousand nine hundred "
         "ninety nine"},
        {"1000000000000000000", "one" + eighteenZeros},
        {"1,000,000,000,000,000,000", "one" + eighteenZeros},
        {"12345678901234567890", oneToZero + " " + oneToZero},
        {"$12345678901234567890.05", oneToZero + " " + oneToZero + " dollars and five cents"},
        {"the 1000000000000000000th and 12345678901234567892ND",
         "the one" + eighteenZeros + "th and " + oneToZero +
             " one two three four five six seven eight nine second"},
        // Digits the passes refuse to read piecemeal are read on their own.
        {"A4 paper", "A four paper"},
        {"MP3s and x86", "MP three s and x eighty six"},
        {"21ST and 2ND", "twenty first and second"},
        {"1th and 3st", "one th and three st"},
        {"3:30", "three thirty"},
        {"1.2.3", "one point two point three"},
        {"a007", "a zero zero seven"},
        {"1,00 and 1,0000", "one,zero zero and one,zero zero zero zero"},
        {"1,000s", "one thousand s"},
        // Decimal digits of any script and vulgar fractions; other numeric characters are no
        // digits.
        {"\uFF11\uFF12 items", "twelve items"},
        {"\u0663\u0664", "thirty four"},
        {"x\u00B2 \u00BD", "x squared one half"},
        {"caf\u00E9 2", "caf\u00E9 two"},
        {"\xFF"
         "5\xFE",
         "\xFF"
         "five\xFE"},
    };
    expectNormalized(cases);
}

// What a listener must hear for percentages, money, signs, times, decimals, fractions, digits
// of every script and grouped thousands: each row the text and what the phonemizer is handed.
TEST(EnglishTextNormalizerTest, ReadsAmountsAsAListenerHearsThem) {
    expectNormalized({
        // Percent, ASCII and full-width, right after the number or after a blank.
        {"50% off", "fifty percent off"},
        {"50 % off", "fifty percent off"},
        {"\uFF11\uFF10\uFF05", "ten percent"},
        {"3.5% and -2%", "three point five percent and minus two percent"},
        {"1,000% of 50%off", "one thousand percent of fifty percent off"},
        // Money before or after the amount, singular for one, minor units from two digits.
        {"\u20AC5", "five euros"},
        {"\u00A33.20", "three pounds and twenty pence"},
        {"$1,000.50", "one thousand dollars and fifty cents"},
        {"It cost $1,250,000.75 in all.",
         "It cost one million two hundred fifty thousand dollars and seventy five cents in all."},
        {"$1 and $0.01", "one dollar and one cent"},
        {"$0.50, $.50 and $5.00", "fifty cents, fifty cents and five dollars"},
        {"$1.05 or $2.5", "one dollar and five cents or two point five dollars"},
        {"\u00A30.01 and \u00A31", "one penny and one pound"},
        {"5\u20AC, 5 \u20AC and 3.20\u20AC",
         "five euros, five euros and three euros and twenty cents"},
        {"\u00A5100 and \uFFE5\uFF11\uFF10\uFF10", "one hundred yen and one hundred yen"},
        {"50\u00A2", "fifty cents"},
        {"$5 million and \u20AC2.5 billion",
         "five million dollars and two point five billion euros"},
        {"US$5", "five US dollars"},
        {"-$5", "minus five dollars"},
        {"\u00A3,5", "five pounds"},
        {"$1 000", "one thousand dollars"},
        // A year stays a year; before a unit, a currency word or a noun it counts a number is an
        // amount.
        {"1000 dollars", "one thousand dollars"},
        {"a 1250 dollar fine", "a one thousand two hundred fifty dollar fine"},
        {"2000 miles in 1984", "two thousand miles in nineteen eighty four"},
        {"in 1990 dollars", "in nineteen ninety dollars"},
        {"1984 people", "one thousand nine hundred eighty four people"},
        // A minus sign, or a hyphen standing where a minus does.
        {"It is -5 degrees.", "It is minus five degrees."},
        {"\u22123.5", "minus three point five"},
        {"(-5) and x = -1984",
         "(minus five) and x equals minus one thousand nine hundred eighty four"},
        {"5\u22123", "five minus three"},
        {"5-10 well-known COVID-19", "five to ten well-known COVID-nineteen"},
        {"-.5 and -\u00BD", "minus point five and minus one half"},
        // Clock times without a meridiem; with one, the meridiem rewrite's words.
        {"9:00", "nine o'clock"},
        {"10:05 and 10:30", "ten oh five and ten thirty"},
        {"09:05, 12:00 and 18:30", "nine oh five, twelve o'clock and eighteen thirty"},
        {"18:00 or 0:30", "eighteen hundred or zero thirty"},
        {"9:00 pm and 9:00pm", "nine p m and nine p m"},
        {"John 3:16", "John three sixteen"},
        {"a 3:2 win", "a three:two win"},
        // Decimals with or without an integer part, the digits after the point one by one.
        {".5", "point five"},
        {"3.1416 and 3.14159",
         "three point one four one six and three point one four one five nine"},
        {"\uFF11\uFF12.\uFF15", "twelve point five"},
        // Vulgar fractions and the fraction slash, alone or after a whole number.
        {"Add 1\u00BD cups", "Add one and a half cups"},
        {"\u00BD", "one half"},
        {"\u00BE cup, 2 \u00BC and 1\u215B",
         "three quarters cup, two and a quarter and one and an eighth"},
        {"\u2154 and 5\u2044"
         "16",
         "two thirds and five sixteenths"},
        {"1 1\u2044"
         "2 and 3\u2044"
         "4",
         "one and a half and three quarters"},
        {"1\u00BD%", "one and a half percent"},
        // Grouped thousands with a blank; a telephone number is no group.
        {"1 000", "one thousand"},
        {"10 000 euros", "ten thousand euros"},
        {"1\u00A0000\u202F000.5", "one million point five"},
        {"555 123 4567", "five five five, one two three, four five six seven"},
        // Digits of every script are read for their value; words stay apart from letters.
        {"\u0661\u0662 and \uFF11\uFF12", "twelve and twelve"},
        {"\u0967\u0968\u0969", "one hundred twenty three"},
        {"A4 and 21st", "A four and twenty first"},
        {"caf\u00E92 and \uFF12\uFF10\uFF12\uFF14\u5E74",
         "caf\u00E9 two and twenty twenty four \u5E74"},
        {"1,000,000,000\u5186", "one billion \u5186"},
        // What holds no digit, sign or fraction stays as it is.
        {"$ and % alone, - and \u2212 too", "$ and % alone, - and \u2212 too"},
    });
}

// The readings a listener used to hear wrong, and the other forms the number scanner finds:
// ranges, money with scale words, signs, units, clock times with and without a meridiem,
// fractions, dates, telephone numbers, sequences and numbers drawn as look-alikes.
TEST(EnglishTextNormalizerTest, ReadsEveryFormOfNumberAsAListenerHearsIt) {
    expectNormalized({
        // A hyphen after a blank and an en dash make a range.
        {"pages 5 -10", "pages five to ten"},
        {"1990 -2000", "nineteen ninety to two thousand"},
        {"5\u201310 and 5 \u2013 10%", "five to ten and five to ten percent"},
        {"$5\u201310", "five to ten dollars"},
        // Money: the sign, then a scale word before the currency.
        {"-$5", "minus five dollars"},
        {"\u00A3,5", "five pounds"},
        {"$5 million", "five million dollars"},
        {"$1.2 billion", "one point two billion dollars"},
        {"-$5 million and \u20AC3.5 Million",
         "minus five million dollars and three point five "
         "million euros"},
        // Signs and units.
        {"+5", "plus five"},
        {"\u00B15 and \u00B10.5", "plus or minus five and plus or minus zero point five"},
        {"\u22125 \u00B0C", "minus five degrees Celsius"},
        {"98.6\u00B0F, 20\u2103 and -40 \u00B0F",
         "ninety eight point six degrees Fahrenheit, twenty degrees Celsius and minus forty "
         "degrees Fahrenheit"},
        {"a 90\u00B0 turn and 1\u00B0", "a ninety degrees turn and one degree"},
        // Clock times: a 24-hour clock past twelve, no "o'clock" before a meridiem, seconds.
        {"24:00", "twenty four hundred"},
        {"9:00 a.m.", "nine a m"},
        {"12:00 pm and 3:30 pm", "twelve p m and three thirty p m"},
        {"10:05:30 and 00:00", "ten oh five and thirty seconds and zero hundred"},
        // Fractions with a slash.
        {"3/4 cup", "three quarters cup"},
        {"1 1/2 cups", "one and a half cups"},
        {"7/8, 1/16 and 5 3/4", "seven eighths, one sixteenth and five and three quarters"},
        {"1/2,000 and 1/1,000,000", "one two thousandth and one one millionth"},
        // Dates, month first where both orders fit.
        {"2024-05-06", "May sixth, twenty twenty four"},
        {"05/06/2024 and 25/06/2024",
         "May sixth, twenty twenty four and June twenty fifth, twenty twenty four"},
        {"On 2024-12-31.", "On December thirty first, twenty twenty four."},
        // Telephone numbers, group by group.
        {"555 123 4567", "five five five, one two three, four five six seven"},
        {"(555) 123-4567 or 555.123.4567",
         "five five five, one two three, four five six seven or five five five, one two three, "
         "four five six seven"},
        {"+33 1 23 45 67 89", "plus three three, one, two three, four five, six seven, eight nine"},
        {"090-1234-5678", "zero nine zero, one two three four, five six seven eight"},
        // Sequences: versions, addresses, numbers around slashes.
        {"v1.2.3 and 1.2.3", "version one point two point three and one point two point three"},
        {"v2.0", "version two point zero"},
        {"192.168.0.1", "one nine two dot one six eight dot zero dot one"},
        {"24/7, 9/11 and 50/50", "twenty four seven, nine eleven and fifty fifty"},
        // Numbers drawn as look-alikes: a raised number after a letter or digit is a power.
        {"x\u00B2", "x squared"},
        {"x\u00B3 and x\u00B9\u2070", "x cubed and x to the power of ten"},
        {"10\u2076", "ten to the power of six"},
        {"H\u2082O", "H two O"},
        {"\u2460 and \u2473", "one and twenty"},
        {"\u216B", "twelve"},
        {"\u2082", "two"},
        {"1\uFE0F\u20E3", "one"},
        // Endings, decades and numbers after letters.
        {"the 2020s and 1900s", "the twenty twenties and nineteen hundreds"},
        {"'85s and 100s", "eighty five s and one hundred s"},
        {"pre-2000 and 3.5x", "pre-two thousand and three point five x"},
    });
}

// A number reads the same wherever it stands in a long text.
TEST(EnglishTextNormalizerTest, ReadsANumberAloneAsItReadsItInALongText) {
    const std::vector<std::string> samples = {"tengo 21",   "$1,000.50", "555 123 4567",
                                              "1990 -2000", "9:00 a.m.", "x\u00B2"};
    for (const std::string& sample : samples) {
        const std::string alone = normalizer::normalize(sample);
        for (const std::size_t blanks : {1, 4095, 4096, 16383, 16384, 65537}) {
            const std::string padding(blanks, ' ');
            EXPECT_EQ(normalizer::normalize(padding + sample + padding), padding + alone + padding)
                << sample << " after " << blanks << " blanks";
        }
    }
}

// One megabyte-long grouped number is one number: one word per digit, read in one walk.
TEST(EnglishTextNormalizerTest, ReadsAHugeGroupedNumberDigitByDigit) {
    std::string grouped = "1";
    for (int group = 0; group < 250'000; ++group) {
        grouped += ",000";
    }
    const std::string words = normalizer::normalize(grouped);
    EXPECT_TRUE(words.starts_with("one zero zero ") && words.ends_with(" zero zero"));
    EXPECT_EQ(words.size(), std::string("one").size() + 750'000 * std::string(" zero").size());
}

TEST(EnglishTextNormalizerTest, SpellsRomanListMarkers) {
    expectNormalized({
        {"i. Introduction\nii. Methods", "one. Introduction\ntwo. Methods"},
        {"  iii) third\n\tiv) fourth", "  three) third\n\tfour) fourth"},
        {"I. Overview", "I. Overview"},
        {"(iv)", "(four)"},
        {"(v)", "(v)"},
        {"(x)", "(x)"},
        {"(IV) and (V)", "(four) and (five)"},
        {"x(iv)", "x(iv)"},
        {"(iv)s", "(iv)s"},
        {"see: ii. and iii. both", "see: two. and iii. both"},
        {"see: ii. and, iii. both", "see: two. and, three. both"},
        {"(xxxx) and (ii)", "(xxxx) and (two)"},
        {"(XXXIX) and (II)", "(thirty nine) and (two)"},
    });
}

// Text is looked at for a marker's shape before it is searched: a marker opens a line after any
// line end (a carriage return, the line separator), follows any blank after a point or a colon
// (the no-break space too), or stands in brackets, and nothing else of the shape is one.
TEST(EnglishTextNormalizerTest, FindsListMarkersAfterEveryBlankAndLineEnd) {
    expectNormalized({
        {"see:\u00a0ii. and,\u00a0iii. both", "see:\u00a0two. and,\u00a0three. both"},
        {"one\rii. two\riii. three", "one\rtwo. two\rthree. three"},
        {"Steps:\u2028iv) mix\u2028v) bake", "Steps:\u2028four) mix\u2028five) bake"},
        {"list:\n\t(ii) a\n\t(iii) b", "list:\n\t(two) a\n\t(three) b"},
        {"Linux. and (see xi) and taxi.", "Linux. and (see xi) and taxi."},
    });
}

// A list's marker is a numeral where it opens a line or an item; a capital with a point after a
// sentence's end, or before a name with no list around it, is a name's initial, and each sentence
// reads the same alone and in a longer text.
TEST(EnglishTextNormalizerTest, KeepsInitialsAsLettersAloneAndInALongerText) {
    expectNormalized({
        {"V. Rice met R. V. Jones.", "V. Rice met R. V. Jones."},
        {"X. Li spoke, and I. M. Pei listened.", "X. Li spoke, and I. M. Pei listened."},
        {"I. Introduction\nII. Methods", "one. Introduction\ntwo. Methods"},
        {"IV. Results\nV. Discussion", "four. Results\nfive. Discussion"},
        {"V. Rice\nX. Li", "V. Rice\nX. Li"},
        {"Steps: (i) mix; (ii) bake", "Steps: (one) mix; (two) bake"},
    });
    const std::vector<std::string> sentences = {
        "V. Rice met R. V. Jones.",
        "J. V. Stalin and Pope John Paul II met.",
        "X. Li and V. Putin spoke.",
        "I. M. Pei designed it.",
    };
    const std::vector<std::string> surroundings = {
        "(i) first\n(ii) second\n",
        "I. Overview\nII. Methods\nIII. Results\n",
        "Options: (IV) and (V).\n",
        "Ask A. B. Smith and C. D. Jones.\n",
    };
    for (const std::string& sentence : sentences) {
        const std::string alone = normalizer::normalize(sentence);
        EXPECT_EQ(alone.find("five"), std::string::npos) << sentence;
        for (const std::string& before : surroundings) {
            const std::string longer = normalizer::normalize(before + sentence);
            EXPECT_TRUE(longer.ends_with(alone)) << before << sentence << " gives " << longer;
        }
    }
}

TEST(EnglishTextNormalizerTest, FindsRomanCandidatesParenthesizedFirst) {
    EXPECT_EQ(normalizer::romanEnumeratorMatches("ii. a\n(iv) b (xx)"),
              (std::vector<std::string>{"iv", "xx", "ii"}));
    EXPECT_TRUE(normalizer::romanEnumeratorMatches("(IIII)").empty());
}

TEST(EnglishTextNormalizerTest, TellsSelfEvidentEnumerators) {
    for (const char* token : {"i", "ii", "iv", "vi", "ix", "xi"}) {
        EXPECT_TRUE(normalizer::isSelfEvidentEnumerator(token)) << token;
    }
    for (const char* token : {"v", "x", "xx", "xxx", "I", "II", "IV", ""}) {
        EXPECT_FALSE(normalizer::isSelfEvidentEnumerator(token)) << token;
    }
}

TEST(EnglishTextNormalizerTest, ContainsDigitCountsEveryNumericType) {
    EXPECT_TRUE(normalizer::containsDigit("a1"));
    EXPECT_TRUE(normalizer::containsDigit("\u0663"));  // Arabic-Indic three
    EXPECT_TRUE(normalizer::containsDigit("\u00BD"));  // one half
    EXPECT_FALSE(normalizer::containsDigit("twenty-one"));
}

TEST(EnglishTextNormalizerTest, ApplyRewritesFromTheLastMatchWithoutRereading) {
    const platform::text::RegularExpression pattern(R"(a(b)?)");
    std::vector<std::vector<std::string>> seen;
    const std::string result =
        normalizer::apply(pattern, "ab a ab", [&](const std::vector<std::string>& groups) {
            seen.push_back(groups);
            return groups[1].empty() ? std::nullopt : std::optional<std::string>("aab");
        });
    EXPECT_EQ(result, "aab a aab");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (std::vector<std::string>{"a", ""}));
}

TEST(EnglishTextNormalizerTest, SurvivesHostileText) {
    std::string prose;
    while (prose.size() < (1 << 20)) {
        prose += "In 1999 we sold 42 units, (iv) 3:30 pm \xFF\u0301\U0001F600 007 21st. ";
    }
    std::string normalized;
    EXPECT_NO_THROW(normalized = normalizer::normalize(prose));
    EXPECT_EQ(normalized.find("1999"), std::string::npos);
    EXPECT_NO_THROW(normalizer::normalize(" \t\n\x01"));
    const std::string digits(1 << 20, '7');
    const std::string words = normalizer::normalize(digits);
    EXPECT_EQ(words.size(), digits.size() * 6 - 1);
    EXPECT_TRUE(words.starts_with("seven seven ") && words.ends_with(" seven"));
}

TEST(EnglishInitialismsTest, TellsCandidatesAndOverrides) {
    for (const char* token : {"NASA", "US", "ABCDE"}) {
        EXPECT_TRUE(sonavex::EnglishInitialisms::isCandidate(token)) << token;
    }
    for (const char* token : {"A", "ABCDEF", "Nasa", "U2", "\u00C9U", "", "A\u0301B", "AB\xC3"}) {
        EXPECT_FALSE(sonavex::EnglishInitialisms::isCandidate(token)) << token;
    }
    const auto& overrides = sonavex::EnglishInitialisms::letterNameOverrides();
    EXPECT_EQ(overrides, (std::set<std::string, std::less<>>{"AI", "US"}));
    EXPECT_FALSE(overrides.contains("us"));
}
