// Feeds arbitrary bytes as "plda-parameters.json" to the offline diarizer's psi reader, through
// a real file as the model loader reads it: whatever the bytes, the reader returns values it
// decoded from the text or fails with a processing failure or a JSON error, and nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/PLDAPsiReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().write("plda-parameters.json",
                       std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const auto psi = sonavex::readPLDAPsi(fuzzFolder().path());
        // Four bytes per value, three bytes per four characters of the file's text.
        FUZZ_REQUIRE(!psi.empty() && psi.size() * 4 <= size);
    } catch (const sonavex::OfflineDiarizationError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::OfflineDiarizationError::Case::processingFailed);
    } catch (const platform::json::Error&) {
        // A file that is not JSON is reported as the parser found it.
    }
    return 0;
}
