#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"

// The Japanese number reader's calls (`hiragana`, `counted`, `clockTime`) by the name the
// Japanese front end knows them by: the words themselves stand once, in
// Numbers/JapaneseNumberWords.h, beside the speller that reads with them.
namespace sonavex {

namespace JapaneseNumberReader = Numbers::JapaneseNumberWords;

}  // namespace sonavex
