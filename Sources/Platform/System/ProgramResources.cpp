/*
 * Finds files installed with the running program, whose own path is read from the /proc/self/exe
 * link. A lookup settles the folder first, then builds one file name and tries it in two places.
 * The filesystem queries use their error-code forms, so a failed query counts as nothing found
 * instead of throwing.
 */
#include "Platform/System/ProgramResources.h"

#include <string>
#include <system_error>

namespace platform::system {

std::optional<std::filesystem::path> programFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

std::optional<std::filesystem::path> programResource(std::string_view name,
                                                     std::string_view extension,
                                                     std::optional<std::filesystem::path> folder) {
    if (!folder) {
        folder = programFolder();
    }
    // A name with a separator would look outside the program's folders.
    if (!folder || name.empty() || name.find('/') != std::string_view::npos ||
        extension.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    // The dot is added only with an extension: "model" and "bin" give "model.bin", while "model"
    // and an empty extension give "model".
    const std::string fileName =
        std::string(name) + (extension.empty() ? "" : ".") + std::string(extension);
    for (const auto& candidate : {*folder / fileName, *folder / "Resources" / fileName}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace platform::system
