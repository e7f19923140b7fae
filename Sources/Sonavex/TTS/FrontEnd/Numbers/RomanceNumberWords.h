#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

// The records a Romance language's tables fill (SpanishNumberWords.h, FrenchNumberWords.h,
// SpanishUnitWords.h, FrenchUnitWords.h) and RomanceNumberSpeller reads them with: the words of
// signs, marks, currencies, fractions, units and scales, and how a number agrees with the noun
// after it. Records only, below both the tables and the speller; any thread.
namespace sonavex::Numbers {

struct ArithmeticWords;
struct WebAddressWords;

// How a number agrees with what follows it: said on its own ("veintiuno"), before a masculine
// noun ("veintiún años") or before a feminine one ("veintiuna personas"). French says a
// number on its own as before a masculine noun.
enum class Agreement { standalone, masculine, feminine };

// A currency's words in one language.
struct RomanceCurrencyWords {
    Currency currency;
    std::string_view one;
    std::string_view many;
    // After a round million or milliard («un millón de euros», «un million d'euros»).
    std::string_view ofMany;
    bool feminine;
    // The hundredth part, read for an amount with two decimals; empty for none.
    std::string_view minorOne;
    std::string_view minorMany;
};

// The name of one part of a whole split into `denominator` parts: one part, before a feminine
// noun (empty when the same), several parts.
struct RomanceFractionPart {
    std::int64_t denominator;
    std::string_view one;
    std::string_view oneFeminine;
    std::string_view many;
};

// The words one language reads numbers with.
struct RomanceNumberWords {
    std::string_view minus;
    std::string_view plus;
    std::string_view plusOrMinus;
    std::string_view decimalMark;
    std::string_view percent;
    // Between a whole and its fraction («uno y medio»), and between the ends of a range.
    std::string_view fractionAnd;
    std::string_view rangeTo;
    // Before a range of clock times that no word before it opens («de nueve a dieciocho», «de
    // neuf heures à dix-huit heures»), and the words that open one already, after which it is
    // not said («desde», «entre», «las», «dès»).
    std::string_view rangeFrom;
    std::span<const std::string_view> wordsOpeningRange;
    // The word before a range that makes its ends "between" them, maybe with one of the articles
    // after it («entre las 9:00-18:00»), and the word between the ends then («entre quince y
    // veinte», «entre dix et quinze»), said instead of `rangeTo`.
    std::string_view between;
    std::span<const std::string_view> articlesAfterBetween;
    std::string_view betweenAnd;
    // What the language writes around two numbers that tells what the pair is (PairWords.h).
    const PairWords* pairWords;
    // What the language says an e-mail or web address with (WebAddressWords.h).
    const WebAddressWords* webAddressWords;
    // The word between a score's counts («dos a uno», «deux à un»), and between a ratio's terms
    // («dos a tres», «deux pour trois»).
    std::string_view scoreTo;
    std::string_view ratioTo;
    // A part out of a whole parted by a slash: a mark or a rate is said with `over` between them
    // («diez sobre veinte», «vingt-quatre heures sur vingt-quatre»); a share with `shareOf` («nueve
    // de cada diez dentistas»), or, where `shareNamesNounFirst`, with the noun said after the part
    // («neuf dentistes sur dix»); a place in a series with `placeOf` («cuatro de veinte», «quatre
    // sur vingt»).
    std::string_view shareOf;
    bool shareNamesNounFirst;
    std::string_view placeOf;
    // Between two numbers parted by a slash where the second would be heard as the first one's
    // lower digits («doscientos cincuenta barra tres»), between the two numbers of a reference
    // where they would not be («quinientos doce barra tres», «cinq cent douze barre trois»), and
    // how the words of a number run on into
    // the next number's (NumbersSaidApart.h): whether ten and a digit are heard as one number, as
    // French says its teens («dix-sept»; Spanish «diecisiete»), «cent», «mille» and «mil» said
    // without a one, «soixante» and «quatre-vingts» before a teen.
    std::string_view slash;
    std::string_view referenceSlash;
    NumberRunOn runOn;
    // The short numbers dialled for a service (ServiceNumbers.h).
    std::span<const std::string_view> serviceNumbers;
    // Between the numerator and the denominator of a fraction without a name («cinco sobre
    // trece»).
    std::string_view over;
    std::string_view degreeOne;
    std::string_view degreeMany;
    std::string_view celsius;
    std::string_view fahrenheit;
    std::string_view version;
    std::string_view point;
    // Between the numbers of a network address («diez punto uno punto uno punto dos cinco
    // cuatro»).
    std::string_view dot;
    // A raised number after a letter or a digit: a power.
    std::string_view squared;
    std::string_view cubed;
    std::string_view toThePower;
    // The digits as they are counted one by one.
    std::array<std::string_view, 10> countingDigits;
    // Whether a short service number is said as one number («le cent douze») rather than digit
    // by digit («uno uno dos»).
    bool serviceNumberWhole;
    // Whether a model's number after its maker's name is said digit by digit («el Boeing siete
    // tres siete, ochocientos»; Range::model) rather than as the number it is.
    bool modelNumberDigitByDigit;
    std::span<const RomanceCurrencyWords> currencies;
    std::span<const RomanceFractionPart> fractionParts;
    // The name of the parts of a whole the table holds none for, for one part or many, before a
    // feminine noun or not, where the language names them («quinceavo», «cuarentavas partes»,
    // «trentième», «quinzièmes»); empty where it names none, and the fraction is said with
    // `over` («uno sobre ciento veinte»). The numerator agrees with the noun where the name does.
    std::string (*partName)(std::int64_t denominator, bool many, bool feminine);
    // Whether a half alone is said with "one" («un demi») rather than without («medio»).
    bool halfAloneTakesOne;
    // Whether a counted noun is plural from two on only (French) rather than for all but one.
    bool pluralFromTwo;
    // Between an amount of money and its minor unit, which is then named («tres euros con
    // veinte céntimos»); empty where the minor amount is said alone («trois euros vingt»).
    std::string_view minorUnitJoin;
    // The words of the signs of arithmetic (ArithmeticWords.h), and the units a slash after an
    // amount makes it a rate of, with their words (RateWords.h).
    const ArithmeticWords* arithmetic;
    const RateWords* rates;
    // The abbreviations of the word for a number and that word («n.º» número, «n°» numéro;
    // NumberAbbreviations.h).
    const NumberAbbreviations* numberAbbreviations;
    // The days of the week a span of days is written with, and how it is said («du lundi au
    // vendredi»; WeekdayWords.h).
    const WeekdayWords* weekdays;
    // The abbreviations of an era after a year, and how each is said («a. C.» antes de Cristo;
    // EraAbbreviations.h).
    const EraAbbreviations* eraAbbreviations;
};

// A unit's words in one language, said after a number written with its symbol («5 km»: cinco
// kilómetros): for one, for many, and the gender the number agrees with.
struct RomanceMeasureWords {
    Measure measure;
    std::string_view one;
    std::string_view many;
    bool feminine;
    // Whether "de" before it loses its vowel («un quart d'heure»).
    bool elides;
};

// A scale's words after a number of money written with its letters («3 M€»: tres millones de
// euros): for exactly one («un millón», «mil»), after another number below the plural («un
// virgule cinq million»), in the plural; and whether the currency after it takes "de"
// («millones de euros», but «mil euros»).
struct RomanceScaleWords {
    Scale scale;
    std::string_view single;
    std::string_view one;
    std::string_view many;
    bool takesOf;
};

// What one language names after a number: the units whose symbols it reads, the scales of
// money, and the "de" that parts a fraction below one from its unit («tres cuartos de hora»),
// with its elided form («un quart d'heure»). A unit the language has no words for is left as
// written, after the number read as if it were not there.
struct RomanceUnitWords {
    std::span<const RomanceMeasureWords> measures;
    std::span<const RomanceScaleWords> scales;
    // The words of a scale the language writes with an amount of money, which the scanner takes
    // as its scale (ScaleWords.h: «€5 millones», «5 millions €»).
    const ScaleWords* scaleWords;
    std::string_view of;
    std::string_view ofElided;
};

}  // namespace sonavex::Numbers
