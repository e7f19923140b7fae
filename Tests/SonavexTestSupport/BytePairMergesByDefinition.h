#pragma once

// The byte-pair merges of an export's vocabulary as their definition reads, with no care for
// cost: every split of every piece at a character boundary looked up as two new strings. What
// the engine's derivation (ExportTokenizer.h) must equal, for tests on random vocabularies and
// for the fuzz driver on any.

#include <vector>

#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

namespace testsupport {

std::vector<sonavex::BpeTokenizer::Merge> bytePairMergesByDefinition(
    const sonavex::ExportVocabulary& vocabulary);

}  // namespace testsupport
