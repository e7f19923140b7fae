/*
 * Moves corrections from waiting to learned, and takes learned ones back. A correction is first
 * restored to the raw transcript's spelling, then skipped if it is a repeat or was forgotten, and
 * finally learned at once or held until another dictation confirms it. The state comes in by value
 * and is returned, so nothing is kept between calls. The change record links the two directions:
 * undo finds entries by the identifiers stored in it, so it needs a state whose entries still
 * carry them.
 */
#include "TalvoroKit/VocabularyLearner.h"

#include <algorithm>
#include <unordered_set>

#include "Platform/Text/CaseMapping.h"
#include "TalvoroKit/BritishSpelling.h"
#include "TalvoroKit/TextOperations.h"
#include "TalvoroKit/TrimmedPunctuation.h"

namespace talvoro::kit {

namespace {

using platform::text::lowercased;

bool equalIgnoringCase(std::string_view first, std::string_view second) {
    return lowercased(first) == lowercased(second);
}

// Joins the pair in lower case, heard words first: "Jon" and "John" give "jon|john". The lookup in
// apply and the forgotten list that undo fills must build it the same way, or an undone alias
// would be learned again.
std::string key(std::string_view heard, std::string_view corrected) {
    return lowercased(heard) + "|" + lowercased(corrected);
}

std::string description(std::string_view term, std::string_view heard) {
    return "\u201C" + std::string(term) + "\u201D (heard \u201C" + std::string(heard) + "\u201D)";
}

// Whether the recognizer wrote a word the spell checker does not know, in any case: such a
// word is the recognizer's guess at a name, and the correction can be learned at once.
bool holdsUnknownWord(std::string_view raw, const KnownWordPredicate& isKnownWord) {
    return std::ranges::any_of(textops::splitAtSpaces(raw), [&](std::string_view word) {
        return !isKnownWord(word) && !isKnownWord(lowercased(word));
    });
}

// Adds `raw` as an alias to the first entry whose term matches ignoring case, or inserts a new
// learned entry at the front when there is none. An alias the entry already has leaves both the
// state and the change record untouched.
void learn(LearningState& state, LearnedChange& change, const std::string& raw,
           const std::string& corrected) {
    const auto existing = std::ranges::find_if(state.vocabulary, [&](const VocabularyEntry& entry) {
        return equalIgnoringCase(entry.term, corrected);
    });
    if (existing != state.vocabulary.end()) {
        if (std::ranges::any_of(existing->soundsLike, [&](const std::string& alias) {
                return equalIgnoringCase(alias, raw);
            })) {
            return;
        }
        existing->soundsLike.push_back(raw);
        change.aliases.push_back({existing->id, existing->term, raw});
        change.descriptions.push_back(description(existing->term, raw));
        return;
    }
    VocabularyEntry entry(corrected, {raw}, true);
    // The identifier is recorded before the entry is moved into the vocabulary; undo uses it to
    // remove exactly this entry.
    change.insertedEntries.push_back(entry.id);
    change.insertedTerms.push_back(corrected);
    change.descriptions.push_back(description(corrected, raw));
    state.vocabulary.insert(state.vocabulary.begin(), std::move(entry));
}

// Learns the pair if it already waits from another dictation, and otherwise stores it. A pair
// first seen in dictation A waits; seen again in dictation B, it leaves the pending list and is
// learned.
void confirmOrWait(LearningState& state, LearnedChange& change, const std::string& raw,
                   const std::string& corrected, std::string_view source,
                   platform::time::Clock::TimePoint now) {
    const auto samePair = [&](const PendingCorrection& pending) {
        return equalIgnoringCase(pending.heard, raw) &&
               equalIgnoringCase(pending.corrected, corrected);
    };
    // A second sighting counts only in another dictation; one stored without its dictation
    // is confirmed by any.
    const auto confirmation =
        std::ranges::find_if(state.pending, [&](const PendingCorrection& pending) {
            return samePair(pending) && (!pending.source || *pending.source != source);
        });
    if (confirmation != state.pending.end()) {
        state.pending.erase(confirmation);
        learn(state, change, raw, corrected);
        return;
    }
    // The pair already waits from this same dictation. It is not stored twice and keeps its first
    // date, so repeating it does not extend its lifetime.
    if (std::ranges::any_of(state.pending, samePair)) {
        return;
    }
    state.pending.push_back({raw, corrected, now, std::string(source)});
}

}  // namespace

std::pair<LearningState, LearnedChange> VocabularyLearner::apply(
    const std::vector<LearnedCorrection>& corrections, std::string_view rawText,
    LearningState state, std::string_view source, platform::time::Clock::TimePoint now,
    const KnownWordPredicate& isKnownWord) {
    // Expired sightings go first, so that an old one cannot confirm a correction made today. One
    // that is exactly seven days old still counts.
    std::erase_if(state.pending, [&](const PendingCorrection& pending) {
        // Not `now - firstSeen`, which two dates far apart would overflow.
        return pending.firstSeen < now - pendingLifetime;
    });

    LearnedChange change;
    std::unordered_set<std::string> seen;
    for (const LearnedCorrection& correction : corrections) {
        const std::string raw = rawSpelling(correction.heard, rawText);
        const std::string pairKey = key(raw, correction.corrected);
        // Compared after the raw spelling is restored and without regard to case, so a pair is
        // handled once per call however often it was corrected.
        if (!seen.insert(pairKey).second) {
            continue;
        }
        // A forgotten term blocks every correction to that term, whatever was heard; a forgotten
        // alias blocks this one pair.
        if (std::ranges::find(state.forgottenTerms, lowercased(correction.corrected)) !=
                state.forgottenTerms.end() ||
            std::ranges::find(state.forgottenAliases, pairKey) != state.forgottenAliases.end()) {
            continue;
        }
        // A very common spelling has to wait for confirmation even if the spell checker does not
        // know it.
        if (!CorrectionLearner::isVeryCommon(raw) && holdsUnknownWord(raw, isKnownWord)) {
            learn(state, change, raw, correction.corrected);
        } else {
            confirmOrWait(state, change, raw, correction.corrected, source, now);
        }
    }
    return {std::move(state), std::move(change)};
}

LearningState VocabularyLearner::undo(const LearnedChange& change, LearningState state) {
    std::erase_if(state.vocabulary, [&](const VocabularyEntry& entry) {
        return std::ranges::find(change.insertedEntries, entry.id) != change.insertedEntries.end();
    });
    for (const LearnedChange::Alias& alias : change.aliases) {
        const auto entry = std::ranges::find_if(state.vocabulary, [&](const VocabularyEntry& each) {
            return each.id == alias.entryID;
        });
        // The entry may be gone: when one change inserted a term and then gave it a further alias,
        // the step above has already removed it. The alias is forgotten either way.
        if (entry != state.vocabulary.end()) {
            std::erase_if(entry->soundsLike, [&](const std::string& each) {
                return equalIgnoringCase(each, alias.alias);
            });
        }
        state.forgottenAliases.push_back(key(alias.alias, alias.term));
    }
    for (const std::string& term : change.insertedTerms) {
        state.forgottenTerms.push_back(lowercased(term));
    }
    return state;
}

std::string VocabularyLearner::rawSpelling(std::string_view heard, std::string_view rawText) {
    const std::vector<std::string_view> heardWords = textops::splitAtSpaces(heard);
    std::vector<std::string> rawWords;
    for (const std::string& word : textops::splitAtWhiteSpace(rawText)) {
        // A token of punctuation alone becomes an empty string but keeps its place, so the
        // positions still follow the transcript.
        rawWords.push_back(trimmingPunctuation(word));
    }
    if (heardWords.empty() || rawWords.size() < heardWords.size()) {
        return std::string(heard);
    }
    // The pasted words may have been converted to British spelling and re-cased; the raw ones
    // never were.
    const auto form = [](std::string_view word) {
        return lowercased(BritishSpelling::convert(word));
    };
    std::vector<std::string> heardForms;
    for (const std::string_view word : heardWords) {
        heardForms.push_back(form(word));
    }
    std::vector<std::string> rawForms;
    for (const std::string& word : rawWords) {
        rawForms.push_back(form(word));
    }
    // Compares the converted forms but returns the raw spelling. For "jon smith" in "Met Jon
    // Smith, then", start 0 fails, start 1 matches and the result is "Jon Smith". The size check
    // above keeps every compared run inside the list.
    for (std::size_t start = 0; start + heardWords.size() <= rawWords.size(); ++start) {
        if (std::equal(heardForms.begin(), heardForms.end(),
                       rawForms.begin() + static_cast<std::ptrdiff_t>(start))) {
            std::string spelled;
            for (std::size_t index = 0; index < heardWords.size(); ++index) {
                if (index > 0) {
                    spelled += ' ';
                }
                spelled += rawWords[start + index];
            }
            return spelled;
        }
    }
    return std::string(heard);
}

}  // namespace talvoro::kit
