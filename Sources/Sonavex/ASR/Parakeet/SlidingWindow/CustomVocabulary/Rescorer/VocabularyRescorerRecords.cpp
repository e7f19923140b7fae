/*
 * Supplies the case lists and the names of the two enums from fixed tables. The lists feed
 * allCases, and toString uses the enum value as an index into the names, so table order has to
 * follow the order of the enumerators.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"

#include <array>

namespace sonavex {

namespace {

using CandidateOrigin = VocabularyRescorerRecords::CandidateOrigin;
using LegacyApplicationOutcome = VocabularyRescorerRecords::LegacyApplicationOutcome;

constexpr std::array<CandidateOrigin, 4> originCases = {
    CandidateOrigin::wordCentric, CandidateOrigin::termCentricSingleWord,
    CandidateOrigin::termCentricMultiWord, CandidateOrigin::spotterRescue};
// Position is the key: termCentricMultiWord has the value 2 and so takes the third name. A new
// enumerator needs an entry here and in the case list.
constexpr std::array<std::string_view, 4> originNames = {"wordCentric", "termCentricSingleWord",
                                                         "termCentricMultiWord", "spotterRescue"};

constexpr std::array<LegacyApplicationOutcome, 4> outcomeCases = {
    LegacyApplicationOutcome::applied, LegacyApplicationOutcome::rejectedByComparison,
    LegacyApplicationOutcome::unavailableEvidence, LegacyApplicationOutcome::supersededByOverlap};
constexpr std::array<std::string_view, 4> outcomeNames = {
    "applied", "rejectedByComparison", "unavailableEvidence", "supersededByOverlap"};

}  // namespace

// The span views an array that lives as long as the program, so callers may keep it.
template <>
std::span<const CandidateOrigin> allCases<CandidateOrigin>() {
    return originCases;
}

template <>
std::span<const LegacyApplicationOutcome> allCases<LegacyApplicationOutcome>() {
    return outcomeCases;
}

// The index is not checked, so the argument must be one of the declared enumerators.
std::string_view toString(CandidateOrigin origin) {
    return originNames[static_cast<std::size_t>(origin)];
}

std::string_view toString(LegacyApplicationOutcome outcome) {
    return outcomeNames[static_cast<std::size_t>(outcome)];
}

}  // namespace sonavex
