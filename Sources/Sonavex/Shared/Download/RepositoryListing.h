#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/HFTreeLister.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

// What the repository downloads list: the include rule of a model family's files, and the
// extra listing that lets an unmarked legacy folder be compared with the hub.
namespace sonavex::RepositoryListing {

// Which entries the listing of a repository download keeps: the folders and files of the
// required names (`patterns`, each a name followed by "/" below the sub-path), and the small
// companion files beside them.
HFTreeLister::IncludeRule includeRule(const std::optional<std::string>& subPath,
                                      const std::vector<std::string>& patterns);

// The listing of the files an unmarked legacy folder holds, appended to `listing`, so that the
// adoption can compare every local file with the hub's identifiers. The entries appended serve
// the adoption only: the download fetches `listing` alone.
std::vector<RemoteFile> filesForLegacyAdoption(const std::vector<RemoteFile>& listing,
                                               const std::filesystem::path& repositoryFolder,
                                               Repo repo, const std::string& revision,
                                               const std::optional<std::string>& subPath,
                                               bool includeRepoRootFiles,
                                               const HFTreeLister::FetchFunction& fetch);

}  // namespace sonavex::RepositoryListing
