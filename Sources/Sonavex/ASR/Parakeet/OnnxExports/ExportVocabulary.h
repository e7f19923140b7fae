#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace sonavex {

// The token vocabulary of a Parakeet ONNX export: its "vocab.txt" holds one UTF-8 line
// "piece id" per token, ids 0, 1, 2, ... in order ("▁" marks a word start), and ends with the
// line "<blk> id" of the blank, whose id follows the last piece's.
struct ExportVocabulary {
    // Every piece below the blank, by id.
    std::map<std::int64_t, std::string> pieces;
    std::int64_t blankId = 0;

    // Throws AsrModelsError: modelNotFound when there is no file, loadingFailed naming the
    // file, the line and what is wrong with it for a blank line, a line without a number, a
    // missing, repeated or out-of-order id, a missing "<blk>" line or a file that is not
    // UTF-8.
    static ExportVocabulary read(const std::filesystem::path& file);
};

}  // namespace sonavex
