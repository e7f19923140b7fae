#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"

#include <algorithm>
#include <array>
#include <string>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace roman_numeral_scanning {
namespace {

// The longest numeral read, "LXXXVIII".
constexpr std::size_t longestNumeral = 8;
// Longer words are no names or words that tell what a numeral stands for; the bound keeps each
// look back constant.
constexpr std::size_t longestWordBytes = 32;

constexpr std::array<std::string_view, 10> units = {"",  "I",  "II",  "III",  "IV",
                                                    "V", "VI", "VII", "VIII", "IX"};

// The tens a numeral written with "L" starts with, the longest first.
struct Tens {
    std::string_view written;
    int value;
};
constexpr auto tensWithFifty = std::to_array<Tens>({
    {"LXXX", 80},
    {"LXX", 70},
    {"LX", 60},
    {"L", 50},
    {"XL", 40},
});

// The value of a numeral written with "L", 40 to 89 ("XL", "LVIII"); none for any other.
std::optional<int> valueWithFifty(std::string_view letters) {
    for (const Tens& tens : tensWithFifty) {
        if (!letters.starts_with(tens.written)) {
            continue;
        }
        const std::string_view rest = letters.substr(tens.written.size());
        if (rest.empty()) {
            return tens.value;
        }
        const auto* found = std::ranges::find(units, rest);
        return found == units.end()
                   ? std::nullopt
                   : std::optional(tens.value + static_cast<int>(found - units.begin()));
    }
    return std::nullopt;
}

// Whether a number's form may end with the character: a digit, a look-alike number, a vulgar
// fraction, or the percent, currency or degree sign written after an amount. A numeral right
// after one stands, once the number is read, a blank after the number's words.
bool mayEndNumber(char32_t scalar) {
    constexpr char32_t degreeSign = 0xB0;
    constexpr char32_t degreesCelsius = 0x2103;
    constexpr char32_t degreesFahrenheit = 0x2109;
    // Of ASCII, the blank or the letter before most numerals, only a digit, "%" and "$" may.
    if (scalar < 0x80) {
        return (scalar >= U'0' && scalar <= U'9') || scalar == U'%' || scalar == U'$';
    }
    return digitValue(scalar) || vulgarFraction(scalar) || lookAlikeNumber(scalar) ||
           isPercentSign(scalar) || currencyOfSign(scalar) || scalar == degreeSign ||
           scalar == degreesCelsius || scalar == degreesFahrenheit;
}

// The word that ends one blank before the offset, as written; none when no word ends there or
// it is too long to be one.
std::optional<std::string_view> wordBefore(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    if (offset == 0) {
        return std::nullopt;
    }
    const std::size_t blank = previousStart(view, offset);
    if (!isAmountBlank(characterAt(view, blank).scalar)) {
        return std::nullopt;
    }
    std::size_t start = blank;
    while (start > 0 && blank - start <= longestWordBytes) {
        const std::size_t previous = previousStart(view, start);
        if (!isAlphabetLetter(characterAt(view, previous).scalar)) {
            break;
        }
        start = previous;
    }
    if (start == blank || blank - start > longestWordBytes) {
        return std::nullopt;
    }
    return view.substr(start, blank - start);
}

bool startsWithCapital(std::string_view word) {
    return word.front() >= 'A' && word.front() <= 'Z';
}

bool holds(std::span<const std::string_view> words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

bool isApostrophe(char32_t scalar) {
    return scalar == U'\'' || scalar == 0x2019;
}

// The word after a numeral that ends at the offset, in lower case, when one follows it after
// blanks on its line; empty otherwise.
std::string lowerWordAfter(const ScannedText& text, std::size_t end) {
    const WordAfterNumber after = wordAfterNumber(text.view(), end);
    return after.kind == WordAfterNumber::Kind::word && !after.glued(end)
               ? platform::text::lowercased(after.word)
               : std::string();
}

// Whether the word after the passive word, which ends at the offset, tells what is done to a
// monarch ("was crowned") or names the office held ("was king of France", "was the emperor").
bool tellsReignAfterPassive(const ScannedText& text, std::size_t end,
                            const RomanNumeralWords& words) {
    const std::string next = lowerWordAfter(text, end);
    if (holds(words.participlesOfReign, next) || holds(words.regnalTitles, next)) {
        return true;
    }
    if (!holds(words.determiners, next)) {
        return false;
    }
    const WordAfterNumber determiner = wordAfterNumber(text.view(), end);
    return holds(words.regnalTitles, lowerWordAfter(text, determiner.wordEnd()));
}

// Whether the word, in lower case, is a verb in the past that tells a monarch's deed, not one a
// speaker says of himself: a form with the past ending or another past form ("founded", "built"),
// or the passive word before what is done to a monarch or the office held ("was crowned", "was
// king").
bool isPastOfDeed(const ScannedText& text, const WordAfterNumber& after, std::string_view lower,
                  const RomanNumeralWords& words) {
    constexpr std::size_t shortestPastWithEnding = 4;
    if (words.pastEnding.empty() || holds(words.pastFormsOfSpeaker, lower)) {
        return false;
    }
    if (lower == words.passiveWord) {
        return tellsReignAfterPassive(text, after.wordEnd(), words);
    }
    if (holds(words.otherPastForms, lower)) {
        return true;
    }
    const std::string doubledEnding = words.pastEnding.front() + std::string(words.pastEnding);
    return lower.size() >= shortestPastWithEnding && lower.ends_with(words.pastEnding) &&
           !lower.ends_with(doubledEnding) && !holds(words.wordsInPastEndingNoPast, lower);
}

// Whether the words after a lone "I" that ends at the offset rule the pronoun out: the end of
// the text or of its line, punctuation but an apostrophe, the possessive "'s", a word that
// follows a monarch's number and never the pronoun ("Henry I.", "Henry I's", "Henry I of"), or,
// after a monarch's name (`afterName`), a verb that tells a deed in the past ("Peter I founded").
bool rulesOutPronoun(const ScannedText& text, std::size_t end, const RomanNumeralWords& words,
                     bool afterName) {
    const WordAfterNumber after = wordAfterNumber(text.view(), end);
    switch (after.kind) {
        case WordAfterNumber::Kind::textEnd:
        case WordAfterNumber::Kind::lineBreak:
            return true;
        case WordAfterNumber::Kind::punctuation: {
            const Character mark = text.at(after.start);
            if (!isApostrophe(mark.scalar)) {
                return true;
            }
            // "I's" is a monarch's; "I'm", "I'll", "I've", "I'd" the pronoun's.
            const std::size_t letter = after.start + mark.length;
            return text.scalarAt(letter) == U's' && !isAlphabetLetter(text.scalarAt(letter + 1));
        }
        case WordAfterNumber::Kind::word: {
            if (after.glued(end)) {
                return false;
            }
            const std::string lower = platform::text::lowercased(after.word);
            return holds(words.wordsAfterRegnalNumber, lower) ||
                   (afterName ? isPastOfDeed(text, after, lower, words)
                              : holds(words.nounsAfterNumberingI, lower));
        }
        case WordAfterNumber::Kind::other:
            return false;
    }
    return false;
}

// What a numeral stands for, and whether the words that say so allow one written with "L".
struct NumeralUse {
    RomanNumeral numeral;
    bool mayHoldFifty = false;
};

// A monarch's number after the name `before`, none when it is no regnal name.
std::optional<NumeralUse> regnalUse(std::string_view before, const RomanNumeralWords& words) {
    const auto name = std::ranges::find(words.regnalNames, before, &RegnalName::name);
    if (name == words.regnalNames.end()) {
        return std::nullopt;
    }
    return NumeralUse{{.use = RomanNumeralUse::regnal, .feminine = name->feminine}};
}

// A lone "I" where it is also a word (the English pronoun): a number after a numbering word
// written with a capital ("World War I"), or in lower case where the words after rule the pronoun
// out ("type I diabetes", "phase I and II"; not "the part I played"), or after a monarch's name
// where an office before the name or the words after the numeral rule the pronoun out ("Queen
// Elizabeth I", "Henry I of England", "Henry I.", "Peter I founded"). "Thanks Mary I will", "Mary I
// said" and "Elizabeth I never married" keep the word as written: "the first" said of a pronoun is
// false, where the pronoun said of a numeral is only plain.
std::optional<NumeralUse> loneIUse(const ScannedText& text, std::size_t end,
                                   std::optional<std::string_view> before,
                                   const RomanNumeralWords& words) {
    if (!before) {
        return std::nullopt;
    }
    if (holds(words.numberingWords, lowercaseWord(*before)) &&
        (startsWithCapital(*before) || rulesOutPronoun(text, end, words, false))) {
        return NumeralUse{{.use = RomanNumeralUse::numbering}};
    }
    // A name is written with a capital: the pronoun after any other word is passed at once ("and
    // I", "said I").
    if (!startsWithCapital(*before)) {
        return std::nullopt;
    }
    auto regnal = regnalUse(*before, words);
    if (!regnal) {
        return std::nullopt;
    }
    const auto nameStart = static_cast<std::size_t>(before->data() - text.view().data());
    const auto office = wordBefore(text, nameStart);
    if ((office && holds(words.regnalTitles, platform::text::lowercased(*office))) ||
        rulesOutPronoun(text, end, words, true)) {
        return regnal;
    }
    return std::nullopt;
}

// Whether the word right before the offset numbers what follows it ("Part", «tipo»).
bool followsNumberingWord(const ScannedText& text, std::size_t offset,
                          const RomanNumeralWords& words) {
    const auto before = wordBefore(text, offset);
    return before && holds(words.numberingWords, platform::text::lowercased(*before));
}

// Whether the word is written as a name is: a capital, then letters not all capitals ("Ramses";
// not "NASA", an acronym).
bool isCapitalisedName(std::string_view word) {
    return word.size() >= 2 && startsWithCapital(word) && !(word[1] >= 'A' && word[1] <= 'Z');
}

// Whether a name written with a capital, before a numeral that ends at `end`, is a person's, whose
// number is said as a monarch's ("Edwin Meese III" the third): a first name written so stands
// before it, no word that only a noun follows, nor after one ("The Godfather III", "the Neutron
// Bomb II"), or, in a language whose words
// tell it, a deed told in the past follows the numeral ("Ramses II ruled"). Any other name is a
// thing's, a model's or a title's, numbered by its cardinal ("Apple II", "System III").
bool namesPerson(const ScannedText& text, std::string_view name, std::size_t end,
                 const RomanNumeralWords& words) {
    const auto isDeterminer = [&words](std::optional<std::string_view> word) {
        return word && holds(words.determiners, platform::text::lowercased(*word));
    };
    const auto nameStart = static_cast<std::size_t>(name.data() - text.view().data());
    const auto first = wordBefore(text, nameStart);
    if (first && isCapitalisedName(*first) && !isDeterminer(first)) {
        const auto firstStart = static_cast<std::size_t>(first->data() - text.view().data());
        return !isDeterminer(wordBefore(text, firstStart));
    }
    const WordAfterNumber after = wordAfterNumber(text.view(), end);
    return after.kind == WordAfterNumber::Kind::word && !after.glued(end) &&
           isPastOfDeed(text, after, platform::text::lowercased(after.word), words);
}

// The shape of the numeral from `start` as written: how many letters it has, and whether in lower
// case.
struct NumeralShape {
    std::size_t letters = 0;
    bool lowerCase = false;
};

// What the numeral from `start` stands for, by the words around it: the name or word before it,
// or, with an ordinal ending that ends at `end`, a name before it or a century word or a ranked
// noun after it; else a noun it ranks after it; else, of two letters or more in capitals, the
// number of a side after an article («le XV de France») or of a name written with a capital
// before it, a person's as a monarch's is ("Ramses II ruled") and a thing's as its cardinal
// ("Apple II").
std::optional<NumeralUse> useOf(const ScannedText& text, std::size_t start, std::size_t end,
                                NumeralShape shape, bool ordinalEnding,
                                const RomanNumeralWords& words) {
    const bool loneI =
        shape.letters == 1 && (text.view()[start] == 'I' || text.view()[start] == 'i');
    constexpr RomanNumeral numbering{.use = RomanNumeralUse::numbering};
    constexpr RomanNumeral century{.use = RomanNumeralUse::century};
    constexpr RomanNumeral ordinal{.use = RomanNumeralUse::ordinal};
    const auto before = wordBefore(text, start);
    if (loneI && words.loneIIsWord) {
        return ordinalEnding ? std::nullopt : loneIUse(text, end, before, words);
    }
    if (before) {
        if (auto regnal = regnalUse(*before, words)) {
            return regnal;
        }
    }
    if (ordinalEnding) {
        const std::string after = lowerWordAfter(text, end);
        if (holds(words.centuryWordsAfter, after)) {
            return NumeralUse{century};
        }
        return holds(words.rankedNouns, after) ? std::optional(NumeralUse{ordinal, true})
                                               : std::nullopt;
    }
    if (before) {
        const std::string lower = platform::text::lowercased(*before);
        // A title is written with a capital: "Super Bowl LVIII", not "a salad bowl L".
        if (startsWithCapital(*before) && holds(words.titleWords, lower)) {
            return NumeralUse{numbering, true};
        }
        if (holds(words.centuryWordsBefore, lower)) {
            return NumeralUse{century};
        }
        // "Chapter XL", «chapitre xiv»; a letter alone after it may name any part ("Part L").
        if (holds(words.numberingWords, lower)) {
            return NumeralUse{numbering, shape.letters >= 2};
        }
    }
    if (!words.rankedNouns.empty() && holds(words.rankedNouns, lowerWordAfter(text, end))) {
        return NumeralUse{ordinal, true};
    }
    if (before && shape.letters >= 2 && !shape.lowerCase) {
        if (holds(words.articles, platform::text::lowercased(*before))) {
            return NumeralUse{numbering};
        }
        if (isCapitalisedName(*before)) {
            return NumeralUse{{.use = namesPerson(text, *before, end, words)
                                          ? RomanNumeralUse::regnal
                                          : RomanNumeralUse::numbering}};
        }
    }
    return std::nullopt;
}

using platform::text::isASCIILetter;

bool isBeyondASCII(char byte) {
    return static_cast<unsigned char>(byte) >= 0x80;
}

// The word wordBefore finds before the offset, found in its ASCII bytes alone: `known` is false
// where a byte beyond ASCII stands where it looks (a blank or a letter it would decode), and
// `word` empty where no word ends one blank before the offset.
struct WordBeforeInASCII {
    bool known = true;
    std::string_view word;
};

WordBeforeInASCII wordBeforeInASCII(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return {};
    }
    if (text[offset - 1] != ' ') {
        return {.known = !isBeyondASCII(text[offset - 1]), .word = {}};
    }
    const std::size_t blank = offset - 1;
    std::size_t start = blank;
    while (start > 0 && blank - start <= longestWordBytes) {
        if (isBeyondASCII(text[start - 1])) {
            return {.known = false, .word = {}};
        }
        if (!isASCIILetter(text[start - 1])) {
            break;
        }
        --start;
    }
    if (start == blank || blank - start > longestWordBytes) {
        return {};
    }
    return {.known = true, .word = std::string_view(text.data() + start, blank - start)};
}

// Whether the word of ASCII letters, in lower case, is the word in lower case.
bool equalsInLowerCase(std::string_view word, std::string_view lower) {
    return word.size() == lower.size() &&
           std::ranges::equal(word, lower, [](char letter, char lowerLetter) {
               return static_cast<char>(static_cast<unsigned char>(letter) | 0x20U) == lowerLetter;
           });
}

// Whether the numeral and the ending after it spell a word of the language («Le», in any case).
bool spellsWord(std::string_view numeralAndEnding, const RomanNumeralWords& words) {
    return std::ranges::any_of(words.wordsSpelledWithEnding,
                               [numeralAndEnding](std::string_view word) {
                                   return equalsInLowerCase(numeralAndEnding, word);
                               });
}

// Whether a word of ASCII letters is one of the words that number what follows them, in any case.
bool isNumberingWord(std::string_view word, const RomanNumeralWords& words) {
    return std::ranges::any_of(words.numberingWords, [word](std::string_view numbering) {
        return equalsInLowerCase(word, numbering);
    });
}

// Whether a word of ASCII letters before a lone "I" that is also a word may make it a number, as
// loneIUse may: a numbering word, or a monarch's name written with a capital.
bool mayNumberLoneI(std::string_view word, const RomanNumeralWords& words) {
    return isNumberingWord(word, words) ||
           (startsWithCapital(word) &&
            std::ranges::find(words.regnalNames, word, &RegnalName::name) !=
                words.regnalNames.end());
}

}  // namespace
}  // namespace roman_numeral_scanning

bool mayStartRomanNumeralAt(std::string_view text, std::size_t offset,
                            const RomanNumeralWords& words) {
    using namespace roman_numeral_scanning;
    const auto first = static_cast<unsigned char>(text[offset]);
    const bool lowerCase = isLowerCaseCenturyLetter(first);
    if ((offset > 0 && isASCIILetter(text[offset - 1])) ||
        (lowerCase && !words.readsLowerCaseCenturies)) {
        return false;
    }
    // The numeral's letters and the letters after it, as romanNumeralAt counts them, the bytes
    // compared where they stand: this is asked at every capital "I" of prose.
    const auto isNumeralLetter = [lowerCase](char byte) {
        return lowerCase ? byte == 'i' || byte == 'v' || byte == 'x'
                         : byte == 'I' || byte == 'V' || byte == 'X' || byte == 'L';
    };
    std::size_t end = offset;
    while (end < text.size() && end - offset <= longestNumeral && isNumeralLetter(text[end])) {
        ++end;
    }
    std::size_t endingEnd = end;
    while (endingEnd < text.size() && isASCIILetter(text[endingEnd])) {
        ++endingEnd;
    }
    // In a writing that takes no ordinal ending, a numeral with ASCII letters after it is none,
    // whatever follows them («versión», «xilófono»).
    if (endingEnd > end && words.isOrdinalEnding == nullptr) {
        return false;
    }
    if (endingEnd < text.size() && isBeyondASCII(text[endingEnd])) {
        return true;
    }
    const bool loneI = end - offset == 1 && (first == 'I' || first == 'i');
    if (endingEnd > end) {
        return words.isOrdinalEnding != nullptr &&
               words.isOrdinalEnding(std::string_view(text.data() + end, endingEnd - end)) &&
               !(loneI && words.loneIIsWord) &&
               !spellsWord(std::string_view(text.data() + offset, endingEnd - offset), words);
    }
    if (!lowerCase && end - offset == 1 && end < text.size() && text[end] == '.') {
        if (first != 'I') {
            return false;
        }
        const WordBeforeInASCII before = wordBeforeInASCII(text, offset);
        return !before.known || isNumberingWord(before.word, words);
    }
    if (loneI && words.loneIIsWord) {
        const WordBeforeInASCII before = wordBeforeInASCII(text, offset);
        return !before.known || (!before.word.empty() && mayNumberLoneI(before.word, words));
    }
    return true;
}

std::optional<int> romanNumeralValue(std::string_view letters) {
    using roman_numeral_scanning::units;
    std::size_t tens = 0;
    while (tens < letters.size() && tens < 3 && letters[tens] == 'X') {
        ++tens;
    }
    const auto* found = std::ranges::find(units, letters.substr(tens));
    const int value = static_cast<int>(10 * tens) + static_cast<int>(found - units.begin());
    if (found == units.end() || value == 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<NumberForm> romanNumeralAt(const ScannedText& text, std::size_t offset) {
    using namespace roman_numeral_scanning;
    const RomanNumeralWords* words = text.writing().romanNumerals;
    // A number glued before the numeral is read before it as a number of its own ("5II Guerra
    // Mundial"): the numeral is decided as it will be in the reading, where the number's words
    // stand a blank before it and tell nothing of what it stands for, so that reading the reading
    // again changes nothing.
    const std::optional<char32_t> before = text.before(offset);
    if (words == nullptr || !(opensNumberAfter(before) || (before && mayEndNumber(*before)))) {
        return std::nullopt;
    }
    const std::string_view view = text.view();
    // A century written in lower case is read where the words allow a century only.
    const bool lowerCase = isLowerCaseCenturyLetter(static_cast<unsigned char>(view[offset]));
    if (lowerCase && !words->readsLowerCaseCenturies) {
        return std::nullopt;
    }
    const auto isNumeralLetter = lowerCase ? isLowerCaseCenturyLetter : isRomanNumeralCapital;
    std::size_t end = offset;
    while (end < view.size() && end - offset <= longestNumeral &&
           isNumeralLetter(static_cast<unsigned char>(view[end]))) {
        ++end;
    }
    std::string capitals;
    if (lowerCase) {
        capitals = view.substr(offset, end - offset);
        for (char& letter : capitals) {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
    }
    const std::string_view letters = lowerCase ? capitals : view.substr(offset, end - offset);
    const bool withFifty = letters.find('L') != std::string_view::npos;
    const auto value = withFifty ? valueWithFifty(letters) : romanNumeralValue(letters);
    if (!value) {
        return std::nullopt;
    }
    // The letters after it may only be an ordinal ending. A digit after it (or after its ending)
    // is a number of its own, read after it ("Louis XIV9": the fourteenth, nine): the numeral
    // reads as it will in the reading, where the digit's words stand a blank away, so that
    // reading the reading again changes nothing.
    std::size_t endingEnd = end;
    for (Character next = text.at(endingEnd); isAlphabetLetter(next.scalar);
         next = text.at(endingEnd)) {
        endingEnd += next.length;
    }
    const std::string_view ending = view.substr(end, endingEnd - end);
    if (!ending.empty() && (words->isOrdinalEnding == nullptr || !words->isOrdinalEnding(ending) ||
                            spellsWord(view.substr(offset, endingEnd - offset), *words))) {
        return std::nullopt;
    }
    // One capital with a point after it is a name's initial ("John V. Smith", «Juan I. Pérez»),
    // save an "I" after a word that numbers it, where the point ends the sentence ("It was Part
    // I.", «diabetes tipo I.»); "group X." keeps the letter that stands for any group.
    if (!lowerCase && letters.size() == 1 && ending.empty() && text.scalarAt(end) == U'.' &&
        !(letters == "I" && followsNumberingWord(text, offset, *words))) {
        return std::nullopt;
    }
    const NumeralShape shape{.letters = letters.size(), .lowerCase = lowerCase};
    const auto use = useOf(text, offset, endingEnd, shape, !ending.empty(), *words);
    // In lower case a century, or a number of two letters or more after a numbering word
    // («chapitre xiv»; «la parte x» keeps the letter that stands for any part).
    if (!use || (withFifty && !use->mayHoldFifty) ||
        (lowerCase && use->numeral.use != RomanNumeralUse::century &&
         !(use->numeral.use == RomanNumeralUse::numbering && letters.size() >= 2))) {
        return std::nullopt;
    }
    Amount amount;
    amount.quantity.whole = std::to_string(*value);
    amount.quantity.style = NumeralStyle::roman;
    amount.suffix = ending;
    amount.romanNumeral = use->numeral;
    return formOf(offset, end, std::move(amount));
}

}  // namespace sonavex::Numbers
