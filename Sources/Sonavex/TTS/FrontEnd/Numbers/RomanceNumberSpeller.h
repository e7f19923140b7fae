#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

// What Spanish and French share when they read numbers: both write the decimal comma and the
// day before the month, both part their words from letters, and both read an amount, a range,
// a telephone number and a sequence alike, only with their own words. Each language brings its
// words as data (RomanceNumberWords) and the few readings that differ in shape: its cardinal
// in each agreement, the noun a number counts, ordinals, clock times, dates and the groups of a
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

// The word before the offset, after the blanks before it, in lower case: its last letters only,
// eight bytes or a little more, enough for the articles and prepositions looked for there.
std::string wordBefore(std::string_view text, std::size_t offset);

// A word in lower case, to look it up in a language's tables: copied as it is when none of its
// letters is upper case, as nearly every word after a number is, without a full case mapping.
std::string lowercaseWord(std::string_view word);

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
    // The words that say two numbers joined by a hyphen after them are a score (ScoreWords.h).
    std::span<const std::string_view> scoreWords;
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
    explicit RomanceNumberSpeller(const RomanceNumberWords& words) : words_(words) {}

    // The value's words appended, in the agreement asked.
    virtual void appendCardinal(std::string& words, std::int64_t value,
                                Agreement agreement) const = 0;
    // Whether the value's words change with its agreement; a value whose words do not is read
    // without a look at what follows it.
    virtual bool wordsAgree(std::int64_t value) const = 0;
    // How a number that ends at `end` agrees with what follows it on its line.
    virtual Agreement agreementAfter(std::string_view text, std::size_t end) const = 0;
    // The ordinal of a value written with the suffix (the letters or indicator right after
    // its digits), or none when the suffix makes no ordinal of that value; `end` is where the
    // suffix ends.
    virtual std::optional<std::string> ordinal(std::int64_t value, std::string_view suffix,
                                               std::string_view text, std::size_t end) const = 0;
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
    // Each of these appends its words after a blank when words stand before them.
    void appendAmount(std::string& words, const Amount& amount, Agreement agreement) const;
    void appendQuantity(std::string& words, const Quantity& quantity, Agreement agreement) const;
    void appendFraction(std::string& words, const Quantity& quantity, Agreement agreement) const;
    void appendDecimals(std::string& words, std::string_view decimals) const;
    void appendMoney(std::string& words, const Quantity& quantity,
                     const RomanceCurrencyWords& currency) const;
    void appendUnit(std::string& words, const Amount& amount) const;
    void appendUnit(std::string& words, Unit unit, bool plural) const;
    void appendInteger(std::string& words, std::string_view digits, Agreement agreement) const;
    void appendCountedDigits(std::string& words, std::string_view digits) const;
    std::string powerWords(const Quantity& quantity) const;
    std::string rangeWords(const Range& range, const NumberForm& form, std::string_view text) const;
    std::string rangeOpeningWords(const RangeOpening& opening, const NumberForm& form,
                                  std::string_view text) const;
    std::string telephoneWords(const Telephone& telephone) const;
    std::string sequenceWords(const NumberSequence& sequence) const;
    std::string_view signWords(Sign sign) const;

    const RomanceNumberWords& words_;
};

}  // namespace sonavex::Numbers
