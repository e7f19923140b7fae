// Feeds arbitrary bytes as "plda-parameters.json" to the offline diarizer's psi reader, through
// a real file as the model loader reads it: whatever the bytes, the reader returns values it
// decoded from the text or fails with a processing failure or a JSON error, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/PLDAPsiReader.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

// One folder for the whole run, removed when the process ends normally.
std::unique_ptr<testsupport::TemporaryDirectory> folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = std::make_unique<testsupport::TemporaryDirectory>();
    std::atexit([] { folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    folder->write("plda-parameters.json",
                  std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const auto psi = sonavex::readPLDAPsi(folder->path());
        // Four bytes per value, three bytes per four characters of the file's text.
        FUZZ_REQUIRE(!psi.empty() && psi.size() * 4 <= size);
    } catch (const sonavex::OfflineDiarizationError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::OfflineDiarizationError::Case::processingFailed);
    } catch (const platform::json::Error&) {
        // A file that is not JSON is reported as the parser found it.
    }
    return 0;
}
