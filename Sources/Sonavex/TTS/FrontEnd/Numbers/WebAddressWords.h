#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// What one language says an e-mail or web address with, as data: a word for each mark it is
// written with ("dot", «arroba», «point», 点, アットマーク), what parts the words said one after
// another, the names of the letters it spells where its phonemizer would not say them («uve
// doble»), and the pieces of two letters its readers say as the word they spell («es» of
// «museo21.es»). Its other letters are said as written and its digits as the language counts
// them one by one, which the speller supplies. Data only; any thread.
namespace sonavex::Numbers {

struct WebAddressWords {
    // The word of each mark, in the order of WebAddressMark.
    std::array<std::string_view, 13> marks;
    // Between the words of the pieces: a blank in a language that spaces its words, nothing in
    // Chinese, whose speller sets no blank beside letters either.
    std::string_view between;
    // The name each letter from "a" to "z" is spelt with, in any ASCII letter case; none where the
    // letters are spelt as written, which the language's phonemizer names.
    std::span<const std::string_view> letterNames = {};
    // Pieces the scanner spells that the language's readers say as the word they spell, in lower
    // case: the country's own domain («es»).
    std::span<const std::string_view> wordsSaidWhole = {};

    std::string_view word(WebAddressMark mark) const {
        return marks[static_cast<std::size_t>(mark)];
    }
};

extern const WebAddressWords englishWebAddressWords;
extern const WebAddressWords spanishWebAddressWords;
extern const WebAddressWords frenchWebAddressWords;
extern const WebAddressWords mandarinWebAddressWords;
extern const WebAddressWords japaneseWebAddressWords;

}  // namespace sonavex::Numbers
