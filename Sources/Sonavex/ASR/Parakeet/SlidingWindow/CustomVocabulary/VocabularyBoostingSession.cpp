/*
 * Prepares a vocabulary for CTC keyword spotting and uses it to correct transcripts. Construction
 * fills in missing token ids, then builds the spotter and the rescorer on the finished vocabulary.
 * Each `rescore` call runs the audio through the spotter, groups the token timings into words and
 * passes both to one of the rescorer's two paths. The detections are used apart from that, to
 * report which terms were heard, so a result can carry terms without any replacement.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"

namespace sonavex {

namespace {

// Seconds of audio on either side of a span in which its words and the term are scored.
constexpr double marginSeconds = 0.5;

// Where the tokenizer of the models lies: their variant's folder unless they name another.
std::filesystem::path ctcModelFolder(const CtcModels& models) {
    if (models.tokenizerFolder) {
        return *models.tokenizerFolder;
    }
    // The failure is translated so that callers of the constructor have a single error type to
    // handle.
    try {
        return CtcModels::defaultCacheDirectory(models.variant);
    } catch (const std::runtime_error&) {
        // No user folders can be named: no tokenizer can be found either.
        throw CtcTokenizer::Error::applicationSupportNotFound();
    }
}

// The vocabulary with CTC token ids for every term: the terms that lack them are encoded
// with the tokenizer of the folder, and those that give none are dropped.
CustomVocabularyContext usableVocabulary(const AppLogger& logger,
                                         CustomVocabularyContext vocabulary,
                                         const CtcModels& models) {
    // An empty id list counts as missing. For an empty vocabulary all_of is true, so no tokenizer
    // is loaded here.
    const bool everyTermHasTokens = std::all_of(
        vocabulary.terms.begin(), vocabulary.terms.end(),
        [](const auto& term) { return term.ctcTokenIds() && !term.ctcTokenIds()->empty(); });
    if (!everyTermHasTokens) {
        // Loaded only when some term needs it; one term without ids is enough.
        const CtcTokenizer tokenizer = CtcTokenizer::load(ctcModelFolder(models));
        auto outcome = vocabulary.tokenizingMissingCtcTokens(
            [&](const std::string& text) { return tokenizer.encode(text); });
        logger.info("Tokenized " + std::to_string(outcome.tokenized) +
                    " vocabulary term(s) with the CTC tokenizer");
        for (const std::string& dropped : outcome.dropped) {
            logger.warning("Vocabulary term '" + dropped + "' produced no CTC tokens; dropped");
        }
        // From here on the context holds only terms with token ids, which the spotter and the
        // rescorer are then built from.
        vocabulary = std::move(outcome.context);
    }
    // An empty vocabulary is allowed through with a warning instead of failing the construction.
    if (vocabulary.terms.empty()) {
        logger.warning(
            "Vocabulary boosting configured with no usable terms; rescoring will be a no-op");
    }
    return vocabulary;
}

}  // namespace

// The initialisers depend on the order in which the header declares the members: the logger serves
// the tokenizing, the rescorer takes the finished spotter and vocabulary, and the size settings
// count the terms left after dropping. Reordering the declarations would read members before they
// are built.
VocabularyBoostingSession::VocabularyBoostingSession(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    const std::optional<VocabularyRescorer::Config>& config)
    : logger_("VocabBoosting"),
      vocabulary_(usableVocabulary(logger_, std::move(vocabulary), ctcModels)),
      // The blank follows the vocabulary's last entry.
      spotter_(ctcModels, static_cast<int>(ctcModels.vocabulary.size())),
      rescorer_(VocabularyRescorer::create(
          spotter_, vocabulary_, config.value_or(VocabularyRescorer::Config::defaultConfig()),
          ctcModelFolder(ctcModels))),
      vocabSizeConfig_(ContextBiasingConstants::rescorerConfig(
          static_cast<std::int64_t>(vocabulary_.terms.size()))) {}

const VocabularyRescorer::Config& VocabularyBoostingSession::itnDefaultConfig() {
    // A local static is initialised once, even when several threads arrive together; later changes
    // to the environment do not reach it.
    static const VocabularyRescorer::Config config = itnConfigFromEnvironment();
    return config;
}

VocabularyRescorer::Config VocabularyBoostingSession::itnConfigFromEnvironment() {
    using Constants = ContextBiasingConstants;
    return VocabularyRescorer::Config(true, 3, Constants::defaultShortTermCbwTaperPivot(),
                                      Constants::defaultShortTermCbwTaperExponent(), 0.3f, 0.5f,
                                      Constants::defaultSpotterRescueEnabled());
}

std::optional<VocabularyRescorer::RescoreOutput> VocabularyBoostingSession::rescore(
    std::string_view text, std::span<const TokenTiming> tokenTimings,
    std::span<const float> audioSamples) const {
    if (tokenTimings.empty() || audioSamples.empty()) {
        return std::nullopt;
    }
    CtcKeywordSpotter::SpotKeywordsResult spotted;
    try {
        // The result is declared outside the try block because the rest of the method reads it.
        spotted = spotter_.spotKeywordsWithLogProbs(audioSamples, vocabulary_, std::nullopt);
    } catch (...) {
        // std::current_exception gives the exception only while it is being handled, so the
        // message is built inside the handler.
        logger_.warning("Vocabulary rescoring failed: " +
                        platform::Error::from(std::current_exception()).localizedDescription());
        return std::nullopt;
    }
    if (spotted.logProbs.empty()) {
        logger_.debug("Vocabulary rescoring skipped: no log probs from CTC");
        return std::nullopt;
    }

    const auto words = VocabularyRescorer::buildWordTimings(tokenTimings);
    // The stricter of the two floors counts: 0.5 from the vocabulary and 0.55 for its size give
    // 0.55.
    const float similarityFloor =
        std::max(vocabulary_.minSimilarity, vocabSizeConfig_.minSimilarity);
    // A rescorer made by create never takes the word-centric path; one given a tree does.
    auto output = rescorer_.useBKTree
                      ? rescorer_.rescoreWithConstrainedCTCWordCentric(
                            text, words, spotted.logProbs, spotted.frameDuration,
                            vocabSizeConfig_.cbw, marginSeconds, similarityFloor, nullptr)
                      : rescorer_.rescoreWithConstrainedCTCTermCentric(
                            text, words, spotted.logProbs, spotted.frameDuration,
                            vocabSizeConfig_.cbw, marginSeconds, similarityFloor, nullptr);
    // The terms the spotter heard, whatever the rescorer made of them.
    auto detected = detectedTermTexts(spotted.detections);

    if (output.wasModified()) {
        logger_.info("Vocabulary rescoring applied " +
                     std::to_string(output.replacements().size()) + " replacement(s)");
        for (const auto& replacement : output.replacements()) {
            if (replacement.shouldReplace) {
                logger_.debug("  '" + replacement.originalWord + "' \u2192 '" +
                              replacement.replacementWord.value_or("") + "'");
            }
        }
        output.detectedTerms = std::move(detected);
        return output;
    }
    // Nothing was replaced, so the output is built on the caller's own text and keeps the
    // rescorer's replacement records beside the detected terms.
    if (!detected.empty()) {
        return VocabularyRescorer::RescoreOutput(std::string(text), output.replacements(),
                                                 std::move(detected));
    }
    // Tells the caller that there is nothing to report and its own text stands.
    return std::nullopt;
}

std::vector<std::string> VocabularyBoostingSession::detectedTermTexts(
    std::span<const CtcKeywordSpotter::KeywordDetection> detections) {
    // Sorting pointers leaves the caller's detections in place and copies none of them; they stay
    // valid because the span outlives this call.
    std::vector<const CtcKeywordSpotter::KeywordDetection*> byStart;
    byStart.reserve(detections.size());
    for (const auto& detection : detections) {
        byStart.push_back(&detection);
    }
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const auto* a, const auto* b) { return a->startTime < b->startTime; });
    std::vector<std::string> texts;
    std::unordered_set<std::string> seen;
    for (const auto* detection : byStart) {
        // The insertion succeeds only for a spelling not yet seen in lower case. "Reverb" at 2.0 s
        // and "reverb" at 1.0 s give the single text "reverb", since the earlier one is visited
        // first.
        if (seen.insert(detection->term.textLowercased()).second) {
            texts.push_back(detection->term.text());
        }
    }
    return texts;
}

}  // namespace sonavex
