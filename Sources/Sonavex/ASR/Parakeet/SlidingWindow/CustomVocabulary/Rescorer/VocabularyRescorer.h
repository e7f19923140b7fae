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

    // --- For callers that hold token timings ---

    // The term-centric rescoring of the words of the token timings.
    RescoreOutput ctcTokenRescore(std::string_view transcript,
                                  std::span<const TokenTiming> tokenTimings,
                                  const CtcLogProbs& logProbs, double frameDuration, float cbw,
                                  double marginSeconds, float minSimilarity) const;

    // The same rescoring, kept for the evidence it collects; its text is dropped.
    CandidateEvidenceOutput ctcTokenEvaluateCandidates(std::string_view transcript,
                                                       std::span<const TokenTiming> tokenTimings,
                                                       const CtcLogProbs& logProbs,
                                                       double frameDuration, float cbw,
                                                       double marginSeconds,
                                                       float minSimilarity) const;

  private:
    VocabularyRescorer(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                       std::optional<CtcTokenizer> ctcTokenizer, Config config);
};

}  // namespace sonavex
