// The words right beside a number that tell what it is, in every route of Spanish and French
// (and English where the rule is shared): a word that names a version before two numbers parted
// by a point. The traps stay as they read without the rules.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace words_beside_numbers_tests {

using number_reading_expectations::expectRead;

TEST(VersionWordsTests, AWordThatNamesAVersionMakesTwoNumbersParted) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"Instala la versión 4.2 de Python.", "Instala la versión cuatro punto dos de Python."},
            {"La Versión 10.15 ya salió.", "La Versión diez punto quince ya salió."},
            // A point that groups thousands, and a decimal with no word of a version.
            {"la versión 2.000", "la versión dos mil"},
            {"Python 3.11 y 3.5 euros", "Python tres coma once y tres coma cinco euros"},
        });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Installez la version 4.2 de Python.",
                    "Installez la version quatre point deux de Python."},
                   {"la version 1.000", "la version mille"},
                   {"3.5 %", "trois virgule cinq pour cent"},
               });
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Install version 4.20 now.", "Install version four point twenty now."},
                   {"Pour 4.20 liters.", "Pour four point two zero liters."},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"version 4.20", "version  four point twenty "},
               });
}

}  // namespace words_beside_numbers_tests
