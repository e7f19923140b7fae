#pragma once

#include <filesystem>
#include <vector>

#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

namespace sonavex {

// The keyword spotter tokenizes terms with a byte-pair tokenizer read from "tokenizer.json";
// the CTC export brings only its vocabulary, a SentencePiece byte-pair vocabulary whose ids
// follow the order its merges were learnt in. These give the tokenizer that vocabulary stands
// for.

// Every way of building a piece from two pieces of the vocabulary, ranked by the piece's id
// (the ways of one piece by the ids of their halves); pieces split at character boundaries.
// A piece's halves are found among the pieces it begins and ends with, which one sort of the
// vocabulary links up, so the cost grows with the vocabulary's size, not with the square of
// its longest piece.
std::vector<BpeTokenizer::Merge> bytePairMerges(const ExportVocabulary& vocabulary);

// Writes `folder`/"tokenizer.json" for the vocabulary (a byte-pair model with its pieces, the
// merges above and "<unk>" as the unknown piece), replacing the file atomically, unless one
// already there is newer than `vocabularyFile`. Throws the platform's file error when it
// cannot be written.
void writeTokenizerFile(const std::filesystem::path& folder, const ExportVocabulary& vocabulary,
                        const std::filesystem::path& vocabularyFile);

}  // namespace sonavex
