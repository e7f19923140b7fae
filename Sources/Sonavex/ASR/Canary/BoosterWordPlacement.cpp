/*
 * Works candidate terms into a transcript held as a list of words. Each term in turn is skipped if
 * the text already has it, else compared with every run of as many words. Depending on the best
 * similarity, the run is left alone, replaced by the term, or the term is inserted where its start
 * time suggests. Later candidates see the words as earlier ones left them.
 */
#include "Sonavex/ASR/Canary/BoosterWordPlacement.h"

#include <algorithm>
#include <cmath>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"

namespace sonavex {

namespace {

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another space, the word runs to the end of the text, and the next start then
        // lies past it and ends the loop. Empty pieces are skipped, so repeated spaces yield no
        // words.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

std::string joined(std::span<const std::string> words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The start of the run of `length` words most like the term, and its similarity; none when
// no run is more like it than 0.
std::pair<std::size_t, float> bestRun(std::span<const std::string> words, std::size_t length,
                                      const std::string& term) {
    std::size_t best = words.size();
    float bestSimilarity = 0.0f;
    for (std::size_t start = 0; start + length <= words.size(); ++start) {
        const float similarity = VocabularyRescorerText::stringSimilarity(
            normalizedForBoosting(joined(words.subspan(start, length))), term);
        // Strictly greater, so the earliest of equally similar runs wins.
        if (similarity > bestSimilarity) {
            bestSimilarity = similarity;
            best = start;
        }
    }
    return {best, bestSimilarity};
}

}  // namespace

std::string normalizedForBoosting(std::string_view text) {
    // Erasing whole scalars instead of bytes keeps the UTF-8 valid.
    auto scalars = platform::text::unicodeScalars(platform::text::lowercased(text));
    std::erase_if(scalars, platform::text::isPunctuation);
    return platform::text::utf8(scalars);
}

BoosterPlacement placeBoosterTerms(std::string_view transcript,
                                   std::vector<BoosterCandidate> candidates, double audioSeconds,
                                   const BoosterThresholds& thresholds) {
    // Terms with more words go first, then higher scores; equal ones keep the caller's order. A
    // short term contained in a longer one already placed can then be found in the text and
    // skipped.
    std::ranges::stable_sort(candidates, [](const BoosterCandidate& a, const BoosterCandidate& b) {
        const auto aWords = wordsOf(a.term.text()).size();
        const auto bWords = wordsOf(b.term.text()).size();
        return aWords != bWords ? aWords > bWords : a.score > b.score;
    });
    BoosterPlacement placement;
    auto words = wordsOf(transcript);
    for (const auto& candidate : candidates) {
        const std::string& term = candidate.term.textLowercased();
        if (platform::text::lowercased(joined(words)).find(term) != std::string::npos) {
            continue;
        }
        const auto termWords = wordsOf(candidate.term.text());
        const std::size_t length = std::max<std::size_t>(termWords.size(), 1);
        // With fewer words than the term has, there is no run to compare, which the end position
        // marks just as bestRun() does.
        const auto [start, similarity] =
            words.size() >= length ? bestRun(words, length, term) : std::pair{words.size(), 0.0f};
        const bool found = start < words.size();
        // So close a match counts as the term already being there: the words stay and the term is
        // not reported as applied.
        if (found && similarity >= thresholds.maxSimilarity) {
            continue;
        }
        const auto at = words.begin() + static_cast<std::ptrdiff_t>(start);
        if (found && similarity >= thresholds.minSimilarity) {
            words.erase(at, at + static_cast<std::ptrdiff_t>(length));
            // The position is computed anew because erasing invalidated the iterator.
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(start), termWords.begin(),
                         termWords.end());
            placement.applied.push_back(candidate.term.text());
            continue;
        }
        // Reached when no run resembled the term or the best one fell below the minimum.
        if (thresholds.insertOnMiss && candidate.score >= thresholds.insertScoreFloor &&
            !words.empty()) {
            // With no audio length, 0 / 0 is NaN and goes to the front, while a positive start
            // gives infinity and goes to the end.
            double share = candidate.startTime / audioSeconds;
            share = std::isnan(share) || share < 0 ? 0.0 : std::min(share, 1.0);
            // The share picks a gap between words: 3 s into 10 s with 8 words gives 2.4, so the
            // term goes in after the second word.
            const auto position = std::min(
                static_cast<std::size_t>(std::round(share * static_cast<double>(words.size()))),
                words.size());
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(position), termWords.begin(),
                         termWords.end());
            placement.applied.push_back(candidate.term.text());
        }
    }
    placement.text = joined(words);
    return placement;
}

}  // namespace sonavex
