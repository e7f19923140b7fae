#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// What a language brings to the number reader: how it writes numbers, and the words of each
// form the scanner finds. One speller per language (English, Spanish, French, Mandarin,
// Japanese; LuxTTS keeps its own English wording in a speller of its own).
namespace sonavex::Numbers {

// The words a speller reads a form as, and where its reading ends in the text: the form's end,
// or further when the speller reads what follows as part of the number (an ordinal ending, a
// counter, a scale word, "$5 million").
struct SpelledNumber {
    std::string words;
    std::size_t end = 0;
};

class NumberSpeller {
  public:
    virtual ~NumberSpeller() = default;

    // How the language writes the decimal mark and orders dates.
    virtual NumberWriting writing() const = 0;

    // Whether the words are parted by a blank from a letter or digit they touch ("A4" is "A
    // four"), as in languages that space their words.
    virtual bool partsWordsFromLetters() const = 0;

    // The words of the form found in the text. Every form must be read: what a speller has no
    // words for it reads digit by digit, so that no digit reaches a phonemizer. The reading's
    // end is at least the form's end.
    virtual SpelledNumber spell(const NumberForm& form, std::string_view text) const = 0;

    // What is said between the words of two amounts that only blanks part in the text, each read
    // alone as the number it is ("2.1 4", "10 1903", "1010 1001"): the language's pause where
    // their words said one after the other would be heard as one number (NumbersSaidApart.h:
    // "two point one, four", «dix, mille neuf cent trois», «mille dix, mille et un»), nothing
    // where they would not ("one two", «dos mil veintitrés quinientas»). A speller that says no
    // pause keeps them as written.
    virtual std::string_view pauseBetween(const Amount& first, const Amount& second) const {
        (void)first;
        (void)second;
        return {};
    }
};

}  // namespace sonavex::Numbers
