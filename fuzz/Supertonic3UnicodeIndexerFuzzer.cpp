// Feeds arbitrary bytes as a Supertonic-3 "unicode_indexer.json", through a real file as the
// manager reads it: reading either gives a table or fails with the indexer's load error; a
// table then encodes fixed texts, each position of a row the table's id of its scalar (-1
// beyond the table) and the rest of the row zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3UnicodeIndexer.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace {

using sonavex::Supertonic3UnicodeProcessor;

void requireEncoded(const Supertonic3UnicodeProcessor& processor, const std::string& text,
                    const std::string& language) {
    const auto encoded = processor.encode({text}, {language});
    FUZZ_REQUIRE(encoded.ids.size() == 1 && encoded.mask.size() == 1);
    const auto& row = encoded.ids.front();
    const auto& mask = encoded.mask.front();
    FUZZ_REQUIRE(row.size() == 128 && mask.size() == 128);
    const std::u32string scalars = Supertonic3UnicodeProcessor::preprocessedScalars(text, language);
    const auto& table = processor.indexer();
    for (std::size_t position = 0; position < row.size(); ++position) {
        if (position >= scalars.size()) {
            FUZZ_REQUIRE(row[position] == 0 && mask[position] == 0.0f);
            continue;
        }
        const char32_t scalar = scalars[position];
        FUZZ_REQUIRE(row[position] == (scalar < table.size() ? table[scalar] : -1));
        FUZZ_REQUIRE(mask[position] == 1.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("unicode_indexer.json", fuzzText(data, size));
    try {
        const Supertonic3UnicodeProcessor processor(sonavex::readSupertonic3UnicodeIndexer(file));
        requireEncoded(processor, "Hello, w\u00F6rld! 42", "en");
        requireEncoded(processor, "\uC548\uB155 \U0001F600\u2014\"ok\"", "ko");
    } catch (const sonavex::Supertonic3Error& error) {
        FUZZ_REQUIRE(error.errorCase() ==
                     sonavex::Supertonic3Error::Case::unicodeIndexerLoadFailed);
    }
    return 0;
}
