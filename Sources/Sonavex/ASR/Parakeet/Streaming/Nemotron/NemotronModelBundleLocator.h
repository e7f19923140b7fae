#pragma once

#include <filesystem>
#include <string>

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Finds the compiled bundle `compiled` (".mlmodelc") of one multilingual model in `folder`, or
// compiles the folder's package `uncompiled` (".mlpackage") once and keeps the compiled copy
// beside it under the package's stem with ".mlmodelc", logging "Compiling ... (first run
// only)..." at info. Where the copy cannot be kept, it warns and returns the freshly compiled
// bundle in the temporary folder, so the next load compiles again. With neither bundle nor
// package, throws ASRError processingFailed "Could not find <compiled> or <uncompiled> in
// <folder>"; a compilation error is thrown as it comes.
std::filesystem::path locateModelBundle(const std::filesystem::path& folder,
                                        const std::string& compiled, const std::string& uncompiled,
                                        const AppLogger& logger);

}  // namespace sonavex
