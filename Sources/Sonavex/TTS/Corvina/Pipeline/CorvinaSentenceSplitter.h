#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts text into the sentences Corvina phonemizes one by one, so that no chunk of phonemes
// spans two of them. Pure functions, callable from any thread.
namespace sonavex::CorvinaSentenceSplitter {

// The sentences of the text in order, each trimmed of horizontal white space (tab and space
// separators), none empty. Walking user-perceived characters, a sentence ends at a line or
// paragraph break (U+000A to U+000D, U+0085, U+2028, U+2029; CR LF is one break) and at white
// space right after ".", "!", "?" or "…"; the break and the white space after it belong to no
// sentence. There are no abbreviations: "Dr. Smith" is two sentences, "3.5" and "end.Next"
// are one. Ill-formed UTF-8 reads as U+FFFD.
std::vector<std::string> sentences(std::string_view text);

}  // namespace sonavex::CorvinaSentenceSplitter
