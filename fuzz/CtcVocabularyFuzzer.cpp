// Feeds arbitrary bytes as the keyword spotter's "vocab.json": the reader returns texts by id
// or fails with the file system's or the JSON parser's error.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().write("vocab.json", fuzzText(data, size));
    try {
        const auto vocabulary = sonavex::CtcModels::loadVocabulary(fuzzFolder().path());
        // Every entry takes at least a key of one digit and its text's quotes.
        FUZZ_REQUIRE(vocabulary.size() <= size / 4 + 1);
    } catch (const platform::json::Error&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
