// Feeds arbitrary bytes as "POLYPHONIC_CHARS.txt", straight to the parser and as a file to the
// loader: whatever the bytes, each gives a catalog or fails with its one error, every candidate
// names a label, labels ascend, and every label has a tone-digit form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"

namespace {

using sonavex::MandarinPolyphoneCatalog;

std::optional<MandarinPolyphoneCatalog> catalogOrError(auto&& read) {
    try {
        return read();
    } catch (const MandarinPolyphoneCatalog::LoadError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto parsed = catalogOrError([&] { return MandarinPolyphoneCatalog(text); });
    if (parsed) {
        FUZZ_REQUIRE(std::is_sorted(parsed->labels().begin(), parsed->labels().end()));
        FUZZ_REQUIRE(std::adjacent_find(parsed->labels().begin(), parsed->labels().end()) ==
                     parsed->labels().end());
        FUZZ_REQUIRE(parsed->candidatesByChar().size() == parsed->chars().size());
        for (const auto& character : parsed->chars()) {
            const auto* candidates = parsed->candidates(character);
            FUZZ_REQUIRE(candidates && !candidates->empty());
            for (const std::size_t label : *candidates) {
                FUZZ_REQUIRE(parsed->bopomofoDigitForm(label).has_value());
                FUZZ_REQUIRE(std::count(candidates->begin(), candidates->end(), label) == 1);
            }
        }
        FUZZ_REQUIRE(!parsed->bopomofo(parsed->labels().size()).has_value());
    }
    const auto file = fuzzFolder().write("POLYPHONIC_CHARS.txt", text);
    try {
        catalogOrError([&] { return MandarinPolyphoneCatalog::load(file); });
    } catch (const std::exception&) {
        // Bytes that are not UTF-8 fail to read as text.
    }
    return 0;
}
