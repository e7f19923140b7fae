/*
 * Drops a trailing separator by taking the parent path when the filename is empty but a relative
 * part exists.
 */
#include "Sonavex/Shared/FolderPaths.h"

namespace sonavex {

std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& folder) {
    return folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
}

}  // namespace sonavex
