// The words right beside a number that tell what it is, in every route of Spanish and French
// (and English where the rule is shared): a word that names a version before two numbers parted
// by a point; an era's abbreviation after a year; the article or the name before a Roman numeral
// and the words after it; the letters and signs of a currency after an amount; the side named
// after a score; the article or the noun a count of thousands agrees with; the word that
// announces a telephone number. The traps stay as they read without the rules.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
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
            // A point that groups thousands, a revision after the numbers, and a decimal with no
            // word of a version.
            {"la versión 2.000", "la versión dos mil"},
            {"la versión 4.0-1", "la versión cuatro coma cero, uno"},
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

TEST(RomanNumeralsBesideWordsTests, TheArticleOrTheNameBeforeANumeralTellsWhatItIs) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   // The article joined to «de» and «à» names a side by its number.
                   {"Les supporters du XV de France chantent.",
                    "Les supporters du quinze de France chantent."},
                   {"Il pense au XV de France.", "Il pense au quinze de France."},
                   // A numeral of one letter names none.
                   {"la phase du V", "la phase du V"},
               });
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   // The article names the gender a noun's ending does not.
                   {"Se inaugura la III Bienal de Arte.", "Se inaugura la tercera Bienal de Arte."},
                   {"Se inaugura el III Congreso.", "Se inaugura el tercer Congreso."},
                   {"El once del XV inicial.", "El once del quince inicial."},
               });
    // The office held after "was" rules the pronoun out, as what is done to a monarch does.
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Francis I was king of France.", "Francis the first was king of France."},
                   {"Louis I was the king.", "Louis the first was the king."},
                   {"Mary I was happy.", "Mary I was happy."},
                   {"Then I was king of the hill.", "Then I was king of the hill."},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Francis I was king of France.", "Francis  the first  was king of France."},
                   {"Mary I was happy.", "Mary I was happy."},
               });
}

TEST(CurrencySignsTests, TheZlotyAndTheBahtAreNamedInEveryLanguage) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Cuesta 50 zł en Varsovia.", "Cuesta cincuenta eslotis en Varsovia."},
                   {"Cuesta 50 ฿ en Bangkok.", "Cuesta cincuenta bats en Bangkok."},
                   {"1 zł", "un esloti"},
                   // The word the letters open is no sign.
                   {"Cuesta 50 złotych.", "Cuesta cincuenta złotych."},
               });
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {{"It costs 50 zł in Warsaw and ฿1.", "It costs fifty zlotys in Warsaw and one baht."}});
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(), {{"50 zł", "  fifty  zlotys "}});
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {{"Ça coûte 50 zł et 50 ฿.", "Ça coûte cinquante zlotys et cinquante bahts."}});
    expectRead(sonavex::Numbers::mandarinNumberSpeller(), {{"50zł和50฿", "五十兹罗提和五十泰铢"}});
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {{"50złと50฿", " ごじゅうズウォティと ごじゅうバーツ"}});
}

TEST(ScoreFollowedByTheSideTests, TheSideNamedAfterAScoreMayFollowIt) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Victoire 21-17 du XV de France.",
                    "Victoire vingt et un à dix-sept du quinze de France."},
                   {"Défaite 1-3 de Lyon.", "Défaite un à trois de Lyon."},
                   // No word of a result before the pair: two numbers apart.
                   {"Le match 21-17 du soir.", "Le match vingt et un, dix-sept du soir."},
               });
}

TEST(ThousandsAgreeingWithTheirNounTests, ACountOfThousandsAgreesWithTheNounItCounts) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"El vídeo superó las 500k visitas.", "El vídeo superó las quinientas mil visitas."},
            {"200k personas", "doscientas mil personas"},
            // A masculine noun, money, and a count of millions, which counts the scale's
            // own noun.
            {"500k usuarios", "quinientos mil usuarios"},
            {"$500k", "quinientos mil dólares"},
            {"las 200M visitas", "las doscientos millones visitas"},
        });
}

TEST(AnnouncedTelephoneTests, MyNumberAnnouncesATelephoneNumber) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Mi número es el 600 123 456.",
                    "Mi número es el seis cero cero, uno dos tres, cuatro cinco seis."},
                   // Words between that link nothing, and a number of thousands.
                   {"El número de habitantes es 600 123 456.",
                    "El número de habitantes es seiscientos millones ciento veintitrés mil "
                    "cuatrocientos cincuenta y seis."},
                   {"El número 1 000 000.", "El número un millón."},
               });
}

}  // namespace words_beside_numbers_tests
