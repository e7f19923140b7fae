#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

// What Spanish and French share when they read numbers: both write the decimal comma and the
// day before the month, both part their words from letters, and both read an amount, a range,
// a telephone number and a sequence alike, only with their own words; a number led by a zero
// digit by digit («007»: cero cero siete) unless it is a day before its month. Each language brings
// its words as data (RomanceNumberWords) and the few readings that differ in shape: its cardinal in
// each agreement, the noun a number counts, ordinals, clock times, dates and the groups of a
// telephone number. Pure; any thread.
namespace sonavex::Numbers {

// How a number agrees with what follows it: said on its own ("veintiuno"), before a masculine
// noun ("veintiún años") or before a feminine one ("veintiuna personas"). French says a
// number on its own as before a masculine noun.
enum class Agreement { standalone, masculine, feminine };

// Whether what follows a number may be a noun it counts: letters on the number's line, other
// than a single capital letter, which names rather than counts («apartamento 21 B»). A number
// before a line break, punctuation, a digit, a symbol or the text's end is said on its own.
bool mayBeCountedNoun(const WordAfterNumber& after);

// A word in lower case, to look it up in a language's tables: copied as it is when none of its
// letters is upper case, as nearly every word after a number is, without a full case mapping.
std::string lowercaseWord(std::string_view word);

// The word that ends before the offset, after the blanks before it on its line: its letters as
// written and where they start; an empty word when something else stands there, or a line
// break does (a word on the line before names nothing of the number).
struct WordBefore {
    std::string_view word;
    std::size_t start = 0;
};
WordBefore wordBefore(std::string_view text, std::size_t offset);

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
    // The word between a score's counts («dos a uno», «deux à un»).
    std::string_view scoreTo;
    // A part out of a whole parted by a slash: a mark or a rate is said with `over` between them
    // («diez sobre veinte», «vingt-quatre heures sur vingt-quatre»); a share with `shareOf` («nueve
    // de cada diez dentistas»), or, where `shareNamesNounFirst`, with the noun said after the part
    // («neuf dentistes sur dix»).
    std::string_view shareOf;
    bool shareNamesNounFirst;
    // Between two numbers parted by a slash where the second would be heard as the first one's
    // lower digits («doscientos cincuenta barra tres»), and whether ten and a digit are heard as
    // one number, as French says its teens («dix-sept»; Spanish «diecisiete»).
    std::string_view slash;
    bool tenTakesADigit;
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
    // A raised number after a letter or a digit: a power.
    std::string_view squared;
    std::string_view cubed;
    std::string_view toThePower;
    // The digits as they are counted one by one.
    std::array<std::string_view, 10> countingDigits;
    // The months' names from January, and the word between a day and its month («de»; none in
    // French): a day written with a leading zero before them is said as its number («05 de
    // mayo»: cinco de mayo), where any other number led by a zero is said digit by digit.
    std::span<const std::string_view, 12> months;
    std::string_view beforeMonth;
    // Whether a short service number is said as one number («le cent douze») rather than digit
    // by digit («uno uno dos»).
    bool serviceNumberWhole;
    std::span<const RomanceCurrencyWords> currencies;
    std::span<const RomanceFractionPart> fractionParts;
    // Whether a half alone is said with "one" («un demi») rather than without («medio»).
    bool halfAloneTakesOne;
    // Whether a counted noun is plural from two on only (French) rather than for all but one.
    bool pluralFromTwo;
    // Between an amount of money and its minor unit, which is then named («tres euros con
    // veinte céntimos»); empty where the minor amount is said alone («trois euros vingt»).
    std::string_view minorUnitJoin;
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
    std::string_view of;
    std::string_view ofElided;
};

// The largest value read as one number; beyond it a number is read digit by digit.
inline constexpr std::int64_t largestRomanceNumber = 999'999'999'999;

// The value of digits up to largestRomanceNumber, none beyond.
std::optional<std::int64_t> romanceNumberValue(std::string_view digits);

class RomanceNumberSpeller : public NumberSpeller {
  public:
    NumberWriting writing() const final;
    bool partsWordsFromLetters() const final;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const final;

  protected:
    RomanceNumberSpeller(const RomanceNumberWords& words, const RomanNumeralWords& romanNumerals,
                         const RomanceUnitWords& units, const ScaleNouns& scaleNouns)
        : words_(words), romanNumerals_(romanNumerals), units_(units), scaleNouns_(scaleNouns) {}

    // The value's words appended, in the agreement asked.
    virtual void appendCardinal(std::string& words, std::int64_t value,
                                Agreement agreement) const = 0;
    // Whether the value's words change with its agreement; a value whose words do not is read
    // without a look at what follows it.
    virtual bool wordsAgree(std::int64_t value) const = 0;
    // How a number that ends at `end` agrees with what follows it on its line.
    virtual Agreement agreementAfter(std::string_view text, std::size_t end) const = 0;
    // How a number at `start` agrees with the article before it, which names its noun whether
    // the noun is said or left unsaid («las 21 llegaron», «a la 1»: the hour, una); standalone
    // where no article says, and then the word after the number decides.
    virtual Agreement agreementBefore(std::string_view text, std::size_t start) const;
    // The ordinal of a value written with the suffix (the letters or indicator right after
    // its digits), or none when the suffix makes no ordinal of that value; `end` is where the
    // suffix ends.
    virtual std::optional<std::string> ordinal(std::int64_t value, std::string_view suffix,
                                               std::string_view text, std::size_t end) const = 0;
    // A monarch's or a pope's number after their name, written as a Roman numeral («Felipe VI»,
    // «Louis XIV», «François Ier»); `feminine` for a woman's name («Isabel II»).
    virtual std::string regnalNumber(std::int64_t value, bool feminine) const = 0;
    // The ordinal of a Roman numeral that ranks the noun after it, in the agreement that noun
    // asks («la II Guerra Mundial»: segunda, «el III Congreso»: tercer, «la V République»:
    // cinquième).
    virtual std::string rankingOrdinal(std::int64_t value, Agreement agreement) const = 0;
    virtual std::string clockTime(const ClockTime& time) const = 0;
    // A date found at `start` in the text.
    virtual std::string date(const Date& date, std::string_view text, std::size_t start) const = 0;
    // One group of a telephone number after the country code.
    virtual std::string telephoneGroup(std::string_view digits) const = 0;

    // Digits one by one, in their counting words.
    std::string countedDigits(std::string_view digits) const;
    // Digits read as one number said on its own, or digit by digit beyond the words or with a
    // leading zero.
    std::string standaloneNumber(std::string_view digits) const;

  private:
    SpelledNumber spellAmount(const Amount& amount, const NumberForm& form,
                              std::string_view text) const;
    SpelledNumber spellRomanNumeral(const Amount& amount, const NumberForm& form,
                                    std::string_view text) const;
    // Each of these appends its words after a blank when words stand before them.
    void appendAmount(std::string& words, const Amount& amount, Agreement agreement) const;
    void appendQuantity(std::string& words, const Quantity& quantity, Agreement agreement) const;
    void appendFraction(std::string& words, const Quantity& quantity, Agreement agreement) const;
    void appendDecimals(std::string& words, std::string_view decimals) const;
    void appendMoney(std::string& words, const Quantity& quantity,
                     const RomanceCurrencyWords& currency) const;
    void appendScaled(std::string& words, const Amount& amount,
                      const RomanceCurrencyWords* currency) const;
    void appendMeasured(std::string& words, const Quantity& quantity,
                        const RomanceMeasureWords& measure) const;
    // The words of the unit whose symbol follows the amount, none when the language has none.
    const RomanceMeasureWords* namedMeasure(const Amount& amount) const;
    // Where the reading of a form whose last amount is this one ends: after the symbol of a unit
    // it names.
    std::size_t readingEnd(const Amount& amount, std::size_t formEnd) const;
    void appendUnit(std::string& words, const Amount& amount) const;
    void appendUnit(std::string& words, Unit unit, bool plural) const;
    void appendInteger(std::string& words, std::string_view digits, Agreement agreement) const;
    void appendCountedDigits(std::string& words, std::string_view digits) const;
    bool dayBeforeMonth(std::string_view text, std::size_t end) const;
    std::string powerWords(const Quantity& quantity) const;
    std::string rangeWords(const Range& range, const NumberForm& form, std::string_view text) const;
    std::string rangeOpeningWords(const RangeOpening& opening, const NumberForm& form,
                                  std::string_view text) const;
    // «entre» … «y» after «entre», `rangeTo` elsewhere.
    std::string_view rangeWord(const NumberForm& form, std::string_view text) const;
    std::string scoreWords(const Score& score) const;
    SpelledNumber outOfWords(const OutOf& outOf, const NumberForm& form,
                             std::string_view text) const;
    std::string telephoneWords(const Telephone& telephone) const;
    std::string sequenceWords(const NumberSequence& sequence) const;
    std::string_view signWords(Sign sign) const;

    const RomanceNumberWords& words_;
    const RomanNumeralWords& romanNumerals_;
    const RomanceUnitWords& units_;
    const ScaleNouns& scaleNouns_;
};

}  // namespace sonavex::Numbers
