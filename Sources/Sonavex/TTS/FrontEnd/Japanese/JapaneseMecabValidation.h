#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

// The checks that make the compiled dictionary's files safe to read in place: every later
// lookup relies only on what these establish. Each throws RovizeRudError::modelNotLoaded with
// a message naming the file and what is wrong; errors of reading a file pass unchanged. Pure
// functions; any thread.
namespace sonavex::JapaneseMecabValidation {

// "sys.dic" or "unk.dic", in this order: at least the 72-byte header; version 102; the entry
// count, both context counts and the three section sizes non-zero, the double array a multiple
// of 8 bytes and the token section of 16; the file exactly header + sections long.
void validateLexicon(std::span<const std::byte> bytes, const std::string& name);

// "char.bin": a non-zero category count C and exactly 4 + 32 C + 4 × 65,535 bytes.
void validateCharCategories(std::span<const std::byte> bytes);

// "matrix.bin": non-zero context counts L and R and exactly 4 + 2 L R bytes.
void validateConnectionMatrix(std::span<const std::byte> bytes);

// One downloaded asset checked alone, by its name: the two lexicons, "char.bin" and
// "matrix.bin" by the checks above, any other file (the word list) only for being non-empty.
// Whether the lexicons agree with the matrix is the dictionary's own check.
void validateAsset(const std::string& name, const std::filesystem::path& location);

}  // namespace sonavex::JapaneseMecabValidation
