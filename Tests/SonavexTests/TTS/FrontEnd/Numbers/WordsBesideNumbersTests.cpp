// The words right beside a number that tell what it is, in every route of Spanish and French
// (and English where the rule is shared): a word that names a version before two numbers parted
// by a point; an era's abbreviation after a year. The traps stay as they read without the rules.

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

TEST(EraAbbreviationsTests, AnEraAfterAYearIsSaidAsItsWords) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"Nació en el 63 a. C.", "Nació en el sesenta y tres antes de Cristo."},
            {"Murió en el 14 d. C. en Nola.", "Murió en el catorce después de Cristo en Nola."},
            {"En el siglo III a. C., Roma creció.",
             "En el siglo tres antes de Cristo, Roma creció."},
            // Letters joined after it, and an amount with a unit, make no era.
            {"Tiene 5 a. Cb", "Tiene cinco a. Cb"},
            {"Pesa 5 kg a. C.", "Pesa cinco kilogramos a. C."},
        });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Né en 63 av. J.-C.", "Né en soixante-trois avant Jésus-Christ."},
                   {"Mort en 14 apr. J.-C. à Nola.", "Mort en quatorze après Jésus-Christ à Nola."},
                   {"en 63 av. notre ère", "en soixante-trois av. notre ère"},
               });
}

}  // namespace words_beside_numbers_tests
