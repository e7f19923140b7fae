// Reading say-as kinds as English words, with the edges of each rule.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Sonavex/TTS/FrontEnd/Numbers/SayAsInterpreter.h"

using sonavex::Numbers::SayAsInterpreter::interpret;

namespace {

// One row of a table: the text and its say-as kind go in, and the expected words are compared with
// what comes back. Rows are filled by position and all four fields accept a string literal, so a
// swapped order still compiles and only shows up as a failing reading.
struct SayAsCase {
    const char* kind;
    std::string content;
    // An empty {} in a row means no format at all, which is not the same as an empty string. Among
    // the kinds tested here only dates are given one.
    std::optional<std::string> format;
    std::string expected;
};

// Runs each row through the interpreter. The call takes the content before the kind, the reverse
// of the row's order. A mismatch doesn't stop the loop, so one run reports every failing row,
// named by kind and text but not by format.
void expectReadings(const std::vector<SayAsCase>& cases) {
    for (const SayAsCase& c : cases) {
        EXPECT_EQ(interpret(c.content, c.kind, c.format), c.expected)
            << c.kind << " on \"" << c.content << "\"";
    }
}

}  // namespace

// The kind is matched without regard to blanks or letter case, and a leading plus is not spoken.
// "1.2.3" has two points, so it is no decimal and its digits join into 123. "5-3" keeps its inner
// hyphen, which makes no integer, so the text comes back as written. Twenty digits are too many
// for 64 bits and are read one by one.
TEST(SayAsInterpreterTest, ReadsCardinalsAndDecimals) {
    expectReadings({
        {" \tCardinal ", "1,234", {}, "one thousand two hundred thirty-four"},
        {"number", "-12", {}, "minus twelve"},
        {"cardinal", "+7", {}, "seven"},
        {"cardinal", "abc", {}, "abc"},
        {"cardinal",
         "12345678901234567890",
         {},
         "one two three four five six seven eight nine zero one two three four five six seven "
         "eight nine zero"},
        {"cardinal", "3.5", {}, "three point five"},
        {"cardinal", "-1,234.05", {}, "minus one thousand two hundred thirty-four point zero five"},
        {"cardinal", "0.5", {}, "zero point five"},
        // Not a decimal: the cardinal reading keeps only the numeric characters and "-".
        {"cardinal", "1.2.3", {}, "one hundred twenty-three"},
        {"cardinal", "12,34.5", {}, "twelve thousand three hundred forty-five"},
        {"cardinal", "5-3", {}, "5-3"},
        {"cardinal", "  42  ", {}, "forty-two"},
    });
}

// Covers both ends of the signed 64-bit range. The lowest value matters most: its magnitude is one
// more than the highest value, so negating it in the same type would overflow. The other kinds are
// here because they must reach the same scale words, up to quintillion.
TEST(SayAsInterpreterTest, ReadsEvery64BitValueWithItsScaleWords) {
    // The words of 9223372036854775807. They end in "seven", so the rows below cut the last five
    // letters and append "eight" for the magnitude ending in 808, or "seventh" for the ordinal.
    const std::string int64Max =
        "nine quintillion two hundred twenty-three quadrillion three hundred seventy-two trillion "
        "thirty-six billion eight hundred fifty-four million seven hundred seventy-five thousand "
        "eight hundred seven";
    expectReadings({
        {"cardinal",
         "999999999999999999",
         {},
         "nine hundred ninety-nine quadrillion nine "
         "hundred ninety-nine trillion nine hundred ninety-nine billion nine hundred ninety-nine "
         "million nine hundred ninety-nine thousand nine hundred ninety-nine"},
        {"cardinal", "1000000000000000000", {}, "one quintillion"},
        {"cardinal", "1,000,000,000,000,000,000", {}, "one quintillion"},
        {"cardinal", "1000000000000000021", {}, "one quintillion twenty-one"},
        {"cardinal", "-1000000000000000000", {}, "minus one quintillion"},
        {"cardinal", "9223372036854775807", {}, int64Max},
        {"cardinal",
         "-9223372036854775808",
         {},
         "minus " + int64Max.substr(0, int64Max.size() - 5) + "eight"},
        {"cardinal", "-1,000,000,000,000,000,000.5", {}, "minus one quintillion point five"},
        {"ordinal", "1000000000000000000", {}, "one quintillionth"},
        {"ordinal", "9223372036854775807", {}, int64Max.substr(0, int64Max.size() - 5) + "seventh"},
        {"year", "1000000000000000000", {}, "one quintillion"},
        {"date", "12/25/1000000000000000000", {}, "December twenty-fifth one quintillion"},
        {"fraction", "1/1000000000000000000", {}, "one one quintillionth"},
        {"fraction", "3/1000000000000000000", {}, "three one quintillionths"},
    });
}

// The first row is one past the highest 64-bit value, where the reading changes from scale words
// to digits. The sign and the decimals are still spoken. In an ordinal only the final digit
// changes form, so a number ending in 11 closes with "one first", not "eleventh".
TEST(SayAsInterpreterTest, ReadsNumbersBeyond64BitsDigitByDigit) {
    const std::string oneToNine = "one two three four five six seven eight nine";
    const std::string twentyDigits = oneToNine + " zero " + oneToNine + " zero";
    expectReadings({
        {"cardinal",
         "9223372036854775808",
         {},
         "nine two two three three seven two zero three six eight five four seven seven five eight "
         "zero eight"},
        {"number", "-12345678901234567890", {}, "minus " + twentyDigits},
        {"cardinal", "12345678901234567890.05", {}, twentyDigits + " point zero five"},
        {"ordinal", "12345678901234567891", {}, oneToNine + " zero " + oneToNine + " first"},
        {"ordinal",
         "12345678901234567811",
         {},
         oneToNine + " zero " + "one two three four five six seven eight one first"},
        {"ordinal",
         "12345678901234567813",
         {},
         oneToNine + " zero " + "one two three four five six seven eight one third"},
        {"year", "AD 12345678901234567890", {}, twentyDigits},
    });
}

// The last two digits decide before the last one: 111 ends in "eleventh" while 21 ends in
// "twenty-first". Letters after the digits are ignored, as in "1st", and text with no digits comes
// back unchanged.
TEST(SayAsInterpreterTest, ReadsOrdinalsByTheirLastDigits) {
    expectReadings({
        {"ordinal", "3", {}, "third"},
        {"ordinal", "19", {}, "nineteenth"},
        {"ordinal", "20", {}, "twentieth"},
        {"ordinal", "21", {}, "twenty-first"},
        {"ordinal", "22", {}, "twenty-second"},
        {"ordinal", "25", {}, "twenty-fifth"},
        {"ordinal", "28", {}, "twenty-eighth"},
        {"ordinal", "29", {}, "twenty-ninth"},
        {"ordinal", "24", {}, "twenty-fourth"},
        {"ordinal", "100", {}, "one hundredth"},
        {"ordinal", "104", {}, "one hundred fourth"},
        {"ordinal", "111", {}, "one hundred eleventh"},
        {"ordinal", "112", {}, "one hundred twelfth"},
        {"ordinal", "113", {}, "one hundred thirteenth"},
        {"ordinal", "1000000", {}, "one millionth"},
        {"ordinal", "0", {}, "zeroth"},
        {"ordinal", "1st", {}, "first"},
        {"ordinal", "none", {}, "none"},
    });
}

// Four-digit years split into pairs, 1905 becoming 19 and "oh five", but 2000 and 2005 are read as
// plain cardinals, as are years of three or five digits. Text without digits comes back whole for
// a year, blanks included, but gives an empty string for digits.
TEST(SayAsInterpreterTest, ReadsYearsDigitsAndTelephoneNumbers) {
    expectReadings({
        {"year", "1999", {}, "nineteen ninety-nine"},
        {"year", "AD 2005", {}, "two thousand five"},
        {"year", "2024", {}, "twenty twenty-four"},
        {"year", "1905", {}, "nineteen oh five"},
        {"year", "1900", {}, "nineteen hundred"},
        {"year", "1000", {}, "ten hundred"},
        {"year", "2000", {}, "two thousand"},
        {"year", "999", {}, "nine hundred ninety-nine"},
        {"year", "12345", {}, "twelve thousand three hundred forty-five"},
        {"year", " year ", {}, " year "},
        {"digits", "a1b2", {}, "one two"},
        {"digits", "abc", {}, ""},
        {"telephone",
         "+1 (555) 010-0199",
         {},
         "one five five five zero one zero zero one nine nine"},
    });
}

// The format sets both how the fields are parsed and the order they are spoken in. Without one, or
// with an unknown one, month-day-year applies. A month outside 1 to 12 or a missing field returns
// the text as written, but the day is not checked against the month's length, so 2/31 is still
// read.
TEST(SayAsInterpreterTest, ReadsDatesInEachFormat) {
    expectReadings({
        {"date", "12/25/2024", {}, "December twenty-fifth twenty twenty-four"},
        {"date", "25.12.2024", "dmy", "twenty-fifth December twenty twenty-four"},
        {"date", "2024-03-05", "YMD", "twenty twenty-four March fifth"},
        {"date", "3/5", "md", "March fifth"},
        {"date", "5/3", "dm", "fifth March"},
        {"date", "1999", "y", "nineteen ninety-nine"},
        {"date", "7", "m", "July"},
        {"date", "7", "d", "seventh"},
        {"date", "12/25/2024", "unknown", "December twenty-fifth twenty twenty-four"},
        {"date", "2/31/2024", {}, "February thirty-first twenty twenty-four"},
        {"date", "13/01/2024", "mdy", "13/01/2024"},
        {"date", "0/01/2024", "mdy", "0/01/2024"},
        {"date", "12/25", "mdy", "12/25"},
        {"date", "no digits", {}, "no digits"},
    });
}

// A clock time must fill the whole text, and its seconds are dropped. "3:00 and 1'" is therefore
// no clock time, and the duration found inside it is read instead. A duration of zero minutes and
// zero seconds comes back as written.
TEST(SayAsInterpreterTest, ReadsClockTimesBeforeDurations) {
    expectReadings({
        {"time", "3:00", {}, "three o'clock"},
        {"time", "3:05", {}, "three oh five"},
        {"time", "14:30:15", {}, "fourteen thirty"},
        {"time", " 3 : 10 ", {}, "three ten"},
        {"time", "5'30\"", {}, "five minutes thirty seconds"},
        {"time", "1'", {}, "one minute"},
        {"time", "1\"", {}, "one second"},
        {"time", "0'0\"", {}, "0'0\""},
        {"time", "3:00 and 1'", {}, "one minute"},
        {"time", "noon", {}, "noon"},
        {"time", "3:", {}, "3:"},
    });
}

// Denominators 2 and 4 have names of their own, and others use the ordinal, made plural when the
// numerator is not one. A whole number may be joined by a blank or a plus. A zero denominator or a
// second slash leaves the text as it is.
TEST(SayAsInterpreterTest, ReadsFractions) {
    expectReadings({
        {"fraction", "1/2", {}, "one half"},
        {"fraction", "3/2", {}, "three halves"},
        {"fraction", "1/4", {}, "one quarter"},
        {"fraction", "3/4", {}, "three quarters"},
        {"fraction", "1/3", {}, "one third"},
        {"fraction", "2/3", {}, "two thirds"},
        {"fraction", "1 1/2", {}, "one and one half"},
        {"fraction", "1+1/2", {}, "one and one half"},
        {"fraction", "1/0", {}, "1/0"},
        {"fraction", "1/2/3", {}, "1/2/3"},
        {"fraction", "half", {}, "half"},
    });
}

// A combining accent stays with its letter: e followed by U+0301 is one character, so no blank may
// come between them. Unknown kinds, the empty one included, return the text with its outer blanks.
TEST(SayAsInterpreterTest, SpellsCharactersAndLeavesUnknownKindsUntrimmed) {
    expectReadings({
        {"characters", "ABC", {}, "A B C"},
        {"spell-out", "e\u0301t", {}, "e\u0301 t"},
        {"characters", "", {}, ""},
        {"address", "  1 Main St ", {}, "  1 Main St "},
        {"", " x ", {}, " x "},
    });
}

// Every kind must get through oversized, ill-formed and odd text without throwing. Apart from
// blank text and the long cardinal, what the words are is not checked.
TEST(SayAsInterpreterTest, SurvivesHostileText) {
    // 1,048,576 digits, far beyond the 19 that a 64-bit value can hold.
    const std::string megabyte(1 << 20, '7');
    // The byte 0xFF never occurs in valid UTF-8. Digits and a slash surround it so that number,
    // date and fraction parsing have something to work on before and after it.
    const std::string illFormed = "12\xFF/3";
    for (const char* kind : {"characters", "cardinal", "ordinal", "year", "digits", "date", "time",
                             "telephone", "fraction"}) {
        EXPECT_NO_THROW(interpret(megabyte, kind));
        EXPECT_NO_THROW(interpret(illFormed, kind));
        // A control character, then a combining accent with no letter before it to join, then a
        // character that takes four bytes in UTF-8.
        EXPECT_NO_THROW(interpret("\x01\u0301\U0001F600", kind));
        // Blank text must produce no words. The search also finds nothing in an empty string, so a
        // kind may return either the blanks or nothing.
        EXPECT_EQ(interpret(" \t", kind, "dmy").find_first_not_of(" \t"), std::string::npos)
            << kind;
    }
    // Starts with one word and adds the rest with a blank in front, so no blank stands at either
    // end: 6 × 1,048,576 − 1 bytes in all.
    std::string sevens = "seven";
    for (std::size_t index = 1; index < megabyte.size(); ++index) {
        sevens += " seven";
    }
    // Beyond not throwing, the long cardinal must be complete, with one word for each digit and
    // none cut off.
    EXPECT_EQ(interpret(megabyte, "cardinal"), sevens);
}
