#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Text/NumberParsing.h"

#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

// What Spanish and French share when they read numbers: both write the decimal comma and the
// day before the month, both part their words from letters, and both read an amount, a range,
// a telephone number, a sequence, arithmetic («dos más dos es igual a cuatro», «cinq fois six
// égale trente») and a rate («mil doscientos euros al mes», «quinze euros de l'heure») alike,
// only with their own words; a code the scanner found
// digit by digit («007»: cero cero siete; a day before its month is none). Each language brings
// its words as data (RomanceNumberWords) and the few readings that differ in shape: its cardinal in
// each agreement, the noun a number counts, ordinals, clock times, dates and the groups of a
// telephone number. Pure; any thread.
namespace sonavex::Numbers {

// Whether what follows a number may be a noun it counts: letters on the number's line, other
// than a single capital letter, which names rather than counts («apartamento 21 B»). A number
// before a line break, punctuation, a digit, a symbol or the text's end is said on its own.
bool mayBeCountedNoun(const WordAfterNumber& after);

// The word that ends before the offset, after the blanks before it on its line: its letters as
// written and where they start; an empty word when something else stands there, or a line
// break does (a word on the line before names nothing of the number).
struct WordBefore {
    std::string_view word;
    std::size_t start = 0;
};
WordBefore wordBefore(std::string_view text, std::size_t offset);

// The largest value read as one number; beyond it a number is read digit by digit.
inline constexpr std::int64_t largestRomanceNumber = 999'999'999'999'999'999;
// The most digits a whole number written without grouping is read as one number with: a longer
// run names something (an account, a barcode) and is read digit by digit, where grouped
// digits count («5.000.000.000.000»: cinco billones).
inline constexpr std::size_t longestUngroupedRomanceNumber = 12;

// The value of digits up to largestRomanceNumber, none beyond. Inline, as wholeNumber is, so that
// the value stays in registers: the spellers ask it of nearly every number they read.
[[gnu::always_inline]] inline std::optional<std::int64_t> romanceNumberValue(
    std::string_view digits) {
    const auto value = platform::text::wholeNumber<std::int64_t>(digits);
    return value && *value <= largestRomanceNumber ? value : std::nullopt;
}
// The value of a quantity's whole part, none beyond largestRomanceNumber, or beyond
// longestUngroupedRomanceNumber digits written without grouping.
[[gnu::always_inline]] inline std::optional<std::int64_t> romanceNumberValue(
    const Quantity& quantity) {
    if (!quantity.grouped && quantity.whole.size() > longestUngroupedRomanceNumber) {
        return std::nullopt;
    }
    return romanceNumberValue(quantity.whole);
}

class RomanceNumberSpeller : public NumberSpeller {
  public:
    NumberWriting writing() const final;
    bool partsWordsFromLetters() const final;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const final;
    std::string_view pauseBetween(const Amount& first, const Amount& second) const final;

  protected:
    RomanceNumberSpeller(const RomanceNumberWords& words, const RomanNumeralWords& romanNumerals,
                         const RomanceUnitWords& units, const ScaleNouns& scaleNouns,
                         const CodeWords& codeWords, const MonthWords& monthWords,
                         const DigitGroupWords& digitGroupWords)
        : words_(words),
          romanNumerals_(romanNumerals),
          units_(units),
          scaleNouns_(scaleNouns),
          codeWords_(codeWords),
          monthWords_(monthWords),
          digitGroupWords_(digitGroupWords) {}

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
    // A day before its month's name written with no word between (Amount::dayBeforeMonthName:
    // «1 marzo» uno de, «1 mars» premier).
    virtual std::string dayBeforeMonthName(int day) const = 0;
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
    void elideOfBeforeOne(std::string& words, std::size_t numberStart) const;
    void appendScaled(std::string& words, const Amount& amount,
                      const RomanceCurrencyWords* currency, Agreement agreement) const;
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
    // The whole part of a quantity as appendInteger reads digits, digit by digit where
    // romanceNumberValue reads none.
    void appendWhole(std::string& words, const Quantity& quantity, Agreement agreement) const;
    void appendCountedDigits(std::string& words, std::string_view digits) const;
    std::string powerWords(const Amount& power) const;
    std::string rangeWords(const Range& range, const NumberForm& form, std::string_view text) const;
    SpelledNumber apartWords(const Range& range, const NumberForm& form,
                             std::string_view text) const;
    std::string rangeOpeningWords(const RangeOpening& opening, const NumberForm& form,
                                  std::string_view text) const;
    // «entre» … «y» after «entre», `rangeTo` elsewhere.
    std::string_view rangeWord(const NumberForm& form, std::string_view text) const;
    std::string scoreWords(const Score& score) const;
    SpelledNumber outOfWords(const OutOf& outOf, const NumberForm& form,
                             std::string_view text) const;
    std::string telephoneWords(const Telephone& telephone) const;
    std::string sequenceWords(const NumberSequence& sequence) const;
    std::string networkAddressWords(const NumberSequence& address) const;
    std::string expressionWords(const Expression& expression) const;
    // The noun counted before a rate's slash as written, then the rate's words («al mes», «de
    // l'heure»), after the reading of its amount or range.
    void appendRate(SpelledNumber& spelled, const NumberForm& form, std::string_view text) const;
    std::string_view signWords(Sign sign) const;

    const RomanceNumberWords& words_;
    const RomanNumeralWords& romanNumerals_;
    const RomanceUnitWords& units_;
    const ScaleNouns& scaleNouns_;
    const CodeWords& codeWords_;
    const MonthWords& monthWords_;
    const DigitGroupWords& digitGroupWords_;
};

}  // namespace sonavex::Numbers
