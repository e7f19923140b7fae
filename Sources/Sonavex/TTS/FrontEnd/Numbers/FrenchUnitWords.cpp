/*
 * Holds the French wording of units and money scales as compile-time tables and hands them out
 * through one accessor; nothing here computes or changes at run time. Each measure row pairs a key
 * with its singular and plural, then two flags. The first marks a feminine noun, so that 21 with
 * heure gives «vingt et une heures»; the second is set for once, hectare and heure, the nouns
 * before which «de» shortens to «d'». Byte and octet keys are separate but carry the same words,
 * so a change to one wording belongs in both rows.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchUnitWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"

namespace sonavex::Numbers {

namespace french_units {
namespace {

// No miles ("mi" is a note and a prefix); bytes in octets, as French counts them.
constexpr auto measures = std::to_array<RomanceMeasureWords>({
    {Measure::microgram, "microgramme", "microgrammes", false, false},
    {Measure::milligram, "milligramme", "milligrammes", false, false},
    {Measure::gram, "gramme", "grammes", false, false},
    {Measure::kilogram, "kilogramme", "kilogrammes", false, false},
    {Measure::tonne, "tonne", "tonnes", true, false},
    {Measure::ounce, "once", "onces", true, true},
    {Measure::pound, "livre", "livres", true, false},
    {Measure::micrometre, "micromètre", "micromètres", false, false},
    {Measure::millimetre, "millimètre", "millimètres", false, false},
    {Measure::centimetre, "centimètre", "centimètres", false, false},
    {Measure::metre, "mètre", "mètres", false, false},
    {Measure::kilometre, "kilomètre", "kilomètres", false, false},
    {Measure::inch, "pouce", "pouces", false, false},
    {Measure::foot, "pied", "pieds", false, false},
    {Measure::yard, "yard", "yards", false, false},
    {Measure::squareCentimetre, "centimètre carré", "centimètres carrés", false, false},
    {Measure::squareMetre, "mètre carré", "mètres carrés", false, false},
    {Measure::squareKilometre, "kilomètre carré", "kilomètres carrés", false, false},
    {Measure::squareFoot, "pied carré", "pieds carrés", false, false},
    {Measure::hectare, "hectare", "hectares", false, true},
    {Measure::cubicCentimetre, "centimètre cube", "centimètres cubes", false, false},
    {Measure::cubicMetre, "mètre cube", "mètres cubes", false, false},
    {Measure::millilitre, "millilitre", "millilitres", false, false},
    {Measure::centilitre, "centilitre", "centilitres", false, false},
    {Measure::decilitre, "décilitre", "décilitres", false, false},
    {Measure::litre, "litre", "litres", false, false},
    {Measure::kilometresPerHour, "kilomètre par heure", "kilomètres par heure", false, false},
    {Measure::metresPerSecond, "mètre par seconde", "mètres par seconde", false, false},
    {Measure::milesPerHour, "mile par heure", "miles par heure", false, false},
    {Measure::watt, "watt", "watts", false, false},
    {Measure::kilowatt, "kilowatt", "kilowatts", false, false},
    {Measure::megawatt, "mégawatt", "mégawatts", false, false},
    {Measure::gigawatt, "gigawatt", "gigawatts", false, false},
    {Measure::kilowattHour, "kilowattheure", "kilowattheures", false, false},
    {Measure::volt, "volt", "volts", false, false},
    {Measure::milliampHour, "milliampère-heure", "milliampères-heures", false, false},
    {Measure::hertz, "hertz", "hertz", false, false},
    {Measure::kilohertz, "kilohertz", "kilohertz", false, false},
    {Measure::megahertz, "mégahertz", "mégahertz", false, false},
    {Measure::gigahertz, "gigahertz", "gigahertz", false, false},
    {Measure::kilocalorie, "kilocalorie", "kilocalories", true, false},
    {Measure::decibel, "décibel", "décibels", false, false},
    {Measure::kilobyte, "kilooctet", "kilooctets", false, false},
    {Measure::megabyte, "mégaoctet", "mégaoctets", false, false},
    {Measure::gigabyte, "gigaoctet", "gigaoctets", false, false},
    {Measure::terabyte, "téraoctet", "téraoctets", false, false},
    {Measure::kilooctet, "kilooctet", "kilooctets", false, false},
    {Measure::megaoctet, "mégaoctet", "mégaoctets", false, false},
    {Measure::gigaoctet, "gigaoctet", "gigaoctets", false, false},
    {Measure::teraoctet, "téraoctet", "téraoctets", false, false},
    {Measure::millisecond, "milliseconde", "millisecondes", true, false},
    {Measure::second, "seconde", "secondes", true, false},
    {Measure::minute, "minute", "minutes", true, false},
    {Measure::hour, "heure", "heures", true, true},
});

// The keys follow the short scale and the words the long one, so the same name means different
// sizes on the two sides: Scale::billion is «milliard», while «billion» belongs to Scale::trillion
// and «trillion» to Scale::quintillion. The first text is the whole wording for one and carries
// its own «un», which «mille» never takes. The flag tells the scales that are nouns and need «de»
// before what they count («trois millions d'euros») from «mille», which stands right before it
// («mille euros») and has no plural form.
constexpr auto scales = std::to_array<RomanceScaleWords>({
    {Scale::thousand, "mille", "mille", "mille", false},
    {Scale::million, "un million", "million", "millions", true},
    {Scale::billion, "un milliard", "milliard", "milliards", true},
    {Scale::trillion, "un billion", "billion", "billions", true},
    {Scale::quadrillion, "un billiard", "billiard", "billiards", true},
    {Scale::quintillion, "un trillion", "trillion", "trillions", true},
});

// Ties both tables to the two forms of the linking word. The apostrophe is part of the elided
// form, so the next word follows it without a blank: «d'» and «euros» give «d'euros». Designated
// initializers must keep the order in which the struct declares its fields.
constexpr RomanceUnitWords units{
    .measures = measures,
    .scales = scales,
    .scaleWords = &frenchScaleWords,
    .of = "de",
    .ofElided = "d'",
};

}  // namespace
}  // namespace french_units

// The reference is to a constant with static storage, so callers may keep it for the whole run,
// and it is already initialized when other static initializers ask for it.
const RomanceUnitWords& frenchUnitWords() {
    return french_units::units;
}

}  // namespace sonavex::Numbers
