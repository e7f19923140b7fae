#pragma once

#include <filesystem>
#include <string_view>

// The file in a repository's cache folder that names the revision its files came from.
// Folders that follow "main" carry none, so that caches written before markers existed
// stay usable.
namespace sonavex::RevisionMarker {

inline constexpr std::string_view fileName = ".sonavex-revision";
inline constexpr std::string_view mainRevision = "main";

// Whether the folder's files may be trusted for `expectedRevision`: the marker, read as UTF-8
// text with white space trimmed from both ends, names it exactly (letter case included); or
// the marker cannot be read at all and the revision is "main". A marker that is not UTF-8
// text never matches.
bool matches(const std::filesystem::path& repositoryFolder, std::string_view expectedRevision);

// Replaces the marker atomically with the revision and one line feed.
void write(const std::filesystem::path& repositoryFolder, std::string_view revision);

}  // namespace sonavex::RevisionMarker
