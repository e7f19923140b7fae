#pragma once

#include <string_view>
#include <vector>

#include "Sonavex/Shared/Download/HFTreeLister.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

namespace sonavex {

// Lists like HFTreeLister::listTree, but refuses the whole listing with
// DownloadError::invalidResponse when it names any entry whose path is not a plain relative
// path below `startingAt` (absolute, empty, "." or ".." segments, backslashes). Such a folder
// is never opened, and no such path ever reaches the disk.
std::vector<RemoteFile> listTreeChecked(std::string_view repoRemotePath, std::string_view revision,
                                        std::string_view startingAt,
                                        const HFTreeLister::IncludeRule& include,
                                        const HFTreeLister::FetchFunction& fetch);

}  // namespace sonavex
