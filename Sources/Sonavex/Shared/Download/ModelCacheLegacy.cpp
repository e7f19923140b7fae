// Adopting a cache folder that an older engine left without a revision marker: files whose
// content hashes match the hub's listing are kept, everything else goes.

#include <algorithm>

#include "Platform/Crypto/Digest.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"
#include "Sonavex/Shared/Download/RevisionMarker.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

bool isCompiledModel(const fs::path& path) {
    return path.extension() == ".mlmodelc";
}

// A download in progress leaves two kinds of file, the partial body and its etag beside it;
// neither counts as cached content.
bool isPartialDownload(std::string_view relativePath) {
    return relativePath.ends_with(".partial") || relativePath.ends_with(".partial.etag");
}

// The path below `root`, or none when it lies elsewhere (a symbolic link pointing out of the
// folder): what lies outside is not the cache's to adopt or delete.
std::optional<std::string> pathBelow(const fs::path& root, const fs::path& path) {
    const std::string rootText = root.string();
    const std::string text = path.string();
    // With root "/m/repo" (7 characters), "/m/repo/a.bin" gives "a.bin". "/m/repo2/a.bin" starts
    // with the same text but has "2" at index 7, so it is refused, and so is the root itself,
    // which has nothing below it.
    if (text.size() <= rootText.size() + 1 || !text.starts_with(rootText) ||
        text[rootText.size()] != '/') {
        return std::nullopt;
    }
    return text.substr(rootText.size() + 1);
}

// The compiled model folder that holds a file: the path's pieces up to and including the
// first one ending in ".mlmodelc".
std::optional<std::string> bundleOf(const std::string& relativePath) {
    // Empty pieces are dropped: "x//Enc.mlmodelc/weights/w.bin" gives "x/Enc.mlmodelc". With
    // nested compiled models the outermost wins, matching the folder walk, which does not descend
    // into one.
    std::string bundle;
    std::size_t start = 0;
    while (start < relativePath.size()) {
        auto end = relativePath.find('/', start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        const auto piece = relativePath.substr(start, end - start);
        if (!piece.empty()) {
            bundle += (bundle.empty() ? "" : "/") + piece;
            if (piece.ends_with(".mlmodelc")) {
                return bundle;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Capital letters are refused, so the caller lowercases the digest first.
bool isHexDigest(const std::string& digest, std::size_t length) {
    return digest.size() == length && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A listed file whose local copy has the right content, with the compiled model folder it belongs
// to, if any. The bundle is "" when the repository folder itself is the model.
struct MatchedFile {
    std::string relativePath;
    std::optional<std::string> bundle;
};

}  // namespace

std::optional<ModelCache::LegacyCacheContents> ModelCache::legacyCacheContents(
    const fs::path& repositoryFolder, const std::string& revision) {
    if (revision == RevisionMarker::mainRevision ||
        platform::files::fileExists(repositoryFolder / RevisionMarker::fileName) ||
        !platform::files::isDirectory(repositoryFolder)) {
        return std::nullopt;
    }
    // The root is resolved because each entry is resolved too; comparing a resolved path with an
    // unresolved root would put everything outside it.
    const fs::path root = platform::files::resolvingSymlinks(repositoryFolder);
    LegacyCacheContents contents;
    if (isCompiledModel(root)) {
        contents.bundles.insert("");
    }
    auto enumerator = platform::files::DirectoryEnumerator::make(root);
    if (!enumerator) {
        return contents;
    }
    while (const auto entry = enumerator->next()) {
        const fs::path resolved = platform::files::resolvingSymlinks(*entry);
        const auto relative = pathBelow(root, resolved);
        if (!relative) {
            continue;
        }
        if (isCompiledModel(resolved)) {
            contents.bundles.insert(*relative);
            // A compiled model is kept or deleted as a whole, so its files are not recorded one by
            // one.
            enumerator->skipDescendants();
            continue;
        }
        if (isPartialDownload(*relative)) {
            continue;
        }
        // A file that vanished since it was enumerated gives none and is left out, as is anything
        // that is not a regular file.
        const auto attributes = attributesIfPresent(resolved);
        if (attributes && attributes->type == platform::files::FileType::regular) {
            contents.files.insert(*relative);
        }
    }
    return contents;
}

// Works in two stages: first it compares each listed file with the disk and collects what has to
// go, then it deletes, and last it writes the marker. An error while comparing therefore leaves
// the folder as it was.
void ModelCache::adoptLegacyCache(const fs::path& repositoryFolder, const std::string& revision,
                                  const std::vector<RemoteFile>& files,
                                  const std::optional<std::string>& subPath) {
    const auto legacy = legacyCacheContents(repositoryFolder, revision);
    if (!legacy) {
        return;
    }
    // Every path is checked before anything is looked at or deleted.
    for (const auto& file : files) {
        if (!RepositoryPaths::isSafeRelativePath(file.path)) {
            throw DownloadError::invalidResponse();
        }
    }

    const bool folderIsCompiledModel = isCompiledModel(repositoryFolder);
    std::set<std::string> expectedBundles;
    std::set<std::string> expectedFiles;
    std::set<std::string> badBundles;
    std::set<std::string> badFiles;
    std::vector<MatchedFile> matched;
    for (const auto& file : files) {
        const auto relative = RepositoryPaths::relativePath(file.path, subPath);
        const auto bundle =
            folderIsCompiledModel ? std::optional<std::string>("") : bundleOf(relative);
        if (bundle) {
            expectedBundles.insert(*bundle);
        }
        expectedFiles.insert(relative);
        if (hasMatchingContent(file, repositoryFolder / relative)) {
            matched.push_back({relative, bundle});
        } else if (bundle) {
            // One bad or missing file condemns its whole compiled model. If "Enc.mlmodelc" has
            // nine matching files and one that differs, all ten go, so that no model is left mixed
            // from two revisions.
            badBundles.insert(*bundle);
        } else {
            badFiles.insert(relative);
        }
    }

    std::set<std::string> bundlesToDelete = badBundles;
    // Cached bundles and files that the listing does not name are left over from something else
    // and go as well.
    for (const auto& bundle : legacy->bundles) {
        if (!expectedBundles.contains(bundle)) {
            bundlesToDelete.insert(bundle);
        }
    }
    std::set<std::string> filesToDelete = badFiles;
    for (const auto& file : legacy->files) {
        if (!expectedFiles.contains(file)) {
            filesToDelete.insert(file);
        }
    }

    std::vector<fs::path> deletions;
    for (const auto& bundle : bundlesToDelete) {
        deletions.push_back(bundle.empty() ? repositoryFolder : repositoryFolder / bundle);
    }
    for (const auto& file : filesToDelete) {
        deletions.push_back(repositoryFolder / file);
    }
    const auto addPartialCompanions = [&](const std::string& relative) {
        deletions.push_back(repositoryFolder / (relative + ".partial"));
        deletions.push_back(repositoryFolder / (relative + ".partial.etag"));
    };
    for (const auto& file : filesToDelete) {
        addPartialCompanions(file);
    }
    // A kept file is complete, so partial data beside it is stale. Files in a bundle due for
    // deletion are skipped, because their companions go with the folder.
    for (const auto& file : matched) {
        if (!file.bundle || !bundlesToDelete.contains(*file.bundle)) {
            addPartialCompanions(file.relativePath);
        }
    }

    const fs::path root = platform::files::resolvingSymlinks(repositoryFolder);
    for (const auto& path : deletions) {
        // A path that runs through a symbolic link to somewhere else is not the cache's.
        const fs::path parent = platform::files::resolvingSymlinks(path.parent_path());
        // The repository folder is exempt because its own parent lies above the root. For the
        // others, a direct child has the root as its parent, and anything deeper must have a
        // parent below it.
        if (path != repositoryFolder && parent != root && !pathBelow(root, parent)) {
            continue;
        }
        try {
            platform::files::removeItemIfPresent(path);
        } catch (const std::exception& failure) {
            // Deletions can overlap, for instance a file below a folder already removed, so a
            // missing path is no error.
            if (!isMissingFile(failure)) {
                throw;
            }
        }
    }
    // The folder itself may have been among the deletions. The marker comes last: if a deletion
    // throws, the folder stays unmarked and is still treated as legacy on the next call.
    platform::files::createDirectory(repositoryFolder, true);
    RevisionMarker::write(repositoryFolder, revision);
}

bool ModelCache::hasMatchingContent(const RemoteFile& file, const fs::path& localFile) {
    if (!file.contentID) {
        return false;
    }
    const auto attributes = attributesIfPresent(localFile);
    // The size is compared before hashing because it is cheap and spares reading a file that
    // cannot match. A negative listed size is treated as unknown and skips that comparison.
    if (!attributes || attributes->type != platform::files::FileType::regular ||
        !attributes->size || (file.size >= 0 && *attributes->size != file.size)) {
        return false;
    }
    const bool isLargeFile = file.contentID->idCase == RemoteFile::ContentID::Case::lfsSHA256;
    const std::string digest = platform::text::lowercasedASCII(file.contentID->value);
    // A SHA-256 digest has 64 hex digits and a SHA-1 digest 40. An identifier of another shape
    // cannot be checked, so the file counts as not matching.
    if (!isHexDigest(digest, isLargeFile ? 64 : 40)) {
        return false;
    }
    try {
        if (isLargeFile) {
            platform::crypto::SHA256 hash;
            return platform::crypto::hashFileHex(localFile, hash) == digest;
        }
        platform::crypto::SHA1 hash;
        // Git hashes a blob with a header before its content: for a 12-byte file, "blob 12" and a
        // zero byte. The zero is added as a one-character string because a "\0" literal would be
        // appended as empty text.
        hash.update("blob " + std::to_string(*attributes->size) + std::string(1, '\0'));
        return platform::crypto::hashFileHex(localFile, hash) == digest;
    } catch (const std::exception& failure) {
        if (isMissingFile(failure)) {
            return false;
        }
        // A read failure is not proof of different content, so it stops the adoption instead of
        // getting the file deleted.
        throw;
    }
}

}  // namespace sonavex
