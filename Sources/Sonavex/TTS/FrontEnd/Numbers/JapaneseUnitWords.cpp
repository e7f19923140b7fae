/*
 * Turns a measure into the kana said for it, by one lookup in a table fixed at compile time. The
 * table is the only data here and nothing changes it, so calls need no order and share no mutable
 * state. A measure without a row has no word, which is how a unit comes to be left as written.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseUnitWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/MeasureWords.h"

namespace sonavex::Numbers::JapaneseUnitWords {

namespace {

// Each row holds the whole spoken name, prefix and all, since nothing here builds one name from
// another: a square metre needs its own へいほうメートル beside メートル. A speed puts its まいじ or まいびょう after
// the distance. The array takes its size from the rows.
constexpr auto units = std::to_array<MeasureWord>({
    {Measure::microgram, "マイクログラム"},
    {Measure::milligram, "ミリグラム"},
    {Measure::gram, "グラム"},
    {Measure::kilogram, "キログラム"},
    {Measure::tonne, "トン"},
    {Measure::ounce, "オンス"},
    {Measure::pound, "ポンド"},
    {Measure::micrometre, "マイクロメートル"},
    {Measure::millimetre, "ミリメートル"},
    {Measure::centimetre, "センチメートル"},
    {Measure::metre, "メートル"},
    {Measure::kilometre, "キロメートル"},
    {Measure::inch, "インチ"},
    {Measure::foot, "フィート"},
    {Measure::yard, "ヤード"},
    {Measure::mile, "マイル"},
    {Measure::squareCentimetre, "へいほうセンチメートル"},
    {Measure::squareMetre, "へいほうメートル"},
    {Measure::squareKilometre, "へいほうキロメートル"},
    {Measure::squareFoot, "へいほうフィート"},
    {Measure::hectare, "ヘクタール"},
    {Measure::cubicCentimetre, "りっぽうセンチメートル"},
    {Measure::cubicMetre, "りっぽうメートル"},
    {Measure::millilitre, "ミリリットル"},
    {Measure::centilitre, "センチリットル"},
    {Measure::decilitre, "デシリットル"},
    {Measure::litre, "リットル"},
    {Measure::kilometresPerHour, "キロメートルまいじ"},
    {Measure::metresPerSecond, "メートルまいびょう"},
    {Measure::milesPerHour, "マイルまいじ"},
    {Measure::watt, "ワット"},
    {Measure::kilowatt, "キロワット"},
    {Measure::megawatt, "メガワット"},
    {Measure::gigawatt, "ギガワット"},
    {Measure::kilowattHour, "キロワットじ"},
    {Measure::volt, "ボルト"},
    {Measure::milliampHour, "ミリアンペアアワー"},
    {Measure::hertz, "ヘルツ"},
    {Measure::kilohertz, "キロヘルツ"},
    {Measure::megahertz, "メガヘルツ"},
    {Measure::gigahertz, "ギガヘルツ"},
    {Measure::kilocalorie, "キロカロリー"},
    {Measure::decibel, "デシベル"},
    {Measure::kilobyte, "キロバイト"},
    {Measure::megabyte, "メガバイト"},
    {Measure::gigabyte, "ギガバイト"},
    {Measure::terabyte, "テラバイト"},
    {Measure::millisecond, "ミリびょう"},
    {Measure::second, "びょう"},
});

}  // namespace

// The words are string literals, so a view of one stays valid for the whole run.
std::optional<std::string_view> unitWord(Measure measure) {
    return measureWordIn(units, measure);
}

}  // namespace sonavex::Numbers::JapaneseUnitWords
