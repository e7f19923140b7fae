/*
 * Reads and writes the small text file that ties a cache folder to a revision. The line feed that
 * write adds is trimmed again on reading, so a written name compares equal.
 */
#include "Sonavex/Shared/Download/RevisionMarker.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RevisionMarker {

namespace {

// The marker's raw bytes; none when it cannot be read, for whatever reason.
std::optional<std::string> contents(const std::filesystem::path& repositoryFolder) {
    try {
        return platform::files::readContents(repositoryFolder / fileName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> decoded(const std::string& bytes) {
    if (!platform::text::isWellFormedUTF8(bytes)) {
        return std::nullopt;
    }
    return platform::text::trimmingWhitespaceAndNewlines(bytes);
}

}  // namespace

bool matches(const std::filesystem::path& repositoryFolder, std::string_view expectedRevision) {
    const auto bytes = contents(repositoryFolder);
    // An unreadable marker and an undecodable one part ways here: the first still matches "main",
    // while the second yields no revision below and matches nothing, "main" included. An empty
    // marker decodes to empty text, so it does not match "main" either.
    if (!bytes) {
        return expectedRevision == mainRevision;
    }
    const auto revision = decoded(*bytes);
    return revision && *revision == expectedRevision;
}

void write(const std::filesystem::path& repositoryFolder, std::string_view revision) {
    platform::files::writeAtomically(repositoryFolder / fileName, std::string(revision) + "\n");
}

}  // namespace sonavex::RevisionMarker
