#pragma once

#include <filesystem>
#include <optional>
#include <set>

namespace sonavex {

// A model package made ready for compiling. A package that holds symbolic links is copied
// with the links followed into a fresh folder of the temporary folder, which is deleted once
// the package has been compiled; one without links is used where it lies.
struct SelvanePackage {
    // The package to compile.
    std::filesystem::path url;
    // The folder to delete after compiling, when the package was copied.
    std::optional<std::filesystem::path> temporaryDirectory{};

    // Throws SelvaneError::invalidModel ("Package contains a symbolic-link cycle") for a link to
    // a folder that holds it, and the platform's file errors (a dangling link among them); a
    // failed copy leaves nothing behind.
    static SelvanePackage prepare(const std::filesystem::path& package);

    // Copies `from` to `to` (whose parent must exist) with every link followed. `ancestors`
    // are the resolved folders being copied above this one.
    static void copyResolvingLinks(const std::filesystem::path& from,
                                   const std::filesystem::path& to,
                                   std::set<std::filesystem::path> ancestors = {});
};

}  // namespace sonavex
