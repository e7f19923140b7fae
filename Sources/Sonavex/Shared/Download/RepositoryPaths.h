#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Errors/Error.h"
#include "Sonavex/ModelNames/Repo.h"

// Paths inside a hub repository and inside its cache folder. Every path that a listing or a
// caller names is checked here before it is joined to a folder on disk, so that nothing is
// ever written or deleted outside the folder a repository is kept in.
namespace sonavex::RepositoryPaths {

// Whether the path is a relative path of plain segments separated by "/": not empty, not
// absolute, no empty, "." or ".." segment, no backslash (a separator elsewhere) and no NUL.
bool isSafeRelativePath(std::string_view path);

// Whether a safe path lies strictly below `folder` ("" is the repository root, which holds
// every relative path).
bool liesInside(std::string_view path, std::string_view folder);

// The repository entry's folder inside its hub repository, as owned text.
std::optional<std::string> subPathOf(Repo repo);

// The path inside the cache folder of a file listed at `path`: the rest after the sub-path
// and its "/" when the path begins with them, otherwise the path unchanged.
std::string relativePath(std::string_view path, std::optional<std::string_view> subPath);

// The error for a model file name, variant or folder that would leave its folder.
platform::Error invalidNameError(std::string_view name);

// Throws invalidNameError for the first name that is not a safe relative path.
void requireSafeNames(const std::set<std::string>& names);

}  // namespace sonavex::RepositoryPaths
