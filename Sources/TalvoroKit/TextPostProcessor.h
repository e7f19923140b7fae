#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Text/RegularExpression.h"
#include "TalvoroKit/CorrectionLearner.h"
#include "TalvoroKit/PostProcessOptions.h"
#include "TalvoroKit/Replacement.h"
#include "TalvoroKit/Shield.h"

namespace talvoro::kit {

// Cleans each transcribed part of a dictation and joins the parts: the user's replacement
// rules, protected phrases, addresses and code kept as written, British spelling for text that
// looks English, and tidy spacing, commas and first letter. Pure functions; nothing is kept
// between calls.
struct TextPostProcessor {
    TextPostProcessor() = delete;

    // Proper names and terms whose spelling is never converted, shielded in every call in
    // addition to the user's terms.
    static const std::vector<std::string>& builtInProtectedPhrases();

    // The cleaned text. `recognizer` tells whether the text looks English when British spelling
    // is asked for. Never fails and never drops a word of the text.
    static std::string process(std::string_view text, const PostProcessOptions& options,
                               const platform::language::LanguageRecognizer& recognizer);

    // A case-insensitive expression that finds the phrase as whole words, its words separated
    // in the text by any run of white space and commas; none when the phrase has no words or
    // the pattern does not compile.
    static std::optional<platform::text::RegularExpression> phraseRegex(std::string_view phrase);

    // The text with every rule applied in list order; what a rule inserts is held in the shield,
    // so later rules and British spelling never change it. A rule inserting lower-case text
    // over a match that begins with a capital inserts it with a capital.
    static std::string applyReplacements(std::string_view text,
                                         const std::vector<Replacement>& rules, Shield& shield);

    // Whether the text is to be treated as English: anything of fewer than four words is, and
    // so is anything the recognizer does not recognise as another language with a likelihood
    // of at least 0.7.
    static bool isProbablyEnglish(std::string_view text,
                                  const platform::language::LanguageRecognizer& recognizer);

    // Runs of spaces and tabs made one space, repeated commas made one, a comma before a
    // sentence end dropped, spaces before closing punctuation removed, white space and clause
    // marks at the start removed, the ends trimmed, and with `capitaliseStart` a lower-case
    // first letter made upper-case.
    static std::string tidy(std::string_view text, bool capitaliseStart);

    // The parts of one dictation joined with single spaces, in order; where the pause after a
    // part (entry k of `pauses` follows part k) was shorter than 1.3 s and the next part
    // begins with an ordinary capitalised known word, the full stop between them is taken out
    // and the word lower-cased, so the sentence runs on. Empty parts are dropped; a gap that
    // spans a dropped part counts as long.
    static std::string join(const std::vector<std::string>& parts,
                            const std::vector<double>& pauses,
                            const std::vector<std::string>& protectedTerms,
                            const KnownWordPredicate& isKnownWord);
};

}  // namespace talvoro::kit
