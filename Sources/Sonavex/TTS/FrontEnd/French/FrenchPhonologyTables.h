#pragma once

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The word tables of the French rules. Every key and word is lower-case and compared exactly;
// readings marked "plain IPA" still pass through the notation mapping, the others are used as
// they stand. Built once, on first use, and shared by every thread.
namespace sonavex::FrenchPhonology {

using WordTable = std::unordered_map<std::string_view, std::string_view>;
using WordList = std::unordered_set<std::string_view>;

// A fixed run of words read as one: the words in order and the reading used as it stands.
struct Phrase {
    std::vector<std::string_view> words;
    std::string_view reading;
};

// Clitics after a hyphen reduced to one consonant: je -> ʒ, ce -> s.
const WordTable& reducedClitics();
// Clitics read without stress after a hyphen (il, on, vous, le, en, y, lui...).
const WordList& unstressedClitics();
// tout le monde, parce que, est-ce que, c'est-à-dire, etc: tried in this order.
const std::vector<Phrase>& phrases();
// Function words that get no stress unless a pause follows.
const WordList& unstressedWords();
// Words that get secondary stress unless a pause follows.
const WordList& secondaryWords();
// Short words whose reading never comes from the lexicon (plain IPA).
const WordTable& citationOverrides();
// The names of the letters a to z, for spelled acronyms.
const WordTable& letterNames();
// Elided words without their apostrophe (l, qu, jusqu...) with their plain IPA reading.
const WordTable& elisionPrefixes();
// Punctuation that is a pause: a word before it takes primary stress.
const WordList& pauseMarks();
// The capitals of which one keeps an acronym of two to five letters from being spelled.
const WordList& spellingBlockers();

}  // namespace sonavex::FrenchPhonology
