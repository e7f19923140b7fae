#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

// Reads normalized English text into IPA with a LuxTTS lexicon: tokens, words and hyphenated
// compounds, clauses cut at punctuation, then per clause three passes: multi-word phrases,
// word classes and pauses (left to right), and the variant of each word for its place (right to
// left: clause-final, before a pause, before a vowel or "ɹ", clause-initial, or reduced while
// no stressed word follows). Pure functions; callable from any thread.
namespace sonavex::LuxTtsClausePhonemizer {

// A token and its span in Unicode scalars of the text, end exclusive.
struct RawToken {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const RawToken&) const = default;
};

// White space separates; an ASCII letter starts a word of ASCII letters and "'"; a decimal
// digit a run of digits; every other scalar is a token of its own.
std::vector<RawToken> rawTokens(std::string_view text);

// The IPA of text already normalized: clauses joined with their marks (", ", "; ", ": ", ".",
// "!", "?"), single spaces between words, trimmed.
std::string phonemizeNormalized(const LuxTtsG2p& g2p, std::string_view text);

}  // namespace sonavex::LuxTtsClausePhonemizer
