// The Spanish forms read by their own rules, and how every language reads the same shapes: an
// ordinal written with its own last letters («Quedó 2do» segundo, «la 3ra vez» tercera), a
// number grouped in thousands past a million millions («5.000.000.000.000» cinco billones, «5
// 000 000 000 000» cinq mille milliards), hours, a point and minutes before an hour's "h" («a
// las 10.45 h»), and hours and minutes each with its unit, a span («12h02m» doce horas y dos
// minutos).

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in one batch: the helpers live in a namespace of their own.
namespace spanish_forms_and_hour_spans_tests {
namespace {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(SpanishFormsAndHourSpansTests, SpanishReadsAnOrdinalWrittenWithItsOwnLastLetters) {
    expectRead(spanishNumberSpeller(),
               {
                   {"Quedó 2do", "Quedó segundo"},
                   {"la 3ra vez", "la tercera vez"},
                   {"el 1ro de mayo", "el primero de mayo"},
                   {"la 1ra", "la primera"},
                   {"el 4to piso", "el cuarto piso"},
                   {"la 5ta avenida", "la quinta avenida"},
                   {"6ta", "sexta"},
                   {"7mo", "séptimo"},
                   {"8vo", "octavo"},
                   {"9no", "noveno"},
                   {"10mo", "décimo"},
                   {"20mo", "vigésimo"},
                   {"100mo", "centésimo"},
                   {"la 21ra vez", "la vigésima primera vez"},
                   {"1ero", "primero"},
                   {"3era", "tercera"},
                   {"2DA EDICIÓN", "segunda EDICIÓN"},
                   // The form cut short, as written.
                   {"el 3er lugar", "el tercer lugar"},
                   {"el 1er día", "el primer día"},
                   // The plural of a full form.
                   {"los 2dos", "los segundos"},
                   {"las 3ras", "las terceras"},
                   // Letters that end no form of the number's ordinal are left as written.
                   {"2ra", "dos ra"},
                   {"3do", "tres do"},
                   {"3ers", "tres ers"},
                   {"2a", "dos a"},
                   {"11vo", "once vo"},
                   {"5km", "cinco kilómetros"},
                   // A year after «en», a date with slashes, a hyphen and a slash between words, a
                   // range of counts.
                   {"en 2010", "en dos mil diez"},
                   {"el 05/06/2024", "el cinco de junio de dos mil veinticuatro"},
                   {"la post-guerra y el 2do acto", "la post-guerra y el segundo acto"},
                   {"y/o 2 veces", "y/o dos veces"},
                   {"2-3 veces", "dos a tres veces"},
               });
}

TEST(SpanishFormsAndHourSpansTests, EveryLanguageReadsANumberGroupedPastAMillionMillions) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"5.000.000.000.000", "cinco billones"},
            {"5 000 000 000 000", "cinco billones"},
            {"1.000.000.000.001", "un billón uno"},
            {"2.500.000.000.000 €", "dos billones quinientos mil millones de euros"},
            {"1.000.000.000.000.000", "mil billones"},
            {"21.000.000.000.000 de años", "veintiún billones de años"},
            // Unchanged below, and beyond the words.
            {"999.999.999.999",
             "novecientos noventa y nueve mil novecientos noventa y "
             "nueve millones novecientos noventa y nueve mil "
             "novecientos noventa y nueve"},
            // Thirteen digits written as one run name something: digit by digit.
            {"5000000000000", "cinco cero cero cero cero cero cero cero cero cero cero cero cero"},
        });
    expectRead(frenchNumberSpeller(),
               {
                   {"5 000 000 000 000", "cinq mille milliards"},
                   {"5.000.000.000.000", "cinq mille milliards"},
                   {"1 000 000 000 000 000", "un million de milliards"},
                   {"2 500 000 000 000 €", "deux mille cinq cents milliards d'euros"},
                   {"5000000000000",
                    "cinq zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro "
                    "zéro zéro"},
               });
    expectRead(englishNumberSpeller(),
               {{"5,000,000,000,000", "five trillion"}, {"5 000 000 000 000", "five trillion"}});
    expectRead(luxTtsNumberSpeller(), {{"5,000,000,000,000", " five trillion "}});
    expectRead(mandarinNumberSpeller(), {{"5,000,000,000,000", "五兆"}});
    expectRead(japaneseNumberSpeller(), {{"5,000,000,000,000", " ごちょう"}});
}

TEST(SpanishFormsAndHourSpansTests, APointBeforeAnHoursSymbolPartsHoursFromMinutes) {
    expectRead(spanishNumberSpeller(),
               {
                   {"a las 10.45 h", "a las diez y cuarenta y cinco"},
                   {"a las 9.30 h.", "a las nueve y media."},
                   {"a las 21.00 h", "a las veintiuna"},
                   {"a las 10.45h", "a las diez y cuarenta y cinco"},
                   {"a las 10.45 hs", "a las diez y cuarenta y cinco"},
                   {"a las 10:45 hs", "a las diez y cuarenta y cinco"},
                   {"a las 21:00 h", "a las veintiuna"},
                   // No time of day: hours past 24, minutes past 59, no symbol, a longer word.
                   {"25.30 h", "veinticinco coma treinta horas"},
                   {"10.75 h", "diez coma setenta y cinco horas"},
                   {"10.45 horas", "diez coma cuarenta y cinco horas"},
                   {"a las 10.45", "a las diez coma cuarenta y cinco"},
                   {"10.4 h", "diez coma cuatro horas"},
               });
    expectRead(frenchNumberSpeller(), {
                                          {"à 10.45 h", "à dix heures quarante-cinq"},
                                          {"12h02", "douze heures deux"},
                                          {"17 h 30", "dix-sept heures trente"},
                                      });
    // A point is the English decimal mark: "10.45 h" is hours and hundredths.
    expectRead(englishNumberSpeller(), {{"10.45 h", "ten point four five h"}});
}

TEST(SpanishFormsAndHourSpansTests, EveryLanguageReadsHoursAndMinutesWithTheirUnitsAsASpan) {
    expectRead(spanishNumberSpeller(),
               {
                   {"12h02m", "doce horas y dos minutos"},
                   {"1h30m", "una hora y treinta minutos"},
                   {"2h 15m", "dos horas y quince minutos"},
                   {"3h05min", "tres horas y cinco minutos"},
                   {"1h30mn", "una hora y treinta minutos"},
                   {"21h01m", "veintiuna horas y un minuto"},
                   {"36h20m", "treinta y seis horas y veinte minutos"},
                   {"0h45m", "cuarenta y cinco minutos"},
                   {"2h00m", "dos horas"},
                   {"Tardó 1h5m en llegar.", "Tardó una hora y cinco minutos en llegar."},
                   // Seconds with their unit after the minutes are part of the span.
                   {"1h30m15s", "una hora, treinta minutos y quince segundos"},
                   {"0h00m01s", "un segundo"},
                   // A time of day, and the measures written apart, read as before.
                   {"12h02", "doce y dos"},
                   {"1h30", "una y media"},
                   {"2 h 30 min", "dos horas treinta minutos"},
                   {"2h 15", "dos horas quince"},
                   {"1h30mx", "un h treinta mx"},
                   {"1h30m5", "un h treinta m cinco"},
                   {"1h75m", "un h setenta y cinco m"},
               });
    expectRead(frenchNumberSpeller(), {
                                          {"12h02m", "douze heures deux minutes"},
                                          {"1h30mn", "une heure trente minutes"},
                                          {"2h 15min", "deux heures quinze minutes"},
                                          {"21h01m", "vingt et une heures une minute"},
                                          {"0h45m", "quarante-cinq minutes"},
                                          {"à 02h 00m 00s", "à deux heures"},
                                          {"1h30m10s", "une heure trente minutes et dix secondes"},
                                          {"2 h 30 min", "deux heures trente minutes"},
                                      });
    expectRead(englishNumberSpeller(),
               {
                   {"12h02m", "twelve hours and two minutes"},
                   {"1h30m", "one hour and thirty minutes"},
                   {"2h 15m", "two hours and fifteen minutes"},
                   {"3h05min", "three hours and five minutes"},
                   {"1h01m", "one hour and one minute"},
                   {"0h45m", "forty five minutes"},
                   {"2h00m", "two hours"},
                   {"1h30m15s", "one hour, thirty minutes and fifteen seconds"},
               });
    expectRead(luxTtsNumberSpeller(),
               {{"1h30m", " one hour and thirty minutes "}, {"0h45m", " forty-five minutes "}});
    expectRead(mandarinNumberSpeller(), {
                                            {"1h30m", "一小时三十分钟"},
                                            {"2h 15m", "两小时十五分钟"},
                                            {"12h02m", "十二小时两分钟"},
                                            {"0h45m", "四十五分钟"},
                                            {"1h30m10s", "一小时三十分钟十秒"},
                                        });
    expectRead(japaneseNumberSpeller(), {
                                            {"1h30m", " いちじかんさんじゅっぷん"},
                                            {"12h02m", " じゅうにじかんにふん"},
                                            {"2h 15m", " にじかんじゅうごふん"},
                                            {"2h00m", " にじかん"},
                                            {"1h30m10s", " いちじかんさんじゅっぷんじゅうびょう"},
                                        });
}

// The scanner finds a span where a time of day has minutes that carry their unit.
TEST(SpanishFormsAndHourSpansTests, TheScannerTellsASpanFromATimeOfDay) {
    struct Scan {
        std::string_view text;
        std::size_t end;
        bool span;
    };
    const NumberWriting spanish = spanishNumberSpeller().writing();
    for (const Scan& scan : std::vector<Scan>{
             {"12h02m y", 6, true},
             {"2h 15min.", 8, true},
             {"02h 00m 00s :", 11, true},
             {"12h02 y", 5, false},
             {"10.45 h y", 7, false},
         }) {
        const auto form = formAt(scan.text, 0, spanish);
        ASSERT_TRUE(form.has_value()) << scan.text;
        EXPECT_EQ(form->end, scan.end) << scan.text;
        const auto* time = std::get_if<ClockTime>(&form->value);
        ASSERT_NE(time, nullptr) << scan.text;
        EXPECT_EQ(time->span, scan.span) << scan.text;
    }
}

TEST(SpanishFormsAndHourSpansTests, ADayBeforeItsMonthsNameWithNoWordBetweenIsTheDay) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"Nació el 1 marzo de 1990", "Nació el uno de marzo de mil novecientos noventa"},
            {"El 21 marzo empieza la primavera.", "El veintiuno de marzo empieza la primavera."},
            {"Llegó el 05 mayo.", "Llegó el cinco de mayo."},
            {"del 3 al 9 julio", "del tres al nueve de julio"},
            // With «de» as written, and no month's name.
            {"el 1 de marzo", "el uno de marzo"},
            {"los 3 meses", "los tres meses"},
        });
    expectRead(frenchNumberSpeller(),
               {
                   {"le 1 mars", "le premier mars"},
                   {"Le 21 juin, c'est l'été.", "Le vingt et un juin, c'est l'été."},
                   {"du 1 au 15 mars", "du un au quinze mars"},
                   {"le 1er mars", "le premier mars"},
                   {"1 martien", "un martien"},
               });
}

}  // namespace
}  // namespace spanish_forms_and_hour_spans_tests
