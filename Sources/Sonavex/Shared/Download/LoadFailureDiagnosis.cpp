/*
 * Turns a repeated load failure into one of two log verdicts: a truncated cache, or intact files
 * that still will not load. The required names become repository paths, the hub is asked for just
 * those entries, and ModelCache compares the listed sizes with the files on disk. A listing that
 * fails ends the diagnosis with a warning and no verdict.
 */
#include "Sonavex/Shared/Download/LoadFailureDiagnosis.h"

#include <algorithm>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Sonavex/Shared/Download/CheckedTreeListing.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"

namespace sonavex {

namespace {

std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

// The listed entries of the wanted paths: the paths themselves, the files inside wanted
// compiled-model folders, and the folders on the way to them.
HFTreeLister::IncludeRule wantedPathsRule(std::vector<std::string> wanted) {
    return [wanted = std::move(wanted)](const std::string& path, bool isDirectory) {
        // A wanted "Enc.mlmodelc" admits itself and "Enc.mlmodelc/coremldata.bin", while the added
        // "/" keeps "Enc.mlmodelc2" out. For a wanted "a/Enc.mlmodelc" the folder "a" passes as
        // well, because it leads to the wanted entry.
        return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& r) {
            return r == path || path.starts_with(r + "/") ||
                   (isDirectory && r.starts_with(path + "/"));
        });
    };
}

}  // namespace

void logLoadFailureSizeDiagnosis(Repo repo, const std::filesystem::path& directory,
                                 const std::set<std::string>& requiredFiles) {
    if (HFClient::offlineMode()) {
        return;
    }
    const std::string folder(folderName(repo));
    const std::string remote(remotePath(repo));
    const std::string revision = ModelRegistry::mapRevision(remote, sonavex::revision(repo));
    const auto subPathText = RepositoryPaths::subPathOf(repo);

    std::vector<std::string> wanted;
    for (const auto& name : requiredFiles) {
        // The rule is matched against full repository paths, so with sub-path "int8" the name
        // "a.bin" is wanted as "int8/a.bin".
        wanted.push_back(subPathText ? *subPathText + "/" + name : name);
    }
    std::vector<RemoteFile> listing;
    try {
        listing = listTreeChecked(remote, revision, subPathText.value_or(""),
                                  wantedPathsRule(std::move(wanted)),
                                  HFTreeLister::fetch(HFClient::session()));
    } catch (const std::exception& failure) {
        // This runs while a load error is being handled, so a failed listing is logged and goes no
        // further; the caller can still pass on the load's own error.
        hubLogger().warning("Load-failure size diagnosis unavailable: " +
                            platform::Error::from(failure).localizedDescription());
        return;
    }

    // The sub-path goes along so that "int8/a.bin" is looked up as "a.bin" in the folder, the
    // reverse of the prefixing above.
    const auto undersized = ModelCache::undersizedFiles(listing, directory / folder, subPathText);
    if (!undersized.empty()) {
        hubLogger().error("Load still failing and " + std::to_string(undersized.size()) + " " +
                          folder +
                          " file(s) are smaller than their published HuggingFace size \u2014 the "
                          "cache is truncated; clear it (ModelHub.clearCache) and re-download: " +
                          joined(undersized));
        return;
    }
    hubLogger().error("Load still failing but all " + std::to_string(listing.size()) +
                      " required " + folder +
                      " files match their published HuggingFace sizes \u2014 the download is "
                      "intact and re-downloading cannot fix this. The model likely cannot run on "
                      "this hardware/OS (see issue #828); try a different precision or variant.");
}

}  // namespace sonavex
