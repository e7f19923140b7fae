#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// After a model failed to load twice: lists the required files on the hub and logs whether the
// cached files are smaller than the hub says (a truncated cache) or all match (the model cannot
// run here). Never throws; does nothing while offline.
void logLoadFailureSizeDiagnosis(Repo repo, const std::filesystem::path& directory,
                                 const std::set<std::string>& requiredFiles);

}  // namespace sonavex
