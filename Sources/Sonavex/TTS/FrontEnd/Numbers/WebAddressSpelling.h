#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/AddressWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// How every speller says an e-mail or web address, in the pieces the scanner found: a word as
// written ("mail"), spelt letters parted by blanks ("n g"), digits one by one in the language's
// words ("two zero two four", «dos cero dos cuatro», 二零二四), and each mark by the language's
// word (AddressWords.h: "dot", «arroba», 点), the pieces parted as the language parts its words.
// Pure; any thread.
namespace sonavex::Numbers {

std::string addressWords(const Address& address, const AddressWords& words,
                         const std::function<std::string(std::string_view)>& digitsOneByOne);

}  // namespace sonavex::Numbers
