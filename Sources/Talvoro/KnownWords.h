#pragma once

#include <memory>

#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "TalvoroKit/CorrectionLearner.h"

namespace talvoro {

// The known-word predicate the controller hands to the join of a dictation's parts and to both
// learners: a word of fewer than two user-perceived characters is known; any other word is
// known when the spell checker, checking the whole word as English from its start without
// wrapping, finds nothing misspelled. Without a spell checker every word is known, so that the
// join runs sentences on and the learners treat nothing as a new name.
kit::KnownWordPredicate makeKnownWordPredicate(
    std::shared_ptr<const platform::spelling::SpellChecker> checker);

}  // namespace talvoro
