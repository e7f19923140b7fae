#pragma once

#include <span>
#include <string_view>

// The words around a Roman numeral written in capitals that tell what it stands for, one table
// per language as data: the names monarchs and popes reign under ("Elizabeth II") and the words
// around them that tell a monarch's "I" from the pronoun ("Queen Elizabeth I", "Henry I of
// England"), the words that number a part, a war or a chapter ("World War II", «capítulo IV»),
// the fixed titles whose numbers run past thirty-nine ("Super Bowl LVIII"), the words for a
// century before or after it («siglo XXI», «XXe siècle»), and the nouns a numeral before them
// ranks («la II Guerra Mundial», «la Ve République»). A numeral beside no such word is left as
// written: most words of capitals are no numerals. Pure; any thread.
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
    // Words, in lower case, for the office held, before a monarch's or a pope's name ("Queen",
    // "King", "Pope"): after them a lone "I" that is also a word is the number ("Queen Elizabeth
    // I never married").
    std::span<const std::string_view> regnalTitles;
    // Words, in lower case, that follow a monarch's number but never the pronoun "I" ("of",
    // "and", "is", "has"): before them a lone "I" after a name is the number ("Henry I of
    // England").
    std::span<const std::string_view> wordsAfterRegnalNumber;
    // A monarch's deeds told in the past right after the "I" rule the pronoun out too ("Peter I
    // founded the city"), save the verbs a speaker says of himself ("Mary I said", "John I
    // thought"). The ending, in lower case, of the past forms of most verbs ("ed"): a word of
    // four letters or more with it is a past form, save where the ending's "e" is doubled
    // ("need", "succeed") and the words listed as none ("hundred", "sacred").
    std::string_view pastEnding;
    std::span<const std::string_view> wordsInPastEndingNoPast;
    // Past forms, in lower case, that the ending does not find ("became", "built", "freed").
    std::span<const std::string_view> otherPastForms;
    // Past forms, in lower case, of the verbs of saying, thinking and feeling that a speaker says
    // of himself, after which "I" stays the pronoun ("said", "thought", "loved").
    std::span<const std::string_view> pastFormsOfSpeaker;
    // A word, in lower case, that makes a verb passive after "I" ("was"), and the participles,
    // in lower case, of what is done to a monarch after it ("crowned", "deposed"): "Victor
    // Emmanuel I was crowned", where "Mary I was tired" keeps the pronoun.
    std::string_view passiveWord;
    std::span<const std::string_view> participlesOfReign;
    // Words, in lower case, that follow a numbering word's "I" but never the pronoun ("type I
    // diabetes", "phase I trials"): after a numbering word in lower case, which the pronoun may
    // follow ("the part I played"), they or the words that rule the pronoun out after a monarch's
    // "I" make the "I" a number.
    std::span<const std::string_view> nounsAfterNumberingI;
    // Words, in lower case, after which a numeral numbers a part, a war or a chapter.
    std::span<const std::string_view> numberingWords;
    // Words, in lower case, that end a fixed title numbered past thirty-nine, after which,
    // written with a capital, a numeral written with "L" is read too ("Super Bowl LVIII",
    // "WrestleMania XL").
    std::span<const std::string_view> titleWords;
    // Words, in lower case, before a numeral that names a century («siglo XXI»).
    std::span<const std::string_view> centuryWordsBefore;
    // Words, in lower case, after a numeral with an ordinal ending that names a century («XXe
    // siècle»).
    std::span<const std::string_view> centuryWordsAfter;
    // Nouns, in lower case, that a numeral right before them ranks, with an ordinal ending or
    // without, read as an ordinal («la II Guerra Mundial», «la XV edición», «la Ve République»,
    // «le XVIe arrondissement»); written with "L" too («la LX edición»).
    std::span<const std::string_view> rankedNouns;
    // Definite articles, in lower case («le», «el»): a numeral of two letters or more right after
    // one, with no noun it ranks after it, names a side by its number, its cardinal («le XV de
    // France», «el XV inicial»). None in English, whose "the IV" is most often a drip.
    std::span<const std::string_view> articles;
    // Words, in lower case, that stand before a noun and never before a first name ("the", "his",
    // «el»): a name written with a capital after one is no person's ("The Godfather III").
    std::span<const std::string_view> determiners;
    // Words of the language, in lower case, that a numeral and an ordinal ending after it would
    // spell («le», L and «e»): such a word is never a numeral («Le plan de relance»).
    std::span<const std::string_view> wordsSpelledWithEnding;
    // Whether the letters are an ordinal ending the language writes after a numeral («XXe»,
    // «Ier»); none in a language that writes none.
    bool (*isOrdinalEnding)(std::string_view letters) = nullptr;
    // Whether a century is written in lower case too, read only beside a century word («siglo
    // xvi», «xvie siècle»): a word of "i", "v" and "x" anywhere else is most often a word («vi»,
    // "mix", «xi»).
    bool readsLowerCaseCenturies = false;
    // Whether a lone "I" is also a word, the English pronoun, which may stand after any name
    // ("Thanks Mary I will", "When I met Elizabeth I knew"): then it is a numeral only after a
    // numbering word written with a capital ("World War I"), or in lower case where the words
    // after it rule the pronoun out (nounsAfterNumberingI), or after a monarch's name where the
    // words around rule the pronoun out (regnalTitles, wordsAfterRegnalNumber, a past form).
    bool loneIIsWord = false;
};

const RomanNumeralWords& englishRomanNumeralWords();
const RomanNumeralWords& spanishRomanNumeralWords();
const RomanNumeralWords& frenchRomanNumeralWords();

}  // namespace sonavex::Numbers
