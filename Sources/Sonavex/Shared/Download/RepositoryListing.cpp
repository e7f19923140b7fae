/*
 * Decides which hub entries a download lists and, for an unmarked older folder, which further
 * entries are needed to compare it with the hub. Both rest on a rule that the lister asks about
 * files and directories alike: a directory has to be accepted for the files below it to be
 * reached. The second step takes the finished listing of the first and adds to a copy of it.
 */
#include "Sonavex/Shared/Download/RepositoryListing.h"

#include <algorithm>
#include <unordered_set>

#include "Sonavex/Shared/Download/CheckedTreeListing.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"

namespace sonavex::RepositoryListing {

namespace {

// True for the package directory itself and for anything below it.
bool isModelPackage(const std::string& path) {
    return path.ends_with(".mlmodelc") || path.ends_with(".mlpackage") ||
           path.find(".mlmodelc/") != std::string::npos ||
           path.find(".mlpackage/") != std::string::npos;
}

bool endsWithAny(const std::string& path, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return path.ends_with(suffix); });
}

}  // namespace

HFTreeLister::IncludeRule includeRule(const std::optional<std::string>& subPath,
                                      const std::vector<std::string>& patterns) {
    // The rule captures copies because it is used after this function has returned and its
    // arguments may be gone.
    return [subPath, patterns](const std::string& path, bool isDirectory) {
        const auto startsWithPattern = [&](const std::string& text) {
            return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
                return text.starts_with(pattern);
            });
        };
        const auto leadsToPattern = [&] {
            return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
                // Accepts the parents of a required entry. For the pattern "v2/Encoder.mlmodelc/",
                // both "v2" and "v2/Encoder.mlmodelc" pass.
                return pattern.starts_with(path + "/");
            });
        };

        if (!subPath) {
            if (isDirectory) {
                return patterns.empty() || startsWithPattern(path) || leadsToPattern();
            }
            // A required plain file has a pattern too, such as "vocab.json/", which no file path
            // starts with, so it is matched by adding the slash to the path.
            return patterns.empty() || startsWithPattern(path) ||
                   std::find(patterns.begin(), patterns.end(), path + "/") != patterns.end() ||
                   endsWithAny(path, {".json", ".txt"});
        }

        const bool insideSubPath = path.starts_with(*subPath + "/");
        if (isDirectory) {
            // Tested before the general sub-path rule, which would otherwise accept packages
            // nobody asked for and have them walked.
            if (isModelPackage(path) && !patterns.empty()) {
                return startsWithPattern(path + "/") || leadsToPattern();
            }
            return path == *subPath || insideSubPath ||
                   (!patterns.empty() && (startsWithPattern(path) || leadsToPattern()));
        }
        if (!insideSubPath) {
            return false;
        }
        // Decided before the companion suffixes, so a ".json" file inside an unwanted package is
        // not kept.
        if (isModelPackage(path)) {
            return patterns.empty() || startsWithPattern(path);
        }
        return patterns.empty() || startsWithPattern(path) ||
               endsWithAny(path, {".json", ".model", ".bin"});
    };
}

std::vector<RemoteFile> filesForLegacyAdoption(const std::vector<RemoteFile>& listing,
                                               const std::filesystem::path& repositoryFolder,
                                               Repo repo, const std::string& revision,
                                               const std::optional<std::string>& subPath,
                                               bool includeRepoRootFiles,
                                               const HFTreeLister::FetchFunction& fetch) {
    const auto legacy = ModelCache::legacyCacheContents(repositoryFolder, revision);
    // With no legacy contents to compare, the listing is returned as it is and no further request
    // is made.
    if (!legacy) {
        return listing;
    }
    const auto relative = [&](const std::string& path) {
        return RepositoryPaths::relativePath(path, subPath);
    };
    // Legacy names are relative to the local folder, so each hub path is made relative before it
    // is compared.
    const HFTreeLister::IncludeRule adoptionRule = [&](const std::string& path, bool isDirectory) {
        const std::string r = relative(path);
        if (legacy->files.contains(r)) {
            return true;
        }
        const bool inOrOnTheWayToBundle =
            std::any_of(legacy->bundles.begin(), legacy->bundles.end(), [&](const auto& bundle) {
                // An empty bundle name accepts everything. For the bundle "A/B.mlmodelc", the
                // directory "A" passes as a way in, and so does each entry below the bundle.
                return bundle.empty() || bundle == r || r.starts_with(bundle + "/") ||
                       (isDirectory && bundle.starts_with(r + "/"));
            });
        if (inOrOnTheWayToBundle) {
            return true;
        }
        // Opens the directories that lead to a loose file: "cfg/vocab.json" needs "cfg".
        return isDirectory &&
               std::any_of(legacy->files.begin(), legacy->files.end(),
                           [&](const auto& file) { return file.starts_with(r + "/"); });
    };
    const std::string remote(remotePath(repo));
    auto newlyListed = listTreeChecked(remote, revision, subPath.value_or(""), adoptionRule, fetch);

    std::unordered_set<std::string> present;
    for (const auto& file : listing) {
        present.insert(relative(file.path));
    }
    for (const auto& file : newlyListed) {
        present.insert(relative(file.path));
    }
    std::unordered_set<std::string> leftovers;
    for (const auto& file : legacy->files) {
        // Only names without a slash can be found by the root listing below, as it enters no
        // directory.
        if (file.find('/') == std::string::npos && !present.contains(file)) {
            leftovers.insert(file);
        }
    }
    // Without a sub-path the listing above already started at the root, so a second pass would add
    // nothing.
    if (includeRepoRootFiles && subPath && !leftovers.empty()) {
        const auto rootFiles = listTreeChecked(
            remote, revision, "",
            [&](const std::string& path, bool isDirectory) {
                return !isDirectory && leftovers.contains(path);
            },
            fetch);
        newlyListed.insert(newlyListed.end(), rootFiles.begin(), rootFiles.end());
    }

    std::vector<RemoteFile> result = listing;
    std::unordered_set<std::string> resultPaths;
    for (const auto& file : listing) {
        resultPaths.insert(file.path);
    }
    for (const auto& file : newlyListed) {
        // The insertion fails for a path already taken, so the original entries keep their place
        // and each added path appears once.
        if (resultPaths.insert(file.path).second) {
            result.push_back(file);
        }
    }
    return result;
}

}  // namespace sonavex::RepositoryListing
