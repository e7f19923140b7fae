#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModelVariant.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerConfig.h"
#include "TalvoroKit/VocabularyEntry.h"

// Made here, never opened: its header brings the CTC models and the model runtime, which the
// transcriber's includers do not need (TranscriberBoosting.cpp includes it).
namespace sonavex {
struct CustomVocabularyContext;
}  // namespace sonavex

namespace talvoro::kit {

// How the transcriber turns the user's dictionary into what vocabulary boosting needs, and how
// it screens the swaps a boosting session proposes. Pure functions of their arguments; the
// transcriber derives from this type, so they read as its own members
// (Transcriber::isSafeReplacement).
struct TranscriberBoosting {
    // The keyword-spotting models dictation uses.
    static constexpr sonavex::CtcModelVariant ctcVariant = sonavex::CtcModelVariant::ctc110m;

    // Whether a session may write `term` where `original` was heard: it must already resemble
    // the term or one of the aliases of the first entry of `vocabulary` whose term equals it
    // ignoring case, so that boosting mends near misses but never puts a name where something
    // quite different was said. Heard words without a letter or digit are never replaced. A
    // form of at least as many words as were heard needs a similarity of 0.75 (squashed
    // texts); a form of fewer words, which would swallow heard words, needs 0.9.
    static bool isSafeReplacement(std::string_view original, std::string_view term,
                                  const std::vector<VocabularyEntry>& vocabulary);

    // The text lower-cased, keeping only letters, marks and numbers: spaces, punctuation and
    // symbols vanish.
    static std::string squashed(std::string_view text);

    // The runs of characters that are letters or numbers; every other character separates
    // them.
    static std::size_t wordCount(std::string_view text);

  protected:
    // The entries in order with their terms and aliases trimmed of white space and line
    // breaks, aliases that become empty dropped (duplicates stay), each with a fresh identifier
    // and not marked learned. An entry whose term is shorter than 3 characters, or whose term
    // ignoring case an earlier entry already has, is left out.
    static std::vector<VocabularyEntry> clean(const std::vector<VocabularyEntry>& entries);

    // One text per entry: its term and its aliases joined by U+001F. Equal keys make equal
    // sessions.
    static std::vector<std::string> vocabularyKey(const std::vector<VocabularyEntry>& vocabulary);

    // The terms (text and aliases, nothing else set) with dictation's thresholds.
    static sonavex::CustomVocabularyContext boostingContext(
        const std::vector<VocabularyEntry>& vocabulary);

    // Dictation's rescorer settings: adaptive, reference 3, taper pivot 5 with the engine's
    // default exponent as the environment gives it now, rescue off.
    static sonavex::VocabularyRescorerConfig makeDictationRescorerConfig();
};

}  // namespace talvoro::kit
