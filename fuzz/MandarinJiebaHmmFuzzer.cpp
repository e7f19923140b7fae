// Splits arbitrary bytes into the three jieba table files and arbitrary text to segment:
// whatever the bytes, the tables load or fail with their one load error, and the segmenter's
// words, none empty, join to the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzText(data, size);
    // The first byte is the emission file's length; start and transitions take the sizes the
    // reader wants when there are bytes enough, so that the emission reader is reached.
    if (bytes.empty()) {
        return 0;
    }
    const std::string_view rest = bytes.substr(1);
    const std::size_t emitSize = static_cast<std::uint8_t>(bytes[0]);
    const std::string_view start = rest.substr(0, std::min<std::size_t>(rest.size(), 16));
    const std::string_view trans =
        rest.substr(start.size(), std::min<std::size_t>(rest.size() - start.size(), 64));
    const std::string_view afterTables = rest.substr(start.size() + trans.size());
    const std::string_view emit = afterTables.substr(0, std::min(emitSize, afterTables.size()));
    const std::string text = platform::text::repairedUTF8(afterTables.substr(emit.size()));
    try {
        const sonavex::MandarinJiebaHmm hmm(sonavex::MandarinJiebaHmmTables(start, trans, emit));
        std::string joined;
        for (const auto& word : hmm.segment(text)) {
            FUZZ_REQUIRE(!word.empty());
            joined += word;
        }
        FUZZ_REQUIRE(joined == text);
        const auto files = hmm.tables().encoded();
        FUZZ_REQUIRE(files.start.size() == 16 && files.trans.size() == 64);
        FUZZ_REQUIRE(files.emit.size() == 20 * hmm.tables().emit.size());
    } catch (const sonavex::MandarinJiebaHmmTables::LoadError&) {
    }
    return 0;
}
