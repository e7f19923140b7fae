#pragma once

#include <span>
#include <string_view>

// The words around a Roman numeral written in capitals that tell what it stands for, one table
// per language as data: the names monarchs and popes reign under ("Elizabeth II"), the words
// that number a part, a war or a chapter ("World War II", «capítulo IV»), and the words for a
// century before or after it («siglo XXI», «XXe siècle»). A numeral beside no such word is left
// as written: most words of capitals are no numerals. Pure; any thread.
namespace sonavex::Numbers {

// A name monarchs or popes reign under, as written ("Elizabeth", «Isabel»), and whether it is a
// woman's.
struct RegnalName {
    std::string_view name;
    bool feminine = false;
};

struct RomanNumeralWords {
    // The names after which a numeral is a monarch's or a pope's number.
    std::span<const RegnalName> regnalNames;
    // Words, in lower case, after which a numeral numbers a part, a war or a chapter.
    std::span<const std::string_view> numberingWords;
    // Words, in lower case, before a numeral that names a century («siglo XXI»).
    std::span<const std::string_view> centuryWordsBefore;
    // Words, in lower case, after a numeral with an ordinal ending that names a century («XXe
    // siècle»).
    std::span<const std::string_view> centuryWordsAfter;
    // Whether the letters are an ordinal ending the language writes after a numeral («XXe»,
    // «Ier»); none in a language that writes none.
    bool (*isOrdinalEnding)(std::string_view letters) = nullptr;
    // Whether a lone "I" is also a word, the English pronoun: then it is a numeral only after a
    // numbering word written with a capital ("World War I"), never after a name.
    bool loneIIsWord = false;
};

const RomanNumeralWords& englishRomanNumeralWords();
const RomanNumeralWords& spanishRomanNumeralWords();
const RomanNumeralWords& frenchRomanNumeralWords();

}  // namespace sonavex::Numbers
