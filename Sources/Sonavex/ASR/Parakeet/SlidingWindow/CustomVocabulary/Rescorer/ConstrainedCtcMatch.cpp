/*
 * Decides whether the audio supports writing a vocabulary term in place of the words transcribed.
 * A candidate's time span becomes a frame window, the term and the spoken words are scored in that
 * same window, and the term's score is raised by a boost before the two are compared. The text
 * rules further down work without audio: they set the similarity a candidate must reach or reject
 * it outright, so callers can apply them before paying for the scoring. The functions keep no
 * state between calls apart from the two constant word sets.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/ConstrainedCtcMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"

namespace sonavex {

namespace {

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// Results carry raw scores as optionals, so an infinite or not-a-number score is reported as
// absent instead of as a figure.
std::optional<float> finite(float value) {
    return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
}

// Seconds to whole frames, truncated towards zero, for a quotient known to be finite; held
// within 62 bits so that the window's sums cannot overflow.
std::int64_t framesIn(double seconds, double frameDuration) {
    // Clamping has to come before the cast, as converting a double outside the integer's range is
    // undefined. Two clamped values add up to at most 8.0e18, below the 64-bit limit of about
    // 9.22e18.
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(seconds / frameDuration, -limit, limit));
}

std::string twoDecimals(float value) {
    return platform::text::fixedDecimal(static_cast<double>(value), 2);
}

// The first space-separated word of the phrase, or the whole phrase when it has none.
std::string_view firstWord(std::string_view phrase) {
    // Leading spaces are skipped, so " new york" gives "new"; a phrase of nothing but spaces comes
    // back whole.
    const auto start = phrase.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return phrase;
    }
    const auto end = phrase.find(' ', start);
    return phrase.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

ConstrainedCtcMatch::FrameWindow ConstrainedCtcMatch::frameWindow(double spanStartTime,
                                                                  double spanEndTime,
                                                                  double frameDuration,
                                                                  double marginSeconds,
                                                                  std::size_t frameCount) {
    // Writing the first test as a negated "greater than" also catches a not-a-number duration,
    // which `frameDuration <= 0` would let through.
    if (!(frameDuration > 0) || !std::isfinite(frameDuration) || !std::isfinite(spanStartTime) ||
        !std::isfinite(spanEndTime) || !std::isfinite(marginSeconds)) {
        return {};
    }
    // Capping the count at the largest int is what makes the casts back to int at the end
    // lossless.
    const std::int64_t frames = static_cast<std::int64_t>(
        std::min<std::size_t>(frameCount, std::numeric_limits<int>::max()));
    const std::int64_t margin = framesIn(marginSeconds, frameDuration);
    // With 0.08 s frames, a span from 1.0 to 1.5 s and a margin of 0.5 s: the start is frame 12,
    // the end 18 and the margin 6, so the window is [6, 24), or [6, 20) when there are just 20
    // frames.
    const std::int64_t from =
        std::max<std::int64_t>(0, framesIn(spanStartTime, frameDuration) - margin);
    const std::int64_t to = std::min(frames, framesIn(spanEndTime, frameDuration) + margin);
    // A span lying wholly after the last frame gets both ends equal to the frame count, and one
    // wholly before zero gets 0 for both, so either way the window is empty and its ends stay
    // within bounds.
    return {static_cast<int>(std::min(from, frames)),
            static_cast<int>(std::max<std::int64_t>(to, 0))};
}

ConstrainedCtcMatch::CTCMatchResult ConstrainedCtcMatch::evaluateCTCMatch(
    const Scorer& scorer, const CTCMatchCandidate& candidate, const CtcLogProbs& logProbs,
    double frameDuration, float cbw, double marginSeconds) {
    const FrameWindow window = frameWindow(candidate.spanStartTime, candidate.spanEndTime,
                                           frameDuration, marginSeconds, logProbs.size());
    // Every sequence is scored through this one window, which is what makes the scores comparable
    // with each other.
    const auto score = [&](std::span<const int> tokens) {
        return scorer.spotter.ctcWordSpotConstrained(logProbs, tokens, window.from, window.to)
            .score;
    };
    // Each return below passes through here, so a trace line is written for the outcomes without a
    // comparison too. The text is built just when it will be logged.
    const auto traced = [&](CTCMatchResult result) {
        if (scorer.debugMode && scorer.logger != nullptr) {
            scorer.logger->debug("Evaluated '" + candidate.originalPhrase + "' -> '" +
                                 candidate.vocabTerm + "' in frames " +
                                 std::to_string(window.from) + "..<" + std::to_string(window.to) +
                                 ": " + result.reason);
        }
        return result;
    };

    // Scored before the tokenizer check so that a result without a comparison still reports how
    // well the term itself was heard.
    const float plainScore = score(candidate.vocabTokens);
    if (scorer.tokenizer == nullptr) {
        return traced({.shouldReplace = false,
                       .comparisonWasPerformed = false,
                       .originalScore = negativeInfinity,
                       .boostedVocabScore = plainScore,
                       .rawVocabularyCTCScore = finite(plainScore),
                       .replacement = candidate.vocabTerm,
                       .reason = "No tokenizer available"});
    }

    // Inside a word, or run together with the word before, the term is heard without its
    // word boundary; the better reading stands for the term.
    float termScore = plainScore;
    // Follows whichever reading wins below, because the boost depends on the number of tokens in
    // the reading that was scored.
    std::size_t termTokenCount = candidate.vocabTokens.size();
    const std::vector<int> withoutBoundary =
        scorer.tokenizer->encodeWithoutBoundary(candidate.vocabTerm);
    // An encoding equal to the candidate's own tokens would repeat the same search for the same
    // score.
    if (!withoutBoundary.empty() && withoutBoundary != candidate.vocabTokens) {
        const float variantScore = score(withoutBoundary);
        if (variantScore > plainScore) {
            termScore = variantScore;
            termTokenCount = withoutBoundary.size();
        }
    }

    const std::vector<int> spokenTokens = scorer.tokenizer->encode(candidate.originalPhrase);
    if (spokenTokens.empty()) {
        return traced({.shouldReplace = false,
                       .comparisonWasPerformed = false,
                       .originalScore = negativeInfinity,
                       .boostedVocabScore = termScore,
                       .rawVocabularyCTCScore = finite(termScore),
                       .replacement = candidate.vocabTerm,
                       .reason = "Empty tokens for original phrase"});
    }

    const float spoken = score(spokenTokens);
    const float boost = scorer.config.adaptiveCbw(cbw, static_cast<std::int64_t>(termTokenCount));
    // With a term score of -4.0 and a boost of 3.0 the term stands at -1.0: words at -1.5 are
    // replaced, words at -1.0 are kept. If both scores are negative infinity the strict comparison
    // is false, so the words stay.
    const float boosted = termScore + boost;
    // A tie keeps what was transcribed.
    const bool replace = spoken < boosted;
    // `nonNumericComparisonReason` recognises a written-out comparison by the " > " or " <= "
    // placed here, so the two must change together.
    std::string reason = candidate.spanLength > 1 ? "CTC-vs-CTC (multi-word)" : "CTC-vs-CTC";
    reason += ": '" + candidate.vocabTerm + "'=" + twoDecimals(boosted) + " " +
              (replace ? ">" : "<=") + " '" + candidate.originalPhrase + "'=" + twoDecimals(spoken);
    // The boosted score includes the boost while the raw one does not; `effectiveBoost` carries
    // the difference. Capitalisation is modelled on the first spoken word alone, even for a longer
    // span.
    return traced({.shouldReplace = replace,
                   .comparisonWasPerformed = true,
                   .originalScore = spoken,
                   .boostedVocabScore = boosted,
                   .rawVocabularyCTCScore = finite(termScore),
                   .rawOriginalCTCScore = finite(spoken),
                   .effectiveBoost = finite(boost),
                   .replacement = VocabularyRescorerText::preserveCapitalization(
                       firstWord(candidate.originalPhrase), candidate.vocabTerm),
                   .reason = std::move(reason)});
}

float ConstrainedCtcMatch::checkLengthRatioRules(std::string_view normalizedWord,
                                                 std::string_view vocabTerm, float,
                                                 float minSimilarity) {
    // A short word heard for a much longer term matches it too easily by edit distance.
    const std::size_t wordLength = VocabularyRescorerText::characterCount(normalizedWord);
    // A term of no characters makes this infinity or not-a-number; neither is below the threshold,
    // so the given similarity is returned.
    const float ratio = static_cast<float>(wordLength) /
                        static_cast<float>(VocabularyRescorerText::characterCount(vocabTerm));
    if (ratio < ContextBiasingConstants::lengthRatioThreshold &&
        wordLength <= static_cast<std::size_t>(ContextBiasingConstants::shortWordMaxLength)) {
        // Taking the larger value means the rule can raise a threshold but not lower a stricter
        // one. For a three-letter word and a six-letter term the ratio is 0.5, so a threshold of
        // 0.6 becomes 0.8, while 0.9 stays.
        return std::max(minSimilarity, ContextBiasingConstants::shortWordSimilarity);
    }
    return minSimilarity;
}

ConstrainedCtcMatch::StopwordRuling ConstrainedCtcMatch::checkStopwordRules(
    std::string_view normalizedWord, int spanLength, std::span<const std::string> spanWords,
    std::string_view, float) {
    // A single word is judged by the larger set and may be rejected; a span is judged by the
    // smaller set and merely has to be more similar. `spanWords` is not read for a single word, so
    // callers may pass it empty.
    if (spanLength <= 1) {
        return {.reject = stopwords().contains(std::string(normalizedWord))};
    }
    const auto& functionWords = multiWordStopwords();
    const bool holdsFunctionWord =
        std::any_of(spanWords.begin(), spanWords.end(),
                    [&](const std::string& word) { return functionWords.contains(word); });
    if (holdsFunctionWord) {
        return {.minimumSimilarity = ContextBiasingConstants::stopwordSpanSimilarity};
    }
    return {};
}

std::string ConstrainedCtcMatch::nonNumericComparisonReason(std::string_view legacyReason,
                                                            bool comparisonWasPerformed,
                                                            bool comparisonPassed) {
    // The decision rests on the text alone. Explanations without a comparison, such as "No
    // tokenizer available", hold no figures and pass through unchanged.
    const bool writesComparison = legacyReason.find(" > ") != std::string_view::npos ||
                                  legacyReason.find(" <= ") != std::string_view::npos;
    if (!writesComparison) {
        return std::string(legacyReason);
    }
    if (!comparisonWasPerformed) {
        return "CTC comparison unavailable: required finite score evidence was missing";
    }
    return std::string("CTC comparison ") + (comparisonPassed ? "passed" : "rejected") +
           ": one or more finite diagnostic scores were unavailable";
}

const std::unordered_set<std::string>& ConstrainedCtcMatch::stopwords() {
    static const std::unordered_set<std::string> words = [] {
        // Starts from a copy of the smaller set, so a function word added there also blocks
        // single-word replacement. The set is built once, on first use.
        std::unordered_set<std::string> all = multiWordStopwords();
        all.insert({// Common verbs.
                    "go", "goes", "went", "come", "comes", "came", "get", "got", "take", "took",
                    "make", "made", "say", "said", "see", "saw", "know", "knew", "think", "thought",
                    // Adverbs and adjectives.
                    "just", "also", "only", "even", "still", "now", "here", "there", "very", "well",
                    "back", "way", "own", "new", "old", "good", "great", "first", "last"});
        return all;
    }();
    return words;
}

const std::unordered_set<std::string>& ConstrainedCtcMatch::multiWordStopwords() {
    // Lookups are exact, so entries have to be spelled as normalised words are, in lower case.
    static const std::unordered_set<std::string> words = {
        // Determiners and conjunctions.
        "a", "an", "the", "some", "any", "no", "every", "each", "all", "and", "or", "but", "so",
        "if", "then", "than", "as",
        // Prepositions.
        "in", "on", "at", "to", "for", "of", "with", "by", "from", "up", "down", "out", "about",
        "into", "over", "after", "before", "between", "under",
        // Auxiliaries.
        "is", "are", "was", "were", "be", "been", "being", "am", "have", "has", "had", "do", "does",
        "did", "will", "would", "can", "could",
        // Pronouns, demonstratives and question words.
        "i", "you", "he", "she", "it", "we", "they", "me", "him", "her", "us", "them", "my", "your",
        "his", "its", "our", "their", "this", "that", "these", "those", "who", "what", "which",
        "where", "when", "how", "why"};
    return words;
}

}  // namespace sonavex
