// Feeds arbitrary bytes as a Mandarin custom lexicon, straight to the parser and as a file to
// the loader: whatever the bytes, each returns a lexicon or fails with its one error, and a
// longest match over the bytes' characters answers within them.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconFormat.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace {

std::optional<sonavex::MandarinCustomLexicon> lexiconOrError(auto&& read) {
    try {
        return read();
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::inputProcessingFailed);
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto parsed =
        lexiconOrError([&] { return sonavex::MandarinCustomLexiconFormat::parse(text); });
    const auto file = fuzzFolder().write("custom_lexicon.txt", text);
    const auto loaded =
        lexiconOrError([&] { return sonavex::MandarinCustomLexiconFormat::load(file); });
    if (parsed) {
        FUZZ_REQUIRE(parsed->count() <= size);
        const auto characters = platform::text::graphemeClusters(text);
        for (std::size_t start = 0; start < characters.size(); ++start) {
            if (const auto match = parsed->longestMatch(characters, start)) {
                FUZZ_REQUIRE(match->length >= 1 && start + match->length <= characters.size());
                FUZZ_REQUIRE(!match->tokens.empty());
            }
        }
    }
    return 0;
}
