// A plain number of four digits in English, both readers: a count after a word that says a count
// is about so many, before a word that compares a count at a clause's end, after a noun that
// numbers it before an adverb of time, and after "in" before a noun it counts that ends the clause
// where it names no recent year; a year where it may name a recent one after a word that compares
// with a level, or where a range's two ends may.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace four_digit_counts_and_years_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(FourDigitCountsAndYearsTests, AWordBesideTheNumberThatSaysSoMakesItACount) {
    expectRead(englishNumberSpeller(),
               {
                   {"Some 1640 families moved away",
                    "Some one thousand six hundred forty families moved away"},
                   {"About 1760 people signed, then 1850 more.",
                    "About one thousand seven hundred sixty people signed, then one thousand "
                    "eight hundred fifty more."},
                   {"Read chapter 1480 tonight",
                    "Read chapter one thousand four hundred eighty "
                    "tonight"},
                   // A determiner or a dating word before it, "some" before a recent year, a
                   // comparative that goes on.
                   {"the 1850 workers", "the eighteen fifty workers"},
                   {"It includes some 1955 references.",
                    "It includes some nineteen fifty five references."},
                   {"In 1850 more came.", "In eighteen fifty more came."},
                   {"then 1850 more or less", "then eighteen fifty more or less"},
               });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"Some 1850 workers lost their jobs.",
                    "Some  one thousand, eight hundred fifty  workers lost their jobs."},
                   {"then 1850 more.", "then  one thousand, eight hundred fifty  more."},
                   {"Read chapter 1480 tonight",
                    "Read chapter  one thousand, four hundred eighty  tonight"},
                   {"the 1850 workers", "the  eighteen fifty  workers"},
               });
}

TEST(FourDigitCountsAndYearsTests, ARecentYearBeforeWhatBelongsToItStaysAYear) {
    expectRead(
        englishNumberSpeller(),
        {
            {"Prices fell below 1970 levels", "Prices fell below nineteen seventy levels"},
            {"The recall affects 2019–2021 models.",
             "The recall affects twenty nineteen to twenty twenty one models."},
            // No recent year, no word that compares with a level, a range of counts.
            {"2310 birds", "two thousand three hundred ten birds"},
            {"below 1460 levels", "below one thousand four hundred sixty levels"},
            {"The marathon drew 1950 runners.",
             "The marathon drew one thousand nine hundred fifty runners."},
            {"1200-1500 pupils", "one thousand two hundred to one thousand five hundred pupils"},
        });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"Prices fell below 1970 levels", "Prices fell below  nineteen seventy  levels"},
                   {"The recall affects 2019–2021 models.",
                    "The recall affects  twenty nineteen  to  twenty twenty-one  models."},
                   {"2310 birds", " two thousand, three hundred ten  birds"},
               });
}

TEST(FourDigitCountsAndYearsTests, InBeforeACountThatEndsItsClauseMakesNoYear) {
    expectRead(englishNumberSpeller(),
               {
                   {"The program now runs in 1460 schools.",
                    "The program now runs in one thousand four hundred sixty schools."},
                   // "In" that opens the sentence, a recent year, a unit, a verb after the noun.
                   {"In 1819 grasshoppers came.", "In eighteen nineteen grasshoppers came."},
                   {"It opened in 1990 schools.", "It opened in nineteen ninety schools."},
                   {"worth it in 1850 dollars.", "worth it in eighteen fifty dollars."},
                   {"in 1850 farmers planted", "in eighteen fifty farmers planted"},
               });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"The program now runs in 1460 schools.",
                    "The program now runs in  one thousand, four hundred sixty  schools."},
                   {"In 1819 grasshoppers came.", "In  eighteen nineteen  grasshoppers came."},
               });
}

}  // namespace four_digit_counts_and_years_tests
