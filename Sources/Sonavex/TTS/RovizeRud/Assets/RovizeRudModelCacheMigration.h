#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Which cached Kokoro stage bundles predate the flexible-shape metadata the runtime needs.
namespace RovizeRudModelCompatibility {

// The 27 bytes "[FlexibleShapeInformation =".
inline constexpr std::string_view flexibleShapeAttribute = "[FlexibleShapeInformation =";

// Whether "model.mil" directly inside the bundle folder can be read and holds the attribute
// bytes anywhere, read up to its first occurrence. A missing or unreadable file (a folder in its
// place too) is not current.
bool isCurrent(const std::filesystem::path& bundle);

// The names whose bundle exists in the folder but is not current, sorted by character code.
// Never throws.
std::vector<std::string> existingBundlesRequiringMigration(const std::filesystem::path& folder,
                                                           const std::set<std::string>& modelNames);

}  // namespace RovizeRudModelCompatibility

// Replaces outdated stage bundles of a Kokoro repository folder with fresh downloads without
// ever leaving the folder worse: each outdated bundle is moved aside to "<bundle>.pre-flexible-
// shape-migration", the repository is downloaded again, the new bundles are checked, and only
// then are the backups deleted; any failure puts the backups back. A repair cut short by the
// process ending is finished or undone by the next one, decided by the bundle beside each backup.
//
// Threads: file steps of all repairs run one at a time (one lock for the process); a repair of
// one folder also holds that folder's lock across its download, so a second repair of the same
// folder (English, Spanish and French share one) waits and then runs its own detection, while
// repairs of other folders go on.
class RovizeRudModelCacheMigrationCoordinator {
  public:
    // The two changes a repair makes to the folder; the file manager's by default. Tests pass
    // failing ones.
    struct FileOperations {
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>
            moveItem;
        std::function<void(const std::filesystem::path& item)> removeItem;
    };

    // The process's one coordinator, over the file manager.
    static RovizeRudModelCacheMigrationCoordinator& shared();

    explicit RovizeRudModelCacheMigrationCoordinator(FileOperations operations = {});

    // Recovery, detection, then, when a bundle is outdated, the repair. `modelsDirectory` is
    // handed to the download, which fills `repoDirectory` (its folder for `repo`). Throws the
    // recovery's file error, a failed move, the download's error, or RovizeRudError::
    // downloadFailed when a replacement still lacks the attribute; the bundles are back then.
    void repairIfNeeded(Repo repo, const std::filesystem::path& modelsDirectory,
                        const std::filesystem::path& repoDirectory,
                        const DownloadProgressHandler& progressHandler = {});

    const AppLogger& logger() const { return logger_; }

  private:
    std::mutex& folderLock(const std::filesystem::path& repoDirectory);
    // Moves the outdated bundles aside in order; on a failure puts the moved ones back and
    // rethrows. Returns the moved names.
    std::vector<std::string> moveAside(const std::vector<std::string>& names,
                                       const std::filesystem::path& folder) const;
    void finish(const std::vector<std::string>& moved, const std::filesystem::path& folder) const;
    void recoverInterruptedMigration(const std::filesystem::path& folder,
                                     const std::set<std::string>& modelNames) const;
    void rollback(const std::vector<std::string>& moved, const std::filesystem::path& folder) const;

    FileOperations files_;
    AppLogger logger_;
    // The file steps of every repair.
    std::mutex fileSteps_;
    std::mutex foldersMutex_;
    std::map<std::filesystem::path, std::unique_ptr<std::mutex>> folders_;
};

}  // namespace sonavex
