// Feeds arbitrary "Content-Range" values to the downloader's reader and checks what a value it
// accepts must mean: no negative number, a range inside the complete length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "Sonavex/Shared/Download/ContentRange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto range = sonavex::parseContentRange(value);
    if (!range) {
        return 0;
    }
    // "bytes */0" is well formed: the answer to a range request for an empty file.
    const bool valid = value.starts_with("bytes ") && (range->first || range->complete) &&
                       range->first.value_or(0) >= 0 && range->complete.value_or(0) >= 0 &&
                       (!range->first || !range->complete || *range->first < *range->complete);
    FUZZ_REQUIRE(valid);
    return 0;
}
