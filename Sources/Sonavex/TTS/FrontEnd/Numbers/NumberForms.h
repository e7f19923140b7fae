#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What a number is in running text, as the number scanner finds it: the records a language's
// speller turns into words. Every digit is kept as an ASCII digit of the same value, whatever
// script or look-alike form it was written in; every span is a byte range of the text scanned.
namespace sonavex::Numbers {

// Which mark of a language parts the whole from the decimals when a number holds only one of
// them: "3.5" in English, Chinese and Japanese; "3,5" in Spanish and French, where a point
// before three digits groups thousands ("1.000"). A number holding both reads the last one as
// the decimal mark in every language ("1,000.50", "1.000,50").
enum class DecimalMark { point, comma };

// How a date of three numbers whose first two could each be the day or the month is read.
enum class DateOrder { monthFirst, dayFirst };

// The words that tell what a Roman numeral written in capitals stands for (RomanNumeralWords.h),
// and what a language writes around two numbers that tells what the pair is (PairWords.h).
struct RomanNumeralWords;
struct PairWords;

// The nouns the letters of a scale after a bare number may count (ScaleNouns.h), and the words
// of a scale written with an amount of money (ScaleWords.h).
struct ScaleNouns;
struct ScaleWords;

// The words around a number led by a zero that make it no code (CodeWords.h).
struct CodeWords;

// The words right beside a plain number of four digits that make it a count or a year
// (YearWords.h).
struct YearWords;

// The names a language writes a month with between a date's numbers (MonthWords.h), and the
// words before two four-digit numbers that make them a range's ends (DigitGroupWords.h).
struct MonthWords;
struct DigitGroupWords;

// The numbers a writing names a day by and the words beside them that make them its name
// (DayNameWords.h).
struct DayNameWords;

// The abbreviations of the word "number" a writing writes before one ("No.", «n.º»;
// NumberAbbreviations.h).
struct NumberAbbreviations;

// The names of the days of the week a span of days is written with ("Mon-Fri";
// WeekdayWords.h).
struct WeekdayWords;

// The words beside a lone "s" after a number that make it a decade's plural or a letter counted
// rather than a second's symbol (SecondsSymbolWords.h).
struct SecondsSymbolWords;

// An era a year is counted in, written with its letter before the year ("H.30"; JapaneseEras.h),
// or abbreviated after it («63 a. C.», «14 apr. J.-C.»; EraAbbreviations.h).
struct ImperialEra;
struct EraAbbreviation;
struct EraAbbreviations;

// The units a slash after an amount makes it a rate of, and their words (RateWords.h).
struct RateWords;
struct RateWord;

// How one language writes numbers.
struct NumberWriting {
    DecimalMark decimalMark = DecimalMark::point;
    DateOrder dateOrder = DateOrder::dayFirst;
    // None in a language that reads no Roman numeral written in capitals (Chinese, Japanese).
    const RomanNumeralWords* romanNumerals = nullptr;
    // The words and marks around two numbers that make them a score ("The score is 1-3", "Spain
    // lost 1-2", "2-3不敌"), a part out of a whole ("obtenu 10/20", "24h/24"), a range ("10~20")
    // or a name ("7-11便利店"); none in a language that reads no pair otherwise.
    const PairWords* pairWords = nullptr;
    // The nouns the letters of a scale after a bare number count ("1.2m people"); none in a
    // language that writes no such letters before a noun (Chinese, Japanese).
    const ScaleNouns* scaleNouns = nullptr;
    // The words of a scale written with an amount of money ("$5 million", «€5 millones», "$1.2万",
    // «5 millions €»); none in a language whose spellers take no such word.
    const ScaleWords* scaleWords = nullptr;
    // The short numbers the language's speakers dial for a service, an "x" for any digit ("911"
    // in English, "110" and "123xx" in Chinese; ServiceNumbers.h): only these are read as one
    // after a word that announces a call ("call 911", "拨打110"; "call 120 customers" counts).
    std::span<const std::string_view> serviceNumbers = {};
    // The words around a number led by a zero that make it a part of a date or a time, a rank or a
    // count rather than a code ("05月", "第01集", «05 de mayo», "04時"); none in a language where
    // every such number is a code.
    const CodeWords* codeWords = nullptr;
    // The words right beside a plain number of four digits that make it a count rather than a
    // year ("1250 pupils"; "in 1990 dollars" stays a year); none in a language that says a year
    // as it says a count.
    const YearWords* yearWords = nullptr;
    // The names of the months a date written with one between its numbers may hold
    // ("05-Jan-2024", «05-ene-2024»); none in a language that reads no such date.
    const MonthWords* monthWords = nullptr;
    // The words right before two numbers of four digits joined by a hyphen that make them a
    // range ("pp. 2345-2367"), where they would be the two groups of a line or a card
    // ("1234-5678"); none in a language with no such words.
    const DigitGroupWords* digitGroupWords = nullptr;
    // The numbers the writing names a day or a festival by, with the words beside them that make
    // them its name ("618购物节", "315晚会"); none in a language that names no day so.
    const DayNameWords* dayNames = nullptr;
    // Whether two digits, with the text before them and the text right after them, name a year
    // whose century is left unsaid ("98年", "90后"; MandarinYears.h); none in a language that
    // names no year so.
    bool (*namesTwoDigitYear)(std::string_view digits, std::string_view before,
                              std::string_view after) = nullptr;
    // Whether a one, with the text before it and the text right after it, counts one day rather
    // than names a month's first ("1日3回"; JapaneseDayCounts.h); none in a language that writes
    // no day so.
    bool (*countsOneDay)(std::string_view before, std::string_view after) = nullptr;
    // Whether a number, with the text before it and the text right after it, counts hundredths
    // of a rate before 分 rather than minutes ("3割2分5厘"; JapaneseRates.h); none in a language
    // that writes no rate so.
    bool (*countsRateHundredths)(std::string_view before, std::string_view after) = nullptr;
    // The units written after a slash that make the amount before it a rate ("$9.99/mo", "60
    // words/minute", «15 €/heure», "8元/斤"; RateWords.h); none in a language that reads no rate.
    const RateWords* rateWords = nullptr;
    // The eras whose capital and a point before a year count it in the era ("H.30" 平成30年);
    // none in a language that writes no year so.
    std::span<const ImperialEra> eras = {};
    // The abbreviations of the word "number" before an amount ("No. 41", «n.º 5»); none in a
    // language that writes none.
    const NumberAbbreviations* numberAbbreviations = nullptr;
    // The names of the days of the week, whole or cut short, two of which a hyphen or a dash
    // joins into a span of days ("Mon-Fri", «lun.-ven.»); none in a language that reads none.
    const WeekdayWords* weekdays = nullptr;
    // The words that make a lone "s" after a number and a blank the plural of a decade or the
    // letter counted ("the 1950 s", "has 2 s."); none in a language whose numbers take no "s".
    const SecondsSymbolWords* secondsSymbol = nullptr;
    // Whether the text right after a number starts with a word that counts it, a measure word or a
    // counter ("32位", "5人"); none in a writing whose numbers take none.
    bool (*countedBy)(std::string_view after) = nullptr;
    // Whether days of the week in brackets name days wherever the brackets stand ("(日・月)",
    // "10:00～19:00(土日祝)"; BracketedWeekdays.h); false in a writing whose speller reads them
    // only after a date, or not at all.
    bool readsBracketedWeekdays = false;
    // The abbreviations of an era written after a year («63 a. C.», «14 apr. J.-C.»); none in a
    // language that reads none.
    const EraAbbreviations* eraAbbreviations = nullptr;
};

enum class Sign { none, minus, plus, plusOrMinus };

// The currencies whose signs the scanner knows: the common ones, every other sign of the currency
// block a country uses ("₽", "₺", "₡"), the baht's ("฿"), the dollars, pesos and reais
// written with letters before the dollar sign ("US$", "A$", "MX$", "R$"), and the złoty's letters
// ("zł"). `yen` is the sign ¥ (and ￥), which is the yen in Japan and the yuan in China: the
// speller's language decides. `rupee` is "₹" and "₨".
enum class Currency {
    dollar,
    euro,
    pound,
    yen,
    cent,
    rupee,
    won,
    colon,
    naira,
    shekel,
    dong,
    kip,
    tugrik,
    philippinePeso,
    guarani,
    hryvnia,
    cedi,
    tenge,
    turkishLira,
    manat,
    ruble,
    lari,
    bitcoin,
    som,
    usDollar,
    australianDollar,
    canadianDollar,
    newZealandDollar,
    hongKongDollar,
    singaporeDollar,
    taiwanDollar,
    mexicanPeso,
    brazilianReal,
    zloty,
    baht,
};

// A sign or symbol after the quantity: "%", "°", "°C" or "℃", "°F" or "℉".
enum class Unit { none, percent, degree, degreesCelsius, degreesFahrenheit };

// A unit of measure written as its symbol after a number ("5 km", "250g", "120 m²", "60 W"):
// what it measures, whichever symbol wrote it ("l" and "L" are both litres).
enum class Measure {
    microgram,
    milligram,
    gram,
    kilogram,
    tonne,
    ounce,
    pound,
    micrometre,
    millimetre,
    centimetre,
    metre,
    kilometre,
    inch,
    foot,
    yard,
    mile,
    squareCentimetre,
    squareMetre,
    squareKilometre,
    squareFoot,
    hectare,
    cubicCentimetre,
    cubicMetre,
    millilitre,
    centilitre,
    decilitre,
    litre,
    kilometresPerHour,
    metresPerSecond,
    milesPerHour,
    watt,
    kilowatt,
    megawatt,
    gigawatt,
    kilowattHour,
    volt,
    milliampHour,
    hertz,
    kilohertz,
    megahertz,
    gigahertz,
    kilocalorie,
    decibel,
    kilobyte,
    megabyte,
    gigabyte,
    terabyte,
    kilooctet,
    megaoctet,
    gigaoctet,
    teraoctet,
    millisecond,
    second,
    minute,
    hour,
};

// A unit's symbol after an amount, and the text it takes after the quantity as written, with
// the blank before it if there is one (" km", "g", " m²").
struct UnitSymbol {
    Measure measure = Measure::metre;
    std::string_view written;
};

// What the letters or the word of a scale written with an amount of money multiply it by
// ("$85k", "£1.5m", "3 M€", "$2bn", "$5 million", «€5 millones», "$1.2万"), its value the power
// of ten it stands for: the thousands every language counts in, and the myriads Chinese and
// Japanese count in too (万, 亿 or 億; 千万).
enum class Scale {
    thousand = 3,
    tenThousand = 4,
    million = 6,
    tenMillion = 7,
    hundredMillion = 8,
    billion = 9,
    trillion = 12,
    quadrillion = 15,
    quintillion = 18,
};

// The zeros the scale adds to a whole number ("$85k" is 85 and three zeros).
inline int zerosOf(Scale scale) {
    return static_cast<int>(scale);
}

// How the digits were drawn: as digits of a script ("7", "７", "٧"), raised ("x²"), lowered
// ("H₂O"), enclosed or marked ("①", "⑴", "⒈", "1️⃣"), or as a Roman numeral, a
// character
// ("Ⅻ") or capitals ("XII"). Only a raised number reads differently (a power after a letter or
// digit), and a Roman numeral in capitals by what it stands for (Amount::romanNumeral).
enum class NumeralStyle { plain, superscript, subscript, enclosed, roman };

// A fraction: a vulgar fraction character ("¾"), digits around a slash that make a fraction
// ("3/4", "3/2", "1/2,000") or around the fraction slash ("3⁄4").
struct Fraction {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
};

// The number itself.
struct Quantity {
    // The whole part's digits, the thousands separators dropped; empty when none is written
    // (".5", "½").
    std::string whole;
    // The digits after the decimal mark, when there is one.
    std::optional<std::string> decimals;
    // A fraction alone ("½", "3/4", "3/2") or after the whole part ("1½", "1 ½", "1 1/2").
    std::optional<Fraction> fraction;
    // Whether the whole part was written with thousands separators ("1,000", "10 000").
    bool grouped = false;
    NumeralStyle style = NumeralStyle::plain;
};

// A date written as Chinese and Japanese write it, each part followed by its mark: a four-digit
// year and 年, then one or two digits of the month and 月, then one or two of the day and 日 or
// 号 ("2024年", "2024年5月", "2024年5月1号"). A month or day is taken as written, whatever its
// value.
struct MarkedDate {
    std::optional<int> month;
    // Written only after a month.
    std::optional<int> day;
    // The text the date takes after the year's digits, its marks as written: "年", "年5月",
    // "年5月1号".
    std::string_view written;
};

// What a Roman numeral written in capitals stands for, as the words around it tell: the number
// of a part, a war, a chapter or a title ("World War II", «capítulo IV», "Super Bowl LVIII"), a
// monarch's or a pope's number after their name ("Elizabeth II", «Felipe VI», «Louis XIV»), a
// century («siglo XXI», «XXe siècle»), or the rank of the noun after it, an ordinal («la II
// Guerra Mundial», «la Ve République»).
enum class RomanNumeralUse { numbering, regnal, century, ordinal };

struct RomanNumeral {
    RomanNumeralUse use = RomanNumeralUse::numbering;
    // Whether the name before a regnal number is a woman's («Isabel II»: segunda).
    bool feminine = false;
};

// A rate: an amount of money or a count for each one of a unit written after a slash ("$9.99/mo",
// "60 words/minute", «1.200 €/mes», "8元/斤", "2000円/人"). The noun the amount counts may stand
// between it and the slash, as written (" words", "元"); the rate is no part of the amount's form,
// and a speller that reads it ends its reading at `end`.
struct Rate {
    // The unit after the slash, with the words the writing's language says it with.
    const RateWord* unit = nullptr;
    // Where the slash stands, and where the unit's word ends.
    std::size_t slash = 0;
    std::size_t end = 0;
};

// A quantity with what is written around it: a sign, a currency before or after it, a unit,
// and the letters that stand right after its digits.
struct Amount {
    Sign sign = Sign::none;
    Quantity quantity;
    std::optional<Currency> currency;
    bool currencyFirst = false;
    Unit unit = Unit::none;
    // Right after the digits (and before any currency or unit): the letters of an ordinal or
    // plural ending ("st" of "21st", "e" of "21e", "ème", "s" of "1990s", "D" of "3D"), drawn
    // raised or not ("ˢᵗ" of "1ˢᵗ", "ᵉʳ" of «1ᵉʳ»; plainEnding writes them plain), or an ordinal
    // indicator with or without a point before it ("º", "ª", ".º", ".ᵒ"); or a decade's plural
    // "s" after a stray blank, the blank with it (" s" of "the 1950 s"; isPluralS). It is no
    // part of the form: a speller that reads it as part of the number ends its reading after it.
    std::string_view suffix;
    // Whether an apostrophe before two digits stands for the century: before a decade's "s"
    // ("'80s"), or before a year of a century's first decade, which a zero leads ("'09"). The
    // apostrophe is part of the form.
    bool elidedCentury = false;
    // Whether its two digits name a year whose century the text leaves unsaid: after an apostrophe
    // a year of a century's first decade ("back in '09"), or, where the writing's words say so,
    // two digits before 年 that name a year or before 后 a generation ("98年", "90后"), or end a
    // span of years from a four-digit one ("1990-95年"). English
    // says it "oh nine", the other languages digit by digit, as they say a code.
    bool twoDigitYear = false;
    // Whether it is a code written with a leading zero (isZeroLed): it names rather than counts,
    // and every speller says it digit by digit, each zero said ("007", "0042", "02139"). The
    // words around it may make such a number a part of a date or a time, a rank or a count
    // instead (NumberWriting::codeWords: "05月", "第01集", «05 de mayo», "04時"); the ends of a
    // range are told by their shape alone.
    bool code = false;
    // Whether it is a plain whole number of four digits that counts rather than names a year, as
    // the writing's words say (NumberWriting::yearWords): the noun after it ("1250 pupils", "to
    // 1365 homes", "1500 dollars") or what a noun before it numbers ("page 1207"); not after a
    // word that sets it in time or makes it qualify a noun ("in 1990 dollars", "May 1999", "the
    // 1960 elections"). Only a language that says a year otherwise than a count (English) tells
    // them apart; its spellers say a number not so marked as they say a year.
    bool countsNoun = false;
    // Whether it is a day of the month whose name follows it on its line with no word between, in
    // a writing whose words name months (NumberWriting::codeWords): «el 1 marzo», «le 1 mars»,
    // «21 marzo». Spanish says the «de» the text leaves out (uno de marzo), French the first as
    // «premier»; a zero leading it makes no code («05 marzo»).
    bool dayBeforeMonthName = false;
    // Whether a one before 日 counts one day (いちにち) rather than names a month's first
    // (ついたち), as the writing's words around it say ("1日3回", "1日中"; "3月1日" names the
    // first).
    bool countsOneDay = false;
    // Whether a number before 分 counts hundredths of a rate (ぶ) rather than minutes (ふん), as
    // the writing's words around it say ("3割2分5厘", "5分5厘"; "3分" counts minutes).
    bool countsRateHundredths = false;
    // Whether it is a power: a raised whole number right after a letter or a digit, with no
    // sign, currency or unit ("x²", "10⁶").
    bool power = false;
    // When the amount is a year right before 年 (four digits with no sign, grouping, decimals,
    // fraction, currency or unit): the date it opens. Like the suffix it is no part of the
    // form: a speller that reads the date ends its reading after it (the form's end and the
    // size of what the date takes as written).
    std::optional<MarkedDate> markedDate;
    // For a Roman numeral written in capitals: what it stands for. Its value is the whole part,
    // an ordinal ending written after it («XXe», «Ier») its suffix.
    std::optional<RomanNumeral> romanNumeral;
    // The scale its letters or word give it ("$85k", "3 M€", "$5 million", "$1.2万"); they are
    // part of the form.
    std::optional<Scale> scale;
    // A unit's symbol after it ("5 km", "250g"), on an amount with no currency, unit sign or
    // scale, and none on a number after a letter. Like the suffix it is no part of the form
    // (the letters of "5km" are its suffix as well): a speller that names the unit ends its
    // reading after it, one that has no name for it reads the number as if it were not there.
    std::optional<UnitSymbol> unitSymbol;
    // A slash and a unit after it, past its unit's symbol or a noun it counts, that make it a rate
    // ("$9.99/mo", "5 km/day", "60 words/minute").
    std::optional<Rate> rate;
    // The era whose capital stands before it, with a point or with 年 after the year, which makes
    // it a year of that era ("H.30", "S.64", "H27年"); the letter and the point are part of the
    // form.
    const ImperialEra* era = nullptr;
    // The abbreviation of the word "number" before it and the blank after that, as written ("No.
    // ", «n.º »): part of the form, said as the writing's word for it (NumberAbbreviations.h).
    std::string_view numberAbbreviation;
    // A letter after one blank that the number counts rather than a unit's symbol, as the words
    // around it say ("has 2 s." two esses; SecondsSymbolWords.h): the blank and the letter as
    // written (" s"), no part of the form. A speller that names it ends its reading after it.
    std::string_view countedLetter;
    // The abbreviation of the era the year is counted in after it («63 a. C.», «siglo III a. C.»,
    // «14 apr. J.-C.»), and what the reading takes of the text after the form for it: the blank
    // and the abbreviation, save its last point where that ends the sentence («Nació en el 63 a.
    // C.»), which stays the text's. Like the suffix it is no part of the form.
    const EraAbbreviation* eraAfter = nullptr;
    std::string_view eraWritten;
};

// Whether an amount's suffix is the plural's "s", right after its digits ("1990s", "4s") or a
// decade's after a stray blank ("the 1950 s").
inline bool isPluralS(std::string_view suffix) {
    return suffix == "s" || suffix == " s";
}

// Whether the amount has the shape of a code written with a leading zero: a whole number of two
// or more digits that a zero leads, with no grouping, decimals, fraction, currency or unit, and
// neither a power nor an elided century ("007", "0042", "02139", "05" of "05月"). The scanner
// tells from the words around it whether it is one (Amount::code).
inline bool isZeroLed(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return quantity.whole.size() > 1 && quantity.whole.front() == '0' && !quantity.grouped &&
           !quantity.decimals && !quantity.fraction && !amount.currency &&
           amount.unit == Unit::none && !amount.elidedCentury && !amount.power;
}

// Whether the amount is a whole number as written, with nothing around it: no sign, currency,
// unit, grouping, decimals or fraction, and none drawn as a look-alike. Asked of most amounts a
// text holds, so inline.
inline bool isPlainWhole(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return amount.sign == Sign::none && !amount.currency && amount.unit == Unit::none &&
           !quantity.whole.empty() && !quantity.grouped && !quantity.decimals &&
           !quantity.fraction && quantity.style == NumeralStyle::plain;
}

// Two amounts with a dash between them that reads "to": an en dash in any spacing ("5–10"), a
// hyphen after a blank and right before the second number ("pages 5 -10"), a hyphen between two
// bare numbers that make a range ("20-30"), or a hyphen between amounts with the same currency
// or unit ("$5-$10", "5% - 10%"); or two counts of servings parted by a slash ("Serves 4/6").
// See NumberScanner.h for which pairs make one.
//
// Two bare numbers around a hyphen that make no range and that no other rule reads (they count
// down, "40-3", or name a model, "A330-300", "Boeing 737-800") are kept as one too, with `apart`:
// they are two numbers said apart, each as it reads alone, the hyphen kept between their words
// only where each is one word and the two are not heard as one number ("six-three"), a pause
// between them anywhere else ("forty, three"; never "forty-three").
//
// Where the hyphen between two numbers said apart stands: from the first number's end to the
// second's start.
struct ApartMark {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Range {
    Amount from;
    Amount to;
    // None for a range.
    std::optional<ApartMark> apart = std::nullopt;
    // For two numbers said apart, whether they name a model after its maker's name, one word a
    // capital opens ("Boeing 737-800"): a language that says a model's number digit by digit says
    // the first so («siete tres siete ochocientos»).
    bool model = false;
};

// Two counts of a game, a match or a set with a hyphen, a dash or a colon between them, said as
// the two counts in their order whichever is larger ("lost 1-2", "6-4, 3-6, 7-5", "比分2:2"):
// never a range; or the two terms of a ratio parted by a colon ("a ratio of 2:3", "比例为2:3").
// See NumberScanner.h for which pairs make one. The digits as written.
struct Score {
    std::string first;
    std::string second;
    // The mark between them as written, with the blanks around it ("-", ":", " – "): a reader
    // that says no word for it keeps it, as the pause between the counts.
    std::string_view mark;
    // Whether a word beside the pair names it a ratio: said as a ratio is ("two to three",
    // «deux pour trois», 二比三, さんたいいち) rather than as a game's counts.
    bool ratio = false;
};

// What a part out of a whole written with a slash counts: a mark out of the most a test gives
// ("Il a obtenu 10/20"), a share of the group named after it ("9/10 dentists agree"), a time out
// of the time there is ("24h/24", "7j/7"), or a place in a series a heading numbers ("Question
// 7/20:", «Pregunta 4/20»), said with the language's word for it ("seven of twenty", «cuatro de
// veinte», «quatre sur vingt»).
enum class OutOfUse { mark, share, rate, place };

// A part out of a whole: "dix sur vingt", "nine out of ten", "vingt-quatre heures sur
// vingt-quatre". See NumberScanner.h for which pairs make one. The digits as written.
struct OutOf {
    std::string part;
    std::string whole;
    OutOfUse use = OutOfUse::mark;
    // For a rate, the letters of its unit of time after the part, as written ("h", "j"); a
    // language's OutOfWords name it.
    std::string_view unitLetters;
};

enum class Meridiem { none, am, pm };

// A time of day: "9:00", "10:05:30", "14h30", with a.m. or p.m. after it ("9:00 a.m."); or a span
// of hours and minutes each written with its unit's letters ("12h02m", "1h30min", "2h 15m").
struct ClockTime {
    int hours = 0;
    int minutes = 0;
    std::optional<int> seconds;
    Meridiem meridiem = Meridiem::none;
    // The meridiem as written after the digits, with the blank before it if there is one ("am",
    // " a.m.", " PM"); empty when there is none.
    std::string_view meridiemAsWritten;
    // Whether it was written with "h" between the hours and the minutes, as French does.
    bool hourMark = false;
    // Whether the minutes carry their unit's letters too, and the seconds after them if written
    // ("12h02m", "3h05min", "02h 00m 00s"): how long something lasts, said as hours, minutes
    // and seconds, not a time of day. Its hours may pass 24.
    bool span = false;
};

// The offset of a time zone from universal time, written right after "UTC" or "GMT": its sign,
// hours and minutes ("GMT-5", "UTC+5:30", "UTC+05:45"). The letters are the text's, left as
// written before the form.
struct ZoneOffset {
    Sign sign = Sign::plus;
    int hours = 0;
    int minutes = 0;
};

// The hours and minutes of the offset as a clock's ("+5:30": five thirty).
inline ClockTime clockTimeOf(const ZoneOffset& zone) {
    ClockTime time;
    time.hours = zone.hours;
    time.minutes = zone.minutes;
    return time;
}

// The first end of a range and the dash after it, where the ends are more than two amounts:
// clock times ("9:00-18:00", "9:00 – 18:00"), numbers that carry the same counter, unit or
// letters ("1000円-2000円", "9h-18h", "5 kg-10 kg"), or dates written with marks
// ("3月8日-3月10日", "3月8日-10日"). The form spans the first end, the dash and the blank around
// it; the second end is the form that follows, read in place. A speller reads the first end, the
// text from the form's start to `firstEnd`, as it reads that text on its own, then its word for
// "to".
struct RangeOpening {
    std::size_t firstEnd = 0;
    // The first end's clock time, when both ends are clock times.
    std::optional<ClockTime> firstTime;
};

// Which parts of a date are written: all three; a day and a month with no year, where the words
// around two numbers make them a date ("el 15/11", "on 3/4"); or a year and a month with no day
// ("2019-07", "2020/08").
enum class DateParts { yearMonthDay, monthAndDay, yearAndMonth };

// A date of three numbers: "2024-05-06", "2024/5/6", "05/06/2024", "6.5.2024". The order of
// day and month follows the writing's date order unless the values allow only one. A date of
// two numbers keeps what it has: a day and a month leave the year 0 and its digits empty, a year
// and a month leave the day 1, which no speller says.
struct Date {
    int year = 0;
    int month = 1;
    int day = 1;
    // The year's digits as written ("2024").
    std::string yearDigits;
    bool yearFirst = false;
    DateParts parts = DateParts::yearMonthDay;
    // Whether a day and a month were written day first in a writing that puts the month first,
    // the only order their numbers allow ("27/3" in English): said so, "the twenty-seventh of
    // March".
    bool dayWrittenFirst = false;
    // The era whose capital stands before the year, which counts the year in the era ("R5.10.1":
    // the fifth year of Reiwa, `year` 5); the capital and a point after it are part of the form.
    const ImperialEra* era = nullptr;
};

// A telephone number: its digit groups as written, with "+" before the country code. A postcode
// with its extension or after a word that announces one ("02139-4307", "邮编200030") is kept as
// one too, since it is said as a telephone number's groups are, digit by digit, and so are
// groups of four digits that name a line or a card ("1234-5678", "1234-5678-9012-3456"). A
// number spelt with letters on the dial keeps its letters as groups of their own, as written
// ("1-800-CALL-NOW": "1", "800", "CALL", "NOW"; see isDialWord). So is a code one keys in that
// a noun before it names, in its groups ("验证码是825301", "取件码为5-1-2038").
struct Telephone {
    bool international = false;
    std::vector<std::string> groups;
    // Whether it is a short number dialled for a service, one group of three or five digits
    // ("110", "911", "12306"): French says it as one number («le cent douze»), where other
    // languages read it digit by digit.
    bool service = false;
};

// Whether a telephone number's group is a word spelt on the dial ("CALL" of "1-800-CALL-NOW"),
// written with letters, rather than digits.
inline bool isDialWord(std::string_view group) {
    return !group.empty() && (group.front() < '0' || group.front() > '9');
}

// Whether a word spelt on the dial stands among a telephone number's groups before the one at
// the index: from the first word on, the groups are said on without a pause ("1-877-KARS-4-KIDS"
// one eight seven seven, kars four kids).
inline bool followsDialWord(const Telephone& telephone, std::size_t index) {
    return std::any_of(telephone.groups.begin(),
                       telephone.groups.begin() + static_cast<std::ptrdiff_t>(index),
                       [](const std::string& group) { return isDialWord(group); });
}

// Numbers joined by points or slashes that make no amount, date or fraction: a version
// ("1.2.3", "v1.2.3", with `versionMark` for the "v"), a network address ("192.168.0.1", with
// `networkAddress`), or numbers on either side of a slash ("24/7", "9/11"); with the sign of a
// unit after them, as an amount takes one ("1.5.5%"). Two numbers joined by a hyphen that name a
// shop ("7-11便利店") are one too, with "-" as the separator, and numbers parted by middle dots
// that name a day or an event ("3·15", "9·11事件"), with `middleDot` as the separator whichever
// of the writing's dots wrote them; so is a number the writing names a day by, written without
// dots beside a word that makes it the name, one part ("618购物节", "315晚会").
inline constexpr char32_t middleDot = 0xB7;

struct NumberSequence {
    std::vector<std::string> parts;
    char32_t separator = U'.';
    bool versionMark = false;
    // Whether the numbers are the four of a network address, each from 0 to 255, which are said
    // with the language's word for the dot between them ("10.1.1.254").
    bool networkAddress = false;
    // Whether two numbers parted by a slash name a reference, a file or a case, as a first a
    // hundred times the second or more does, which no fraction is ("Reference 512/3", «el
    // expediente 345/2»): said as written, with the slash's word between them ("five hundred
    // twelve slash three", «barra», «barre»).
    bool reference = false;
    Unit unit = Unit::none;
};

// What an e-mail or web address is written with between its letters and digits: ".", "@", "/",
// "-", "_", ":", "?", "=", "&", "#", "~", "+" and "%". Each language has a word for each
// (WebAddressWords.h).
enum class WebAddressMark {
    dot,
    at,
    slash,
    hyphen,
    underscore,
    colon,
    questionMark,
    equals,
    ampersand,
    hash,
    tilde,
    plus,
    percent,
};

// How a piece of a web address is said: letters a listener hears as a word, said as written
// ("mail", "shop"); letters spelt one by one ("ng", "www", "uk"); digits said one by one
// ("2024"); or a mark.
enum class WebAddressPieceKind { word, spelt, digits, mark };

struct WebAddressPiece {
    WebAddressPieceKind kind = WebAddressPieceKind::word;
    // The letters or the digits as written (ASCII); empty for a mark.
    std::string_view written;
    WebAddressMark mark = WebAddressMark::dot;
};

// An e-mail or web address ("jo.ng2024@mail.com", "https://shop24.com/sale"): the pieces it is
// said as, in their order. A scheme the listener's browser adds ("https://") and a slash that
// ends the address are part of the form and said in no piece. See NumberScanner.h for what makes
// one.
struct WebAddress {
    std::vector<WebAddressPiece> pieces;
};

// Whether digits as the records keep them are all zeros ("0", "000").
inline bool isAllZeros(std::string_view digits) {
    return digits.find_first_not_of('0') == std::string_view::npos;
}

// Whether they are one, leading zeros aside ("1", "01"): a count that takes the singular.
inline bool isOne(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first != std::string_view::npos && digits.substr(first) == "1";
}

// Whether they are a decade's: two or four digits ending in a zero, not all zeros ("60" of
// "'60s", "1990" of "1990s").
inline bool isDecade(std::string_view digits) {
    return (digits.size() == 2 || digits.size() == 4) && digits.back() == '0' &&
           !isAllZeros(digits);
}

// Whether a number said after these digits would be heard as their lower digits: they end in at
// least as many zeros as it has digits ("250" then "3" is heard as 253, "200" then "30" as 230;
// not "24" then "7", nor "50" then "50"). Ten before a digit is heard so only in a language that
// says its teens as ten and a digit (`tenTakesADigit`: French «dix-sept»; not "ten three").
// Between two such numbers a reader says the mark that parts them.
inline bool takesAsLowerDigits(std::string_view digits, std::string_view next,
                               bool tenTakesADigit) {
    const std::size_t lastNonZero = digits.find_last_not_of('0');
    const std::size_t zeros =
        lastNonZero == std::string_view::npos ? 0 : digits.size() - lastNonZero - 1;
    if (digits == "10" && next.size() == 1 && !tenTakesADigit) {
        return false;
    }
    return !next.empty() && zeros >= next.size();
}

// A sign of arithmetic between two numbers: "+", "−", "×" (or "x" or "*" between digits), "÷",
// "=" and "±" ("2 + 2 = 4", "10 − 3 = 7", "5×6=30", "5 ± 0.2"), or of comparison: ">", "<", "≥"
// ("≧", "⩾"), "≤" ("≦", "⩽") and "≠" ("x > 5", "y ≤ 3"). `by` is the times sign between the
// sides of what is measured ("5 × 10 cm", "1920x1080"); `times` any other ("5×6=30", "10×1024").
enum class Operation {
    plus,
    minus,
    times,
    by,
    dividedBy,
    equals,
    plusOrMinus,
    greaterThan,
    lessThan,
    greaterThanOrEqual,
    lessThanOrEqual,
    notEqual,
};

// Whether the sign states how its two sides relate, as "=" and the signs of comparison do: an
// expression that holds one is an equation or an inequality, whose terms may be letters.
inline bool relates(Operation operation) {
    switch (operation) {
        case Operation::equals:
        case Operation::greaterThan:
        case Operation::lessThan:
        case Operation::greaterThanOrEqual:
        case Operation::lessThanOrEqual:
        case Operation::notEqual:
            return true;
        default:
            return false;
    }
}

// A term of an arithmetic expression: a number, or a letter that stands for one, with the sign of
// arithmetic before it and the root sign over it ("2", "+ x", "= 4", "√16", "2x").
struct Operand {
    // None for the first term of an expression that opens with its number.
    std::optional<Operation> operation;
    // Whether the root sign stands right before the number ("√16"), and the sign written right
    // before the root, which opens the term ("-√3": minus the square root of three).
    bool squareRoot = false;
    Sign signBeforeRoot = Sign::none;
    // The number, with its sign, currency, unit and unit's symbol; none for a letter alone.
    std::optional<Amount> number;
    // The power the number is raised to, drawn raised right after it with its raised sign or
    // none ("²³" of "10²³", "⁻¹⁹" of "10⁻¹⁹"): an amount whose `power` is set; none for none.
    std::optional<Amount> exponent;
    // A letter that stands for a number, alone ("x" of "x + 2 = 5") or after the number that
    // multiplies it ("x" of "2x"), as written; empty for none.
    std::string_view letter;
    // Where its number stands, as an amount's form does (the unit's symbol and the letter after it
    // follow `end`), or its letter alone.
    std::size_t start = 0;
    std::size_t end = 0;
};

// Numbers joined by signs of arithmetic ("2 + 2 = 4", "5×6=30", "√16", "+ 2 = 5" after "x"). See
// NumberScanner.h for which make one.
struct Expression {
    std::vector<Operand> operands;
    // Whether it is a bound alone: a sign of comparison with no term before it and the one term
    // after it ("Ages ≥ 18", "≤ 3 kg", "stayed < 2%"), said as the language says a bound ("at
    // least eighteen", «al menos dieciocho», じゅうはちいじょう, "less than two percent").
    bool bound = false;
};

// Two days of the week joined by a hyphen or a dash, written as their names whole or cut short
// ("Mon-Fri", «lun.-ven.», "Monday-Friday"): the span from the first to the last, said as the
// writing's language says one ("Monday to Friday", «du lundi au vendredi»). See NumberScanner.h
// for which make one. The days from Monday, 0, to Sunday, 6.
struct DayRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

// The public holiday among the days of the week in brackets (祝): its number after Sunday's.
inline constexpr std::size_t publicHoliday = 7;

// One day in brackets after the first: from Monday, 0, to Sunday, 6, or the public holiday.
struct BracketedDay {
    std::size_t day = 0;
};

// Days of the week in brackets, as Japanese writes them after a date, a time, a word or nothing
// ("3/4（火）", "(日・月)", "10:00～19:00(土日祝)", "(月〜金)"): one day, days listed, or a range
// from the first to the second, said as the language names them (BracketedWeekdays.h). The text
// from `start` to `nameStart` (a blank and the opening bracket) and from `nameEnd` to `end` (the
// closing bracket) stands as written, the days' names between them.
struct BracketedWeekday {
    // From Monday, 0, to Sunday, 6, or publicHoliday: the first day named.
    std::size_t day = 0;
    // The days after the first, in their order: one after a range mark, the last day of the
    // range; any number listed, after middle dots or commas or right after the one before.
    std::vector<BracketedDay> more;
    // Whether the days are a range, from the first to the one after it.
    bool range = false;
    // Whether a day's name is written out beyond its letter: a day's with 曜 or 曜日, the
    // holiday's with 日 ("(日曜)", "(祝日)").
    bool writtenOut = false;
    std::size_t start = 0;
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t end = 0;
};

// A heart drawn with a less-than sign and a three ("I <3 you", "ありがとう<3"): no number, and
// nothing a newsreader says aloud, so every speller reads it as nothing. See NumberScanner.h for
// which make one.
struct Heart {};

// One number found in the text, with its byte span.
struct NumberForm {
    std::size_t start = 0;
    std::size_t end = 0;
    std::variant<Amount, Range, ClockTime, Date, Telephone, NumberSequence, RangeOpening, Score,
                 OutOf, Expression, WebAddress, DayRange, ZoneOffset, BracketedWeekday, Heart>
        value;
    // Whether a letter stands right before it ("A4", "x²"), or a hyphen after a letter
    // ("COVID-19"): such a number is part of a name or code, and takes no sign.
    bool afterLetter = false;
};

// The rate after an amount, or after the second amount of a range; none for any other form.
inline const Rate* rateOf(const NumberForm& form) {
    const auto* range = std::get_if<Range>(&form.value);
    const auto* amount = range != nullptr ? &range->to : std::get_if<Amount>(&form.value);
    return amount != nullptr && amount->rate ? &*amount->rate : nullptr;
}

// Whether a rate's form counts money: its amount, or either amount of its range, has a currency.
inline bool ratesMoney(const NumberForm& form) {
    if (const auto* range = std::get_if<Range>(&form.value)) {
        return range->from.currency || range->to.currency;
    }
    const auto* amount = std::get_if<Amount>(&form.value);
    return amount != nullptr && amount->currency;
}

}  // namespace sonavex::Numbers
