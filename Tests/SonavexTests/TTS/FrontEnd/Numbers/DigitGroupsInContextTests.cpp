// Digits parted by hyphens or points that name something rather than count, in every reader: a
// telephone number spelt with letters, an area code in parentheses before a hyphen, groups of
// four digits that make no range, a network address, and a date written with its month's name;
// with the traps that must keep their readings (ranges of counts and years, versions, amounts
// grouped by points, dates written with slashes, hyphens between words).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace digit_groups_in_context_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// The separator goes in only once something has been said, so there is none at the front: the
// groups 1, 800, CALL, NOW joined by a space give "1 800 CALL NOW". An empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string said;
    for (const std::string& part : parts) {
        // The view is copied into a std::string so that both branches of the choice have one type
        // that can be added to the part.
        said += (said.empty() ? "" : std::string(separator)) + part;
    }
    return said;
}

// What the scanner takes each number of the text for, in order, with what decides its reading:
// "telephone 1 800 CALL NOW", "address 10.1.1.254", "date 2024-1-5 from «Jan»", "range", or
// "other" for any other form.
std::vector<std::string> formsOf(std::string_view text, const NumberWriting& writing) {
    std::vector<std::string> forms;
    // The loop has no step of its own: each pass must move the offset on, either by one character
    // or to the end of the form found. A path that did neither would never finish.
    for (std::size_t offset = 0; offset < text.size();) {
        const auto form = formAt(text, offset, writing);
        if (!form) {
            // The step is the character's own length, not one, so that the next look starts on a
            // whole character even where a letter takes several bytes.
            offset += characterAt(text, offset).length;
            continue;
        }
        // get_if gives null unless the variant holds that type, so the branches exclude each other
        // and whatever none of them claims ends as "other".
        if (const auto* telephone = std::get_if<Telephone>(&form->value)) {
            forms.push_back("telephone " + joined(telephone->groups, " "));
        } else if (const auto* sequence = std::get_if<NumberSequence>(&form->value);
                   sequence && sequence->networkAddress) {
            forms.push_back("address " + joined(sequence->parts, "."));
        } else if (const auto* date = std::get_if<Date>(&form->value)) {
            // Month and day are numbers here, so a leading zero is lost: "Jan-05-2024" gives
            // 2024-1-5. The three bytes taken at the form's start show where it begins: "Jan" when
            // the month's name leads, "05-" when the day does, "202" when the year does. They are
            // bytes, not letters, which suits the plain ASCII texts of these cases.
            forms.push_back("date " + date->yearDigits + "-" + std::to_string(date->month) + "-" +
                            std::to_string(date->day) + " from «" +
                            std::string(text.substr(form->start, 3)) + "»");
        } else if (std::holds_alternative<Range>(form->value)) {
            // Only the kind is noted, not the two ends. What the ends are read as is checked by
            // the tests that compare whole readings.
            forms.push_back("range");
        } else {
            forms.emplace_back("other");
        }
        offset = form->end;
    }
    return forms;
}

// A plain aggregate, so that a case can be written as nested braces and taken apart by a
// structured binding. The text is a view, which holds because the cases are string literals.
struct FormsCase {
    std::string_view text;
    // One label for each number in the order of the text. The whole list is compared, so a number
    // missed, split in two or found in excess fails the case as surely as a wrong label.
    std::vector<std::string> forms;
};

void expectForms(const NumberWriting& writing, const std::vector<FormsCase>& cases) {
    for (const auto& [text, forms] : cases) {
        // EXPECT rather than ASSERT, so that a failed case names its text and the remaining ones
        // still run.
        EXPECT_EQ(formsOf(text, writing), forms) << text;
    }
}

// A reading read again changes nothing: no digit of these forms is left for a second pass.
void expectReadOnce(const NumberSpeller& speller, const std::vector<std::string_view>& texts) {
    for (const std::string_view text : texts) {
        const std::string read = readNumbers(text, speller);
        // For "1234-5678" the first pass gives English words without digits, and the second must
        // hand back the same string. This asks only that the reading is stable; its wording is
        // checked in the tests above.
        EXPECT_EQ(readNumbers(read, speller), read) << text;
    }
}

// This test looks at the forms before any words are made from them, so a failure here points to
// the scanner, while one only in the tests below points to the wording.
TEST(DigitGroupsInContextTests, TheScannerFindsWhatTheGroupsName) {
    const NumberWriting english = englishNumberSpeller().writing();
    expectForms(english, {
                             // Spelt with letters on the dial.
                             {"Call 1-800-CALL-NOW", {"telephone 1 800 CALL NOW"}},
                             {"1-800-Flowers", {"telephone 1 800 Flowers"}},
                             {"800-GO-FEDEX", {"telephone 800 GO FEDEX"}},
                             {"1-877-KARS-4-KIDS", {"telephone 1 877 KARS 4 KIDS"}},
                             {"617-555-HELP", {"telephone 617 555 HELP"}},
                             // An area code in parentheses before a hyphen.
                             {"(617)-555-0134", {"telephone 617 555 0134"}},
                             // Groups of four digits.
                             {"1234-5678", {"telephone 1234 5678"}},
                             {"1234-5678-9012-3456", {"telephone 1234 5678 9012 3456"}},
                             {"5678-1234", {"telephone 5678 1234"}},
                             // A network address, a port after it.
                             {"10.1.1.254", {"address 10.1.1.254"}},
                             {"192.168.100.200", {"address 192.168.100.200"}},
                             {"10.0.0.1 11.1.3.7", {"other", "other"}},
                             {"192.168.0.1:8080", {"address 192.168.0.1", "other"}},
                             // A date with its month's name, which may start before the digits.
                             {"Jan-05-2024", {"date 2024-1-5 from «Jan»"}},
                             {"on 05-Jan-2024", {"date 2024-1-5 from «05-»"}},
                             {"2024-Dec-31", {"date 2024-12-31 from «202»"}},
                             // Traps.
                             {"1990-2000", {"range"}},
                             {"1500-1750", {"range"}},
                             {"pp. 2345-2367", {"range"}},
                             {"2-IN-1", {"other", "other"}},
                             {"800-Year-Old", {"other"}},
                             {"v1.2.3.4 and 1.2.3.4.5", {"other", "other"}},
                             {"10.1.1.256", {"other"}},
                             {"Jan-05", {"other"}},
                             {"05-Janet-2024", {"other", "other"}},
                         });
    // Where the point groups thousands, four groups of three digits after the first are an
    // amount; fewer digits make no grouped number there either.
    expectForms(spanishNumberSpeller().writing(),
                {
                    {"192.168.100.200", {"other"}},
                    {"10.1.1.254", {"address 10.1.1.254"}},
                    {"15-ene-2024", {"date 2024-1-15 from «15-»"}},
                });
}

// Digit groups are parted by commas, which stand for pauses, and the words that follow are joined
// by spaces and put in lower case. In the 2-IN-1 traps the hyphens and capitals stay, which shows
// that only the digits were replaced.
TEST(DigitGroupsInContextTests, EnglishReadsATelephoneNumberSpeltWithLetters) {
    // With 800 the leading 1 runs on without a pause, "one eight hundred", but with 888 it stands
    // apart: "one, eight eight eight". The full stop after 1-800-FLOWERS stays outside the number,
    // whereas ".com" changes the reading of the whole.
    expectRead(englishNumberSpeller(),
               {
                   {"Call 1-800-CALL-NOW today.", "Call one eight hundred, call now today."},
                   {"Order from 1-800-FLOWERS.", "Order from one eight hundred, flowers."},
                   {"1-888-555-HELP", "one, eight eight eight, five five five, help"},
                   {"Ship it with 800-GO-FEDEX.", "Ship it with eight hundred, go fedex."},
                   {"1-800-Flowers", "one eight hundred, flowers"},
                   {"1-800-GOT-JUNK", "one eight hundred, got junk"},
                   {"1-855-MY-PLAN", "one, eight five five, my plan"},
                   // What follows a word is said on from it; a word with no vowel is spelt.
                   {"1-877-KARS-4-KIDS", "one, eight seven seven, kars four kids"},
                   {"1-800-TV-HELP", "one eight hundred, TV help"},
                   // An area code and an exchange before the word.
                   {"617-555-HELP", "six one seven, five five five, help"},
                   {"1-617-555-TAXI", "one, six one seven, five five five, taxi"},
                   // Traps: a count in a name or a compound, a hyphen between words.
                   {"a 2-IN-1 laptop", "a two-IN-one laptop"},
                   {"The 800-Year-Old Tree", "The eight hundred-Year-Old Tree"},
                   {"a well-known 3-D film", "a well-known three-D film"},
                   {"COVID-19-RELIEF", "COVID-nineteen-RELIEF"},
                   // A site: read as the address it is, its digits one by one.
                   {"1-800-FLOWERS.com", "one dash eight zero zero dash FLOWERS dot com"},
               });
}

TEST(DigitGroupsInContextTests, EnglishSaysANorthAmericanAreaCodeOfHundredsAsHundreds) {
    // The place of the group matters, not its digits alone: 800 is "eight hundred" as the area
    // code of 800-555-1234 and "eight zero zero" as the exchange of 555-800-1234. Parentheses or a
    // hyphen around the code make no difference to the words.
    expectRead(
        englishNumberSpeller(),
        {
            {"1-800-555-1234", "one eight hundred, five five five, one two three four"},
            {"800-555-1234", "eight hundred, five five five, one two three four"},
            {"(800) 555-1234", "eight hundred, five five five, one two three four"},
            {"1-900-555-0199", "one nine hundred, five five five, zero one nine nine"},
            // Other codes digit by digit; a country code keeps its pause; an exchange is
            // no area code.
            {"1-888-555-1234", "one, eight eight eight, five five five, one two three four"},
            {"+1 800 555 1234", "plus one, eight hundred, five five five, one two three four"},
            {"555-800-1234", "five five five, eight zero zero, one two three four"},
        });
}

TEST(DigitGroupsInContextTests, EveryLanguageReadsATelephoneNumberSpeltWithLetters) {
    // This speller sets a space on both sides of what it reads, on top of those already in the
    // text, hence the double spaces after "Call" and before "today". They are part of the expected
    // string and must not be tidied away.
    expectRead(luxTtsNumberSpeller(),
               {
                   {"Call 1-800-CALL-NOW today.", "Call  one eight hundred, call now  today."},
                   {"800-GO-FEDEX", " eight hundred, go fedex "},
                   {"1-888-555-HELP", " one, eight eight eight, five five five, help "},
                   {"1-800-555-1234", " one eight hundred, five five five, one two three four "},
                   {"a 2-IN-1 laptop", "a  two -IN- one  laptop"},
               });
    // Here 800 is said digit by digit, "ocho cero cero", and the 1 before it keeps its comma,
    // unlike in English. The words on the dial stay as they are, in lower case, and only the 4
    // between KARS and KIDS is put into Spanish.
    expectRead(spanishNumberSpeller(),
               {
                   {"Llame al 1-800-CALL-NOW", "Llame al uno, ocho cero cero, call now"},
                   {"1-888-555-HELP", "uno, ocho ocho ocho, cinco cinco cinco, help"},
                   {"800-GO-FEDEX", "ocho cero cero, go fedex"},
                   {"1-877-KARS-4-KIDS", "uno, ocho siete siete, kars cuatro kids"},
                   {"un 2-IN-1", "un dos-IN-uno"},
               });
    // As in Spanish, the area code is said digit by digit, "huit zéro zéro", with no hundreds.
    expectRead(frenchNumberSpeller(),
               {
                   {"Appelez le 1-800-FLOWERS", "Appelez le un, huit zéro zéro, flowers"},
                   {"1-888-555-HELP", "un, huit huit huit, cinq cinq cinq, help"},
                   {"617-555-HELP", "six un sept, cinq cinq cinq, help"},
                   {"un 2-IN-1", "un deux-IN-un"},
               });
    // Groups are parted by spaces instead of commas, and the digit one is 幺, the form used for
    // telephone numbers, not 一.
    expectRead(mandarinNumberSpeller(), {
                                            {"拨打1-800-CALL-NOW", "拨打幺 八零零 call now"},
                                            {"1-888-555-HELP", "幺 八八八 五五五 help"},
                                            {"800-GO-FEDEX", "八零零 go fedex"},
                                        });
    // の joins one digit group to the next, but a space stands before the letters. The reading also
    // opens with a space, even at the start of the text.
    expectRead(japaneseNumberSpeller(), {
                                            {"1-800-CALL-NOW", " いちのはちゼロゼロ call now"},
                                            {"1-888-555-HELP", " いちのはちはちはちのごごご help"},
                                            {"800-GO-FEDEX", " はちゼロゼロ go fedex"},
                                        });
}

TEST(DigitGroupsInContextTests, EveryLanguageReadsAnAreaCodeInParenthesesBeforeAHyphen) {
    // The brackets and the hyphen after them vanish only when the whole is taken for a telephone
    // number. (2019)-2020 has eight digits, as many as 1234-5678, which is one, yet here both
    // brackets and hyphen stay and the numbers are read as years.
    expectRead(englishNumberSpeller(),
               {
                   {"Call (617)-555-0134 now.",
                    "Call six one seven, five five five, zero one three four now."},
                   {"(212)-555-0100", "two one two, five five five, zero one zero zero"},
                   {"(020)-7946-0958", "zero two zero, seven nine four six, zero nine five eight"},
                   {"(617) 555-0134", "six one seven, five five five, zero one three four"},
                   // Too few digits for a telephone number: numbers in brackets.
                   {"(2019)-2020", "(twenty nineteen)-twenty twenty"},
                   {"(5)-3", "(five)-three"},
               });
    expectRead(luxTtsNumberSpeller(),
               {{"(617)-555-0134", " six one seven, five five five, zero one three four "}});
    expectRead(spanishNumberSpeller(),
               {{"(617)-555-0134", "seis uno siete, cinco cinco cinco, cero uno tres cuatro"}});
    // Groups of three are said digit by digit, but a group of four goes by pairs: 0134 is 01 and
    // 34, "zéro un trente-quatre".
    expectRead(frenchNumberSpeller(),
               {{"(617)-555-0134", "six un sept, cinq cinq cinq, zéro un trente-quatre"}});
    // The same digit one is 幺 both inside the area code and in the last group, so 617 is 六幺七 and
    // 0134 is 零幺三四.
    expectRead(mandarinNumberSpeller(), {{"(617)-555-0134", "六幺七 五五五 零幺三四"}});
    // Both marks between the groups, the bracket with its hyphen and the plain hyphen, come out as
    // a single の.
    expectRead(japaneseNumberSpeller(),
               {{"(617)-555-0134", " ろくいちななのごごごのゼロいちさんよん"}});
}

TEST(DigitGroupsInContextTests, EveryLanguageReadsGroupsOfFourDigitsThatMakeNoRange) {
    // What stands around the groups can settle the reading: 1234-5678 alone is said digit by
    // digit, but with "km" after it becomes two amounts joined by "to". After "between" the
    // joining word is "and". When both groups start with a zero, as in 0241-0376, the hyphen stays
    // and no pause is put in; with only the first so, as in 0317-8471, the comma is used.
    expectRead(
        englishNumberSpeller(),
        {
            {"1234-5678", "one two three four, five six seven eight"},
            {"5678-1234", "five six seven eight, one two three four"},
            {"2222-3333", "two two two two, three three three three"},
            {"ISSN 0317-8471", "ISSN zero three one seven, eight four seven one"},
            {"codes 0241-0376", "codes zero two four one-zero three seven six"},
            {"1234-5678-9012-3456",
             "one two three four, five six seven eight, nine zero one two, three four "
             "five six"},
            // Ranges: round ends, years, a word that numbers pages or opens a range, a
            // unit after them.
            {"in 1990-2000", "in nineteen ninety to two thousand"},
            {"1939-1945", "nineteen thirty nine to nineteen forty five"},
            {"2000-3000 euros", "two thousand to three thousand euros"},
            {"1200-1500 pupils", "one thousand two hundred to one thousand five hundred pupils"},
            {"1500-1750", "fifteen hundred to seventeen fifty"},
            {"pp. 2345-2367",
             "pp. two thousand three hundred forty five to two thousand three hundred "
             "sixty seven"},
            {"between 3456-3470",
             "between three thousand four hundred fifty six and three thousand four "
             "hundred seventy"},
            {"1234-5678 km",
             "one thousand two hundred thirty four to five thousand six hundred seventy "
             "eight kilometers"},
        });
    // One case for each side of the choice. In the range each end is read as a number of its own
    // with its own spaces, so two spaces stand on either side of "to".
    expectRead(luxTtsNumberSpeller(),
               {
                   {"1234-5678", " one two three four, five six seven eight "},
                   {"1990-2000", " nineteen ninety  to  two thousand "},
               });
    // The joining word follows the word before the range: "a" as a rule, but "y" after "entre".
    // The card number shows that four groups keep together, with a comma between each two.
    expectRead(spanishNumberSpeller(),
               {
                   {"Llame al 1234-5678", "Llame al uno dos tres cuatro, cinco seis siete ocho"},
                   {"1234-5678", "uno dos tres cuatro, cinco seis siete ocho"},
                   {"tarjeta 1234-5678-9012-3456",
                    "tarjeta uno dos tres cuatro, cinco seis siete ocho, nueve cero uno dos, "
                    "tres cuatro cinco seis"},
                   {"1990-2000", "mil novecientos noventa a dos mil"},
                   {"2000-3000 euros", "dos mil a tres mil euros"},
                   {"págs. 2345-2367",
                    "págs. dos mil trescientos cuarenta y cinco a dos mil trescientos sesenta y "
                    "siete"},
                   {"entre 3456-3470",
                    "entre tres mil cuatrocientos cincuenta y seis y tres mil cuatrocientos "
                    "setenta"},
               });
    // Four digits go by pairs, 12 34 and 56 78, so "douze trente-quatre" is a code, not the amount
    // 1234. In a range the same length is read in full: 2345 is "deux mille trois cent
    // quarante-cinq".
    expectRead(frenchNumberSpeller(),
               {
                   {"1234-5678", "douze trente-quatre, cinquante-six soixante-dix-huit"},
                   {"1990-2000", "mille neuf cent quatre-vingt-dix à deux mille"},
                   {"1500-1750", "mille cinq cents à mille sept cent cinquante"},
                   {"pages 2345-2367",
                    "pages deux mille trois cent quarante-cinq à deux mille trois cent "
                    "soixante-sept"},
               });
    // The two readings differ in the digit one as well: 幺 in the telephone number 幺二三四, but 一 in
    // the amount 一千二百三十四. The 元 stays once, after the second amount, and serves both.
    expectRead(mandarinNumberSpeller(),
               {
                   {"电话1234-5678", "电话幺二三四 五六七八"},
                   {"1234-5678", "幺二三四 五六七八"},
                   {"1990-2000", "一千九百九十到两千"},
                   // Two codes a zero leads, each read as it is alone.
                   {"0241-0376编码", "零二四一-零三七六编码"},
                   // A counter or a sign glued after the groups makes them amounts.
                   {"1234-5678元", "一千二百三十四到五千六百七十八元"},
               });
    // A range is joined by から, a telephone number by の. The sign 円 is not left in the text but
    // read along with the second amount, as えん.
    expectRead(
        japaneseNumberSpeller(),
        {
            {"1234-5678", " いちにさんよんのごろくななはち"},
            {"1990-2000", " せんきゅうひゃくきゅうじゅうからにせん"},
            {"1234-5678円", " せんにひゃくさんじゅうよんからごせんろっぴゃくななじゅうはちえん"},
        });
}

TEST(DigitGroupsInContextTests, EveryLanguageReadsANetworkAddressWithItsWordForTheDot) {
    expectRead(
        englishNumberSpeller(),
        {
            {"10.1.1.254", "ten dot one dot one dot two five four"},
            {"Ping 192.168.0.1 now", "Ping one nine two dot one six eight dot zero dot one now"},
            {"127.0.0.1", "one two seven dot zero dot zero dot one"},
            {"255.255.255.0", "two five five dot two five five dot two five five dot zero"},
            {"via 82.50.72.202", "via eighty two dot fifty dot seventy two dot two zero two"},
            {"192.168.100.200",
             "one nine two dot one six eight dot one zero zero dot two zero zero"},
            // Traps: versions and the numbers of a text's parts, which stay below a hundred (and
            // so does an address that reads as it always has), longer or larger sequences, a
            // decimal, a sequence with a unit.
            {"v1.2.3 and 1.2.3", "version one point two point three and one point two point three"},
            {"v1.2.3.4", "version one point two point three point four"},
            {"Version 2.0.0.1", "Version two point zero point zero point one"},
            {"before Linux 2.4.9.2", "before Linux two point four point nine point two"},
            {"11.1.3.7. Mail", "eleven point one point three point seven. Mail"},
            {"10.0.0.1 and 8.8.8.8",
             "ten point zero point zero point one and eight point eight point eight point eight"},
            {"1.2.3.4.5", "one point two point three point four point five"},
            {"10.1.1.256", "ten point one point one point two hundred fifty six"},
            {"3.14 and 1.5.5%", "three point one four and one point five point five percent"},
        });
    // The zero is kept only where it leads a longer part: 01 is "zero one" but the last part of
    // 1.10.0 is just "zero", and 10 is "ten".
    expectRead(luxTtsNumberSpeller(),
               {
                   {"10.1.1.254", " ten dot one dot one dot two five four "},
                   {"v1.2.3", " version one point two point three "},
                   // A part a zero leads is said digit by digit.
                   {"19.01.09", " nineteen point zero one point zero nine "},
                   {"27.07.22", " twenty-seven point zero seven point twenty-two "},
                   {"1.10.0", " one point ten point zero "},
               });
    expectRead(
        spanishNumberSpeller(),
        {
            {"10.1.1.254", "diez punto uno punto uno punto dos cinco cuatro"},
            {"127.0.0.1", "uno dos siete punto cero punto cero punto uno"},
            {"versión 2.0.0.1", "versión dos punto cero punto cero punto uno"},
            // The point groups thousands.
            {"192.168.100.200",
             "ciento noventa y dos mil ciento sesenta y ocho millones cien mil doscientos"},
            {"1.234.567", "un millón doscientos treinta y cuatro mil quinientos sesenta y siete"},
        });
    // "point" is the word for both forms here as well, so the digits of 254, 192 and 168 said one
    // by one are what marks the address.
    expectRead(frenchNumberSpeller(),
               {
                   {"10.1.1.254", "dix point un point un point deux cinq quatre"},
                   {"192.168.0.1", "un neuf deux point un six huit point zéro point un"},
                   {"version 2.0.0.1", "version deux point zéro point zéro point un"},
               });
    // An address uses 一 for one, unlike a telephone number with its 幺, so the two must not share
    // one way of reading digits. A part below a hundred is a number, 十 for 10, and 254 is 二五四.
    expectRead(mandarinNumberSpeller(), {
                                            {"10.1.1.254", "十点一点一点二五四"},
                                            {"地址是192.168.0.1", "地址是一九二点一六八点零点一"},
                                            {"版本2.0.0.1", "版本二点零点零点一"},
                                        });
    // Parts of three digits go digit by digit, 254 as にごよん, while 10 is the number じゅう. The space
    // before the reading is there after バージョン as well.
    expectRead(japaneseNumberSpeller(),
               {
                   {"10.1.1.254", " じゅうてんいちてんいちてんにごよん"},
                   {"192.168.0.1", " いちきゅうにてんいちろくはちてんゼロてんいち"},
                   {"バージョン2.0.0.1", "バージョン にてんゼロてんゼロてんいち"},
               });
}

TEST(DigitGroupsInContextTests, EveryLanguageReadsADateWithItsMonthsName) {
    // The month's name fixes which part is which, so the day may come before or after it and the
    // year first or last, and the words come out the same. The day is checked against the month:
    // 29 February 2024 is read as a date, but Feb-30-2024 is not, and its 30-2024 is then taken
    // for a range, "thirty to two thousand twenty four".
    expectRead(englishNumberSpeller(),
               {
                   {"Jan-05-2024", "January fifth, twenty twenty four"},
                   {"Due 05-Jan-2024.", "Due January fifth, twenty twenty four."},
                   {"2024-Jan-05", "January fifth, twenty twenty four"},
                   {"JAN-05-2024", "January fifth, twenty twenty four"},
                   {"12/Mar/2023", "March twelfth, twenty twenty three"},
                   {"01.Sep.1999", "September first, nineteen ninety nine"},
                   {"Sept-09-2001", "September ninth, two thousand one"},
                   {"6-Jun-1944", "June sixth, nineteen forty four"},
                   {"29-Feb-2024", "February twenty ninth, twenty twenty four"},
                   // Traps: a date with slashes, a year after "in", no year, no month, no such
                   // day, a letter glued before.
                   {"05/06/2024", "May sixth, twenty twenty four"},
                   {"in 2024", "in twenty twenty four"},
                   {"Jan-05", "Jan-zero five"},
                   {"05-Janet-2024", "zero five-Janet-two thousand twenty four"},
                   {"Feb-30-2024", "Feb-thirty to two thousand twenty four"},
                   {"x05-Jan-2024", "x zero five-Jan-two thousand twenty four"},
               });
    // The words are those of the English reading, apart from the hyphen in "twenty-four" and the
    // spaces on both sides.
    expectRead(luxTtsNumberSpeller(), {
                                          {"Jan-05-2024", " January fifth, twenty twenty-four "},
                                          {"05-Jan-2024", " January fifth, twenty twenty-four "},
                                      });
    // Spanish names and the English "Jan" are both known here, but the French "févr" is not, so
    // that text keeps its hyphens and its numbers are read apart. With slashes the day comes
    // first: 05/06/2024 is the fifth of June here and the sixth of May in English.
    expectRead(spanishNumberSpeller(),
               {
                   {"15-ene-2024", "quince de enero de dos mil veinticuatro"},
                   {"3-dic-2023", "tres de diciembre de dos mil veintitrés"},
                   {"Jan-05-2024", "cinco de enero de dos mil veinticuatro"},
                   {"2024-Dic-31", "treinta y uno de diciembre de dos mil veinticuatro"},
                   {"05/06/2024", "cinco de junio de dos mil veinticuatro"},
                   {"3-févr-2024", "tres-févr-dos mil veinticuatro"},
               });
    // The article "le" is added by the reading, and the first of a month is "premier" while other
    // days take the plain number. The Spanish "ene" is not known here, the mirror of "févr" in the
    // Spanish cases.
    expectRead(frenchNumberSpeller(),
               {
                   {"14-juil-1789", "le quatorze juillet mille sept cent quatre-vingt-neuf"},
                   {"1-mai-2024", "le premier mai deux mille vingt-quatre"},
                   {"3-févr-2024", "le trois février deux mille vingt-quatre"},
                   {"Jan-05-2024", "le cinq janvier deux mille vingt-quatre"},
                   {"15-ene-2024", "quinze-ene-deux mille vingt-quatre"},
               });
    // Whatever the order in the text, the reading goes year, month, day. The year is said digit by
    // digit, 二零二四, and the month by its number, with nothing left of the English name.
    expectRead(mandarinNumberSpeller(), {
                                            {"Jan-05-2024", "二零二四年一月五日"},
                                            {"截止05-Jan-2024", "截止二零二四年一月五日"},
                                        });
    // The year is read as a full number, not digit by digit, and the days have names of their own:
    // the fifth is いつか and the sixth むいか, not the number with a counter after it.
    expectRead(japaneseNumberSpeller(),
               {
                   {"Jan-05-2024", " にせんにじゅうよねんいちがついつか"},
                   {"6-Jun-1944", " せんきゅうひゃくよんじゅうよねんろくがつむいか"},
               });
}

TEST(DigitGroupsInContextTests, EveryReadingOfTheGroupsIsReadOnce) {
    // One text or more for each kind of form above, some with more around them: a port after an
    // address, and a lone 3 after a date, so that a second number must be read in the first pass
    // as well.
    const std::vector<std::string_view> texts = {
        "Call 1-800-CALL-NOW", "1-877-KARS-4-KIDS", "(617)-555-0134",    "1234-5678",
        "10.1.1.254",          "192.168.0.1:8080",  "on Jan-05-2024, 3", "05-Jan-2024"};
    // Pointers, since a vector cannot hold references. Each of the six spellers gets the same
    // eight texts, foreign words included, because being stable must not depend on the text being
    // in the speller's language.
    for (const NumberSpeller* speller : std::vector<const NumberSpeller*>{
             &englishNumberSpeller(), &luxTtsNumberSpeller(), &spanishNumberSpeller(),
             &frenchNumberSpeller(), &mandarinNumberSpeller(), &japaneseNumberSpeller()}) {
        expectReadOnce(*speller, texts);
    }
}

}  // namespace digit_groups_in_context_tests
