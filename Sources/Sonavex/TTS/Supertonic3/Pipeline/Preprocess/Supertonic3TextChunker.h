#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts text of any length into chunks short enough for one Supertonic-3 pass: paragraphs at
// blank lines, a paragraph that fits kept whole, a longer one packed greedily from its
// sentences, an over-long sentence from its comma parts and an over-long part from its words.
// A number is never cut: a sentence ends only at a mark followed by white space, and a comma
// between two digits is no comma part's end.
// Lengths are counted in user-perceived characters; a word is never cut, so a chunk holding a
// single word may exceed the maximum. Pure functions: safe on any thread.
namespace sonavex::Supertonic3TextChunker {

// The text trimmed of white space and line breaks and split into paragraphs at every "\n\s*\n";
// each paragraph trimmed, empty ones skipped, one of at most maxLen characters kept as one
// chunk, longer ones packed from their sentences. Empty text gives no chunks. Ill-formed UTF-8
// reads as U+FFFD.
std::vector<std::string> chunk(std::string_view text, int maxLen);

// The sentences of the text: each ends after a ".", "!" or "?" followed by white space (that
// white space included), unless the text before the mark, trimmed of spaces and tabs, with the
// mark, ends in an abbreviation ("Dr.", "Mr.", "etc.", "e.g.", "Ph.D." …). The rest after the
// last boundary is the last sentence; no boundary gives the whole text.
std::vector<std::string> splitSentences(std::string_view text);

// The three greedy packers take well-formed UTF-8 and append to `chunks`. Each walks its pieces
// trimmed (empty ones skipped): a piece joins the current chunk with its joiner while the
// characters of both and the joiner stay within maxLen, else the current chunk is appended and the
// piece starts the next; the current chunk is appended at the end. Sentences joined by " "; a
// sentence longer than maxLen goes to packCommas.
void packSentences(std::string_view text, int maxLen, std::vector<std::string>& chunks);
// Parts between commas (the commas dropped) joined by ", "; a longer part goes to packWords. A
// comma between two digits ("$1,250,000.75") is part of its number, never a cut.
void packCommas(std::string_view text, int maxLen, std::vector<std::string>& chunks);
// Runs of non-white-space joined by " ".
void packWords(std::string_view text, int maxLen, std::vector<std::string>& chunks);

// User-perceived characters of well-formed UTF-8 text.
int characterCount(std::string_view text);

}  // namespace sonavex::Supertonic3TextChunker
