// What the one number scanner finds in running text: each form with its span, in a short
// notation, for the hard cases every language must decide alike (a hyphen after a blank, a
// slash between numbers, the groups of a telephone number, the marks of a grouped number), and
// that scanning a long text costs the same per byte as a short one.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayNameWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseDayCounts.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseRates.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinYears.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"

namespace {

using namespace sonavex::Numbers;

constexpr NumberWriting pointWriting{DecimalMark::point, DateOrder::monthFirst, nullptr, {}};
constexpr NumberWriting commaWriting{DecimalMark::comma, DateOrder::dayFirst, nullptr, {}};

std::string currencySign(Currency currency) {
    switch (currency) {
        case Currency::dollar:
            return "$";
        case Currency::euro:
            return "€";
        case Currency::pound:
            return "£";
        case Currency::yen:
            return "¥";
        case Currency::cent:
            return "¢";
        case Currency::rupee:
            return "₹";
        case Currency::won:
            return "₩";
        case Currency::ruble:
            return "₽";
        case Currency::turkishLira:
            return "₺";
        case Currency::colon:
            return "₡";
        case Currency::usDollar:
            return "US$";
        case Currency::brazilianReal:
            return "R$";
        case Currency::mexicanPeso:
            return "MX$";
        default:
            return "?";
    }
}

std::string unitSign(Unit unit) {
    switch (unit) {
        case Unit::none:
            return "";
        case Unit::percent:
            return "%";
        case Unit::degree:
            return "°";
        case Unit::degreesCelsius:
            return "°C";
        case Unit::degreesFahrenheit:
            return "°F";
    }
    return "?";
}

// "-$1000~.50 1/2%{st}": sign, currency first, whole ("~" when grouped), decimals, fraction,
// unit or currency after, suffix; "^" "_" "@" "R" before a raised, lowered, enclosed or Roman
// numeral; "'" before an elided century; "[年5月1号 5-1]" after a year that opens a date written
// with marks: what the date takes as written, its month and its day.
std::string describe(const Amount& amount) {
    std::string text;
    text += amount.sign == Sign::minus         ? "-"
            : amount.sign == Sign::plus        ? "+"
            : amount.sign == Sign::plusOrMinus ? "±"
                                               : "";
    if (amount.currency && amount.currencyFirst) {
        text += currencySign(*amount.currency);
    }
    const Quantity& quantity = amount.quantity;
    switch (quantity.style) {
        case NumeralStyle::plain:
            break;
        case NumeralStyle::superscript:
            text += "^";
            break;
        case NumeralStyle::subscript:
            text += "_";
            break;
        case NumeralStyle::enclosed:
            text += "@";
            break;
        case NumeralStyle::roman:
            text += "R";
            break;
    }
    if (amount.elidedCentury) {
        text += "'";
    }
    text += quantity.whole;
    if (quantity.grouped) {
        text += "~";
    }
    if (quantity.decimals) {
        text += "." + *quantity.decimals;
    }
    if (quantity.fraction) {
        text += (quantity.whole.empty() ? "" : " ") + std::to_string(quantity.fraction->numerator) +
                "/" + std::to_string(quantity.fraction->denominator);
    }
    text += unitSign(amount.unit);
    if (amount.currency && !amount.currencyFirst) {
        text += currencySign(*amount.currency);
    }
    if (!amount.suffix.empty()) {
        text += "{" + std::string(amount.suffix) + "}";
    }
    if (const auto& date = amount.markedDate) {
        text += "[" + std::string(date->written);
        if (date->month) {
            text += " " + std::to_string(*date->month);
        }
        if (date->day) {
            text += "-" + std::to_string(*date->day);
        }
        text += "]";
    }
    if (const auto& rate = amount.rate) {
        text += " per " + std::string(rate->unit->written);
    }
    return text;
}

std::string_view operationSign(Operation operation) {
    switch (operation) {
        case Operation::plus:
            return "+";
        case Operation::minus:
            return "-";
        case Operation::times:
            return "*";
        case Operation::by:
            return "by";
        case Operation::dividedBy:
            return "/";
        case Operation::equals:
            return "=";
        case Operation::plusOrMinus:
            return "±";
        case Operation::greaterThan:
            return ">";
        case Operation::lessThan:
            return "<";
        case Operation::greaterThanOrEqual:
            return "≥";
        case Operation::lessThanOrEqual:
            return "≤";
        case Operation::notEqual:
            return "≠";
    }
    return "";
}

// "2 + 2 = 4": each term after its operation, "√" before a root, a letter after its number.
std::string describe(const Expression& expression) {
    std::string text;
    for (const Operand& operand : expression.operands) {
        if (operand.operation) {
            text +=
                (text.empty() ? "" : " ") + std::string(operationSign(*operand.operation)) + " ";
        }
        text += operand.squareRoot ? "√" : "";
        text += operand.number ? describe(*operand.number) : "";
        text += operand.letter;
    }
    return text;
}

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(separator)) + part;
    }
    return text;
}

std::string describe(const NumberForm& form) {
    std::string text = form.afterLetter ? "held " : "";
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        return text + describe(*amount);
    }
    if (const auto* range = std::get_if<Range>(&form.value)) {
        if (range->apart) {
            return text + "apart " + describe(range->from) + " " + describe(range->to);
        }
        return text + "range " + describe(range->from) + " to " + describe(range->to);
    }
    if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        return text + "range from «" + std::to_string(opening->firstEnd) + "»" +
               (opening->firstTime ? " time" : "");
    }
    if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        text += "time " + std::to_string(time->hours) + (time->hourMark ? "h" : ":") +
                twoDigits(time->minutes);
        if (time->seconds) {
            text += ":" + twoDigits(*time->seconds);
        }
        return text + (time->meridiem == Meridiem::am   ? " am"
                       : time->meridiem == Meridiem::pm ? " pm"
                                                        : "");
    }
    if (const auto* date = std::get_if<Date>(&form.value)) {
        return text + "date " + date->yearDigits + "-" + twoDigits(date->month) + "-" +
               twoDigits(date->day) + (date->yearFirst ? "" : " (year last)");
    }
    if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        return text + "telephone " + (telephone->international ? "+" : "") +
               joined(telephone->groups, " ");
    }
    if (const auto* expression = std::get_if<Expression>(&form.value)) {
        return text + "expression " + describe(*expression);
    }
    if (const auto* zone = std::get_if<ZoneOffset>(&form.value)) {
        return text + "zone " + (zone->sign == Sign::minus ? "-" : "+") +
               std::to_string(zone->hours) + ":" + twoDigits(zone->minutes);
    }
    const auto& sequence = std::get<NumberSequence>(form.value);
    return text +
           (sequence.versionMark      ? "version "
            : sequence.networkAddress ? "address "
                                      : "sequence ") +
           joined(sequence.parts, platform::text::utf8(sequence.separator)) +
           unitSign(sequence.unit);
}

// Every form of the text, walked as the reader walks it: "«span» description".
std::vector<std::string> scan(std::string_view text, const NumberWriting& writing) {
    std::vector<std::string> found;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto form = formAt(text, offset, writing);
        if (!form) {
            offset += characterAt(text, offset).length;
            continue;
        }
        EXPECT_EQ(form->start, offset) << text;
        found.push_back("«" + std::string(text.substr(form->start, form->end - form->start)) +
                        "» " + describe(*form));
        offset = form->end;
    }
    return found;
}

struct ScanCase {
    std::string_view text;
    std::vector<std::string> forms;
};

void expectScans(const NumberWriting& writing, const std::vector<ScanCase>& cases) {
    for (const auto& [text, forms] : cases) {
        EXPECT_EQ(scan(text, writing), forms) << text;
    }
}

TEST(NumberScannerTests, FindsQuantitiesWithTheirSignsUnitsAndCurrencies) {
    expectScans(
        pointWriting,
        {
            {"42", {"«42» 42"}},
            {"a 1,000 b", {"«1,000» 1000~"}},
            {"1,234,567.89", {"«1,234,567.89» 1234567~.89"}},
            {"3.14159", {"«3.14159» 3.14159"}},
            {".5 and 1.000", {"«.5» .5", "«1.000» 1.000"}},
            {"v.5", {"«5» 5"}},
            {"-.5 (+.5) x-.5", {"«-.5» -.5", "«+.5» +.5", "«5» 5"}},
            {"3,5", {"«3» 3", "«5» 5"}},
            {"1 000 people", {"«1 000» 1000~"}},
            {"5 100 200", {"«5 100 200» 5100200~"}},
            {"1 000 2", {"«1» 1", "«000» 000", "«2» 2"}},
            {"3 5 100 200", {"«3» 3", "«5» 5", "«100» 100", "«200» 200"}},
            {"-5 and x-5", {"«-5» -5", "«5» held 5"}},
            {"(−3.5)", {"«−3.5» -3.5"}},
            {"max=-.5 (+.5) 5-.5", {"«-.5» -.5", "«+.5» +.5", "«5» 5", "«5» 5"}},
            {"+5, ±5", {"«+5» +5", "«±5» ±5"}},
            {"5-3", {"«5-3» apart 5 3"}},
            {"$1,000.50", {"«$1,000.50» $1000~.50"}},
            {"-$5 and € 5", {"«-$5» -$5", "«€ 5» €5"}},
            {"50 % and 5 €", {"«50 %» 50%", "«5 €» 5€"}},
            {"50¢", {"«50¢» 50¢"}},
            {"−5 °C, 20℃, 180°", {"«−5 °C» -5°C", "«20℃» 20°C", "«180°» 180°"}},
            {"21st 3D MP3s", {"«21» 21{st}", "«3» 3{D}", "«3» held 3{s}"}},
            {"the '80s", {"«'80» '80{s}"}},
            {"1½ 2 ¾ ¼ 3⁄4 1 1/2 3/4",
             {"«1½» 1 1/2", "«2 ¾» 2 3/4", "«¼» 1/4", "«3⁄4» 3/4", "«1 1/2» 1 1/2", "«3/4» 3/4"}},
            {"x² H₂O ① Ⅻ ₂", {"«²» held ^2", "«₂» held _2", "«①» @1", "«Ⅻ» R12", "«₂» _2"}},
            {"10⁶", {"«10» 10", "«⁶» ^6"}},
            {"1️⃣", {"«1️⃣» 1"}},
            {"１２％", {"«１２％» 12%"}},
            {"1º 2.ª", {"«1» 1{º}", "«2» 2{.ª}"}},
            {"100，000元", {"«100，000» 100000~"}},
            {"气温-5度，第3名、三〇", {"«-5» -5", "«3» 3"}},
            {"1，2 1234，567", {"«1» 1", "«2» 2", "«1234» 1234", "«567» 567"}},
        });
}

TEST(NumberScannerTests, ReadsTheLanguagesDecimalMarkAndBothMarksAlike) {
    expectScans(commaWriting, {
                                  {"1.000", {"«1.000» 1000~"}},
                                  {"1,000", {"«1,000» 1.000"}},
                                  {"3,14", {"«3,14» 3.14"}},
                                  {"3.14159", {"«3.14159» 3.14159"}},
                                  {",5", {"«,5» .5"}},
                                  {"-,5", {"«-,5» -.5"}},
                                  {"$1,000.50", {"«$1,000.50» $1000~.50"}},
                                  {"1.000,50 €", {"«1.000,50 €» 1000~.50€"}},
                                  {"1,000,000", {"«1,000,000» 1000000~"}},
                                  {"10 000", {"«10 000» 10000~"}},
                              });
    expectScans(pointWriting, {
                                  {"1.000,50", {"«1.000,50» 1000~.50"}},
                                  {"1.000.000", {"«1.000.000» 1000000~"}},
                              });
}

TEST(NumberScannerTests, DecidesRangesSlashesAndHyphensAlikeInEveryLanguage) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(
            writing,
            {
                {"pages 5 -10", {"«5 -10» range 5 to 10"}},
                {"1990 -2000", {"«1990 -2000» range 1990 to 2000"}},
                {"5–10 and 5 – 10", {"«5–10» range 5 to 10", "«5 – 10» range 5 to 10"}},
                {"3-1", {"«3-1» apart 3 1"}},
                {"5 - 10", {"«5» 5", "«10» 10"}},
                {"24/7 9/11 50/50",
                 {"«24/7» sequence 24/7", "«9/11» sequence 9/11", "«50/50» sequence 50/50"}},
                {"1.2.3 v1.2.3 v2",
                 {"«1.2.3» sequence 1.2.3", "«v1.2.3» version 1.2.3", "«2» held 2"}},
                {"192.168.0.1", {"«192.168.0.1» address 192.168.0.1"}},
                {"COVID-19", {"«19» held 19"}},
            });
    }
}

// Digits around a slash make a fraction, proper or not, with a common denominator or one grouped
// in thousands; counts over a part, dates without a year, scores and lists stay numbers apart.
TEST(NumberScannerTests, TellsFractionsFromNumbersAroundASlash) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(writing,
                    {
                        {"3/4 7/10 15/16 99/100",
                         {"«3/4» 3/4", "«7/10» 7/10", "«15/16» 15/16", "«99/100» 99/100"}},
                        {"3/2 5/4 12/10", {"«3/2» 3/2", "«5/4» 5/4", "«12/10» 12/10"}},
                        {"1/2,000,000", {"«1/2,000,000» 1/2000000"}},
                        {"1 3/2", {"«1 3/2» 1 3/2"}},
                        {"5⁄13 13⁄5", {"«5⁄13» 5/13", "«13⁄5» 13/5"}},
                        {"10/3 250/3", {"«10/3» sequence 10/3", "«250/3» sequence 250/3"}},
                        {"10/10 2/2", {"«10/10» sequence 10/10", "«2/2» sequence 2/2"}},
                        {"12/05 05/12", {"«12/05» sequence 12/05", "«05/12» sequence 05/12"}},
                        {"9/11 1/11 3/1",
                         {"«9/11» sequence 9/11", "«1/11» sequence 1/11", "«3/1» sequence 3/1"}},
                        {"1/2/3 3/2/1", {"«1/2/3» sequence 1/2/3", "«3/2/1» sequence 3/2/1"}},
                        {"1/2 000", {"«1/2» 1/2", "«000» 000"}},
                    });
    }
    expectScans(pointWriting, {
                                  {"1/2,000 1/1,000", {"«1/2,000» 1/2000", "«1/1,000» 1/1000"}},
                                  {"1/2.000", {"«1/2» 1/2", "«000» 000"}},
                              });
    expectScans(commaWriting, {
                                  {"1/2.000 1/1.000", {"«1/2.000» 1/2000", "«1/1.000» 1/1000"}},
                                  {"1/2,000", {"«1/2» 1/2", "«000» 000"}},
                              });
}

// A hyphen after a blank opens a range after an amount without a sign, and is the next amount's
// own sign after one that has one.
TEST(NumberScannerTests, ReadsAMinusAfterASignedAmountAsTheNextAmountsSign) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(
            writing,
            {
                {"-5 -3", {"«-5» -5", "«-3» -3"}},
                {"+5 -3 ±5 -3", {"«+5» +5", "«-3» -3", "«±5» ±5", "«-3» -3"}},
                {"max=-5 -½", {"«-5» -5", "«-½» -1/2"}},
                {"-$5 -1500", {"«-$5» -$5", "«-1500» -1500"}},
                {"−5 -3", {"«−5» -5", "«-3» -3"}},
                {"5 -3 and $5 -10", {"«5 -3» range 5 to 3", "«$5 -10» range $5 to 10"}},
                {"-5–10 and -5 – 10", {"«-5–10» range -5 to 10", "«-5 – 10» range -5 to 10"}},
            });
    }
}

// A sequence takes the sign of a unit after it as an amount does; a currency sign takes its
// number after a comma that is no decimal mark.
TEST(NumberScannerTests, ReadsAUnitAfterASequenceAndACommaAfterACurrencySign) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(
            writing,
            {
                {"1.5.5% 12.3.45 %", {"«1.5.5%» sequence 1.5.5%", "«12.3.45 %» sequence 12.3.45%"}},
                {"v1.2° 24/7℃", {"«v1.2°» version 1.2°", "«24/7℃» sequence 24/7°C"}},
                {"1.2.3%5", {"«1.2.3» sequence 1.2.3", "«5» 5"}},
            });
    }
    expectScans(pointWriting, {
                                  {"£,5 $,1,000", {"«£,5» £5", "«$,1,000» $1000~"}},
                                  {"€,5 ¥, 5", {"«€,5» €5", "«5» 5"}},
                                  {"$.5", {"«$.5» $.5"}},
                              });
    expectScans(commaWriting, {
                                  {"€,5 £,50", {"«€,5» €.5", "«£,50» £.50"}},
                                  {"$.5", {"«$.5» $.5"}},
                              });
}

TEST(NumberScannerTests, FindsDatesAndClockTimes) {
    expectScans(
        pointWriting,
        {
            {"2024-05-06", {"«2024-05-06» date 2024-05-06"}},
            {"05/06/2024", {"«05/06/2024» date 2024-05-06 (year last)"}},
            {"25/06/2024", {"«25/06/2024» date 2024-06-25 (year last)"}},
            {"2024/13/01", {"«2024/13/01» sequence 2024/13/01"}},
            {"9:00 10:05:30 24:00",
             {"«9:00» time 9:00", "«10:05:30» time 10:05:30", "«24:00» time 24:00"}},
            {"9:00 a.m. 3:30pm 11:00AM",
             {"«9:00 a.m.» time 9:00 am", "«3:30pm» time 3:30 pm", "«11:00AM» time 11:00 am"}},
            {"13:00 pm", {"«13:00» time 13:00"}},
            {"9h00 14h30", {"«9h00» time 9h00", "«14h30» time 14h30"}},
            {"16:9 25:00 1:2", {"«16» 16", "«9» 9", "«25» 25", "«00» 00", "«1» 1", "«2» 2"}},
            {"９：００", {"«９：００» time 9:00"}},
        });
    expectScans(commaWriting, {{"05/06/2024", {"«05/06/2024» date 2024-06-05 (year last)"}}});
}

// A year before 年 carries the month and day written after it, whatever the writing; the date
// is no part of the form, so the walk goes on to the month's and the day's numbers.
TEST(NumberScannerTests, FindsTheMonthAndDayWrittenAfterAYear) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(writing,
                    {
                        {"2024年5月1号", {"«2024» 2024[年5月1号 5-1]", "«5» 5", "«1» 1"}},
                        {"２０２４年１２月３１日",
                         {"«２０２４» 2024[年１２月３１日 12-31]", "«１２» 12", "«３１» 31"}},
                        {"2024年12月", {"«2024» 2024[年12月 12]", "«12» 12"}},
                        {"2024年", {"«2024» 2024[年]"}},
                        {"A2024年", {"«2024» held 2024[年]"}},
                        // A month or day is taken as written; three digits or a missing mark end
                        // the date before them.
                        {"2024年13月0日", {"«2024» 2024[年13月0日 13-0]", "«13» 13", "«0» 0"}},
                        {"2024年123月", {"«2024» 2024[年]", "«123» 123"}},
                        {"2024年5日", {"«2024» 2024[年]", "«5» 5"}},
                        {"2024年5月1", {"«2024» 2024[年5月 5]", "«5» 5", "«1» 1"}},
                        // No year: more or fewer digits, a sign, a currency, a decimal part, or a
                        // blank before 年.
                        {"12024年 024年 -2024年 $2024年 2024.5年 2024 年",
                         {"«12024» 12024", "«024» 024", "«-2024» -2024", "«$2024» $2024",
                          "«2024.5» 2024.5", "«2024» 2024"}},
                    });
    }
}

TEST(NumberScannerTests, TellsTelephoneNumbersFromAmountsAndLists) {
    for (const NumberWriting& writing : {pointWriting, commaWriting}) {
        expectScans(writing,
                    {
                        {"555 123 4567", {"«555 123 4567» telephone 555 123 4567"}},
                        {"01 23 45 67 89", {"«01 23 45 67 89» telephone 01 23 45 67 89"}},
                        {"090-1234-5678", {"«090-1234-5678» telephone 090 1234 5678"}},
                        {"13812345678", {"«13812345678» telephone 13812345678"}},
                        {"0312345678", {"«0312345678» telephone 0312345678"}},
                        {"(555) 123-4567", {"«(555) 123-4567» telephone 555 123 4567"}},
                        {"+33 1 23 45 67 89", {"«+33 1 23 45 67 89» telephone +33 1 23 45 67 89"}},
                        {"555.123.4567", {"«555.123.4567» telephone 555 123 4567"}},
                        {"10 000 000", {"«10 000 000» 10000000~"}},
                        {"in 1990 2000 2010", {"«1990» 1990", "«2000» 2000", "«2010» 2010"}},
                        {"12 34 56 78", {"«12» 12", "«34» 34", "«56» 56", "«78» 78"}},
                        {"555-1234", {"«555-1234» apart 555 1234"}},
                    });
    }
}

// Three digits and four joined by a hyphen are two numbers where they are written as a local
// telephone number is, a range where the second ends in a round hundred, no exchange leads or a
// unit follows, which no telephone number takes.
TEST(NumberScannerTests, TellsALocalTelephoneNumbersShapeFromARange) {
    expectScans(pointWriting, {
                                  {"867-5309", {"«867-5309» apart 867 5309"}},
                                  {"500-1000", {"«500-1000» range 500 to 1000"}},
                                  {"150-1750", {"«150-1750» range 150 to 1750"}},
                                  {"250-1250 mg", {"«250-1250» range 250 to 1250"}},
                                  {"250-1250%", {"«250-1250%» range 250 to 1250%"}},
                                  {"250-1250 €", {"«250-1250 €» range 250 to 1250€"}},
                                  {"250-1250 people", {"«250-1250» apart 250 1250"}},
                              });
}

// The amount at the first digit or apostrophe of the text.
Amount amountAtFirstDigit(std::string_view text, const NumberWriting& writing) {
    const std::size_t digit = text.find_first_of("0123456789'");
    const auto form = formAt(text, digit, writing);
    const auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr;
    EXPECT_NE(amount, nullptr) << text;
    return amount != nullptr ? *amount : Amount{};
}

// What the words around a number make of it is decided here, from the writing's tables, and only
// worded by the spellers: a code led by a zero, a year of two digits, a one that counts a day.
TEST(NumberScannerTests, TellsFromTheWordsAroundANumberWhatItIs) {
    const NumberWriting spanish{.decimalMark = DecimalMark::comma,
                                .codeWords = &spanishCodeWords()};
    const NumberWriting mandarin{.codeWords = &mandarinCodeWords(),
                                 .namesTwoDigitYear = &MandarinYears::namesYear};
    const NumberWriting japanese{.codeWords = &japaneseCodeWords(),
                                 .countsOneDay = &japaneseCountsOneDay};
    const struct {
        std::string_view text;
        const NumberWriting& writing;
        bool code;
        bool twoDigitYear;
        bool countsOneDay;
    } cases[] = {
        {"007", pointWriting, true, false, false},
        {"back in '09", pointWriting, false, true, false},
        {"the '80s", pointWriting, false, false, false},
        {"el 05 de mayo", spanish, false, false, false},
        {"el 05 de casas", spanish, true, false, false},
        {"第01集", mandarin, false, false, false},
        {"05月", mandarin, false, false, false},
        {"他98年大学毕业", mandarin, false, true, false},
        {"他60年出生", mandarin, false, true, false},
        {"30年的经验", mandarin, false, false, false},
        {"他17年在上海买了房", mandarin, false, true, false},
        {"工作17年买了房", mandarin, false, false, false},
        {"他17年没回家", mandarin, false, false, false},
        {"04時", japanese, false, false, false},
        {"1日3回", japanese, false, false, true},
        {"3月1日3回", japanese, false, false, false},
        {"1日から15日まで", japanese, false, false, false},
    };
    for (const auto& [text, writing, code, twoDigitYear, countsOneDay] : cases) {
        const Amount amount = amountAtFirstDigit(text, writing);
        EXPECT_EQ(amount.code, code) << text;
        EXPECT_EQ(amount.twoDigitYear, twoDigitYear) << text;
        EXPECT_EQ(amount.countsOneDay, countsOneDay) << text;
    }
    const auto span = formAt("1990-95年", 0, mandarin);
    const auto* years = span ? std::get_if<Range>(&span->value) : nullptr;
    ASSERT_NE(years, nullptr);
    EXPECT_TRUE(years->to.twoDigitYear);
}

// A rate's hundredths before 分 and a month and a day written with a slash are told from minutes
// and a fraction by the Japanese writing's words beside them, and only worded by its speller.
TEST(NumberScannerTests, TellsARatesHundredthsAndADateWithASlashByTheWordsBesideThem) {
    const NumberWriting japanese{.pairWords = &japanesePairWords,
                                 .countsRateHundredths = &japaneseCountsRateHundredths};
    const struct {
        std::string_view text;
        bool hundredths;
    } rates[] = {
        {"3割2分", true},    {"2分5厘", true},  {"打率2分", true},   {"3分", false},
        {"3割の2分", false}, {"2分5秒", false}, {"3割2分間", false},
    };
    for (const auto& [text, hundredths] : rates) {
        // The number right before 分, a single digit.
        const auto form = formAt(text, text.find("分") - 1, japanese);
        const auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr;
        ASSERT_NE(amount, nullptr) << text;
        EXPECT_EQ(amount->countsRateHundredths, hundredths) << text;
    }
    expectScans(japanese, {
                              {"1/10から", {"«1/10» sequence 1/10"}},
                              {"1/5から1/10", {"«1/5» sequence 1/5", "«1/10» sequence 1/10"}},
                              {"1/10の確率", {"«1/10» 1/10"}},
                              {"1/3から1/2", {"«1/3» 1/3", "«1/2» 1/2"}},
                          });
    expectScans(pointWriting, {{"1/10から", {"«1/10» 1/10"}}});
}

// Numbers parted by middle dots are one name where the writing's pair words say so, and a date
// after a four-digit year; a number alone is a day's name beside the words its table gives it.
TEST(NumberScannerTests, FindsNumbersPartedByMiddleDotsAsTheNameOfADay) {
    const NumberWriting mandarin{.pairWords = &mandarinPairWords,
                                 .dayNames = &mandarinDayNameWords};
    expectScans(mandarin, {
                              {"3·15晚会", {"«3·15» sequence 3·15"}},
                              {"7・21暴雨", {"«7・21» sequence 7·21"}},
                              {"-3·15", {"«-3» -3", "«15» 15"}},
                              {"2019·2·10", {"«2019·2·10» date 2019-02-10"}},
                              {"2019‧12‧31日", {"«2019‧12‧31» date 2019-12-31"}},
                              {"2019·13·10", {"«2019·13·10» sequence 2019·13·10"}},
                              {"618购物节", {"«618» sequence 618"}},
                              {"京东 618", {"«618» sequence 618"}},
                              {"618人", {"«618» 618"}},
                              {"6180购物节", {"«6180» 6180"}},
                          });
    expectScans(pointWriting, {{"3·15", {"«3» 3", "«15» 15"}},
                               {"2019·2·10", {"«2019» 2019", "«2» 2", "«10» 10"}},
                               {"618购物节", {"«618» 618"}}});
}

TEST(NumberScannerTests, SignsAndMarksWithoutANumberStartNothing) {
    for (const std::string_view text :
         {"- $ . , ( ' v well-known rock 'n' roll (x) +", "", "%", "¢5"}) {
        const auto forms = scan(text, pointWriting);
        EXPECT_TRUE(text != "¢5" ? forms.empty() : forms == std::vector<std::string>{"«5» 5"})
            << text;
    }
}

// The punctuation of prose the reading loop passes without asking the scanner starts no form in
// any writing, before a digit, a blank, a letter or nothing.
TEST(NumberScannerTests, ThePunctuationTheReaderPassesStartsNoForm) {
    const std::vector<NumberWriting> writings = {
        englishNumberSpeller().writing(),  luxTtsNumberSpeller().writing(),
        spanishNumberSpeller().writing(),  frenchNumberSpeller().writing(),
        mandarinNumberSpeller().writing(), japaneseNumberSpeller().writing()};
    const std::vector<std::string_view> marks = {
        "¡",  "«",  "»",  "¿",  "—", "‘",  "“",  "”",  "…",  "、", "。", "〃", "〇",
        "「", "〜", "〡", "〸", "〿", "！", "（", "）", "，", "．", "：", "；", "？"};
    for (const NumberWriting& writing : writings) {
        for (const std::string_view mark : marks) {
            for (const std::string_view after : {"5", "５", " 5", "a", ""}) {
                const std::string text = std::string(mark) + std::string(after);
                EXPECT_FALSE(formAt(text, 0, writing)) << text;
            }
        }
    }
}

// A long number, and long runs of forms, are each read once: the same text at ten times the
// size holds ten times the forms, and a megabyte-long grouped number is one form.
TEST(NumberScannerTests, LongNumbersAndLongRunsOfFormsAreOneWalk) {
    std::string grouped = "1";
    for (int group = 0; group < 300'000; ++group) {
        grouped += ",000";
    }
    const auto forms = scan(grouped, pointWriting);
    ASSERT_EQ(forms.size(), 1U);
    const auto form = formAt(grouped, 0, pointWriting);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->end, grouped.size());
    std::string list;
    for (int number = 0; number < 100'000; ++number) {
        list += "12 ";
    }
    EXPECT_EQ(scan(list, pointWriting).size(), 100'000U);
}

// The Roman numeral scanner's first look, from the bytes around a letter alone, refuses only where
// the scanner reads no numeral: at every letter a numeral is written with, in phrases where each
// language reads one and in prose around them, with words beyond ASCII, marks and blanks of other
// kinds beside them.
TEST(NumberScannerTests, TheRomanNumeralsFirstLookRefusesOnlyWhereTheScannerReadsNone) {
    const std::vector<NumberWriting> writings = {
        englishNumberSpeller().writing(), luxTtsNumberSpeller().writing(),
        spanishNumberSpeller().writing(), frenchNumberSpeller().writing()};
    const std::string longWord(33, 'w');
    const std::vector<std::string> texts = {
        "World War I began",
        "world war I",
        "the war I fought",
        "type I diabetes",
        "the part I played",
        "Part I",
        "CHAPTER I",
        "chaPTER I",
        "Henry I",
        "Henry I.",
        "Henry I's reign",
        "Henry I of England",
        "Queen Elizabeth I never married",
        "Thanks Mary I will",
        "Peter I founded the city",
        "\"I don't think so,\" I said.",
        "and I'm sure I'd go",
        "So I went, then I knew",
        "Henry\u00A0I",
        "Henry\tI",
        "Élisabeth I",
        "Isabel I",
        "Henry I\u0332",
        "Henry I² of England",
        "Pope John Paul II",
        "World War II ended",
        "Part II and Part III",
        "Henry VIII",
        "Apollo XI",
        "le IIIe Reich",
        "la IIe République",
        "Napoléon III",
        "chapitre Ier",
        "le XXIe siècle",
        "le xxie siècle",
        "el siglo xx y el siglo xxi",
        "Louis XIV",
        "Louis XIV9",
        "Louis XIVe",
        "le XXe siècle",
        "le XXème siècle",
        "le xvie siècle",
        "el siglo xvi",
        "siglo XXI",
        "siglo v y siglo x",
        "François Ier",
        "Marie Ire",
        "la Ve République",
        "le XVIe arrondissement",
        "la II Guerra Mundial",
        "5II Guerra Mundial",
        "Super Bowl LVIII",
        "size XL",
        "John V. Smith",
        "Malcolm X.",
        "I",
        "X",
        " I",
        "VIP and LOL",
        "Victor and Louise",
        "una vez, a veces, xx",
        "la versión, el xilófono, Vía, XIé, «siglo xvi»",
        "avec vous, Vous, Il, Le, Les, La, vie",
        longWord + " I",
    };
    for (const NumberWriting& writing : writings) {
        for (const std::string& text : texts) {
            const ScannedText scanned(text, writing);
            for (std::size_t at = 0; at < text.size(); ++at) {
                if (!isRomanNumeralCapital(static_cast<unsigned char>(text[at])) &&
                    !isLowerCaseCenturyLetter(static_cast<unsigned char>(text[at]))) {
                    continue;
                }
                if (!mayStartRomanNumeralAt(text, at, *writing.romanNumerals)) {
                    EXPECT_FALSE(romanNumeralAt(scanned, at)) << text << " at " << at;
                }
            }
        }
    }
    // The pronoun, a word's own letters and a capital before letters that are no ending are
    // refused at once.
    struct Place {
        const NumberWriting& writing;
        std::string_view text;
        std::size_t at;
    };
    const std::vector<Place> refused = {
        {writings[0], "and I said", 4},    {writings[0], "\"I don't", 1},
        {writings[0], "So I went", 3},     {writings[0], "I'm", 0},
        {writings[0], "John V. Smith", 5}, {writings[1], "and I said", 4},
        {writings[2], "una vez", 4},       {writings[2], "Victor", 0},
        {writings[2], "la versión", 3},    {writings[2], "el xilófono", 3},
        {writings[3], "avec vous", 5},     {writings[3], "avec", 2},
        {writings[3], "Il vient", 0},      {writings[3], "Les gens", 0},
    };
    for (const auto& [writing, text, at] : refused) {
        EXPECT_FALSE(mayStartRomanNumeralAt(text, at, *writing.romanNumerals))
            << text << " at " << at;
    }
    // Where the scanner reads a numeral, the first look lets it: a monarch's "I", a numbering
    // word's, centuries in capitals and in lower case, and numerals with an ordinal ending.
    const std::vector<Place> read = {
        {writings[0], "World War I began", 10},
        {writings[0], "World War II ended", 10},
        {writings[0], "Part I", 5},
        {writings[0], "Henry I of England", 6},
        {writings[0], "Louis XIV", 6},
        {writings[0], "Super Bowl LVIII", 11},
        {writings[1], "World War II ended", 10},
        {writings[2], "el siglo xvi", 9},
        {writings[2], "«el siglo xvi»", 11},
        {writings[2], "siglo XXI", 6},
        {writings[2], "la II Guerra Mundial", 3},
        {writings[3], "le xvie siècle", 3},
        {writings[3], "le XXe siècle", 3},
        {writings[3], "la IIe République", 3},
        {writings[3], "François Ier", 10},
    };
    for (const auto& [writing, text, at] : read) {
        EXPECT_TRUE(romanNumeralAt(ScannedText(text, writing), at)) << text << " at " << at;
        EXPECT_TRUE(mayStartRomanNumeralAt(text, at, *writing.romanNumerals))
            << text << " at " << at;
    }
}

// The runs a scanned text keeps from one count to the next answer every later count as a fresh
// count would, whatever runs were counted between, at every place and to every limit: ASCII
// digits, digits of other scripts and digits carrying marks.
TEST(NumberScannerTests, CountsOfKeptRunsAgreeWithFreshCounts) {
    const std::string text = "12.345.6789 ٤٥ 7\u0332 8 2024-05-06";
    const std::vector<std::size_t> limits = {1, 2, 3, 4, 5, std::string::npos};
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < text.size(); ++at) {
        offsets.push_back(at);
    }
    const ScannedText scanned(text, commaWriting);
    // Each count follows one at another place or to another limit, forwards, backwards and
    // between two places in turn, as rules count a number's groups one after another.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t index = 0; index < offsets.size(); ++index) {
            const std::size_t at = pass == 1 ? offsets[offsets.size() - 1 - index] : offsets[index];
            const std::size_t other = pass == 2 ? offsets[(index * 7) % offsets.size()] : at;
            for (const std::size_t limit : limits) {
                for (const std::size_t place : {at, other, at}) {
                    const DigitSpan kept = scanned.spanAt(place, limit);
                    const DigitSpan fresh = ScannedText(text, commaWriting).spanAt(place, limit);
                    EXPECT_EQ(kept.count, fresh.count) << place << " to " << limit;
                    EXPECT_EQ(kept.end, fresh.end) << place << " to " << limit;
                }
            }
        }
    }
}

}  // namespace
