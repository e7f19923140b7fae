#pragma once

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"

// Whether the running system can execute a batch recognizer version's models.
namespace sonavex::AsrPlatformSupport {

// Throws AsrModelsError loadingFailed for a version the running system cannot execute.
void check(AsrModelVersion version);
// The same check for a system that has, or lacks, the Core ML operations of macOS 15.
void check(AsrModelVersion version, bool hasMacOS15CoreMLOperations);

}  // namespace sonavex::AsrPlatformSupport
