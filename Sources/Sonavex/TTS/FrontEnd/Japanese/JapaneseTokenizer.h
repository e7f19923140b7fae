#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// Splits Japanese text into the words of least total cost over a lattice of the dictionary's
// words (word costs plus connection costs, a Viterbi search), with unknown words shaped by the
// character categories where no dictionary word starts or a category asks for them. White space
// belongs to no word: paths pass through it as if the words around it stood side by side.
// Ill-formed UTF-8 is read as U+FFFD.
//
// One lattice holds at most `pieceBound` bytes of text: longer text is cut first
// (JapaneseTextCuts.h says where) and each piece searched on its own, so the work per character
// and the memory stay those of a short text however long a text runs without a break.
//
// Keeps nothing of one call for the next but the lattice's storage and that of the path it
// found (for a text of ordinary length), which the next call reuses; copies share them. Any thread:
// a call made while another thread's call holds that storage searches with storage of its own.
class JapaneseTokenizer {
  public:
    // Text of up to this many bytes (after ill-formed UTF-8 is repaired) is searched in one
    // lattice, exactly as it stands. Four kilobytes are some 1,300 Japanese characters, many
    // sentences of ordinary text, while the lattice of a piece that long (some twenty candidate
    // words a character) stays within the processor's cache.
    static constexpr std::size_t pieceBound = 4096;

    struct Word {
        std::string surface;  // exactly as in the text
        std::string pron;     // the feature's second field; empty for unknown words
        std::string kana;     // the feature's third field; empty for unknown words
        int charType = 0;     // default category of the word's first character
        bool isUnknown = false;
        bool operator==(const Word&) const = default;
    };

    explicit JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary);

    // The words of the text in order; empty for empty or blank text and for text where no path
    // reaches the end of a piece. An unknown word of a grouping category that a cut inside its
    // run split is joined again. Never fails.
    std::vector<Word> tokenize(std::string_view text) const;

    const JapaneseMecabDictionary& dictionary() const { return *dictionary_; }

  private:
    struct KeptLattice;

    std::shared_ptr<const JapaneseMecabDictionary> dictionary_;
    std::shared_ptr<KeptLattice> kept_;
};

}  // namespace sonavex
