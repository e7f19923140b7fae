// The word-centric members of the vocabulary rescorer: the lookup of the terms that read like
// one transcribed word, by scanning the vocabulary or searching its edit-distance tree, and the
// rescoring that judges every term found for every word.

#include <algorithm>
#include <cmath>

#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"

namespace sonavex {

namespace {

using Records = VocabularyRescorerRecords;

// Three words are run together only when that makes a word this long, in characters; shorter
// runs of short words match far too much.
constexpr std::size_t shortestRunOfThree = 6;
// Queries shorter than this are given the radius of one this long.
constexpr std::size_t shortestRadiusLength = 3;
// The words after the searched one that may join it.
constexpr std::size_t mostFollowingWords = 3;

// √(shorter / longer) of the two lengths: what a run of words compared with a one-word term
// loses for the characters one of them lacks.
float lengthRatioRoot(std::string_view first, std::string_view second) {
    // Lengths are taken with characterCount rather than size(), so a letter of several bytes does
    // not weigh more than a plain one.
    const std::size_t a = VocabularyRescorerText::characterCount(first);
    const std::size_t b = VocabularyRescorerText::characterCount(second);
    const std::size_t longer = std::max(a, b);
    // Two empty texts count as equally long, and leaving here keeps the division below from having
    // a zero divisor.
    if (longer == 0) {
        return 1.0f;
    }
    // For 6 and 8 characters this is √0.75, about 0.87, so a similarity of 0.9 drops to about
    // 0.78. The root makes the loss milder than the plain ratio would.
    return std::sqrt(static_cast<float>(std::min(a, b)) / static_cast<float>(longer));
}

// The whole part of `factor` × `length`, at most `cap`; a product that is negative or not a
// number searches nothing.
int searchRadius(float factor, std::size_t length, int cap) {
    const float scaled = factor * static_cast<float>(length);
    // Compared before the conversion, because turning a float too large for int into one is
    // undefined behaviour.
    if (scaled >= static_cast<float>(cap)) {
        return cap;
    }
    // The cast cuts towards zero: 0.5 × 7 = 3.5 gives 3. A NaN fails both comparisons and so ends
    // as -1.
    return scaled >= 0.0f ? static_cast<int>(scaled) : -1;
}

}  // namespace

// Builds the joined forms of the word first, then sends them through one of two routes, the scan
// or the tree, which both report to `keep`. One term can come back several times with different
// span lengths, and the caller judges each of them separately.
std::vector<VocabularyRescorer::CandidateMatch> VocabularyRescorer::findCandidateTermsForWord(
    std::string_view normalizedWord, std::span<const std::string> adjacentNormalized,
    float minSimilarity, std::optional<float> searchFloor) const {
    std::vector<CandidateMatch> found;
    if (normalizedWord.empty()) {
        return found;
    }
    // The minimum is needed because taking more elements than a span holds is undefined. Words
    // beyond the third are ignored even if the caller passes them.
    const auto following =
        adjacentNormalized.first(std::min(adjacentNormalized.size(), mostFollowingWords));
    const std::string word(normalizedWord);
    // An empty run means the words for it are lacking; the searches below test `following` or
    // `triesRunOfThree` before they use one.
    const std::string runOfTwo = following.empty() ? std::string() : word + following[0];
    const std::string runOfThree = following.size() < 2 ? std::string() : runOfTwo + following[1];
    // "a", "b", "cde" join to 5 characters and are not tried; one character more and they are.
    const bool triesRunOfThree =
        following.size() >= 2 && characterCount(runOfThree) >= shortestRunOfThree;
    // The word and the first k following words, joined by spaces, for k = 1 ... 3.
    std::vector<std::string> phrases;
    // Each phrase extends the one before it: "new" followed by "york" and "city" gives "new york",
    // then "new york city".
    for (const std::string& next : following) {
        phrases.push_back((phrases.empty() ? word : phrases.back()) + " " + next);
    }

    // A term's own floor replaces the caller's, even when it is lower. A similarity that is NaN
    // fails the comparison and is never kept, which the sort at the end relies on.
    const auto keep = [&](const CustomVocabularyTerm& term, float similarity, int spanLength) {
        if (similarity >= term.minSimilarity().value_or(minSimilarity)) {
            found.push_back({term, similarity, spanLength});
        }
    };

    // The flag alone is not enough: without a tree the scan is used.
    if (!useBKTree || !bkTree) {
        for (const CustomVocabularyTerm& term : vocabulary.terms) {
            // Normalised anew for each term on every call, so the scan's cost grows with words
            // times terms.
            const std::string text = normalizeForSimilarity(term.text());
            if (text.empty()) {
                continue;
            }
            // A one-word term is compared with the word and the unspaced runs, which catches a
            // term that was heard as two or three words.
            if (wordCount(text) == 1) {
                keep(term, stringSimilarity(word, text), 1);
                if (!following.empty()) {
                    keep(term, stringSimilarity(runOfTwo, text) * lengthRatioRoot(runOfTwo, text),
                         2);
                }
                if (triesRunOfThree) {
                    keep(term,
                         stringSimilarity(runOfThree, text) * lengthRatioRoot(runOfThree, text), 3);
                }
            } else {
                // A term of several words is never compared with the word alone.
                for (std::size_t k = 0; k < phrases.size(); ++k) {
                    // phrases[0] already covers two words, hence k + 2.
                    keep(term, stringSimilarity(phrases[k], text), static_cast<int>(k) + 2);
                }
            }
        }
    } else {
        const float floor = searchFloor.value_or(minSimilarity);
        // The share of a query's characters that may differ. With minSimilarity 0.7 and a floor of
        // 0.5 it is 0.5, so 8 characters allow 4 edits before the cap. Searching wider is harmless
        // to strict terms, since `keep` still applies each term's own floor.
        const float factor = 1.0f - std::min(minSimilarity, floor);
        const auto radius = [&](const std::string& query, int cap) {
            // With a factor of 0.4, a query of two characters would get radius 0; counted as three
            // it gets 1.
            return searchRadius(factor, std::max(characterCount(query), shortestRadiusLength), cap);
        };
        // Every term within the radius of the query, with 1 - distance / the longer of the
        // lower-cased query and the term's text as its similarity.
        const auto searchTree = [&](const std::string& query, int within, auto&& take) {
            const std::size_t queryLength = characterCount(platform::text::lowercased(query));
            for (const auto& hit : bkTree->search(query, within)) {
                const std::size_t longer =
                    std::max(queryLength, characterCount(hit.normalizedText));
                // A distance of 2 between texts of 7 and 8 characters gives 1 - 2/8 = 0.75.
                const float similarity = longer == 0 ? 1.0f
                                                     : 1.0f - static_cast<float>(hit.distance) /
                                                                  static_cast<float>(longer);
                take(hit, similarity);
            }
        };

        searchTree(word, radius(word, bkTreeMaxDistance),
                   [&](const BKTree::SearchResult& hit, float similarity) {
                       keep(hit.term, similarity, 1);
                   });
        if (!following.empty()) {
            searchTree(runOfTwo, radius(runOfTwo, bkTreeMaxDistance),
                       [&](const BKTree::SearchResult& hit, float similarity) {
                           keep(hit.term,
                                similarity * lengthRatioRoot(runOfTwo, hit.normalizedText), 2);
                       });
        }
        if (triesRunOfThree) {
            // This run needs no minimum length for its radius: it is tried only from six
            // characters on.
            searchTree(
                runOfThree, searchRadius(factor, characterCount(runOfThree), bkTreeMaxDistance),
                [&](const BKTree::SearchResult& hit, float similarity) {
                    keep(hit.term, similarity * lengthRatioRoot(runOfThree, hit.normalizedText), 3);
                });
        }
        // Phrases may lie one edit further off: they hold a space more to get wrong.
        for (std::size_t k = 0; k < phrases.size(); ++k) {
            searchTree(phrases[k], radius(phrases[k], bkTreeMaxDistance + 1),
                       [&](const BKTree::SearchResult& hit, float similarity) {
                           keep(hit.term, similarity, static_cast<int>(k) + 2);
                       });
        }
    }

    // Best first, and the longer span first among equals; the stable sort leaves full ties in the
    // order they were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const CandidateMatch& a, const CandidateMatch& b) {
                         if (a.similarity != b.similarity) {
                             return a.similarity > b.similarity;
                         }
                         return a.spanLength > b.spanLength;
                     });
    return found;
}

// Takes each word in turn as the start of a span. Text rules weed out candidates first, and only
// the survivors are scored against the CTC frames. Accepted replacements may overlap, since the
// loop settles no conflicts; they are all handed to finalizeReplacements together.
VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreWithConstrainedCTCWordCentric(
    std::string_view transcript, const std::vector<WordTiming>& wordTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    float minSimilarity, CandidateEvidenceCollector* candidateEvidence) const {
    if (!canRescore(wordTimings, logProbs, frameDuration)) {
        return RescoreOutput(std::string(transcript), {});
    }

    // The tree is searched wide enough for the most lenient term.
    float searchFloor = minSimilarity;
    // With a general floor of 0.7 and one term at 0.5, the search uses 0.5. A term stricter than
    // the general floor changes nothing.
    for (const CustomVocabularyTerm& term : vocabulary.terms) {
        searchFloor = std::min(searchFloor, term.minSimilarity().value_or(minSimilarity));
    }
    const auto vocabularyNormalizedSet = buildVocabularyNormalizedSet(vocabulary);
    std::vector<std::string> normalized;
    normalized.reserve(wordTimings.size());
    // Words that normalise to nothing keep their empty place, so one index names the same word
    // here and in wordTimings.
    for (const WordTiming& word : wordTimings) {
        normalized.push_back(normalizeForSimilarity(word.word));
    }
    // A negative setting becomes 0 before the conversion; as an unsigned number it would be huge
    // and shut out every term.
    const auto minTermLength = static_cast<std::size_t>(std::max(0, vocabulary.minTermLength));

    std::vector<PendingReplacement> pendingReplacements;

    if (debugMode) {
        logger.debug("Word-centric rescoring: " + std::to_string(wordTimings.size()) +
                     " word(s), " + std::to_string(vocabulary.terms.size()) + " term(s), " +
                     (useBKTree && bkTree ? "tree search" : "vocabulary scan"));
    }

    const int wordCount = static_cast<int>(wordTimings.size());
    for (int i = 0; i < wordCount; ++i) {
        const std::string& word = normalized[static_cast<std::size_t>(i)];
        if (word.empty()) {
            continue;
        }
        // The words that may join this one: up to three, up to the first that normalises to
        // nothing.
        std::vector<std::string> following;
        for (int j = i + 1; j < wordCount && following.size() < mostFollowingWords; ++j) {
            // Stopping, rather than skipping, keeps following[k] equal to word i + 1 + k, which
            // the index arithmetic below depends on. If word 6 is empty, word 4 can be joined by
            // word 5 only.
            if (normalized[static_cast<std::size_t>(j)].empty()) {
                break;
            }
            following.push_back(normalized[static_cast<std::size_t>(j)]);
        }
        const auto candidates =
            findCandidateTermsForWord(word, following, minSimilarity, searchFloor);
        if (debugMode && !candidates.empty()) {
            std::string line = "  '" + word + "':";
            // The candidates come sorted, so these are the five best.
            for (std::size_t k = 0; k < std::min<std::size_t>(candidates.size(), 5); ++k) {
                line += " '" + candidates[k].term.text() + "' " +
                        std::to_string(candidates[k].similarity) + " over " +
                        std::to_string(candidates[k].spanLength);
            }
            logger.debug(line);
        }

        for (const CandidateMatch& match : candidates) {
            const CustomVocabularyTerm& term = match.term;
            if (characterCount(term.text()) < minTermLength) {
                continue;
            }
            const auto& tokens = term.spottingTokenIds();
            // Without token ids there is nothing to score against the frames.
            if (!tokens || tokens->empty()) {
                continue;
            }
            const int span = match.spanLength;
            // Keeps i + span - 1 inside the transcript for the accesses below: two following words
            // allow a span of three at most.
            if (span < 1 || span > static_cast<int>(following.size()) + 1) {
                continue;
            }
            std::string phrase = wordTimings[static_cast<std::size_t>(i)].word;
            std::string normalizedPhrase = word;
            std::vector<std::string> spanWords{word};
            std::vector<int> indices{i};
            // For i = 4 and a span of 3 this adds words 5 and 6, giving the indices 4, 5, 6. The
            // written and the normalised phrase grow side by side: the first is reported as the
            // original, the second is compared.
            for (int k = i + 1; k < i + span; ++k) {
                const std::string& next = normalized[static_cast<std::size_t>(k)];
                phrase += " " + wordTimings[static_cast<std::size_t>(k)].word;
                normalizedPhrase += " " + next;
                spanWords.push_back(next);
                indices.push_back(k);
            }

            // The words already read as the term, or as another term.
            if (normalizeForSimilarity(term.text()) == normalizedPhrase) {
                continue;
            }
            // A phrase that is another form of this same term stays a candidate and can be
            // rewritten to the term's text; one known only from other terms is left alone. The
            // forms are built only after the set has a hit.
            if (vocabularyNormalizedSet.contains(normalizedPhrase)) {
                const auto forms = buildNormalizedForms(term, vocabulary);
                const bool ownForm =
                    std::any_of(forms.begin(), forms.end(), [&](const NormalizedForm& form) {
                        return form.normalized == normalizedPhrase;
                    });
                if (!ownForm) {
                    continue;
                }
            }

            float threshold = term.minSimilarity().value_or(minSimilarity);
            if (span >= 2) {
                // Only ever raises the bar, so a term's lenient floor does not carry over to spans
                // of several words.
                threshold = std::max(threshold, ContextBiasingConstants::severalWordSpanSimilarity);
            }
            const auto ruling =
                checkStopwordRules(word, span, spanWords, term.text(), match.similarity);
            // A one-word span heeds the ruling's rejection and the length rules; a longer one
            // takes just the ruling's minimum similarity, which can raise the threshold but not
            // lower it.
            if (span == 1) {
                threshold = checkLengthRatioRules(word, term.text(), match.similarity, threshold);
                if (ruling.reject) {
                    continue;
                }
            } else if (ruling.minimumSimilarity) {
                threshold = std::max(threshold, *ruling.minimumSimilarity);
            }
            // The candidate passed the plain floor in the lookup; this tests the threshold the
            // rules have since adjusted.
            if (match.similarity < threshold) {
                continue;
            }

            CTCMatchCandidate candidate;
            candidate.origin = CandidateOrigin::wordCentric;
            candidate.originalPhrase = std::move(phrase);
            candidate.vocabTerm = term.text();
            candidate.vocabTokens = *tokens;
            candidate.similarity = match.similarity;
            candidate.spanLength = span;
            candidate.spanIndices = std::move(indices);
            // Reads the candidate's own indices, because the local vector has just been moved
            // from.
            candidate.tokenRange = tokenRange(candidate.spanIndices, wordTimings);
            candidate.spanStartTime = wordTimings[static_cast<std::size_t>(i)].startTime;
            candidate.spanEndTime = wordTimings[static_cast<std::size_t>(i + span - 1)].endTime;

            CTCMatchResult result =
                evaluateCTCMatch(candidate, logProbs, frameDuration, cbw, marginSeconds);
            // Recorded for refused candidates too, and before the move below empties the candidate
            // and its result.
            const auto id = recordCandidateEvidence(candidate, result, candidateEvidence);
            if (result.shouldReplace) {
                const float similarity = candidate.similarity;
                pendingReplacements.push_back(
                    {id, std::move(candidate), std::move(result), similarity});
            }
        }
    }
    return finalizeReplacements(std::move(pendingReplacements), wordTimings, candidateEvidence);
}

}  // namespace sonavex
