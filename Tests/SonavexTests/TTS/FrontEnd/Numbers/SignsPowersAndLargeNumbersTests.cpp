// A power of ten that scales a number ("6.02 × 10²³", "1.6 × 10⁻¹⁹") read as a scientist says
// it, its raised sign said, in every route of English, Spanish and French, and the raised sign in
// Mandarin and Japanese too; a sign of comparison after a word ("stayed < 2%") read as the bound
// it is; grouped numbers of a quintillion and more named by their scale words in LuxTTS. The
// traps stay as they read without the rules.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace signs_powers_and_large_numbers_tests {

using number_reading_expectations::expectRead;

TEST(PowersOfTenTests, EnglishSaysANumberInScientificNotationAsAScientistDoes) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"Avogadro's number is 6.02 × 10²³.",
             "Avogadro's number is six point zero two times ten to the twenty third."},
            {"It is 1.6 × 10⁻¹⁹ C.", "It is one point six times ten to the minus nineteen C."},
            // Raised, the power makes the product no sides of a thing measured.
            {"6.02 x 10²³ atoms", "six point zero two times ten to the twenty third atoms"},
            {"2² + 3² = 13", "two squared plus three squared equals thirteen"},
            // A power alone keeps its wording, its raised sign said; a raised sign with no
            // raised digit after it, or after no number, is no power's.
            {"10⁻³ and x⁻¹", "ten to the power of minus three and x to the power of minus one"},
            {"10⁻ and a ⁻2", "ten⁻ and a ⁻two"},
        });
}

TEST(PowersOfTenTests, LuxTtsSaysANumberInScientificNotationAsKokoroDoes) {
    expectRead(
        sonavex::Numbers::luxTtsNumberSpeller(),
        {
            {"Avogadro's number is 6.02 × 10²³.",
             "Avogadro's number is  six  point  zero two  times  ten  to the twenty-third ."},
            {"It is 1.6 × 10⁻¹⁹ C.",
             "It is  one  point  six  times  ten  to the minus nineteen  C."},
            {"10⁻³ and x²", " ten  to the minus three  and x squared "},
        });
}

TEST(PowersOfTenTests, SpanishAndFrenchRaiseTenToThePowerWithItsSign) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Es 6,02 × 10²³.", "Es seis coma cero dos por diez elevado a veintitrés."},
                   {"Es 1,6 × 10⁻¹⁹ culombios.",
                    "Es uno coma seis por diez elevado a menos diecinueve culombios."},
                   {"10⁻³ y x²", "diez elevado a menos tres y x al cuadrado"},
               });
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"C'est 6,02 × 10²³.", "C'est six virgule zéro deux fois dix puissance vingt-trois."},
            {"C'est 1,6 × 10⁻¹⁹ coulomb.",
             "C'est un virgule six fois dix puissance moins dix-neuf coulomb."},
            {"10⁻³ et x²", "dix puissance moins trois et x au carré"},
        });
}

TEST(PowersOfTenTests, MandarinAndJapaneseSayTheRaisedSignOfAPower) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"10⁻³和10⁶", "十的负三次方和十的六次方"},
                   {"1.6×10⁻¹⁹库仑", "一点六乘十的负十九次方库仑"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"10⁻³と10⁶", " じゅう のマイナスさんじょうと じゅう のろくじょう"},
                   {"1.6×10²", " いちてんろくかけるじゅうのにじょう"},
               });
}

TEST(ComparisonSignAfterAWordTests, EachRouteSaysTheBoundASentenceSetsOnANumber) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"The error stayed < 2% all year.", "The error stayed less than two percent all year."},
            {"Prices rose > 5 percent.", "Prices rose more than five percent."},
            // A letter alone is a term, no blank after the sign is a heart, no number
            // after it is markup or a menu's path, nothing before it a quote's mark.
            {"If x > 5", "If x greater than five"},
            {"Love you <3", "Love you "},
            {"Menu > Settings", "Menu > Settings"},
            {"> 5 people said so", "> five people said so"},
        });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"The error stayed < 2% all year.",
                    "The error stayed  less than  two  percent all year."},
               });
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"El margen fue > 3 % este año.", "El margen fue más de tres por ciento este año."},
            {"El paro bajó < 5 puntos.", "El paro bajó menos de cinco puntos."},
            {"sea >128 o < 128:", "sea >ciento veintiocho o < ciento veintiocho:"},
        });
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"La marge est restée < 3 % cette année.",
             "La marge est restée moins de trois pour cent cette année."},
            {"Il en reste > 10.", "Il en reste plus de dix."},
            // «de» elides before one, as French writes it.
            {"où gamma < 1 et gamma > 1,5", "où gamma moins d'un et gamma plus d'un virgule cinq"},
            {"Je t'aime <3", "Je t'aime "},
        });
    // Japanese says the bound after its number, in words no count of trillions (兆) shares.
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"dict > 32 MiB", "dict  さんじゅうにをこえる MiB"},
                   {"size < 8", "size  はちみまん"},
               });
}

TEST(GroupedNumbersOfAQuintillionTests, LuxTtsNamesTheQuintillionsOfAGroupedNumber) {
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"It cost 1,500,000,000,000,000,000 dollars.",
                    "It cost  one quintillion, five hundred quadrillion  dollars."},
                   {"$2,000,000,000,000,000,000", "  two quintillion  dollars "},
                   // Below a quintillion the wording stays; digits alone name something.
                   {"1,000,000,000,000,000", " one thousand trillion "},
                   {"1000000000000000000000",
                    " one zero zero zero zero zero zero zero zero zero zero zero zero zero zero "
                    "zero zero zero zero zero zero zero "},
               });
}

}  // namespace signs_powers_and_large_numbers_tests
