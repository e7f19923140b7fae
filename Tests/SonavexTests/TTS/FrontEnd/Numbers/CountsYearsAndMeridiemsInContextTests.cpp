// A bare four-digit number in English, which counts the noun right after it, a plural by its shape,
// or what a noun before it numbers, and names a year where the words make it one or say nothing,
// and a meridiem after an hour written with a leading zero, in every reader that has each.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace counts_years_and_meridiems_in_context_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// For each amount of the text, and each end of a range, in order: whether the scanner found it
// counts the noun after it.
std::vector<bool> countedNouns(std::string_view text, const NumberWriting& writing) {
    std::vector<bool> counts;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto form = formAt(text, offset, writing);
        if (!form) {
            offset += characterAt(text, offset).length;
            continue;
        }
        if (const auto* amount = std::get_if<Amount>(&form->value)) {
            counts.push_back(amount->countsNoun);
        } else if (const auto* range = std::get_if<Range>(&form->value)) {
            counts.push_back(range->from.countsNoun);
            counts.push_back(range->to.countsNoun);
        }
        offset = form->end;
    }
    return counts;
}

struct CountsCase {
    std::string_view text;
    std::vector<bool> counts;
};

TEST(CountsYearsAndMeridiemsInContextTests, TheScannerCountsOnlyWhereANounItCountsFollows) {
    const NumberWriting english = englishNumberSpeller().writing();
    for (const auto& [text, counts] : std::vector<CountsCase>{
             // A noun it counts, a unit, a currency, glued or after blanks, one qualifier between.
             {"The school has 1250 pupils", {true}},
             {"1000 more volunteers", {true}},
             {"3000 miles and 1500 dollars", {true, true}},
             {"1500euro", {true}},
             {"1300 Pupils", {true}},
             {"1200-1500 pupils", {true, true}},
             {"1990-95 pupils", {true, false}},
             // A word that sets it in time outweighs the noun.
             {"in 1990 dollars", {false}},
             {"Since 1950 members paid", {false}},
             {"May 1999 sales", {false}},
             {"During 1944-1945 troops", {false, false}},
             // No noun it counts, or one on another line, two qualifiers, or a hyphen between.
             {"the 1960 elections", {false}},
             {"He has 1250.", {false}},
             {"1250\npupils", {false}},
             {"1250 other new pupils", {false}},
             {"a 1250-word essay", {false}},
             // Not a plain number of four digits, or after a letter.
             {"125 pupils and 12500 pupils", {false, false}},
             {"0250 pupils", {false}},
             {"x1984 units", {false}},
             {"-1250 pupils", {false}},
             // A time of day between "at" and "hours".
             {"At 2130 hours they left", {false}},
             {"He worked 1500 hours", {true}},
             {"at 1500 people", {true}},
         }) {
        EXPECT_EQ(countedNouns(text, english), counts) << text;
    }
    // The languages that say a year as they say a count keep no such mark.
    for (const NumberSpeller* speller :
         std::vector<const NumberSpeller*>{&spanishNumberSpeller(), &frenchNumberSpeller(),
                                           &mandarinNumberSpeller(), &japaneseNumberSpeller()}) {
        EXPECT_EQ(countedNouns("1250 pupils", speller->writing()), std::vector<bool>{false});
    }
}

// What counts is told by the shape of the words beside the number, not by a list of nouns: a
// plural after it, a noun before it that numbers it; a year needs a word that sets it in time or
// makes it qualify a noun.
TEST(CountsYearsAndMeridiemsInContextTests, TheScannerTellsACountByTheShapeOfTheWordsBesideIt) {
    const NumberWriting english = englishNumberSpeller().writing();
    for (const auto& [text, counts] : std::vector<CountsCase>{
             // A plural by its ending, or one English forms otherwise, whatever the noun.
             {"restored power to 1365 homes", {true}},
             {"cut off 1290 villages", {true}},
             {"grown to 2475 staff", {true}},
             {"1365 remaining homes", {true}},
             {"1300 Pupils", {true}},
             // A noun before it that numbers it.
             {"Read page 1207 first", {true}},
             {"see line 1084 below", {true}},
             // A verb whose subject it is, a name or the next sentence after it, a singular noun
             // it qualifies.
             {"1999 marks the end", {false}},
             {"2070 selects transitions", {false}},
             {"brain 1906 The drink", {false}},
             {"the 1999 season", {false}},
             {"the landmark 1979 tax law", {false}},
             // A word that sets it in time or makes it qualify a noun, before any plural.
             {"Kennedy's 1960 campaign", {false}},
             {"center-fire 1961 rifles", {false}},
             {"IEEE 1394 ports", {false}},
             {"ten times 1960 earnings", {false}},
             {"fiscal 1986 deficits", {false}},
             {"the 1938-39 rules", {false, false}},
             // A noun before it after a word that makes it a verb, a preposition, a range.
             {"we enter 1961 strong", {false}},
             {"has said 1960 was", {false}},
             {"below 1959.", {false}},
             {"lived there 1990-2000", {false, false}},
             {"POSIX.1-2001 specifies", {false, false}},
         }) {
        EXPECT_EQ(countedNouns(text, english), counts) << text;
    }
}

TEST(CountsYearsAndMeridiemsInContextTests, EnglishCountsAFourDigitNumberBeforeANounItCounts) {
    expectRead(
        englishNumberSpeller(),
        {
            {"The school has 1250 pupils", "The school has one thousand two hundred fifty pupils"},
            {"We shipped 1008 parcels", "We shipped one thousand eight parcels"},
            {"1000 volunteers", "one thousand volunteers"},
            {"The hall seats 2500 people.", "The hall seats two thousand five hundred people."},
            {"The essay runs to 1500 words.", "The essay runs to one thousand five hundred words."},
            {"We drove 3000 miles.", "We drove three thousand miles."},
            {"About 1200 new students enrolled.",
             "About one thousand two hundred new students enrolled."},
            {"They hired 1750 more workers.",
             "They hired one thousand seven hundred fifty more workers."},
            {"The farm keeps 1400 sheep and 1100 cattle.",
             "The farm keeps one thousand four hundred sheep and one thousand one hundred "
             "cattle."},
            {"She has read 1024 pages.", "She has read one thousand twenty four pages."},
            {"He sold 1150 copies.", "He sold one thousand one hundred fifty copies."},
            {"1900 people", "one thousand nine hundred people"},
            {"1200 pence", "one thousand two hundred pence"},
            // Nouns no list names: a plural by its shape, and one English forms otherwise.
            {"restored power to 1365 homes",
             "restored power to one thousand three hundred sixty five homes"},
            {"The fund helped 1742 families",
             "The fund helped one thousand seven hundred forty two families"},
            {"About 1385 acres burned",
             "About one thousand three hundred eighty five acres burned"},
            {"The firm has grown to 2475 staff.",
             "The firm has grown to two thousand four hundred seventy five staff."},
            {"Floods cut off 1290 villages.",
             "Floods cut off one thousand two hundred ninety villages."},
            {"The clinic treated 1875 patients.",
             "The clinic treated one thousand eight hundred seventy five patients."},
            {"Rescuers pulled 1024 survivors out.",
             "Rescuers pulled one thousand twenty four survivors out."},
            {"The archive holds 1350 manuscripts.",
             "The archive holds one thousand three hundred fifty manuscripts."},
            {"It rose by 1365 votes.", "It rose by one thousand three hundred sixty five votes."},
            {"They hired 1250 new nurses.",
             "They hired one thousand two hundred fifty new nurses."},
            {"The storm left 1365 remaining homes dark.",
             "The storm left one thousand three hundred sixty five remaining homes dark."},
            // A noun before it that numbers it: a count, not a year.
            {"Read page 1207 first", "Read page one thousand two hundred seven first"},
            {"See line 1084 below.", "See line one thousand eighty four below."},
            // A range of counts: both ends count.
            {"1200-1500 pupils", "one thousand two hundred to one thousand five hundred pupils"},
        });
}

TEST(CountsYearsAndMeridiemsInContextTests, EnglishKeepsAYearWhereTheWordsMakeItOneOrSayNothing) {
    expectRead(
        englishNumberSpeller(),
        {
            {"In 1984 people voted.", "In nineteen eighty four people voted."},
            {"Since 1950 members have paid.", "Since nineteen fifty members have paid."},
            {"During 1944 troops landed.", "During nineteen forty four troops landed."},
            {"Until 1960 women could not vote.", "Until nineteen sixty women could not vote."},
            {"May 1999 sales", "May nineteen ninety nine sales"},
            {"in May 1999", "in May nineteen ninety nine"},
            {"by 1990, from 1990 to 2000, before 1945, after 1918",
             "by nineteen ninety, from nineteen ninety to two thousand, before nineteen "
             "forty five, after nineteen eighteen"},
            {"summer of 1969", "summer of nineteen sixty nine"},
            {"the 1990s and 1999's best film",
             "the nineteen nineties and nineteen ninety nine's best film"},
            {"1990-2000", "nineteen ninety to two thousand"},
            {"Born: 1950. The film (1987) won.",
             "Born: nineteen fifty. The film (nineteen eighty seven) won."},
            {"circa 1850, AD 1066, 1066 AD",
             "circa eighteen fifty, AD ten sixty six, ten sixty six AD"},
            {"in the year 2000", "in the year two thousand"},
            {"the 1960 elections", "the nineteen sixty elections"},
            // Nothing decides: a label, a number alone.
            {"Room 1250 is upstairs.", "Room twelve fifty is upstairs."},
            {"He has 1250.", "He has twelve fifty."},
            {"2005 and 1900", "two thousand five and nineteen hundred"},
            // A thousand is said so even as a year.
            {"1000 and in 1000", "one thousand and in one thousand"},
            // Traps: a date with slashes, a noun on the next line.
            {"05/06/2024", "May sixth, twenty twenty four"},
            {"1250\npupils", "twelve fifty\npupils"},
            // A year's evidence before any plural: a model year, a possessive, a compound, an
            // acronym, a multiple, a word of the calendar; and a year that qualifies a noun in
            // the singular, or the subject of a verb.
            {"the 2010 Toyota", "the twenty ten Toyota"},
            {"She drives a 2012 Honda Civic.", "She drives a twenty twelve Honda Civic."},
            {"Kennedy's 1960 campaign", "Kennedy's nineteen sixty campaign"},
            {"IEEE 1394 ports", "IEEE thirteen ninety four ports"},
            {"Ten times 1960 earnings", "Ten times nineteen sixty earnings"},
            {"fiscal 1986 deficits", "fiscal nineteen eighty six deficits"},
            {"summer 1969, born 1950", "summer nineteen sixty nine, born nineteen fifty"},
            {"The 1999 season was long.", "The nineteen ninety nine season was long."},
            {"The landmark 1979 tax law passed.",
             "The landmark nineteen seventy nine tax law passed."},
            {"1999 marks the end of an era.", "nineteen ninety nine marks the end of an era."},
            {"We sold 1365 copies in 1999.",
             "We sold one thousand three hundred sixty five copies in nineteen ninety nine."},
            {"the end of 2020.", "the end of twenty twenty."},
            {"we enter 1961 strong", "we enter nineteen sixty one strong"},
            {"between 1939 and 1945", "between nineteen thirty nine and nineteen forty five"},
        });
}

TEST(CountsYearsAndMeridiemsInContextTests, LuxTtsCountsAFourDigitNumberBeforeANounItCounts) {
    expectRead(
        luxTtsNumberSpeller(),
        {
            {"The school has 1250 pupils",
             "The school has  one thousand, two hundred fifty  pupils"},
            {"We shipped 1008 parcels", "We shipped  one thousand, eight  parcels"},
            {"1000 volunteers", " one thousand  volunteers"},
            {"2500 people", " two thousand, five hundred  people"},
            {"We drove 2809 miles.", "We drove  two thousand, eight hundred nine  miles."},
            {"They hired 1750 more workers.",
             "They hired  one thousand, seven hundred fifty  more workers."},
            {"1200-1500 pupils",
             " one thousand, two hundred  to  one thousand, five hundred  pupils"},
            {"He sold 1184 copies.", "He sold  one thousand, one hundred eighty-four  copies."},
            {"The firm has grown to 2475 staff.",
             "The firm has grown to  two thousand, four hundred seventy-five  staff."},
            {"restored power to 1365 homes",
             "restored power to  one thousand, three hundred sixty-five  homes"},
            {"Read page 1207 first", "Read page  one thousand, two hundred seven  first"},
            {"It deals with 2991 compounds.",
             "It deals with  two thousand, nine hundred ninety-one  compounds."},
        });
}

TEST(CountsYearsAndMeridiemsInContextTests, LuxTtsKeepsAYearWhereTheWordsMakeItOneOrSayNothing) {
    expectRead(luxTtsNumberSpeller(),
               {
                   {"In 1984 people voted.", "In  nineteen eighty-four  people voted."},
                   {"in 1990 dollars", "in  nineteen ninety  dollars"},
                   {"May 1999 sales", "May  nineteen ninety-nine  sales"},
                   {"summer of 1969", "summer of  nineteen sixty-nine "},
                   {"Room 1250", "Room  twelve fifty "},
                   {"the 1960 elections", "the  nineteen sixty  elections"},
                   {"At 2130 hours they left.", "At  twenty-one thirty  hours they left."},
                   {"circa 2150", "circa  twenty-one fifty "},
                   {"the 2010 Toyota", "the  twenty ten  Toyota"},
                   {"1999 marks the end", " nineteen ninety-nine  marks the end"},
                   {"The 2475 season", "The  twenty-four seventy-five  season"},
               });
}

TEST(CountsYearsAndMeridiemsInContextTests, EnglishTakesAMeridiemAfterAnHourWithALeadingZero) {
    expectRead(englishNumberSpeller(), {
                                           {"at 01:00 am", "at one a m"},
                                           {"02:30 pm", "two thirty p m"},
                                           {"07:45 AM", "seven forty five a m"},
                                           {"09:05 p.m.", "nine oh five p m"},
                                           {"01:15:20 AM", "one fifteen and twenty seconds a m"},
                                           {"09am and 09 p.m.", "nine a m and nine p m"},
                                           {"09.30am", "nine thirty a m"},
                                           {"Open 07-10am", "Open seven to ten a m"},
                                           {"07:00-09:00 am", "seven to nine a m"},
                                           // A 12-hour clock that writes twelve as zero.
                                           {"00:30 am", "twelve thirty a m"},
                                           {"00:00 pm", "twelve p m"},
                                           // No 12-hour time, or no meridiem.
                                           {"13:00 pm", "thirteen hundred pm"},
                                           {"00am", "zero zero am"},
                                           {"01:00", "one o'clock"},
                                           {"at 01:00 amigos", "at one o'clock amigos"},
                                       });
}

TEST(CountsYearsAndMeridiemsInContextTests, LuxTtsTakesAMeridiemAfterAnHourWithALeadingZero) {
    expectRead(luxTtsNumberSpeller(), {
                                          {"at 01:00 am", "at  one  a m"},
                                          {"02:30 pm", " two thirty  p m"},
                                          {"07:45 AM", " seven forty-five  a m"},
                                          {"09:05 p.m.", " nine oh five  p.m."},
                                          {"09am", " nine a m"},
                                          {"00:30 am", " twelve thirty  a m"},
                                          {"13:00 pm", " thirteen hundred  pm"},
                                      });
}

TEST(CountsYearsAndMeridiemsInContextTests,
     EveryLanguageTakesAMeridiemAfterAnHourWithALeadingZero) {
    expectRead(spanishNumberSpeller(), {
                                           {"01:00 am", "una de la mañana"},
                                           {"02:30 pm", "dos y media de la tarde"},
                                           {"09:05 p.m.", "nueve y cinco de la noche"},
                                       });
    expectRead(frenchNumberSpeller(), {
                                          {"01:00 am", "une heure du matin"},
                                          {"02:30 pm", "deux heures trente de l'après-midi"},
                                          {"09:05 p.m.", "neuf heures cinq du soir"},
                                      });
    expectRead(mandarinNumberSpeller(), {
                                            {"01:00 am", "上午一点"},
                                            {"02:30 pm", "下午两点三十分"},
                                            {"00:30 am", "上午零点三十分"},
                                        });
    expectRead(japaneseNumberSpeller(), {
                                            {"01:00 am", " ごぜんいちじ"},
                                            {"02:30 pm", " ごごにじさんじゅっぷん"},
                                            {"00:30 am", " ごぜんれいじさんじゅっぷん"},
                                        });
}

TEST(CountsYearsAndMeridiemsInContextTests, TheNumericRewritesLeaveAnHourWithALeadingZero) {
    // The rewrites read a meridiem time only as they always have: hours 1 to 12 written without
    // a leading zero.
    namespace normalizer = sonavex::EnglishTextNormalizer;
    EXPECT_EQ(normalizer::spellNumericForms("at 01:00 am and 1:00 am"), "at 01:00 am and one a m");
    EXPECT_EQ(normalizer::normalize("at 01:00 am and 1:00 am"), "at one a m and one a m");
}

}  // namespace counts_years_and_meridiems_in_context_tests
