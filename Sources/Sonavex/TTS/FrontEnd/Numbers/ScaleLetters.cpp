#include "Sonavex/TTS/FrontEnd/Numbers/ScaleLetters.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace scale_letters {
namespace {

// Where letters of a scale may stand.
struct ScaleEntry {
    std::string_view letters;
    Scale scale;
    // Right after the digits of an amount whose currency sign came first ("$85k").
    bool gluedAfterCurrency;
    // After one blank there ("€3.2 bn", "¥30 b"): letters no word of prose is.
    bool spacedAfterCurrency;
    // Before a currency sign ("3 M€").
    bool beforeCurrency;
    // After a number with no currency at all ("2bn").
    bool bare;
    // After a number with no currency, before a noun the writing's scale letters count ("1.2m
    // people", "10k users").
    bool beforeCountedNoun;
};

constexpr auto scales = std::to_array<ScaleEntry>({
    {"k", Scale::thousand, true, true, true, false, true},
    {"K", Scale::thousand, true, true, true, false, true},
    {"m", Scale::million, true, true, true, false, true},
    {"M", Scale::million, true, true, true, false, true},
    {"mn", Scale::million, true, true, true, false, true},
    {"mln", Scale::million, true, true, true, false, true},
    {"b", Scale::billion, true, true, false, false, true},
    {"B", Scale::billion, true, true, false, false, true},
    {"bn", Scale::billion, true, true, true, true, true},
    {"Md", Scale::billion, false, false, true, false, false},
    {"Mds", Scale::billion, false, false, true, false, false},
    {"Mrd", Scale::billion, false, false, true, false, false},
    {"tn", Scale::trillion, true, true, true, false, true},
});

// The first bytes of the letters: the word after most numbers starts with none of them and is
// passed at once, without a walk through the table.
constexpr auto scaleFirstBytes = [] {
    std::array<bool, 256> firstBytes{};
    for (const ScaleEntry& entry : scales) {
        firstBytes[static_cast<unsigned char>(entry.letters.front())] = true;
    }
    return firstBytes;
}();

// Whether a word of the writing starts with the ASCII letter, in either case.
bool startsWordOfWriting(const ScaleWords& words, char letter) {
    const char lower = platform::text::asciiLowercased(letter);
    return (words.asciiFirstLetters & (1U << (lower - 'a'))) != 0;
}

bool holds(std::span<const std::string_view> words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

// Whether a noun the writing's scale letters count follows the letters that end at the offset,
// on their line, after a joining word and a word that says more of the count if any ("1.2m
// people", "2m new users", «2,5 M de personas», «1,2 M d'habitants»).
bool countedNounFollows(const ScannedText& text, std::size_t end) {
    const ScaleNouns* nouns = text.writing().scaleNouns;
    if (nouns == nullptr) {
        return false;
    }
    const std::string_view view = text.view();
    WordAfterNumber after = wordAfterNumber(view, end);
    if (after.kind != WordAfterNumber::Kind::word) {
        return false;
    }
    std::string word = platform::text::lowercased(after.word);
    const auto next = [&](std::size_t from) {
        after = wordAfterNumber(view, from);
        word = after.kind == WordAfterNumber::Kind::word ? platform::text::lowercased(after.word)
                                                         : std::string();
    };
    if (holds(nouns->joiningWords, word)) {
        // An elided joining word touches its noun past the apostrophe: «d'habitants».
        std::size_t from = after.wordEnd();
        const Character apostrophe = text.at(from);
        if (apostrophe.scalar == U'\'' || apostrophe.scalar == 0x2019) {
            from += apostrophe.length;
        }
        next(from);
    }
    if (holds(nouns->qualifiers, word)) {
        next(after.wordEnd());
    }
    return holds(nouns->nouns, word);
}

// The entry whose letters are exactly the ASCII letters at the offset, and where they end.
const ScaleEntry* entryAt(const ScannedText& text, std::size_t offset, std::size_t& end) {
    const std::string_view view = text.view();
    end = offset;
    if (offset >= view.size() || !scaleFirstBytes[static_cast<unsigned char>(view[offset])]) {
        return nullptr;
    }
    while (end < view.size() && platform::text::isASCIILetter(view[end]) && end - offset <= 3) {
        ++end;
    }
    const std::string_view letters = view.substr(offset, end - offset);
    const auto* found = std::ranges::find(scales, letters, &ScaleEntry::letters);
    if (found == scales.end() || isAlphabetLetter(text.scalarAt(end)) || text.hasDigitAt(end)) {
        return nullptr;
    }
    return found;
}

// A currency sign after at most one blank from the offset, with no digit after it, and where it
// ends ("3 M€", «5 millions €»); the cent's sign names no amount a scale multiplies.
std::optional<std::pair<Currency, std::size_t>> currencySignAfter(const ScannedText& text,
                                                                  std::size_t offset) {
    const std::size_t signStart = offset + text.blankLengthAt(offset);
    const Character sign = text.at(signStart);
    const auto currency = currencyOfSign(sign.scalar);
    if (!currency || *currency == Currency::cent || text.hasDigitAt(signStart + sign.length)) {
        return std::nullopt;
    }
    return std::pair(*currency, signStart + sign.length);
}

const ScaleWord* scaleWordWritten(std::span<const ScaleWord> table, std::string_view written) {
    const auto found = std::ranges::find(table, written, &ScaleWord::written);
    return found == table.end() ? nullptr : &*found;
}

// Whether a word of two in the table starts with the word written and a blank («mil millones»
// with «mil»): the word after it is read only then.
bool startsTwoWords(std::span<const ScaleWord> table, std::string_view written) {
    return std::ranges::any_of(table, [written](const ScaleWord& word) {
        return word.written.size() > written.size() && word.written.starts_with(written) &&
               word.written[written.size()] == ' ';
    });
}

// A scale word of the writing in an alphabet after the blanks on the line at the offset, or
// touching it, in any letter case, standing whole: of two words one blank apart («mil
// millones») before one («mil»), and where it ends.
std::optional<std::pair<Scale, std::size_t>> alphabetScaleWordAt(const ScannedText& text,
                                                                 std::span<const ScaleWord> table,
                                                                 std::size_t offset) {
    const std::string_view view = text.view();
    const WordAfterNumber first = wordAfterNumber(view, offset);
    if (first.kind != WordAfterNumber::Kind::word || text.hasDigitAt(first.wordEnd())) {
        return std::nullopt;
    }
    const std::string written = lowercaseWord(first.word);
    const std::size_t end = first.wordEnd();
    if (end < view.size() && view[end] == ' ' && startsTwoWords(table, written)) {
        const WordAfterNumber second = wordAfterNumber(view, end);
        if (second.kind == WordAfterNumber::Kind::word && second.start == end + 1 &&
            !text.hasDigitAt(second.wordEnd())) {
            if (const ScaleWord* word =
                    scaleWordWritten(table, written + " " + lowercaseWord(second.word))) {
                return std::pair(word->scale, second.wordEnd());
            }
        }
    }
    if (const ScaleWord* word = scaleWordWritten(table, written)) {
        return std::pair(word->scale, end);
    }
    return std::nullopt;
}

// A scale word of the writing in ideographs right at the offset or after one blank, the longest
// written there (千万 before 千), with no digit after it, and where it ends.
std::optional<std::pair<Scale, std::size_t>> ideographicScaleWordAt(
    const ScannedText& text, std::span<const ScaleWord> table, std::size_t offset) {
    const std::string_view rest = text.view().substr(offset + text.blankLengthAt(offset));
    const ScaleWord* longest = nullptr;
    for (const ScaleWord& word : table) {
        if (rest.starts_with(word.written) &&
            (longest == nullptr || word.written.size() > longest->written.size())) {
            longest = &word;
        }
    }
    const std::size_t end =
        text.view().size() - rest.size() + (longest ? longest->written.size() : 0);
    if (longest == nullptr || text.hasDigitAt(end)) {
        return std::nullopt;
    }
    return std::pair(longest->scale, end);
}

// Whether the text starts, in either case, with the word of the table up to its first blank or
// first byte beyond ASCII ("mil" of «mil millones», "mill" of «millón»).
bool startsWithASCIIStartOf(std::string_view text, std::string_view written) {
    std::size_t at = 0;
    for (; at < written.size() && written[at] != ' ' &&
           static_cast<unsigned char>(written[at]) < 0x80;
         ++at) {
        if (at == text.size() || platform::text::asciiLowercased(text[at]) !=
                                     platform::text::asciiLowercased(written[at])) {
            return false;
        }
    }
    return at > 0;
}

// Whether a character beyond ASCII, its bytes and scalar, may start a word of the table: no
// currency sign, but a blank or a mark the full look passes over (U+00A0), a character a word of
// the table starts with (an ideograph), or a capital, whose lower case may start one (U+212A, the
// Kelvin sign, is "k"). Other letters, fractions and ideographs ("1½ tasse", «12 œufs», 12元)
// start none.
bool mayStartWordBeyondASCII(std::span<const ScaleWord> table, std::string_view character,
                             char32_t scalar) {
    // Compared byte by byte in place, with no call to compare memory: a character is a few
    // bytes, the table a few words, and most words differ at their first bytes.
    const auto starts = [character](const ScaleWord& word) {
        if (word.written.size() < character.size()) {
            return false;
        }
        for (std::size_t at = 0; at < character.size(); ++at) {
            if (word.written[at] != character[at]) {
                return false;
            }
        }
        return true;
    };
    // No ideograph or kana is a currency sign, a blank, a mark or a capital: the character after
    // most numbers in Chinese and Japanese text is passed without asking its properties.
    if (isIdeographOrKana(scalar)) {
        return std::ranges::any_of(table, starts);
    }
    // A currency sign after the number ("5 000 €") starts no word.
    if (currencyOfSign(scalar)) {
        return false;
    }
    return std::ranges::any_of(table, starts) || platform::text::isWhiteSpace(scalar) ||
           isCombiningMark(scalar) || platform::text::hasUppercaseProperty(scalar);
}

// Whether a word of the table may start after the white space at the offset: the text there
// starts with the ASCII start of one of them, in either case. Most words after a number start
// otherwise ("minutes" is no «millones») and are passed without being read or lowercased, as is
// a currency sign and a character beyond ASCII that no word of the table may start with. Passing
// only what no look could find keeps every reading as it was.
bool mayStartScaleWordAt(const ScaleWords& words, std::string_view text, std::size_t offset) {
    const std::span<const ScaleWord> table = words.words;
    while (offset < text.size() && platform::text::isASCIIWhiteSpace(text[offset])) {
        ++offset;
    }
    if (offset >= text.size()) {
        return false;
    }
    if (static_cast<unsigned char>(text[offset]) >= 0x80) {
        const Character character = characterAt(text, offset);
        return mayStartWordBeyondASCII(table, text.substr(offset, character.length),
                                       character.scalar);
    }
    if (!platform::text::isASCIILetter(text[offset])) {
        return false;
    }
    if (!startsWordOfWriting(words, text[offset])) {
        return false;
    }
    const std::string_view rest = text.substr(offset);
    const char first = platform::text::asciiLowercased(rest.front());
    return std::ranges::any_of(table, [rest, first](const ScaleWord& word) {
        return !word.written.empty() &&
               platform::text::asciiLowercased(word.written.front()) == first &&
               startsWithASCIIStartOf(rest, word.written);
    });
}

// The writing's scale word after the offset (ScaleWords.h), and where it ends.
std::optional<std::pair<Scale, std::size_t>> scaleWordAt(const ScannedText& text,
                                                         std::size_t offset) {
    const ScaleWords* words = text.writing().scaleWords;
    if (words == nullptr || !mayStartScaleWordAt(*words, text.view(), offset)) {
        return std::nullopt;
    }
    const char32_t next = text.scalarAt(offset + text.blankLengthAt(offset));
    return isIdeographOrKana(next) ? ideographicScaleWordAt(text, words->words, offset)
                                   : alphabetScaleWordAt(text, words->words, offset);
}

// The letters of the table at the offset, where they may stand, and where they end.
std::optional<ScaleLetters> lettersAt(const ScannedText& text, bool currencyBefore,
                                      std::size_t end) {
    const std::size_t blank = text.blankLengthAt(end);
    std::size_t lettersEnd = 0;
    const ScaleEntry* entry = entryAt(text, end + blank, lettersEnd);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (currencyBefore) {
        // A lone letter after a blank and before ")" marks an item of a list: "a) $5 b) $10".
        const bool listMark =
            blank > 0 && entry->letters.size() == 1 && text.scalarAt(lettersEnd) == U')';
        if ((blank == 0 ? !entry->gluedAfterCurrency : !entry->spacedAfterCurrency) || listMark) {
            return std::nullopt;
        }
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    if (const auto currency = currencySignAfter(text, lettersEnd);
        currency && entry->beforeCurrency) {
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = currency->first, .end = currency->second};
    }
    if (entry->bare || (entry->beforeCountedNoun && countedNounFollows(text, lettersEnd))) {
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    return std::nullopt;
}

// Whether scale letters or a scale word may start after the blanks at the offset: a character
// beyond ASCII, or an ASCII letter that starts letters of the table or, in either case, a word of
// the writing. Most amounts are followed by a mark, a digit or a word no scale starts with, and
// are passed at this one look, which every longer look agrees with.
bool mayStartScaleAfter(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    while (offset < view.size() && platform::text::isASCIIWhiteSpace(view[offset])) {
        ++offset;
    }
    if (offset >= view.size()) {
        return false;
    }
    const char byte = view[offset];
    if (static_cast<unsigned char>(byte) >= 0x80) {
        return true;
    }
    if (!platform::text::isASCIILetter(byte)) {
        return false;
    }
    const ScaleWords* words = text.writing().scaleWords;
    return scaleFirstBytes[static_cast<unsigned char>(byte)] ||
           (words != nullptr && startsWordOfWriting(*words, byte));
}

// The writing's own letters glued right after the digits that end at the offset (ScaleWords.h:
// "w" of "粉丝300w"), standing whole: no letter, digit, ideograph or kana after them, which may
// make them another word or a unit's symbol ("300w电源" may be watts), save the writing's
// particles that end the number's phrase or count past it ("300w了", "8w多").
std::optional<ScaleLetters> writingsLettersAt(const ScannedText& text, std::size_t end) {
    const ScaleWords* words = text.writing().scaleWords;
    if (words == nullptr || words->lettersAfterNumber.empty()) {
        return std::nullopt;
    }
    const std::string_view rest = text.view().substr(end);
    for (const ScaleWord& letters : words->lettersAfterNumber) {
        if (!rest.starts_with(letters.written)) {
            continue;
        }
        const std::size_t lettersEnd = end + letters.written.size();
        const char32_t next = text.scalarAt(lettersEnd);
        const std::string_view after = rest.substr(letters.written.size());
        const bool particle =
            std::ranges::any_of(words->particlesAfterLetters,
                                [after](std::string_view word) { return after.starts_with(word); });
        if (isAlphabetLetter(next) || text.hasDigitAt(lettersEnd) ||
            (isIdeographOrKana(next) && !particle)) {
            return std::nullopt;
        }
        return ScaleLetters{
            .scale = letters.scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    return std::nullopt;
}

}  // namespace
}  // namespace scale_letters

std::optional<ScaleLetters> scaleLettersAfter(const ScannedText& text, const Quantity& quantity,
                                              bool currencyBefore, std::size_t end) {
    using namespace scale_letters;
    if (quantity.fraction || quantity.style != NumeralStyle::plain) {
        return std::nullopt;
    }
    if (auto letters = writingsLettersAt(text, end)) {
        return letters;
    }
    // A hyphen that joins the scale word to an amount whose currency sign came first, as a
    // compound before a noun is written ("$26.5-billion budget"), is the scale's.
    const std::string_view view = text.view();
    if (currencyBefore && end + 1 < view.size() && view[end] == '-' &&
        platform::text::isASCIILetter(view[end + 1])) {
        if (const auto word = scaleWordAt(text, end + 1)) {
            return ScaleLetters{
                .scale = word->first, .currencyAfter = std::nullopt, .end = word->second};
        }
    }
    if (!mayStartScaleAfter(text, end)) {
        return std::nullopt;
    }
    if (const auto word = scaleWordAt(text, end)) {
        if (currencyBefore) {
            return ScaleLetters{
                .scale = word->first, .currencyAfter = std::nullopt, .end = word->second};
        }
        if (const auto currency = currencySignAfter(text, word->second)) {
            return ScaleLetters{
                .scale = word->first, .currencyAfter = currency->first, .end = currency->second};
        }
        return std::nullopt;
    }
    return lettersAt(text, currencyBefore, end);
}

}  // namespace sonavex::Numbers
