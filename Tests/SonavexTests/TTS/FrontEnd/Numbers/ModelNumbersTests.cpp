// Two numbers joined by a hyphen after a maker's name, a model's designation, in the languages
// that say a model's number digit by digit: the first digit by digit, the second as the number it
// is; a range, a plural or a name in lower case before the pair, and the languages that say the
// number whole, stay as they read.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace model_numbers_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(ModelNumbersTests, SpanishSaysAModelsNumberAfterItsMakersNameDigitByDigit) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"El Boeing 737-800 tiene 189 plazas.",
             "El Boeing siete tres siete, ochocientos tiene ciento ochenta y nueve plazas."},
            {"El Boeing 777-300 aterrizó", "El Boeing siete siete siete, trescientos aterrizó"},
            // No round count of hundreds, a name in lower case or in the plural, letters
            // glued to the first number.
            {"El Boeing 737-850 aterrizó",
             "El Boeing setecientos treinta y siete a ochocientos cincuenta aterrizó"},
            {"el boeing 737-800", "el boeing setecientos treinta y siete a ochocientos"},
            {"Los Boeings 737-800", "Los Boeings setecientos treinta y siete a ochocientos"},
            {"El A330-300 despegó", "El A trescientos treinta, trescientos despegó"},
        });
    expectRead(frenchNumberSpeller(),
               {{"Le Boeing 737-800 a 189 places.",
                 "Le Boeing sept cent trente-sept, huit cents a cent quatre-vingt-neuf places."}});
}

}  // namespace model_numbers_tests
