#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Time/Clock.h"
#include "TalvoroKit/CorrectionLearner.h"
#include "TalvoroKit/LearnedChange.h"
#include "TalvoroKit/LearnedCorrection.h"
#include "TalvoroKit/LearningState.h"

namespace talvoro::kit {

// Turns corrections into the user's vocabulary: a new term with the misheard spelling as its
// alias, or a further alias on a term that exists. A correction whose heard words are all real
// words must be seen in two different dictations within `pendingLifetime` before it is learned.
// Every step reports what it changed so it can be undone, and what was undone is never learned
// again.
struct VocabularyLearner {
    VocabularyLearner() = delete;

    // How long a correction seen once waits for its confirmation: seven days.
    static constexpr std::chrono::seconds pendingLifetime{604'800};

    // Learns from the corrections of one edited dictation. `rawText` is the recognizer's text
    // before post-processing, `source` names the dictation, `now` is the current time. The
    // forgotten lists come back unchanged.
    static std::pair<LearningState, LearnedChange> apply(
        const std::vector<LearnedCorrection>& corrections, std::string_view rawText,
        LearningState state, std::string_view source, platform::time::Clock::TimePoint now,
        const KnownWordPredicate& isKnownWord);

    // The state with the change reverted and its terms and aliases forgotten; the pending list
    // is left as it is.
    static LearningState undo(const LearnedChange& change, LearningState state);

    // The heard words as the raw transcript spells them: the first run of raw words that reads
    // the same once both sides are in British spelling and lower case, punctuation around the
    // raw words aside. The heard words unchanged when there is none.
    static std::string rawSpelling(std::string_view heard, std::string_view rawText);
};

}  // namespace talvoro::kit
