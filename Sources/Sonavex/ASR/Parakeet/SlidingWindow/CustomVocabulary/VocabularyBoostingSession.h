#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// How a recognizer applies the user's vocabulary to what it transcribed: made once per
// vocabulary from its terms and the loaded CTC keyword-spotting models, it spots the terms in
// each part's audio and lets the rescorer write a term over the words it was misheard as,
// where the CTC frames say the term fits better.
//
// A plain value without mutable state; copies share the models and may be used from several
// threads at once. Rescoring never throws: a failure of spotting is logged and gives no
// result, so a transcript is never lost to boosting.
class VocabularyBoostingSession {
  public:
    // A session over the vocabulary and models. Terms without CTC token ids get them from the
    // tokenizer in the models' cache folder (CtcModels::defaultCacheDirectory of their
    // variant); a term that gives none is dropped with a warning. The rescorer takes `config`,
    // by default VocabularyRescorer::Config::defaultConfig(), and loads its own tokenizer
    // from the same folder. Throws only CtcTokenizer::Error, when a tokenizer cannot be
    // loaded there.
    VocabularyBoostingSession(
        CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
        const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // The rescorer settings of the recognizers that normalise their own text: the
    // environment's taper (as VocabularyRescorer::Config::defaultConfig()) with the rescue's
    // similarity floors fixed at 0.3 for one word and 0.5 for several. Read once, on first
    // use, and kept for the life of the process.
    static const VocabularyRescorer::Config& itnDefaultConfig();
    // The same settings, with the environment as it stands now.
    static VocabularyRescorer::Config itnConfigFromEnvironment();

    // The engine's logger, category "VocabBoosting".
    const AppLogger& logger() const { return logger_; }
    // The terms used: each with CTC token ids, with the caller's thresholds.
    const CustomVocabularyContext& vocabulary() const { return vocabulary_; }
    const CtcKeywordSpotter& spotter() const { return spotter_; }
    const VocabularyRescorer& rescorer() const { return rescorer_; }
    // The similarity floor and boost weight for the number of terms used.
    const ContextBiasingConstants::VocabSizeConfig& vocabSizeConfig() const {
        return vocabSizeConfig_;
    }

    // The transcript with its token timings (in time order) and the 16 kHz mono samples it
    // came from, rescored: the output with the replacements made and the terms heard; the
    // caller's text unchanged with the terms heard when nothing was replaced; none when no term
    // was heard and nothing replaced, when there are no token timings or samples, when no CTC
    // frames came out, or when spotting failed.
    std::optional<VocabularyRescorer::RescoreOutput> rescore(
        std::string_view text, std::span<const TokenTiming> tokenTimings,
        std::span<const float> audioSamples) const;

    // The texts of the detected terms, earliest first (equal starts in the spotter's order),
    // each once whatever its letter case, in the spelling of its earliest detection.
    static std::vector<std::string> detectedTermTexts(
        std::span<const CtcKeywordSpotter::KeywordDetection> detections);

  private:
    AppLogger logger_;
    CustomVocabularyContext vocabulary_;
    CtcKeywordSpotter spotter_;
    VocabularyRescorer rescorer_;
    ContextBiasingConstants::VocabSizeConfig vocabSizeConfig_;
};

}  // namespace sonavex
