#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// Splits Japanese text into the words of least total cost over a lattice of the dictionary's
// words (word costs plus connection costs, a Viterbi search), with unknown words shaped by the
// character categories where no dictionary word starts or a category asks for them. White space
// belongs to no word: paths pass through it as if the words around it stood side by side.
// Ill-formed UTF-8 is read as U+FFFD. Keeps no state between calls; any thread.
class JapaneseTokenizer {
  public:
    struct Word {
        std::string surface;  // exactly as in the text
        std::string pron;     // the feature's second field; empty for unknown words
        std::string kana;     // the feature's third field; empty for unknown words
        int charType = 0;     // default category of the word's first character
        bool isUnknown = false;
        bool operator==(const Word&) const = default;
    };

    explicit JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary);

    // The words of the text in order; empty for empty or blank text and for text whose end no
    // path reaches. Never fails.
    std::vector<Word> tokenize(std::string_view text) const;

    const JapaneseMecabDictionary& dictionary() const { return *dictionary_; }

  private:
    std::shared_ptr<const JapaneseMecabDictionary> dictionary_;
};

}  // namespace sonavex
