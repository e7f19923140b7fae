// Feeds arbitrary bytes to the CTC tokenizer: up to the first NUL byte they are its
// "tokenizer.json", after it a text to encode. Loading succeeds or fails with one of its
// documented errors; encoding never fails and gives the same ids every time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/BpeTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzText(data, size);
    const auto split = std::min(input.find('\0'), input.size());
    const auto text = input.substr(std::min(split + 1, input.size()));
    fuzzFolder().write("tokenizer.json", input.substr(0, split));
    try {
        const auto tokenizer = sonavex::BpeTokenizer::load(fuzzFolder().path());
        const auto ids = tokenizer.encode(text, false, true);
        FUZZ_REQUIRE(!ids.empty());  // the word boundary in front at least
        FUZZ_REQUIRE(tokenizer.encode(text, true, true) == ids);
    } catch (const sonavex::BpeTokenizer::Error&) {
    } catch (const platform::json::Error&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
