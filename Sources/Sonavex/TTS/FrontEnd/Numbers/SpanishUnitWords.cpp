/*
 * Holds the Spanish names of measures and of large scales as constant tables and hands them out
 * through one record. Each measure row pairs a symbol's meaning with its singular, its plural and
 * a flag that is true for feminine names, such as «tonelada» or «hora», so that the number before
 * it can agree («una tonelada», «un gramo»). The record refers to both tables and to the scale
 * words of a neighbouring header, and the accessor at the end returns that same record on each
 * call. Nothing is built or changed at run time.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishUnitWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"

namespace sonavex::Numbers {

namespace spanish_units {
namespace {

// No miles ("mi" is «my»), no hectares ("ha" is «has»), and the French octets only as they are
// written.
constexpr auto measures = std::to_array<RomanceMeasureWords>({
    {Measure::microgram, "microgramo", "microgramos", false, false},
    {Measure::milligram, "miligramo", "miligramos", false, false},
    {Measure::gram, "gramo", "gramos", false, false},
    {Measure::kilogram, "kilogramo", "kilogramos", false, false},
    {Measure::tonne, "tonelada", "toneladas", true, false},
    {Measure::ounce, "onza", "onzas", true, false},
    {Measure::pound, "libra", "libras", true, false},
    {Measure::micrometre, "micrómetro", "micrómetros", false, false},
    {Measure::millimetre, "milímetro", "milímetros", false, false},
    {Measure::centimetre, "centímetro", "centímetros", false, false},
    {Measure::metre, "metro", "metros", false, false},
    {Measure::kilometre, "kilómetro", "kilómetros", false, false},
    {Measure::inch, "pulgada", "pulgadas", true, false},
    {Measure::foot, "pie", "pies", false, false},
    {Measure::yard, "yarda", "yardas", true, false},
    {Measure::squareCentimetre, "centímetro cuadrado", "centímetros cuadrados", false, false},
    {Measure::squareMetre, "metro cuadrado", "metros cuadrados", false, false},
    {Measure::squareKilometre, "kilómetro cuadrado", "kilómetros cuadrados", false, false},
    {Measure::squareFoot, "pie cuadrado", "pies cuadrados", false, false},
    {Measure::cubicCentimetre, "centímetro cúbico", "centímetros cúbicos", false, false},
    {Measure::cubicMetre, "metro cúbico", "metros cúbicos", false, false},
    {Measure::millilitre, "mililitro", "mililitros", false, false},
    {Measure::centilitre, "centilitro", "centilitros", false, false},
    {Measure::decilitre, "decilitro", "decilitros", false, false},
    {Measure::litre, "litro", "litros", false, false},
    {Measure::kilometresPerHour, "kilómetro por hora", "kilómetros por hora", false, false},
    {Measure::metresPerSecond, "metro por segundo", "metros por segundo", false, false},
    {Measure::milesPerHour, "milla por hora", "millas por hora", true, false},
    {Measure::watt, "vatio", "vatios", false, false},
    {Measure::kilowatt, "kilovatio", "kilovatios", false, false},
    {Measure::megawatt, "megavatio", "megavatios", false, false},
    {Measure::gigawatt, "gigavatio", "gigavatios", false, false},
    {Measure::kilowattHour, "kilovatio hora", "kilovatios hora", false, false},
    {Measure::volt, "voltio", "voltios", false, false},
    {Measure::milliampHour, "miliamperio hora", "miliamperios hora", false, false},
    {Measure::hertz, "hercio", "hercios", false, false},
    {Measure::kilohertz, "kilohercio", "kilohercios", false, false},
    {Measure::megahertz, "megahercio", "megahercios", false, false},
    {Measure::gigahertz, "gigahercio", "gigahercios", false, false},
    {Measure::kilocalorie, "kilocaloría", "kilocalorías", true, false},
    {Measure::decibel, "decibelio", "decibelios", false, false},
    {Measure::kilobyte, "kilobyte", "kilobytes", false, false},
    {Measure::megabyte, "megabyte", "megabytes", false, false},
    {Measure::gigabyte, "gigabyte", "gigabytes", false, false},
    {Measure::terabyte, "terabyte", "terabytes", false, false},
    {Measure::millisecond, "milisegundo", "milisegundos", false, false},
    {Measure::second, "segundo", "segundos", false, false},
    {Measure::minute, "minuto", "minutos", false, false},
    {Measure::hour, "hora", "horas", true, false},
});

// The keys follow the short scale, where each step is a thousand times the last, but the Spanish
// words follow the long scale, where a new name comes at each million times. So a billion is «mil
// millones», a trillion «un billón» and a quadrillion «mil billones». The columns give the form
// for one, the singular without «un», and the plural. The last flag is false for «mil» alone,
// which takes its noun directly («mil euros»), while the others need «de» («un millón de euros»).
constexpr auto scales = std::to_array<RomanceScaleWords>({
    {Scale::thousand, "mil", "mil", "mil", false},
    {Scale::million, "un millón", "millón", "millones", true},
    {Scale::billion, "mil millones", "mil millones", "mil millones", true},
    {Scale::trillion, "un billón", "billón", "billones", true},
    {Scale::quadrillion, "mil billones", "mil billones", "mil billones", true},
    {Scale::quintillion, "un trillón", "trillón", "trillones", true},
});

// Both forms of "of" are the same word, because Spanish keeps «de» whole before a vowel: «tres
// millones de euros».
constexpr RomanceUnitWords units{
    .measures = measures,
    .scales = scales,
    .scaleWords = &spanishScaleWords,
    .of = "de",
    .ofElided = "de",
};

}  // namespace
}  // namespace spanish_units

const RomanceUnitWords& spanishUnitWords() {
    // Gives a reference to the constant itself, not a copy, so it may be kept for as long as the
    // program runs.
    return spanish_units::units;
}

}  // namespace sonavex::Numbers
