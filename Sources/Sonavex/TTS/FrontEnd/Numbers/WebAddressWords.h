#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// What one language says an e-mail or web address with, as data: a word for each mark it is
// written with ("dot", «arroba», «point», 点, アットマーク), and what parts the words said one
// after another. Its letters are said as written and its digits as the language counts them one
// by one, which the speller supplies. Data only; any thread.
namespace sonavex::Numbers {

struct WebAddressWords {
    // The word of each mark, in the order of WebAddressMark.
    std::array<std::string_view, 13> marks;
    // Between the words of the pieces: a blank in a language that spaces its words, nothing in
    // Chinese, whose speller sets no blank beside letters either.
    std::string_view between;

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
