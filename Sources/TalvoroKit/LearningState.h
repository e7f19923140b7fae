#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TalvoroKit/PendingCorrection.h"
#include "TalvoroKit/VocabularyEntry.h"

namespace talvoro::kit {

// Everything the vocabulary learner reads and writes; the caller keeps it in the settings.
struct LearningState {
    LearningState() = default;
    LearningState(std::vector<VocabularyEntry> vocabulary, std::vector<PendingCorrection> pending,
                  std::vector<std::string> forgottenTerms,
                  std::vector<std::string> forgottenAliases)
        : vocabulary(std::move(vocabulary)),
          pending(std::move(pending)),
          forgottenTerms(std::move(forgottenTerms)),
          forgottenAliases(std::move(forgottenAliases)) {}

    // The user's terms; learned terms are inserted at the front.
    std::vector<VocabularyEntry> vocabulary;
    // Corrections awaiting confirmation, in the order first seen.
    std::vector<PendingCorrection> pending;
    // Lower-case terms the user undid.
    std::vector<std::string> forgottenTerms;
    // Aliases the user undid, each the lower-case alias, "|" and the lower-case term.
    std::vector<std::string> forgottenAliases;

    bool operator==(const LearningState&) const = default;
};

}  // namespace talvoro::kit
