// A lone "s" after a number and a blank in English, both readers: a second's symbol, save the
// plural of a decade after the article it is named with and the letter counted after a verb of
// having where the clause ends after it.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace lone_s_after_a_number_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(LoneSAfterANumberTests, AnSIsADecadesPluralOrALetterCountedWhereTheWordsSaySo) {
    expectRead(englishNumberSpeller(),
               {
                   {"The 1950 s were calm.", "The nineteen fifties were calm."},
                   {"in the 2000 s", "in the two thousands"},
                   {"The word \"dessert\" has 2 s.", "The word \"dessert\" has two esses."},
                   {"Mississippi has 1 s.", "Mississippi has one ess."},
                   // No article before the decade, a clause that goes on, nothing said: seconds.
                   {"after 1800 s the job stops",
                    "after one thousand eight hundred seconds the job stops"},
                   {"The clip has 10 s of silence.", "The clip has ten seconds of silence."},
                   {"It took 2 s.", "It took two seconds."},
               });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"The 1950 s were calm.", "The  nineteen fifties  were calm."},
                   {"The word \"dessert\" has 2 s.", "The word \"dessert\" has  two esses."},
                   {"The clip has 10 s of silence.", "The clip has  ten  seconds of silence."},
               });
}

}  // namespace lone_s_after_a_number_tests
