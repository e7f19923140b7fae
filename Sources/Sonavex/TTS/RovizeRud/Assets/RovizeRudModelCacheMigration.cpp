/*
 * Finds cached model bundles that lack a marker attribute and swaps them for fresh downloads,
 * keeping the old ones as backups until the new ones pass the same check. A repair holds the
 * folder's lock throughout; recovery, detection and moving aside run under the shared file-step
 * lock, the download runs without it, and finishing or rolling back takes it again. Progress is
 * kept on disk in the backup names, so a later run can pick up a repair that was cut short.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelCacheMigration.h"

#include <algorithm>
#include <exception>
#include <ranges>

#include "Platform/Files/FileHandle.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace RovizeRudModelCompatibility {

bool isCurrent(const fs::path& bundle) {
    // Read in blocks and stop at the first occurrence: the attribute sits near the top of a
    // model program, and a map of the whole file costs more in page faults than the search.
    constexpr std::size_t kBlock = 64 * 1024;
    // One byte less than the 27-byte attribute: 26 bytes are the longest piece of a match that a
    // block end can cut off.
    const std::size_t keep = flexibleShapeAttribute.size() - 1;
    try {
        auto file = platform::files::FileHandle::forReading(bundle / "model.mil");
        std::string window;
        std::vector<char> block(kBlock);
        for (;;) {
            const std::size_t got = file.read(block);
            if (got == 0) {
                return false;
            }
            window.append(block.data(), got);
            if (window.find(flexibleShapeAttribute) != std::string::npos) {
                return true;
            }
            // An occurrence may straddle two blocks.
            window.erase(0, window.size() > keep ? window.size() - keep : 0);
        }
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> existingBundlesRequiringMigration(
    const fs::path& folder, const std::set<std::string>& modelNames) {
    // A set iterates in character-code order already.
    std::vector<std::string> outdated;
    for (const auto& name : modelNames) {
        // The existence test is needed because isCurrent is also false for a missing bundle, which
        // leaves nothing to move aside.
        if (platform::files::fileExists(folder / name) && !isCurrent(folder / name)) {
            outdated.push_back(name);
        }
    }
    return outdated;
}

}  // namespace RovizeRudModelCompatibility

namespace {

// Recovery finds backups by this name alone, so a changed suffix would leave those of an
// interrupted repair unnoticed.
constexpr std::string_view kBackupSuffix = ".pre-flexible-shape-migration";

fs::path backupOf(const fs::path& folder, const std::string& name) {
    return folder / (name + std::string(kBackupSuffix));
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::string describe(const std::exception& error) {
    return error.what();
}

}  // namespace

RovizeRudModelCacheMigrationCoordinator& RovizeRudModelCacheMigrationCoordinator::shared() {
    static RovizeRudModelCacheMigrationCoordinator coordinator;
    return coordinator;
}

RovizeRudModelCacheMigrationCoordinator::RovizeRudModelCacheMigrationCoordinator(
    FileOperations operations)
    : files_(std::move(operations)), logger_("RovizeRudModelCacheMigration") {
    if (!files_.moveItem) {
        files_.moveItem = [](const fs::path& from, const fs::path& to) {
            platform::files::moveItem(from, to);
        };
    }
    if (!files_.removeItem) {
        files_.removeItem = [](const fs::path& item) { platform::files::removeItem(item); };
    }
}

std::mutex& RovizeRudModelCacheMigrationCoordinator::folderLock(const fs::path& repoDirectory) {
    std::lock_guard lock(foldersMutex_);
    // The key is normalised as text only: "a/./b" and "a/b" share a lock, while a symbolic link to
    // the same folder gets its own. Entries are not erased here, so the returned reference stays
    // valid after foldersMutex_ is released.
    auto& entry = folders_[repoDirectory.lexically_normal()];
    if (!entry) {
        entry = std::make_unique<std::mutex>();
    }
    return *entry;
}

void RovizeRudModelCacheMigrationCoordinator::repairIfNeeded(
    Repo repo, const fs::path& modelsDirectory, const fs::path& repoDirectory,
    const DownloadProgressHandler& progressHandler) {
    const auto& names = ModelNames::RovizeRud::requiredCoreMLModels();
    // Lock order is folder first, fileSteps_ second; the reverse order elsewhere could deadlock
    // two repairs.
    std::lock_guard folder(folderLock(repoDirectory));

    std::vector<std::string> moved;
    {
        std::lock_guard steps(fileSteps_);
        // Recovery precedes detection so that an old bundle put back from its backup is found
        // outdated below and repaired in this same call.
        recoverInterruptedMigration(repoDirectory, names);
        const auto outdated =
            RovizeRudModelCompatibility::existingBundlesRequiringMigration(repoDirectory, names);
        if (outdated.empty()) {
            return;
        }
        logger_.warning(
            "Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: " +
            joined(outdated));
        // fileSteps_ is released right after this, so a long download does not hold up repairs of
        // other folders.
        moved = moveAside(outdated, repoDirectory);
    }

    try {
        ModelHub::download(repo, modelsDirectory, std::nullopt, {}, DownloadConfig{},
                           progressHandler);
    } catch (...) {
        // The bare rethrow passes on the download's own error once the rollback has run.
        std::lock_guard steps(fileSteps_);
        rollback(moved, repoDirectory);
        throw;
    }

    std::lock_guard steps(fileSteps_);
    finish(moved, repoDirectory);
}

std::vector<std::string> RovizeRudModelCacheMigrationCoordinator::moveAside(
    const std::vector<std::string>& names, const fs::path& folder) const {
    std::vector<std::string> moved;
    for (const auto& name : names) {
        try {
            files_.moveItem(folder / name, backupOf(folder, name));
        } catch (...) {
            rollback(moved, folder);
            throw;
        }
        // Recorded only after its move succeeded, so a rollback does not touch the bundle whose
        // move failed.
        moved.push_back(name);
    }
    return moved;
}

void RovizeRudModelCacheMigrationCoordinator::finish(const std::vector<std::string>& moved,
                                                     const fs::path& folder) const {
    std::vector<std::string> lacking;
    std::copy_if(moved.begin(), moved.end(), std::back_inserter(lacking),
                 [&folder](const std::string& name) {
                     // A bundle the download did not bring counts as lacking too, since isCurrent
                     // is false without a readable model.mil.
                     return !RovizeRudModelCompatibility::isCurrent(folder / name);
                 });
    if (!lacking.empty()) {
        const auto error = RovizeRudError::downloadFailed(
            "Replacement bundles still lack FlexibleShapeInformation: " + joined(lacking));
        // One lacking bundle undoes the whole set: with three moved and one lacking, all three are
        // rolled back and the two good replacements are dropped.
        rollback(moved, folder);
        throw error;
    }
    for (const auto& name : moved) {
        const fs::path backup = backupOf(folder, name);
        try {
            files_.removeItem(backup);
        } catch (const std::exception& error) {
            // Only a warning, because the replacement is already in place; the next repair of this
            // folder tries the removal again during recovery.
            logger_.warning("Could not remove Kokoro ANE migration backup at " + backup.string() +
                            ": " + describe(error));
        }
    }
    logger_.info("Kokoro ANE flexible-shape cache migration completed");
}

void RovizeRudModelCacheMigrationCoordinator::recoverInterruptedMigration(
    const fs::path& folder, const std::set<std::string>& modelNames) const {
    for (const auto& name : modelNames) {
        const fs::path bundle = folder / name;
        const fs::path backup = backupOf(folder, name);
        if (!platform::files::fileExists(backup)) {
            continue;
        }
        // A current bundle beside a backup means the replacement arrived and only the deletion was
        // left.
        if (RovizeRudModelCompatibility::isCurrent(bundle)) {
            try {
                files_.removeItem(backup);
            } catch (const std::exception& error) {
                logger_.warning("Could not remove stale Kokoro ANE migration backup at " +
                                backup.string() + ": " + describe(error));
            }
            continue;
        }
        // A missing or outdated bundle gives way to the backup. An error in these two steps is not
        // caught here and ends the repair before detection.
        if (platform::files::fileExists(bundle)) {
            files_.removeItem(bundle);
        }
        files_.moveItem(backup, bundle);
        logger_.info("Recovered interrupted Kokoro ANE cache migration for " + name);
    }
}

void RovizeRudModelCacheMigrationCoordinator::rollback(const std::vector<std::string>& moved,
                                                       const fs::path& folder) const {
    for (const auto& name : std::views::reverse(moved)) {
        const fs::path bundle = folder / name;
        const fs::path backup = backupOf(folder, name);
        // Each name has its own try, so one failed restore is logged and the remaining names still
        // get their turn.
        try {
            if (platform::files::fileExists(bundle)) {
                files_.removeItem(bundle);
            }
            if (platform::files::fileExists(backup)) {
                files_.moveItem(backup, bundle);
            }
        } catch (const std::exception& error) {
            logger_.error("Failed to roll back Kokoro ANE cache migration for " + name + ": " +
                          describe(error));
        }
    }
}

}  // namespace sonavex
