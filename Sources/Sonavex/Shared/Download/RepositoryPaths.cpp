/*
 * Pure checks and cuts on repository paths, working on text alone without touching the disk. A
 * path is judged segment by segment, and the prefix test also decides where a sub-path may be cut
 * off.
 */
#include "Sonavex/Shared/Download/RepositoryPaths.h"

#include "Platform/Errors/CocoaError.h"

namespace sonavex::RepositoryPaths {

bool isSafeRelativePath(std::string_view path) {
    // The explicit length 2 keeps the NUL in the searched set; a view made from the bare literal
    // would end before it.
    if (path.empty() || path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('/', start);
        // For the last segment `end` is npos, and substr clamps the huge count to the rest. "a/"
        // leaves an empty segment after "a" and is refused, as is "/a" for its empty first one.
        const auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool liesInside(std::string_view path, std::string_view folder) {
    // With folder "a", "a/b" passes, "ab/c" fails on the character after the prefix, and "a/"
    // fails on size.
    return folder.empty() || (path.size() > folder.size() + 1 && path.starts_with(folder) &&
                              path[folder.size()] == '/');
}

std::optional<std::string> subPathOf(Repo repo) {
    const auto folder = subPath(repo);
    return folder ? std::optional<std::string>(*folder) : std::nullopt;
}

std::string relativePath(std::string_view path, std::optional<std::string_view> subPath) {
    if (subPath && !subPath->empty() && liesInside(path, *subPath)) {
        return std::string(path.substr(subPath->size() + 1));
    }
    return std::string(path);
}

platform::Error invalidNameError(std::string_view name) {
    return platform::cocoaError(
        platform::CocoaErrorCode::fileReadInvalidFileName,
        {.localizedDescription = "Invalid model file name: \"" + std::string(name) +
                                 "\" (names must stay inside their model folder)"});
}

void requireSafeNames(const std::set<std::string>& names) {
    for (const auto& name : names) {
        if (!isSafeRelativePath(name)) {
            throw invalidNameError(name);
        }
    }
}

}  // namespace sonavex::RepositoryPaths
