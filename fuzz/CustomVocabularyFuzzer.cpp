// Feeds arbitrary bytes as a custom vocabulary file, read as the JSON document, as the text
// list and as whichever the first byte chooses: each returns terms with text or fails with the
// file system's or the JSON parser's error.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/AppLogger.h"

using sonavex::CustomVocabularyContext;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("vocabulary.txt", fuzzText(data, size));
    for (auto* read :
         {&CustomVocabularyContext::load, &CustomVocabularyContext::loadFromSimpleFormat,
          &CustomVocabularyContext::loadVocabularyFile}) {
        try {
            const auto context = read(file);
            for (const auto& term : context.terms) {
                FUZZ_REQUIRE(!term.text().empty());
            }
        } catch (const platform::json::Error&) {
        } catch (const platform::Error&) {
        }
    }
    return 0;
}
