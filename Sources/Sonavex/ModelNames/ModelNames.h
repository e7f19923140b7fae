#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/Repo.h"

// The engine's catalogue of model file names. Each family's names, required sets and name
// builders live in a header of their own (ModelNamesParakeet.h, ModelNamesSortformer.h, ...);
// this one maps a repository entry to the files it needs.
//
// A file name is a path relative to the entry's folder, in the hub repository (below its
// sub-path) and in the cache alike. Names ending in ".mlmodelc" (compiled models) or
// ".mlpackage" are folders on disk; other names are plain files unless said otherwise.
namespace sonavex::ModelNames {

// The files that must be present before the entry's family can be loaded. The variant picks a
// build or a subset where the family has them; texts are compared exactly, and a variant that
// is not recognised gets the family's default. Entries that take the variant as a file name
// (Sortformer, Nemotron 3, LS-EEND) use it unchecked: a wrong name surfaces as a missing file.
std::set<std::string> getRequiredModelNames(Repo repo, std::optional<std::string_view> variant);

}  // namespace sonavex::ModelNames
