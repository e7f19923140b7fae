#pragma once

// The tokens the multilingual stream's vocabulary bias offers, as its definition reads, with
// no care for cost: the fresh starts of every entry, then for every suffix of the emitted tail
// every entry whose piece form begins with it, each prefix of the rest of the form looked up
// on its own. What the matcher's incremental candidates (NemotronVocabularyBias.h) must
// equal, for tests on random terms and for the fuzz driver on any.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace testsupport {

sonavex::NemotronVocabularyBias::Boosts vocabularyBiasCandidatesByDefinition(
    const sonavex::NemotronVocabularyBias& bias);

}  // namespace testsupport
