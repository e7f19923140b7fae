#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/BKTree/BKTree.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/ConstrainedCtcMatch.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerArbitration.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerUTF8.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerWordSpans.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Compares stretches of a transcript with the vocabulary's terms and writes a term in place of
// a stretch when the CTC frames of the audio say the term fits better: term by term, every
// word or short span of words that reads like one of the term's forms is a candidate, scored
// acoustically against the words actually transcribed (with a boost for the term); for a small
// vocabulary, spans where the keyword spotter heard a term are tried as well. Winning
// candidates are arbitrated so that no word is replaced twice, and the text is rebuilt from the
// words.
//
// With `useBKTree` set, rescoring goes the other way round (word-centric): word by word, the
// terms that read like the word, alone or joined with the words after it, are looked up (in
// `bkTree` when there is one, else by scanning the vocabulary), and every one found is judged
// by the same acoustic comparison, arbitration and rebuilding.
//
// A plain value, made once per vocabulary by `create` and never changed by rescoring; copies
// may be used from any thread. Rescoring never fails: whatever cannot be compared is left as
// transcribed.
struct VocabularyRescorer : VocabularyRescorerRecords,
                            VocabularyRescorerText,
                            VocabularyRescorerUTF8,
                            VocabularyRescorerWordSpans,
                            ConstrainedCtcMatch,
                            VocabularyRescorerArbitration {
    using Config = VocabularyRescorerConfig;
    using Records = VocabularyRescorerRecords;
    using WordTiming = Records::WordTiming;
    using CTCMatchCandidate = Records::CTCMatchCandidate;
    using CTCMatchResult = Records::CTCMatchResult;

    // The engine's logger, category "VocabularyRescorer".
    AppLogger logger;
    // Scores token sequences against log-probabilities.
    CtcKeywordSpotter spotter;
    // The terms looked for, with their CTC token ids.
    CustomVocabularyContext vocabulary;
    // Encodes transcribed words and term variants; without it nothing is replaced.
    std::optional<CtcTokenizer> ctcTokenizer;
    // Writes a trace line for every evaluated candidate; nothing in the engine sets it.
    bool debugMode = false;
    // Rescores word-centric instead of term-centric; `create` leaves it off.
    bool useBKTree = false;
    // The index the word-centric path searches; without one it scans the vocabulary. `create`
    // builds none.
    std::optional<BKTree> bkTree;
    // The largest edit distance a word-centric tree search admits (one more for phrases).
    int bkTreeMaxDistance = ContextBiasingConstants::bkTreeMaxDistance;
    Config config;

    // The rescorer over the spotter and vocabulary, with the CTC tokenizer of the folder (by
    // default CtcTokenizer::getCtcModelDirectory()). Throws the tokenizer's errors unchanged.
    static VocabularyRescorer create(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                                     Config config,
                                     const std::optional<std::filesystem::path>& ctcModelDirectory);

    // --- Term-centric rescoring ---

    // The transcript rescored against every term of the vocabulary: `wordTimings` are its
    // words, `logProbs` the CTC frames of its audio (`frameDuration` seconds each), `cbw` the
    // base boost, `marginSeconds` the widening of each span's search window and
    // `minSimilarity` the text similarity a candidate needs unless its term says otherwise.
    // When `candidateEvidence` is given, every evaluated candidate is recorded there. No words,
    // no frames, a frame duration that is not positive and finite or word times that are not
    // finite give the transcript unchanged.
    RescoreOutput rescoreWithConstrainedCTCTermCentric(
        std::string_view transcript, const std::vector<WordTiming>& wordTimings,
        const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
        float minSimilarity, CandidateEvidenceCollector* candidateEvidence) const;

    // Adds to `pendingReplacements` the candidates of the spotter rescue: spans of up to four
    // words where the spotter hears a term (score -10 or better) that do not already read as
    // it, alike enough to it and winning their comparison.
    void collectSpotterAnchoredCandidates(
        const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
        double frameDuration, float cbw, double marginSeconds,
        const std::unordered_set<std::string>& vocabularyNormalizedSet,
        std::vector<PendingReplacement>& pendingReplacements,
        CandidateEvidenceCollector* candidateEvidence) const;

    // The constrained CTC comparison of the candidate with this rescorer's spotter, tokenizer
    // and settings.
    CTCMatchResult evaluateCTCMatch(const CTCMatchCandidate& candidate, const CtcLogProbs& logProbs,
                                    double frameDuration, float cbw, double marginSeconds) const;

    // --- Word-centric rescoring ---

    // The same rescoring word by word: for each word, the terms found by
    // findCandidateTermsForWord are all judged (not only the best), after the text rules of
    // the term-centric path (the transcript already reading as the term or as another term,
    // short words, function words); the winners are arbitrated and written as there. The
    // search floor handed to the lookup is the lowest of `minSimilarity` and the terms' own
    // thresholds.
    RescoreOutput rescoreWithConstrainedCTCWordCentric(
        std::string_view transcript, const std::vector<WordTiming>& wordTimings,
        const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
        float minSimilarity, CandidateEvidenceCollector* candidateEvidence) const;

    // The terms that read like one normalised word, alone (span 1), run together with the one
    // or two words after it (spans 2 and 3, their similarity scaled by the square root of the
    // length ratio) or joined with them by spaces (spans 2 to 4), each kept when its
    // similarity reaches the term's own threshold or else `minSimilarity`. Best first, a
    // longer span first among equals, otherwise in the order found. Without a tree (or with
    // `useBKTree` off) every term is compared in vocabulary order, one-word terms with the word
    // and the words run together, terms of several words with the phrases only; with one, the
    // tree is searched within a radius that the lower of `minSimilarity` and `searchFloor`
    // allows, capped at `bkTreeMaxDistance` (one more for phrases), and every term may match
    // every query. `adjacentNormalized` holds up to three following words; more are ignored.
    std::vector<CandidateMatch> findCandidateTermsForWord(
        std::string_view normalizedWord, std::span<const std::string> adjacentNormalized,
        float minSimilarity, std::optional<float> searchFloor) const;

    // --- For callers that hold token timings ---

    // The rescoring of the words of the token timings: term-centric, or word-centric when
    // `useBKTree` is set.
    RescoreOutput ctcTokenRescore(std::string_view transcript,
                                  std::span<const TokenTiming> tokenTimings,
                                  const CtcLogProbs& logProbs, double frameDuration, float cbw,
                                  double marginSeconds, float minSimilarity) const;

    // The same rescoring (term- or word-centric alike), kept for the evidence it collects; its
    // text is dropped.
    CandidateEvidenceOutput ctcTokenEvaluateCandidates(std::string_view transcript,
                                                       std::span<const TokenTiming> tokenTimings,
                                                       const CtcLogProbs& logProbs,
                                                       double frameDuration, float cbw,
                                                       double marginSeconds,
                                                       float minSimilarity) const;

  private:
    // Whether there are words, frames, a positive finite frame duration and finite word times:
    // without them nothing can be measured, and the transcript comes back as it is.
    static bool canRescore(const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
                           double frameDuration);

    // The rescoring the flag selects.
    RescoreOutput rescoreWithConstrainedCTC(std::string_view transcript,
                                            const std::vector<WordTiming>& wordTimings,
                                            const CtcLogProbs& logProbs, double frameDuration,
                                            float cbw, double marginSeconds, float minSimilarity,
                                            CandidateEvidenceCollector* candidateEvidence) const;

    VocabularyRescorer(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                       std::optional<CtcTokenizer> ctcTokenizer, Config config);
};

}  // namespace sonavex
