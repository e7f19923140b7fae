#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// The rules that cut cleaned text into sentences, clauses and word runs. All scan user-perceived
// characters; every piece is trimmed of spaces and never empty.
namespace sonavex::PocketTtsSynthesizer {

// "!" and "?" end a sentence; "." does too unless the word before it is an abbreviation of the
// language (French for `french24L`, English otherwise) or a single upper-case letter, or a number
// follows it. Each period of a run is judged alone.
std::vector<std::string> splitSentences(std::string_view text, PocketTtsLanguage language);

// ";" ends a clause; "," and ":" do too unless they stand between two numbers ("1,000",
// "9:00"): a number or a time is never cut. A point ends no clause, so "3.5" stays whole.
std::vector<std::string> splitAtClauseBoundaries(std::string_view text);

// Words packed greedily while the budget admits them; a single word is never cut. A lone last
// word takes the previous piece's last word when both pieces still fit.
std::vector<std::string> splitAtWordBoundaries(std::string_view text, const ChunkBudget& budget);

// A sentence over budget cut at clauses, packed greedily, and a clause over budget cut at words;
// the sentence itself when nothing else comes out.
std::vector<std::string> splitOversizedSentence(std::string_view sentence,
                                                const ChunkBudget& budget);

}  // namespace sonavex::PocketTtsSynthesizer
