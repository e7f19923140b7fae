/*
 * Chooses between the two rescoring directions and drives the term-centric one from its input
 * check to the rebuilt text. The public entry points that take token timings first group them into
 * words, then go through a single dispatcher that reads `useBKTree`. On the term-centric path a
 * short-lived search object appends winning candidates to one list, which is then arbitrated and
 * turned into text. The acoustic comparison is handed on together with a view of this object's
 * spotter, tokenizer and settings. Evidence, when wanted, travels along as a pointer to a
 * collector owned by the caller.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/TermCentricRescoring.h"

namespace sonavex {

namespace {

// The spotter rescue searches the frames for every term again: only for small vocabularies.
constexpr std::size_t largestRescueVocabulary = 10;

}  // namespace

// Private, so outside callers start from `create`. The members not listed keep their defaults,
// which means term-centric rescoring and no tree.
VocabularyRescorer::VocabularyRescorer(CtcKeywordSpotter spotter,
                                       CustomVocabularyContext vocabulary,
                                       std::optional<CtcTokenizer> ctcTokenizer, Config config)
    : logger("VocabularyRescorer"),
      spotter(std::move(spotter)),
      vocabulary(std::move(vocabulary)),
      ctcTokenizer(std::move(ctcTokenizer)),
      config(std::move(config)) {}

bool VocabularyRescorer::canRescore(const std::vector<WordTiming>& wordTimings,
                                    const CtcLogProbs& logProbs, double frameDuration) {
    // Times that cannot be turned into frames: nothing measured against them would mean
    // anything.
    const bool unusableTimes =
        std::any_of(wordTimings.begin(), wordTimings.end(), [](const WordTiming& word) {
            // NaN is rejected as well as the infinities, and one such word is enough to leave the
            // whole transcript alone.
            return !std::isfinite(word.startTime) || !std::isfinite(word.endTime);
        });
    // The comparison with zero already turns away NaN; the finiteness test is still needed for
    // positive infinity.
    return !wordTimings.empty() && !logProbs.empty() && frameDuration > 0 &&
           std::isfinite(frameDuration) && !unusableTimes;
}

VocabularyRescorer VocabularyRescorer::create(
    CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
    const std::optional<std::filesystem::path>& ctcModelDirectory) {
    // The default folder is asked for only when the caller names none.
    const std::filesystem::path folder =
        ctcModelDirectory ? *ctcModelDirectory : CtcTokenizer::getCtcModelDirectory();
    return VocabularyRescorer(std::move(spotter), std::move(vocabulary), CtcTokenizer::load(folder),
                              std::move(config));
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreWithConstrainedCTCTermCentric(
    std::string_view transcript, const std::vector<WordTiming>& wordTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    float minSimilarity, CandidateEvidenceCollector* candidateEvidence) const {
    // On this early return a given collector gains no candidates.
    if (!canRescore(wordTimings, logProbs, frameDuration)) {
        return RescoreOutput(std::string(transcript), {});
    }

    std::vector<PendingReplacement> pendingReplacements;
    const auto vocabularyNormalizedSet = buildVocabularyNormalizedSet(vocabulary);

    // The search keeps references to the word timings, the frames and the normalised set, so all
    // of them, the local set included, must outlive it.
    TermCentricRescoring search(*this, wordTimings, logProbs, frameDuration, cbw, marginSeconds,
                                vocabularyNormalizedSet, candidateEvidence);
    search.collectTermCandidates(minSimilarity, pendingReplacements);
    // The limit is inclusive: 10 terms still get the rescue, 11 do not.
    if (config.spotterRescueEnabled() && vocabulary.terms.size() <= largestRescueVocabulary) {
        search.collectSpotterAnchoredCandidates(pendingReplacements);
    }
    // The transcript itself is not passed on: past the input check, the text comes from
    // `wordTimings`.
    return finalizeReplacements(std::move(pendingReplacements), wordTimings, candidateEvidence);
}

void VocabularyRescorer::collectSpotterAnchoredCandidates(
    const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs, double frameDuration,
    float cbw, double marginSeconds, const std::unordered_set<std::string>& vocabularyNormalizedSet,
    std::vector<PendingReplacement>& pendingReplacements,
    CandidateEvidenceCollector* candidateEvidence) const {
    // Neither `canRescore`, the configuration switch nor the vocabulary limit is consulted here; a
    // caller that wants them must apply them first.
    TermCentricRescoring(*this, wordTimings, logProbs, frameDuration, cbw, marginSeconds,
                         vocabularyNormalizedSet, candidateEvidence)
        .collectSpotterAnchoredCandidates(pendingReplacements);
}

VocabularyRescorer::CTCMatchResult VocabularyRescorer::evaluateCTCMatch(
    const CTCMatchCandidate& candidate, const CtcLogProbs& logProbs, double frameDuration,
    float cbw, double marginSeconds) const {
    // The tokenizer and logger are lent by pointer, the tokenizer as null when there is none, so
    // the scorer must not outlive this call.
    const Scorer scorer{.spotter = spotter,
                        .tokenizer = ctcTokenizer ? &*ctcTokenizer : nullptr,
                        .config = config,
                        .debugMode = debugMode,
                        .logger = &logger};
    return ConstrainedCtcMatch::evaluateCTCMatch(scorer, candidate, logProbs, frameDuration, cbw,
                                                 marginSeconds);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreWithConstrainedCTC(
    std::string_view transcript, const std::vector<WordTiming>& wordTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    float minSimilarity, CandidateEvidenceCollector* candidateEvidence) const {
    // Only the flag decides: a tree that is present but not switched on leaves the path
    // term-centric.
    if (useBKTree) {
        return rescoreWithConstrainedCTCWordCentric(transcript, wordTimings, logProbs,
                                                    frameDuration, cbw, marginSeconds,
                                                    minSimilarity, candidateEvidence);
    }
    return rescoreWithConstrainedCTCTermCentric(transcript, wordTimings, logProbs, frameDuration,
                                                cbw, marginSeconds, minSimilarity,
                                                candidateEvidence);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::ctcTokenRescore(
    std::string_view transcript, std::span<const TokenTiming> tokenTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    float minSimilarity) const {
    return rescoreWithConstrainedCTC(transcript, buildWordTimings(tokenTimings), logProbs,
                                     frameDuration, cbw, marginSeconds, minSimilarity, nullptr);
}

VocabularyRescorer::CandidateEvidenceOutput VocabularyRescorer::ctcTokenEvaluateCandidates(
    std::string_view transcript, std::span<const TokenTiming> tokenTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    float minSimilarity) const {
    // Built once and used for both the evidence and the rescoring, so positions in `baseWords`
    // match those in `words`.
    const auto words = buildWordTimings(tokenTimings);
    CandidateEvidenceCollector collector;
    collector.baseText = std::string(transcript);
    for (const WordTiming& word : words) {
        collector.baseWords.push_back(word.word);
    }
    // Needs the complete `baseWords`, and runs before rescoring so that the ranges are already
    // there when candidates are recorded.
    collector.baseWordUTF8Ranges = alignBaseWordsToUTF8Ranges(transcript, collector.baseWords);
    // Run for what it adds to the collector. If the input is refused, the base text and words are
    // still returned, with no candidates.
    rescoreWithConstrainedCTC(transcript, words, logProbs, frameDuration, cbw, marginSeconds,
                              minSimilarity, &collector);
    return {std::move(collector.baseText), std::move(collector.baseWords),
            std::move(collector.candidates)};
}

}  // namespace sonavex
