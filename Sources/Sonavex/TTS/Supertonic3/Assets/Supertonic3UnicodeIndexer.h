#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sonavex {

// Reads a repository's code-point index table ("unicode_indexer.json"): a JSON array whose
// element p, an integer that 64 bits hold, is the id of the scalar whose value is p. Throws
// Supertonic3Error unicodeIndexerLoadFailed with the reason when the file cannot be read, is no
// JSON array, or holds an element that is no such integer.
std::vector<std::int64_t> readSupertonic3UnicodeIndexer(const std::filesystem::path& file);

}  // namespace sonavex
