// Feeds arbitrary bytes as a safetensors container: opening either indexes entries that lie
// inside the data section or fails with the malformed-asset error or the JSON parser's; every
// entry then reads as floats, integers and a table whose values number rows × cols, or fails
// with the malformed-asset error. Nothing outside the bytes is ever read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace {

using sonavex::ChatterboxError;

template <typename Read>
void readOrRefuse(Read read) {
    try {
        read();
    } catch (const ChatterboxError& error) {
        FUZZ_REQUIRE(error.errorCase() == ChatterboxError::Case::malformedAsset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const sonavex::SafetensorsFile file("fuzz.safetensors",
                                            std::string(reinterpret_cast<const char*>(data), size));
        const auto dataSize = static_cast<std::int64_t>(size) - file.dataStart();
        for (const auto& [name, entry] : file.entries()) {
            FUZZ_REQUIRE(0 <= entry.range.begin && entry.range.begin <= entry.range.end &&
                         entry.range.end <= dataSize);
            readOrRefuse([&] { file.floatValues(name); });
            readOrRefuse([&] { file.int32Values(name); });
            readOrRefuse([&] {
                const auto table = file.table(name);
                FUZZ_REQUIRE(static_cast<std::int64_t>(table.values.size()) ==
                             table.rows * table.cols);
            });
        }
    } catch (const ChatterboxError& error) {
        FUZZ_REQUIRE(error.errorCase() == ChatterboxError::Case::malformedAsset);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
