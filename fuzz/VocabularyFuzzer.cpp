// Feeds arbitrary bytes as a vocabulary file to the recognizer's vocabulary reader, through a
// real file as the models' loader hands it over: whatever the bytes, the reader returns the
// pieces or fails with a loading failure, and nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Shared/AppLogger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every malformed file is logged as an error; a million of them on standard error would
    // only slow the run down.
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write(
        "vocab.json", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const auto vocabulary = sonavex::AsrModels::parseVocabulary(file);
        // Every piece takes at least the two quotes of its text.
        FUZZ_REQUIRE(vocabulary.size() <= size);
    } catch (const sonavex::AsrModelsError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::AsrModelsError::Case::loadingFailed);
    }
    return 0;
}
