// Two days of the week joined by a hyphen or a dash, whole or cut short, are a span of days said
// as each language says one; a hyphen beside any other word, or beside one day alone, stays.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in batches: the helpers live in a namespace of their own.
namespace spans_of_days_tests {
namespace {

using number_reading_expectations::expectRead;

TEST(SpansOfDaysTests, EnglishSaysASpanOfDaysFromTheFirstToTheLast) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Open (Mon-Fri)", "Open (Monday to Friday)"},
                   {"Open Mon-Fri from 9", "Open Monday to Friday from nine"},
                   {"Tues-Thurs only", "Tuesday to Thursday only"},
                   {"SAT-SUN closed", "Saturday to Sunday closed"},
                   {"Monday-Friday, all day", "Monday to Friday, all day"},
                   {"Wed – Sat.", "Wednesday to Saturday."},
                   {"Mon.-Fri. 8am", "Monday to Friday eight a m"},
                   // A hyphen beside a word that names no day, or beside one day alone, stays.
                   {"sun-dried tomatoes", "sun-dried tomatoes"},
                   {"a well-known Mon-Tue", "a well-known Monday to Tuesday"},
                   {"Mon-Mon", "Mon-Mon"},
                   {"Mar-Apr", "Mar-Apr"},
                   {"Sat-nav", "Sat-nav"},
                   {"Mon-Fri2", "Monday to Friday two"},
                   {"2Sat-Sun", "two Saturday to Sunday"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Open (Mon-Fri)", "Open (Monday to Friday)"},
                   {"sun-dried", "sun-dried"},
               });
}

TEST(SpansOfDaysTests, SpanishSaysASpanOfDaysFromDeToA) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"Abierto (lun.-vie.)", "Abierto (de lunes a viernes)"},
            {"Horario: lun.-sáb. de 9 a 14", "Horario: de lunes a sábado de nueve a catorce"},
            {"mar-jue", "de martes a jueves"},
            {"Mié.–Dom.", "de miércoles a domingo."},
            {"abre de lun.-vie.", "abre de lunes a viernes."},
            {"LUNES-VIERNES", "de lunes a viernes"},
            // Months, a word and one day stay.
            {"mar.-jun.", "mar.-jun."},
            {"lun-lun", "lun-lun"},
            {"vie-ne", "vie-ne"},
        });
}

TEST(SpansOfDaysTests, FrenchSaysASpanOfDaysFromDuToAu) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Ouvert (lun.-ven.)", "Ouvert (du lundi au vendredi)"},
                   {"Ouvert lun.-sam. de 9 h à 18 h",
                    "Ouvert du lundi au samedi de neuf heures à dix-huit heures"},
                   {"mar-jeu", "du mardi au jeudi"},
                   {"Mer.–Dim.", "du mercredi au dimanche."},
                   {"ouvert du lun.-ven.", "ouvert du lundi au vendredi."},
                   {"Ouvert lundi-vendredi.", "Ouvert du lundi au vendredi."},
                   // Months, a word and one day stay.
                   {"mar.-avr.", "mar.-avr."},
                   {"sam-sam", "sam-sam"},
                   {"dim-sum", "dim-sum"},
               });
}

// No Chinese or Japanese writing names days so: a span of Latin day names stays as written there.
TEST(SpansOfDaysTests, MandarinAndJapaneseLeaveLatinDayNamesAsWritten) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(), {{"营业时间Mon-Fri", "营业时间Mon-Fri"}});
    expectRead(sonavex::Numbers::japaneseNumberSpeller(), {{"営業はMon-Fri", "営業はMon-Fri"}});
}

}  // namespace
}  // namespace spans_of_days_tests
