/*
 * Searches a transcript for places where a vocabulary term was probably spoken but written
 * differently. Two searches start from the terms and slide over the words, one for forms of
 * several words and one for one-word forms; a third starts from the places where the keyword
 * spotter heard a term. Each filters by text similarity first, then hands its candidate to
 * `evaluate`, which runs the acoustic comparison, records the evidence and appends winners to the
 * caller's list. Normalised text and character ids are cached in the object and shared by the
 * searches. Winners may overlap, as nothing here chooses between them.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/TermCentricRescoring.h"

#include <algorithm>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"

namespace sonavex {

namespace {

using Records = VocabularyRescorerRecords;

// A neighbouring word this alike to the term will match by itself: it is not joined.
constexpr float neighbourMatchesAlone = 0.9f;
// Shortest terms, in characters, for which two or three words are run together.
constexpr std::size_t joinTwoMinLength = 4;
constexpr std::size_t joinThreeMinLength = 8;
// Longest span of words a candidate covers.
constexpr int longestSpan = 4;
// Spotter hits scoring below this are too weak to propose anything.
constexpr float rescueMinSpotterScore = -10.0f;
// How far from a word's middle a hit between words may lie and still be tried on it.
constexpr double rescueFallbackRadius = 0.5;

// Raises a lower threshold to the floor for spans and leaves a higher one alone. Joined words in
// the one-word search are held to it as well.
float requiredForSeveralWords(float threshold) {
    constexpr float least = ContextBiasingConstants::severalWordSpanSimilarity;
    return threshold <= least ? least : threshold;
}

}  // namespace

// The vocabulary set does not say whose form a text is. This check lets a search go on when the
// matching form belongs to the term in hand.
bool TermCentricRescoring::TermForms::owns(const std::string& normalized) const {
    return std::any_of(forms.begin(), forms.end(),
                       [&](const Form& form) { return form.normalized == normalized; });
}

TermCentricRescoring::TermCentricRescoring(
    const VocabularyRescorer& rescorer, const std::vector<Records::WordTiming>& wordTimings,
    const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
    const std::unordered_set<std::string>& vocabularyNormalizedSet,
    Records::CandidateEvidenceCollector* candidateEvidence)
    : rescorer_(rescorer),
      words_(wordTimings),
      logProbs_(logProbs),
      frameDuration_(frameDuration),
      cbw_(cbw),
      marginSeconds_(marginSeconds),
      vocabularyNormalizedSet_(vocabularyNormalizedSet),
      candidateEvidence_(candidateEvidence) {
    // One slot per starting word for each span length, the length minus one choosing the cache.
    // The slots are sized once and not resized later, so references returned by `span` and
    // `joinedWords` stay valid while other slots are filled.
    for (auto& cache : spans_) {
        cache.resize(words_.size());
    }
    for (auto& cache : joined_) {
        cache.resize(words_.size());
    }
}

// --- Prepared text ---

TermCentricRescoring::Characters TermCentricRescoring::prepared(const std::string& text) {
    Characters characters;
    for (std::string& character : VocabularyRescorerText::similarityCharacters(text)) {
        // The id a new character would get is the current size of the map; `try_emplace` returns
        // the existing id when the character is already known. With an empty map "anna" becomes 0,
        // 1, 1, 0. Ids are shared by words and forms, so equal numbers mean equal characters in
        // either.
        const auto next = static_cast<std::uint32_t>(characterIds_.size());
        characters.push_back(characterIds_.try_emplace(std::move(character), next).first->second);
    }
    return characters;
}

TermCentricRescoring::BestForm TermCentricRescoring::bestForm(
    const Characters& text, const std::vector<const Form*>& forms) {
    BestForm best;
    for (const Form* form : forms) {
        const float similarity = VocabularyRescorerText::similarityOf(text, form->characters);
        // The strict comparison keeps the earlier form on a tie. If no form beats the starting
        // similarity, the form pointer is left as it began, which is why `candidateOver` tests it
        // for null.
        if (similarity > best.similarity) {
            best = {similarity, form};
        }
    }
    return best;
}

std::string TermCentricRescoring::phrase(int first, int length) const {
    std::string text;
    for (int k = first; k < first + length; ++k) {
        if (k > first) {
            text += ' ';
        }
        // Uses the words as transcribed, since this text is also what the acoustic test encodes
        // and the explanation quotes.
        text += words_[static_cast<std::size_t>(k)].word;
    }
    return text;
}

const TermCentricRescoring::Stretch& TermCentricRescoring::span(int first, int length) {
    // The span must lie within the transcript and hold at least one word: the indices are not
    // checked. Words 3 and 4 are looked up as `spans_[1][3]`.
    auto& cached = spans_[length - 1][static_cast<std::size_t>(first)];
    if (!cached) {
        Stretch stretch;
        stretch.normalized = VocabularyRescorerText::normalizeForSimilarity(phrase(first, length));
        stretch.characters = prepared(stretch.normalized);
        // An exact match of the normalised text, whichever term put it in the set; callers combine
        // it with `owns`.
        stretch.inVocabulary = vocabularyNormalizedSet_.contains(stretch.normalized);
        cached = std::move(stretch);
    }
    return *cached;
}

const TermCentricRescoring::Stretch& TermCentricRescoring::joinedWords(int first, int length) {
    auto& cached = joined_[length - 1][static_cast<std::size_t>(first)];
    if (!cached) {
        Stretch stretch;
        // Runs the normalised words together without spaces, so "para" and "keet" read as
        // "parakeet" and can be compared with a one-word form. `inVocabulary` is not worked out
        // here, so callers should not rely on it for joined words.
        for (int k = first; k < first + length; ++k) {
            stretch.normalized += span(k, 1).normalized;
        }
        stretch.characters = prepared(stretch.normalized);
        cached = std::move(stretch);
    }
    return *cached;
}

TermCentricRescoring::TermForms TermCentricRescoring::termForms(
    const CustomVocabularyTerm& term) const {
    TermForms termForms;
    // The forms leave here without character ids, because assigning ids changes the shared map and
    // this method is const. Callers must run `prepared` on each form before passing it to
    // `bestForm`.
    for (auto& form : VocabularyRescorerText::buildNormalizedForms(term, rescorer_.vocabulary)) {
        termForms.forms.push_back(
            {std::move(form.normalized), form.wordCount, std::move(form.matchedAlias), {}});
    }
    termForms.normalizedTerm = VocabularyRescorerText::normalizeForSimilarity(term.text());
    return termForms;
}

// --- The search ---

void TermCentricRescoring::collectTermCandidates(
    float minSimilarity, std::vector<Records::PendingReplacement>& pendingReplacements) {
    const auto& vocabulary = rescorer_.vocabulary;
    for (const CustomVocabularyTerm& term : vocabulary.terms) {
        // The minimum is held at zero before the cast; a negative setting would otherwise become a
        // huge unsigned number and exclude every term.
        if (VocabularyRescorerText::characterCount(term.text()) <
            static_cast<std::size_t>(std::max(0, vocabulary.minTermLength))) {
            continue;
        }
        // The term's own threshold takes the place of the general one, even when it is lower.
        const float threshold = term.minSimilarity().value_or(minSimilarity);
        const auto& tokens = term.spottingTokenIds();
        // A term whose CTC list is present but empty is skipped here, even if it has recognizer
        // ids, because `spottingTokenIds` does not fall back in that case.
        if (!tokens || tokens->empty()) {
            continue;
        }
        TermForms forms = termForms(term);
        if (forms.forms.empty()) {
            continue;
        }
        for (Form& form : forms.forms) {
            form.characters = prepared(form.normalized);
        }
        // Both lists point into `forms.forms`, so that vector must not grow or be reordered from
        // here on. A one-word term with a two-word alias lands in both lists and goes through both
        // searches.
        for (const Form& form : forms.forms) {
            (form.wordCount >= 2 ? forms.severalWords : forms.oneWord).push_back(&form);
        }
        if (!forms.severalWords.empty()) {
            collectSeveralWordCandidates(term, forms, *tokens, threshold, pendingReplacements);
        }
        if (!forms.oneWord.empty()) {
            collectOneWordCandidates(term, forms, *tokens, threshold, pendingReplacements);
        }
    }
}

void TermCentricRescoring::collectSeveralWordCandidates(
    const CustomVocabularyTerm& term, const TermForms& forms, const std::vector<int>& tokens,
    float threshold, std::vector<Records::PendingReplacement>& pending) {
    // Needs at least one form in the list, which the caller checks.
    int fewest = forms.severalWords.front()->wordCount;
    int most = fewest;
    for (const Form* form : forms.severalWords) {
        fewest = std::min(fewest, form->wordCount);
        most = std::max(most, form->wordCount);
    }
    // A form of n words is also looked for over n + 1, where a word was split in two.
    const int lowest = std::max(fewest, 2);
    // Forms of two and three words are looked for over two to four words. If the shortest form has
    // five words, `lowest` is 5 and `highest` 4, so the loop does not run.
    const int highest = std::min(most + 1, longestSpan);
    const int wordCount = static_cast<int>(words_.size());
    for (int length = lowest; length <= highest && length <= wordCount; ++length) {
        for (int first = 0; first + length <= wordCount; ++first) {
            const Stretch& stretch = span(first, length);
            // Words that already read as the term need no change. An alias of this term does go
            // on, since it should be written as the term's text.
            if (stretch.normalized.empty() || stretch.normalized == forms.normalizedTerm) {
                continue;
            }
            // Another term's form: that term's to claim.
            if (stretch.inVocabulary && !forms.owns(stretch.normalized)) {
                continue;
            }
            const BestForm best = bestForm(stretch.characters, forms.severalWords);
            // The similarity filter comes before `evaluate`, so the acoustic scoring is spent on
            // plausible spans alone.
            if (best.similarity < requiredForSeveralWords(threshold)) {
                continue;
            }
            evaluate(candidateOver(Records::CandidateOrigin::termCentricMultiWord, first, length,
                                   term, tokens, best),
                     pending);
        }
    }
}

void TermCentricRescoring::collectOneWordCandidates(
    const CustomVocabularyTerm& term, const TermForms& forms, const std::vector<int>& tokens,
    float threshold, std::vector<Records::PendingReplacement>& pending) {
    const int wordCount = static_cast<int>(words_.size());
    const std::size_t termLength = VocabularyRescorerText::characterCount(term.text());
    // The best one-word form of each word, worked out once for this term.
    std::vector<std::optional<BestForm>> bestOfWord(words_.size());
    // Filled on demand, because a word is consulted both as a starting word and as the neighbour
    // of the one or two words before it.
    const auto bestFor = [&](int k) -> const BestForm& {
        auto& best = bestOfWord[static_cast<std::size_t>(k)];
        if (!best) {
            best = bestForm(span(k, 1).characters, forms.oneWord);
        }
        return *best;
    };
    const auto matchesAlone = [&](int k) { return bestFor(k).similarity >= neighbourMatchesAlone; };

    for (int k = 0; k < wordCount; ++k) {
        const Stretch& word = span(k, 1);
        if (word.normalized.empty() || word.normalized == forms.normalizedTerm) {
            continue;
        }
        if (word.inVocabulary && !forms.owns(word.normalized)) {
            continue;
        }
        // Copied rather than referenced, as a joined reading may replace it below.
        BestForm best = bestFor(k);
        int length = 1;

        // A term heard as two or three words: the words run together may read as it.
        const bool hasNext = k + 1 < wordCount;
        const bool hasNextButOne = k + 2 < wordCount;
        // For the term "Parakeet" heard as "para keet", the joined text equals the form and beats
        // "para" alone, so the candidate covers two words. Joining is ruled out when the next word
        // matches well by itself, or the candidate would swallow a word that can stand for the
        // term alone.
        if (hasNext && !span(k + 1, 1).normalized.empty() && termLength >= joinTwoMinLength &&
            !matchesAlone(k + 1)) {
            const BestForm joined = bestForm(joinedWords(k, 2).characters, forms.oneWord);
            if (joined.similarity > best.similarity) {
                best = joined;
                length = 2;
            }
        }
        // Compared with the best reading so far, so three words are taken when they read strictly
        // better than both one and two.
        if (hasNextButOne && !span(k + 2, 1).normalized.empty() &&
            termLength >= joinThreeMinLength && !matchesAlone(k + 1) && !matchesAlone(k + 2)) {
            const BestForm joined = bestForm(joinedWords(k, 3).characters, forms.oneWord);
            if (joined.similarity > best.similarity) {
                best = joined;
                length = 3;
            }
        }

        // The chosen length decides the rules: one word faces the short-word and function-word
        // checks, joined words face the stricter rules for spans.
        if (length == 1) {
            const float required = VocabularyRescorer::checkLengthRatioRules(
                word.normalized, term.text(), best.similarity, threshold);
            // The empty span list is fine for a length of one, where just the word itself is
            // judged.
            const auto ruling = VocabularyRescorer::checkStopwordRules(
                word.normalized, 1, {}, term.text(), best.similarity);
            if (ruling.reject || best.similarity < required) {
                continue;
            }
        } else {
            std::vector<std::string> spanWords;
            for (int j = k; j < k + length; ++j) {
                spanWords.push_back(span(j, 1).normalized);
            }
            const auto ruling = VocabularyRescorer::checkStopwordRules(
                word.normalized, length, spanWords, term.text(), best.similarity);
            // The larger requirement wins. A threshold of 0.7 with "the" among the joined words
            // becomes at least 0.85; without a function word the ruling adds nothing and the floor
            // for spans applies.
            const float required =
                std::max(requiredForSeveralWords(threshold), ruling.minimumSimilarity.value_or(0));
            if (best.similarity < required) {
                continue;
            }
        }
        // The origin names the search, not the length: it stays the same for two or three joined
        // words, and `spanLength` tells them apart.
        evaluate(candidateOver(Records::CandidateOrigin::termCentricSingleWord, k, length, term,
                               tokens, best),
                 pending);
    }
}

void TermCentricRescoring::collectSpotterAnchoredCandidates(
    std::vector<Records::PendingReplacement>& pendingReplacements) {
    const auto& vocabulary = rescorer_.vocabulary;
    // Here the audio proposes and the text confirms, the reverse of the other two searches, so a
    // term can be tried at a place where they found too little likeness.
    auto detections =
        rescorer_.spotter
            .spotKeywordsFromLogProbs(logProbs_, frameDuration_, vocabulary, rescueMinSpotterScore)
            .detections;
    // Strongest hits come first, so the duplicate check below keeps the best hit over the same
    // words; equal scores keep the spotter's order.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });

    std::unordered_set<std::string> seen;
    for (const auto& detection : detections) {
        const CustomVocabularyTerm& term = detection.term;
        if (VocabularyRescorerText::characterCount(term.text()) <
            static_cast<std::size_t>(std::max(0, vocabulary.minTermLength))) {
            continue;
        }
        // The span is rebuilt below from the first index and the count, so the indices are relied
        // on to be ascending and consecutive.
        const std::vector<int> indices = VocabularyRescorer::wordIndices(
            words_, detection.startTime, detection.endTime, rescueFallbackRadius);
        if (indices.empty() || static_cast<int>(indices.size()) > longestSpan) {
            continue;
        }
        // Each term is tried once over the same words, by its best hit there.
        const std::string key = term.textLowercased() + ":" + std::to_string(indices.front()) +
                                ":" + std::to_string(indices.size());
        if (!seen.insert(key).second) {
            continue;
        }

        const int first = indices.front();
        const int length = static_cast<int>(indices.size());
        const Stretch& stretch = span(first, length);
        // Words that exactly match one of the term's aliases are declined below, whereas the other
        // two searches let them through to be rewritten.
        TermForms forms = termForms(term);
        // Words that already read as the term, or as another term, are left alone.
        if ((stretch.inVocabulary && !forms.owns(stretch.normalized)) ||
            stretch.normalized == forms.normalizedTerm || forms.owns(stretch.normalized)) {
            continue;
        }
        const auto& tokens = term.spottingTokenIds();
        if (!tokens || tokens->empty()) {
            continue;
        }
        // The larger set is used whatever the length, and a span is declined when each of its
        // words is in it: "to go" is dropped, "go sonar" is kept.
        const auto& stopwords = VocabularyRescorer::stopwords();
        const auto isStopword = [&](int k) { return stopwords.contains(span(k, 1).normalized); };
        bool onlyFunctionWords = true;
        for (int k = first; k < first + length; ++k) {
            onlyFunctionWords = onlyFunctionWords && isStopword(k);
        }
        if (onlyFunctionWords) {
            continue;
        }

        // The number of words in a form does not matter here, because the span was fixed by the
        // audio; forms of one and of several words compete together.
        std::vector<const Form*> allForms;
        for (Form& form : forms.forms) {
            form.characters = prepared(form.normalized);
            allForms.push_back(&form);
        }
        const BestForm best = bestForm(stretch.characters, allForms);
        const auto& config = rescorer_.config;
        // The term's own threshold can raise this floor but not lower it, unlike in
        // `collectTermCandidates`, where it replaces the general one.
        const float floor = std::max(length == 1 ? config.spotterRescueMinSimilarity()
                                                 : config.spotterRescueMultiWordMinSimilarity(),
                                     term.minSimilarity().value_or(0.0f));
        if (best.similarity < floor) {
            continue;
        }
        evaluate(candidateOver(Records::CandidateOrigin::spotterRescue, first, length, term,
                               *tokens, best),
                 pendingReplacements);
    }
}

Records::CTCMatchCandidate TermCentricRescoring::candidateOver(Records::CandidateOrigin origin,
                                                               int first, int length,
                                                               const CustomVocabularyTerm& term,
                                                               const std::vector<int>& tokens,
                                                               const BestForm& best) {
    Records::CTCMatchCandidate candidate;
    candidate.origin = origin;
    candidate.originalPhrase = phrase(first, length);
    candidate.vocabTerm = term.text();
    // No form means no likeness was found above the starting value, so no alias is claimed.
    candidate.matchedAlias = best.form != nullptr ? best.form->matchedAlias : std::nullopt;
    candidate.vocabTokens = tokens;
    candidate.similarity = best.similarity;
    candidate.spanLength = length;
    // The indices must be complete before `tokenRange` reads them on the next step.
    for (int k = first; k < first + length; ++k) {
        candidate.spanIndices.push_back(k);
    }
    candidate.tokenRange = VocabularyRescorer::tokenRange(candidate.spanIndices, words_);
    // The times run from the start of the first word to the end of the last: for words 3 and 4,
    // the start of 3 and the end of 4. `evaluateCTCMatch` builds its frame window from them.
    candidate.spanStartTime = words_[static_cast<std::size_t>(first)].startTime;
    candidate.spanEndTime = words_[static_cast<std::size_t>(first + length - 1)].endTime;
    return candidate;
}

void TermCentricRescoring::evaluate(Records::CTCMatchCandidate candidate,
                                    std::vector<Records::PendingReplacement>& pending) {
    Records::CTCMatchResult result =
        rescorer_.evaluateCTCMatch(candidate, logProbs_, frameDuration_, cbw_, marginSeconds_);
    // Evidence is recorded for rejected candidates as well as winners, and has to be recorded
    // before both values are moved into the list.
    const auto id =
        VocabularyRescorer::recordCandidateEvidence(candidate, result, candidateEvidence_);
    if (result.shouldReplace) {
        // Read out first, so that the entry does not depend on `candidate` after it has been moved
        // from.
        const float similarity = candidate.similarity;
        pending.push_back({id, std::move(candidate), std::move(result), similarity});
    }
}

}  // namespace sonavex
