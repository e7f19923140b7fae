/*
 * Provides a package path with its symbolic links followed, copying only when there are links to
 * follow. The path is resolved, its entries are searched for a link, and if one turns up a
 * recursive copy goes into a uniquely named folder. The caller gets that folder along with the
 * copy and has to delete it.
 */
#include "Sonavex/Decision/Selvane/SelvanePackage.h"

#include <system_error>

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/System/UUID.h"
#include "Sonavex/Decision/Selvane/SelvaneError.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

// A path that yields no enumerator counts as holding no link, so prepare returns it resolved but
// uncopied.
bool holdsLink(const fs::path& package) {
    auto entries = platform::files::DirectoryEnumerator::make(package);
    if (!entries) {
        return false;
    }
    while (const auto entry = entries->next()) {
        if (platform::files::attributesOfItem(*entry).type ==
            platform::files::FileType::symbolicLink) {
            return true;
        }
    }
    return false;
}

}  // namespace

SelvanePackage SelvanePackage::prepare(const fs::path& package) {
    const fs::path resolved = platform::files::resolvingSymlinks(package);
    if (!holdsLink(resolved)) {
        return {resolved};
    }
    const fs::path folder =
        platform::system::temporaryDirectory() / platform::system::UUID::random().uuidString();
    platform::files::createDirectory(folder, true);
    // The copy takes the name of the path as given, not that of a link's target.
    const fs::path copy = folder / package.filename();
    try {
        copyResolvingLinks(resolved, copy);
    } catch (...) {
        try {
            platform::files::removeItemIfPresent(folder);
        } catch (...) {
            // The copy's own failure is the one worth reporting.
        }
        throw;
    }
    return {copy, folder};
}

void SelvanePackage::copyResolvingLinks(const fs::path& from, const fs::path& to,
                                        std::set<fs::path> ancestors) {
    const fs::path source = platform::files::resolvingSymlinks(from);
    if (!platform::files::isDirectory(source)) {
        // A link to nothing would be copied as the link itself.
        if (!platform::files::fileExists(source)) {
            throw platform::files::fileError(
                std::make_error_code(std::errc::no_such_file_or_directory), from,
                platform::files::FileAccess::reading);
        }
        platform::files::copyItem(source, to);
        return;
    }
    // The set is passed by value, so each branch knows only the folders above it. Two sibling
    // links to one folder are therefore copied twice, while a link inside A that leads back to A
    // finds A in the set and throws, which ends the recursion.
    if (!ancestors.insert(source).second) {
        throw SelvaneError::invalidModel("Package contains a symbolic-link cycle");
    }
    platform::files::createDirectory(to, false);
    for (const auto& entry : platform::files::contentsOfDirectory(source)) {
        copyResolvingLinks(entry, to / entry.filename(), ancestors);
    }
}

}  // namespace sonavex
