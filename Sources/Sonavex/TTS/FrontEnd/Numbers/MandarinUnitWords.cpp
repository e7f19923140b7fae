/*
 * Gives the Mandarin name of a measure from one compile-time table, which is handed to the search
 * in measureWordIn. A name is one fixed word whatever the count, and no state changes between
 * calls.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinUnitWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/MeasureWords.h"

namespace sonavex::Numbers::MandarinUnitWords {

namespace {

// Compound units have rows of their own, since no name is built from parts: squareKilometre gives
// 平方公里 without the kilometre row being read. A measure with no row still compiles and comes back
// as none.
constexpr auto units = std::to_array<MeasureWord>({
    {Measure::microgram, "微克"},
    {Measure::milligram, "毫克"},
    {Measure::gram, "克"},
    {Measure::kilogram, "公斤"},
    {Measure::tonne, "吨"},
    {Measure::ounce, "盎司"},
    {Measure::pound, "磅"},
    {Measure::micrometre, "微米"},
    {Measure::millimetre, "毫米"},
    {Measure::centimetre, "厘米"},
    {Measure::metre, "米"},
    {Measure::kilometre, "公里"},
    {Measure::inch, "英寸"},
    {Measure::foot, "英尺"},
    {Measure::yard, "码"},
    {Measure::mile, "英里"},
    {Measure::squareCentimetre, "平方厘米"},
    {Measure::squareMetre, "平方米"},
    {Measure::squareKilometre, "平方公里"},
    {Measure::squareFoot, "平方英尺"},
    {Measure::hectare, "公顷"},
    {Measure::cubicCentimetre, "立方厘米"},
    {Measure::cubicMetre, "立方米"},
    {Measure::millilitre, "毫升"},
    {Measure::centilitre, "厘升"},
    {Measure::decilitre, "分升"},
    {Measure::litre, "升"},
    {Measure::kilometresPerHour, "公里每小时"},
    {Measure::metresPerSecond, "米每秒"},
    {Measure::milesPerHour, "英里每小时"},
    {Measure::watt, "瓦"},
    {Measure::kilowatt, "千瓦"},
    {Measure::megawatt, "兆瓦"},
    {Measure::gigawatt, "吉瓦"},
    {Measure::kilowattHour, "千瓦时"},
    {Measure::volt, "伏"},
    {Measure::milliampHour, "毫安时"},
    {Measure::hertz, "赫兹"},
    {Measure::kilohertz, "千赫"},
    {Measure::megahertz, "兆赫"},
    {Measure::gigahertz, "吉赫"},
    {Measure::kilocalorie, "千卡"},
    {Measure::decibel, "分贝"},
    {Measure::millisecond, "毫秒"},
    {Measure::second, "秒"},
    {Measure::minute, "分钟"},
    {Measure::hour, "小时"},
});

}  // namespace

// The view returned points into a string literal of the table, so it stays valid for the whole
// run.
std::optional<std::string_view> unitWord(Measure measure) {
    return measureWordIn(units, measure);
}

}  // namespace sonavex::Numbers::MandarinUnitWords
