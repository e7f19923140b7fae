#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressWords.h"

// How every speller says an e-mail or web address, in the pieces the scanner found: a word as
// written ("mail"), spelt letters parted by blanks ("n g"), digits one by one in the language's
// words ("two zero two four", «dos cero dos cuatro», 二零二四), and each mark by the language's
// word (WebAddressWords.h: "dot", «arroba», 点), the pieces parted as the language parts its words.
// Pure; any thread.
namespace sonavex::Numbers {

std::string webAddressWords(const WebAddress& address, const WebAddressWords& words,
                            const std::function<std::string(std::string_view)>& digitsOneByOne);

}  // namespace sonavex::Numbers
