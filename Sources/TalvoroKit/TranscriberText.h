#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"

namespace talvoro::kit {

// How the transcriber treats text: the similarity of two words, the pattern that finds a
// phrase in a transcript, and the casing that writes the user's terms as the user spells them.
// Pure functions of their arguments; the transcriber derives from this type, so they read as
// its own members (Transcriber::similarity), and the learners use them as well.
struct TranscriberText {
    // 1 - d / n over user-perceived characters, compared by canonical equivalence ("é" as one
    // scalar equals "e" with a combining accent): d is the edit distance (insertions, deletions
    // and substitutions each cost 1) and n the longer text's length. Two empty texts give 1,
    // exactly one empty text 0. The texts are taken as they are, without case folding.
    static double similarity(std::string_view first, std::string_view second);

    // A case-insensitive expression that finds the phrase's words in a text: the words (runs
    // of letters, marks, numbers and the apostrophe "'"; everything else separates them),
    // each matched literally, with any run of white space, commas, full stops and hyphens
    // between them, and never starting or ending inside a run of letters or digits. None when
    // the phrase has no word.
    static std::optional<platform::text::RegularExpression> phrasePattern(std::string_view phrase);

    // The text with every match of each term's phrase pattern replaced by the term as written,
    // so that a term reaches the output with the user's capitals and spacing. Longer terms (in
    // characters) go first, terms of one length in the order given, so a longer term is
    // settled before a shorter one inside it.
    static std::string applyCanonicalCasing(std::string_view text,
                                            const std::vector<std::string>& terms);
};

}  // namespace talvoro::kit
