#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Coding/JSONValue.h"

// The merge rules of a BPE "tokenizer.json" (the layout of the Hugging Face tokenizers library)
// and the merging they drive, for every synthesizer whose tokenizer reads one.
namespace sonavex::BytePairMerges {

// The two symbols of a merge joined by one space -> the merge's rank.
using Ranks = std::unordered_map<std::string, std::size_t>;

// The ranks of a "model"."merges" array: an element is a string (the two symbols separated by
// one space, taken as the key unchanged) or an array of exactly two strings (joined with one
// space); any other element is skipped but keeps its position, so the next one's rank counts
// it. A key met again takes its later position. Anything but an array gives no ranks.
Ranks ranks(const platform::json::Value& merges);

// The symbols after merging: the adjacent pair of smallest rank (the leftmost among equal
// ranks) is joined, that one occurrence only, and the pairs are looked at again, until no
// adjacent pair has a rank. Near-linear in the number of symbols: candidate pairs wait in a
// queue and a stale one is dropped when taken.
std::vector<std::string> merged(std::vector<std::string> symbols, const Ranks& ranks);

}  // namespace sonavex::BytePairMerges
