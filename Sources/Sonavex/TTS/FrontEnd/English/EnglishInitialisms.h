#pragma once

#include <set>
#include <string>
#include <string_view>

// Whether an all-capital token is read letter by letter. Pure functions; any thread.
namespace sonavex::EnglishInitialisms {

// "AI" and "US": spelled even where a lexicon holds them as words; compared exactly.
const std::set<std::string, std::less<>>& letterNameOverrides();

// Two to five user-perceived characters, each an ASCII capital "A" to "Z" ("NASA", "US"; not
// "A", "Nasa", "U2" or "ÉU").
bool isCandidate(std::string_view token);

}  // namespace sonavex::EnglishInitialisms
