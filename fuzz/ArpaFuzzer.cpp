// Feeds arbitrary bytes as an ARPA language model file to the model reader: whatever the
// bytes, it reads what it can or fails with its own or the file system's error, and keeps no
// more entries than the file has lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPAError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"
#include "Sonavex/Shared/AppLogger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Malformed lines are logged as warnings; millions of them would only slow the run.
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto file = fuzzFolder().write("model.arpa", text);
    try {
        const auto model = sonavex::ARPALanguageModel::load(file);
        const auto lines = static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
        FUZZ_REQUIRE(model.unigrams.size() + model.bigrams.size() <= lines);
        (void)model.score("the", std::string("of"));
    } catch (const sonavex::ARPAError&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
