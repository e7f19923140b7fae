#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How the Kokoro English phonemizer cuts text into words. Pure functions; any thread.
namespace sonavex::RovizeRudEnglishWordSplitter {

// The text with every smart apostrophe (U+2019, U+2018, U+02BC) made the ASCII one.
std::string normalizeApostrophes(std::string_view text);

// The words of the text in order, by user-perceived characters: white space separates; letters,
// numbers and "-" join a word (hyphenated compounds stay whole); an apostrophe joins a word
// that continues with a letter or number (don't), else stands alone (dogs'), and before a word
// only starts it for "'cause", "'em", "'til", "'tis", "'twas" and "'twere" (any case); every
// other character is a word of its own. Ill-formed UTF-8 reads as U+FFFD.
std::vector<std::string> splitWords(std::string_view text);

// Called with each word in turn; the word views the text split (repaired where it was not
// well-formed UTF-8) and is only valid during the call.
using WordVisitor = std::function<void(std::string_view word)>;

// The words of `splitWords`, handed to `visit` one at a time as they are cut, so that a long
// text is never held as a list of words. An exception of `visit` ends the walk.
void forEachWord(std::string_view text, const WordVisitor& visit);

}  // namespace sonavex::RovizeRudEnglishWordSplitter
