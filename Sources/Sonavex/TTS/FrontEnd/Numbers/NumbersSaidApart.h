#pragma once

#include <cstddef>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// Whether two numbers said one after the other would be heard as one number in a language's
// words: "forty" then "three" is heard as forty-three, «vingt» then «trois» as vingt-trois, "two
// hundred fifty" then "one thousand two hundred fifty" as two hundred fifty-one thousand and the
// rest, «trois» then «mille» as three thousand, 二十 then 一万 as 二十一万. A reader that says two
// numbers side by side (a score's counts, two numbers joined by a hyphen) keeps the mark written
// between them only where each is said in one word and the two are not heard as one ("six-four");
// anywhere else it says a word or a pause between them ("forty to three", "forty, three"), so that
// no hyphen, and no blank, is left between two number words that then name another number. Each
// language keeps its NumberRunOn with its number words, as data. Pure; any thread.
namespace sonavex::Numbers {

// How a language's number words run on into the words of the number said after them.
struct NumberRunOn {
    // Ten before a digit says a teen («dix» then «sept», 十 then 三); "ten three" is two numbers.
    bool tenTakesADigit = false;
    // A hundred and a thousand are said with no one before them («cent», «mille», «mil», ひゃく,
    // せん), so that a number said before them multiplies them ("trois" then "mille" is heard as
    // three thousand).
    bool bareHundredAndThousand = false;
    // Sixty and eighty take the teens after them as they say seventy and ninety («soixante»
    // then «dix-sept» is heard as seventy-seven).
    bool sixtyAndEightyTakeTeens = false;
    // The digits of a group its scale word counts: three ("thousand", «mille») or four (万, 億).
    std::size_t groupDigits = 3;
    // A hundred is counted past nine too ("twenty-five hundred"), so that tens said before a
    // hundred's count multiply it ("eighty" then "one hundred thirty-two" is heard as eighty-one
    // hundred and thirty-two).
    bool hundredsCountedPastNine = false;
    // A year is said as two pairs of digits ("nineteen oh three"), the first of which runs on
    // as a number of two digits does ("one thousand" then "ten oh one" is heard as one thousand
    // ten).
    bool yearsSaidInPairs = false;
};

// Whether the words of `next` said right after those of `digits` (whole numbers, ASCII digits)
// would be heard as one number with them. The first's words end with those of its lowest group,
// so that a larger first runs on as its lowest group does ("seven thousand seventy" then "seven
// thousand seventy-four" is heard as seventy-seven thousand, «mille dix» then «mille un» as «dix
// mille»).
bool heardAsOneNumber(std::string_view digits, std::string_view next, const NumberRunOn& runOn);

// The same for two quantities: a first one with decimals, said digit by digit after the point,
// takes any number said after it as more of its digits ("two point five" "one").
bool heardAsOneNumber(const Quantity& first, const Quantity& second, const NumberRunOn& runOn);

// The same for two amounts each read alone, one right after the other: a code said digit by
// digit takes any number after it as more of its digits too ("zero one two" "three hundred"), and
// where the language says a year in pairs, a second of a year's shape, which no noun makes a
// count, runs on as its first pair does.
bool heardAsOneNumber(const Amount& first, const Amount& second, const NumberRunOn& runOn);

// Whether the mark written between two numbers may stand between their words as they are read:
// each reading one word (no blank or hyphen inside it; blanks around it aside), and the two not
// heard as one number.
bool markMayStandBetween(std::string_view firstWords, std::string_view secondWords,
                         bool heardAsOne);

// The two numbers of a pair said apart (`range.apart`) as forms read each alone: the first from
// the pair's start to its mark, after the letter the pair stands after if any, the second from
// past the mark to the pair's end.
struct ApartForms {
    NumberForm first;
    NumberForm second;
};
ApartForms apartForms(const Range& range, const NumberForm& form);

}  // namespace sonavex::Numbers
