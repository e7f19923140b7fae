// Feeds arbitrary bytes as an ONNX export's "vocab.txt": the reader returns pieces by id below
// the blank or fails with the engine's model error, and the byte-pair merges derived from what
// it returns join two pieces into a third; for vocabularies small enough to check that way,
// they are exactly the merges of their definition.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"
#include "SonavexTestSupport/BytePairMergesByDefinition.h"

using sonavex::ExportVocabulary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("vocab.txt", fuzzText(data, size));
    ExportVocabulary vocabulary;
    try {
        vocabulary = ExportVocabulary::read(file);
    } catch (const sonavex::AsrModelsError&) {
        return 0;
    }
    // One line of at least "p 0\n" per piece, then "<blk> n".
    FUZZ_REQUIRE(vocabulary.blankId == static_cast<std::int64_t>(vocabulary.pieces.size()));
    FUZZ_REQUIRE(vocabulary.pieces.size() * 4 + 7 <= size);

    std::set<std::string> pieces;
    for (const auto& [id, piece] : vocabulary.pieces) {
        pieces.insert(piece);
    }
    const auto merges = sonavex::bytePairMerges(vocabulary);
    for (const auto& [left, right] : merges) {
        FUZZ_REQUIRE(!left.empty() && !right.empty());
        FUZZ_REQUIRE(pieces.contains(left) && pieces.contains(right));
        FUZZ_REQUIRE(pieces.contains(left + right));
    }
    // The definition splits every piece at every byte: quadratic in a piece's length.
    if (size <= 1024) {
        FUZZ_REQUIRE(merges == testsupport::bytePairMergesByDefinition(vocabulary));
    }
    return 0;
}
