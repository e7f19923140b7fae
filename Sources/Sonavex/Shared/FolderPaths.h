#pragma once

#include <filesystem>

namespace sonavex {

// The folder as named without a trailing separator: "models/repo/" is "models/repo", so that
// its last component is its own name and its parent the folder above it. A path without one,
// and a root ("/"), stay as they are.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& folder);

}  // namespace sonavex
