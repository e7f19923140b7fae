#include "Sonavex/TTS/FrontEnd/Numbers/KeyedCodeScanning.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace keyed_code_scanning {
namespace {

// The fewest digits of a code written in one group: fewer count or rank ("密码1位").
constexpr std::size_t fewestDigits = 3;

// Whether the text ends with the word, its last byte told first: most numbers stand after no word
// of the table, and the byte before them tells so at once.
bool endsWithWord(std::string_view text, std::string_view word) {
    return !text.empty() && text.back() == word.back() && text.ends_with(word);
}

// The word of the list the text ends with, none when it ends with none.
const std::string_view* endingWord(std::string_view text, std::span<const std::string_view> words) {
    const auto found = std::ranges::find_if(
        words, [text](std::string_view word) { return endsWithWord(text, word); });
    return found == words.end() ? nullptr : &*found;
}

// Whether the text ends with a noun that names a code one keys in: one of the table's endings,
// held by none of its longer words that name something else, after no digit; one of one
// character at the end of a longer word of ideographs or kana, one of an alphabet whole.
bool endsWithKeyedCodeNoun(std::string_view text, const CodeWords& words) {
    const std::string_view* ending = endingWord(text, words.keyedCodeNounEndings);
    if (ending == nullptr || endingWord(text, words.notKeyedCodeNouns) != nullptr) {
        return false;
    }
    const std::size_t start = text.size() - ending->size();
    const auto before = characterBefore(text, start);
    if (before && digitValue(*before)) {
        return false;
    }
    if (isAlphabetWord(*ending)) {
        return !before || !isAlphabetLetter(*before);
    }
    const bool oneCharacter = characterAt(*ending, 0).length == ending->size();
    return !oneCharacter || (before && isIdeographOrKana(*before));
}

// Whether the text before the digits names a code: the noun, then a linking word or none, and
// blanks between them or none.
bool codeNamedBefore(std::string_view before, const CodeWords& words) {
    // An ASCII space, the blank most numbers stand after, is passed over at one look at its byte.
    while (before.ends_with(' ')) {
        before.remove_suffix(1);
    }
    before = withoutEndingBlanks(before);
    if (before.empty() || !words.keyedCodeLastBytes[static_cast<unsigned char>(before.back())]) {
        return false;
    }
    if (const std::string_view* link = endingWord(before, words.linksToCode)) {
        before = withoutEndingBlanks(before.substr(0, before.size() - link->size()));
    }
    return endsWithKeyedCodeNoun(before, words);
}

bool isHyphen(char32_t scalar) {
    return scalar == U'-' || scalar == 0xFF0D /* full-width hyphen */;
}

// Whether a word after the code counts it or makes it another number: a letter or a digit glued
// to it, a decimal mark or another joining mark before digits, or a counter or measure word.
bool goesOnAfter(const ScannedText& text, std::size_t end, const CodeWords& words) {
    const Character next = text.at(end);
    const bool hiragana = next.scalar >= 0x3040 && next.scalar <= 0x309F;
    if (isLetterOrAnyDigit(next.scalar) || !text.endsWhole(end) ||
        (words.ideographAfterCodeCounts && isIdeographOrKana(next.scalar) && !hiragana)) {
        return true;
    }
    const std::string_view view = text.view();
    const std::string_view after = view.substr(end);
    return (words.countedBy != nullptr && words.countedBy(after)) ||
           (words.countedAfterName != nullptr &&
            words.countedAfterName(view.substr(0, end), withoutLeadingBlanks(after)));
}

}  // namespace
}  // namespace keyed_code_scanning

std::optional<NumberForm> keyedCodeAt(const ScannedText& text, std::size_t offset) {
    using namespace keyed_code_scanning;
    const CodeWords* words = text.writing().codeWords;
    if (words == nullptr || words->keyedCodeNounEndings.empty() ||
        !codeNamedBefore(text.view().substr(0, offset), *words)) {
        return std::nullopt;
    }
    Telephone code;
    std::size_t digits = 0;
    std::size_t end = offset;
    for (;;) {
        DigitRun group = text.runAt(end);
        end = group.end;
        digits += group.digits.size();
        code.groups.push_back(std::move(group.digits));
        const Character mark = text.at(end);
        if (!isHyphen(mark.scalar) || !text.hasDigitAt(end + mark.length)) {
            break;
        }
        end += mark.length;
    }
    if (digits < fewestDigits || goesOnAfter(text, end, *words)) {
        return std::nullopt;
    }
    return formOf(offset, end, std::move(code));
}

}  // namespace sonavex::Numbers
