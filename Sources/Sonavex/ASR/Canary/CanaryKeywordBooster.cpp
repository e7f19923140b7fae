/*
 * Spots the user's vocabulary in the audio and uses the hits to correct a transcript through
 * placeBoosterTerms. A boost first fills in missing CTC token ids, because the spotter is given
 * the tokenized context, then drops low scores, keeps one candidate for each lower-cased term and
 * passes the candidates on with the audio's length. The methods are const and leave the members as
 * the constructor set them.
 */
#include "Sonavex/ASR/Canary/CanaryKeywordBooster.h"

#include <algorithm>
#include <map>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"

namespace sonavex {

namespace {

// The spotter's blank in the CTC 110M vocabulary.
constexpr int spotterBlankId = 1024;
// With this limit a run of words 0.98 similar to a term is left alone, while one at 0.90 is
// replaced if the minimum similarity allows it.
constexpr float defaultMaxSimilarity = 0.97f;

}  // namespace

// thresholds_ is filled by position, so the last four arguments must follow the field order of
// BoosterThresholds; two swapped floats would still compile.
CanaryKeywordBooster::CanaryKeywordBooster(CtcKeywordSpotter spotter, CtcTokenizer tokenizer,
                                           float minScore, float minSimilarity, float maxSimilarity,
                                           bool insertOnMiss, float insertScoreFloor)
    : spotter_(std::move(spotter)),
      tokenizer_(std::move(tokenizer)),
      minScore_(minScore),
      thresholds_{minSimilarity, maxSimilarity, insertOnMiss, insertScoreFloor} {}

CanaryKeywordBooster CanaryKeywordBooster::load(float minScore, float minSimilarity,
                                                bool insertOnMiss, float insertScoreFloor) {
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    auto models = CtcModels::load(folder, CtcModelVariant::ctc110m);
    auto tokenizer = CtcTokenizer::load(CtcTokenizer::getCtcModelDirectory());
    return {CtcKeywordSpotter(std::move(models), spotterBlankId),
            std::move(tokenizer),
            minScore,
            minSimilarity,
            defaultMaxSimilarity,
            insertOnMiss,
            insertScoreFloor};
}

// Works on a copy, so the caller's context keeps its terms as they were.
CustomVocabularyContext CanaryKeywordBooster::tokenized(
    const CustomVocabularyContext& vocabulary) const {
    CustomVocabularyContext prepared = vocabulary;
    for (auto& term : prepared.terms) {
        // An empty id list counts as missing, just like an absent one; ids that came with the term
        // are kept and not encoded again.
        if (term.ctcTokenIds() && !term.ctcTokenIds()->empty()) {
            continue;
        }
        // The term is rebuilt through its constructor, so a value not passed here is not carried
        // over to the prepared term.
        term = CustomVocabularyTerm(term.text(), term.weight(), term.aliases(), term.tokenIds(),
                                    tokenizer_.bpeTokenizer().encode(term.text(), false, true),
                                    term.minSimilarity());
    }
    return prepared;
}

CanaryKeywordBooster::Result CanaryKeywordBooster::boost(
    std::string_view transcript, std::span<const float> audioSamples,
    const CustomVocabularyContext& vocabulary) const {
    const auto spotted =
        spotter_.spotKeywordsWithLogProbs(audioSamples, tokenized(vocabulary), minScore_);

    // The best detection of each term, by its lower-cased text; the earlier one on equal scores.
    std::map<std::string, BoosterCandidate> best;
    // Remembers the terms in the order they were first detected, which the map, sorted by its
    // keys, does not keep.
    std::vector<std::string> order;
    for (const auto& detection : spotted.detections) {
        if (detection.score < minScore_) {
            continue;
        }
        const auto& key = detection.term.textLowercased();
        const auto found = best.find(key);
        if (found == best.end()) {
            order.push_back(key);
            best.emplace(key,
                         BoosterCandidate{detection.term, detection.score, detection.startTime});
        } else if (detection.score > found->second.score) {
            // Score and start time are replaced together, so an insertion uses the time of the
            // detection that won. For scores 0.4, 0.7 and 0.7 the second detection stays, as the
            // comparison is strict.
            found->second = {detection.term, detection.score, detection.startTime};
        }
    }
    Result result;
    std::vector<BoosterCandidate> candidates;
    for (const auto& key : order) {
        candidates.push_back(best.at(key));
        result.detected.push_back(best.at(key).term.text());
    }
    std::ranges::sort(result.detected);
    // Returning here keeps the transcript's spacing exactly; placement would split it at spaces
    // and join the words with single ones.
    if (candidates.empty()) {
        result.text = std::string(transcript);
        return result;
    }
    // The lower bound keeps the divisor above zero when there are no samples, since placement
    // divides a start time by this duration.
    const double duration =
        std::max(static_cast<double>(audioSamples.size()) / CtcKeywordSpotter::sampleRate, 0.001);
    auto placement = placeBoosterTerms(transcript, std::move(candidates), duration, thresholds_);
    result.text = std::move(placement.text);
    result.applied = std::move(placement.applied);
    return result;
}

}  // namespace sonavex
