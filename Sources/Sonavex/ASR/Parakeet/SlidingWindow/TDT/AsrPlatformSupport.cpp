#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrPlatformSupport.h"

#include <string>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"

namespace sonavex::AsrPlatformSupport {

namespace {

// The model runtime of this build executes every operation a model declares, the operation
// set of macOS 15 included.
constexpr bool runtimeHasMacOS15CoreMLOperations = true;

std::string compressedEncoderModelName(AsrModelVersion version) {
    return version == AsrModelVersion::quorin2 ? "Quorin-2" : "Parakeet Vellix";
}

}  // namespace

void check(AsrModelVersion version) {
    check(version, runtimeHasMacOS15CoreMLOperations);
}

void check(AsrModelVersion version, bool hasMacOS15CoreMLOperations) {
    if (!requiresMacOS15(version) || hasMacOS15CoreMLOperations) {
        return;
    }
    throw AsrModelsError::loadingFailed(
        compressedEncoderModelName(version) +
        " requires iOS 18 / macOS 15 (its compressed encoder uses iOS 18 Core ML ops). "
        "Use AsrModelVersion.ultra on iOS 17 / macOS 14.");
}

}  // namespace sonavex::AsrPlatformSupport
