/*
 * Wraps the caller's include rule in a path check and runs the ordinary tree listing with it. The
 * check must come before the caller's rule, so that rule is asked only about paths that passed.
 */
#include "Sonavex/Shared/Download/CheckedTreeListing.h"

#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"

namespace sonavex {

std::vector<RemoteFile> listTreeChecked(std::string_view repoRemotePath, std::string_view revision,
                                        std::string_view startingAt,
                                        const HFTreeLister::IncludeRule& include,
                                        const HFTreeLister::FetchFunction& fetch) {
    bool sawUnsafeEntry = false;
    const HFTreeLister::IncludeRule checked = [&](const std::string& path, bool isDirectory) {
        if (!RepositoryPaths::isSafeRelativePath(path) ||
            !RepositoryPaths::liesInside(path, startingAt)) {
            sawUnsafeEntry = true;
            return false;
        }
        return include(path, isDirectory);
    };
    auto files = HFTreeLister::listTree(repoRemotePath, revision, startingAt, checked, fetch);
    // The rule can only answer yes or no, so a bad path is remembered in the flag and the throw
    // waits until the listing returns.
    if (sawUnsafeEntry) {
        throw DownloadError::invalidResponse();
    }
    return files;
}

}  // namespace sonavex
