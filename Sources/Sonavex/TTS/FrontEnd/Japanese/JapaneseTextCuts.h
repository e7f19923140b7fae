#pragma once

#include <cstddef>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

// Where the tokenizer cuts text too long for one lattice. A cut costs the words on either side
// of it the connection between them, and splits any word that would have crossed it, so it is
// made where that matters least. Pure functions; any thread.
namespace sonavex::JapaneseTextCuts {

// The first piece of a text: its length in bytes, and whether it ends inside one run of
// characters because no better place existed.
struct Piece {
    std::size_t byteLength = 0;
    bool endsInsideRun = false;
    bool operator==(const Piece&) const = default;
};

// The first piece of `text` (well-formed UTF-8) that one lattice searches: the whole text when
// it is at most `bound` bytes (at least 8); otherwise a piece of at least half the bound and at
// most the bound, ending at the last place within that span of the first kind found there:
// 1. next to white space, which no word crosses anyway;
// 2. after a sentence-final mark (。！？!?) that shares no character category with the next
//    character;
// 3. between two characters that share no character category, which no unknown word spans;
// 4. failing those, the last character boundary within the bound, inside one run of characters
//    that share a category (`endsInsideRun`).
Piece firstPiece(std::string_view text, const JapaneseMecabDictionary& dictionary,
                 std::size_t bound);

}  // namespace sonavex::JapaneseTextCuts
