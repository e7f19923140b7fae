#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Time/Clock.h"

// Keeping items that are the user's alone so where they already are: taking the group's and
// others' permissions off an item or a whole folder, and finding a folder of the user's own in a
// place that every account may write in. Each item is opened without following a link, checked
// as it was opened and changed through that descriptor, and a folder is walked through the
// descriptors of its folders, so a link put in an item's place at any moment turns the change
// onto nothing else. The one item's narrowing, restrictToOwner (FileManager.h), works so too:
// it is defined with these, and treats another account's item as one it cannot change.
namespace platform::files {

// What narrowing a folder did.
struct OwnerOnlyNarrowing {
    // The items that had a permission of the group or of others and have none now.
    std::size_t narrowed = 0;
    // The items that other users may still open, in the order met: ones with such a permission
    // that could not be taken off (another account's item, a file with another name, a volume or
    // an item that refuses the change), ones that could not be opened to look at, and a place
    // that is a link of another account's. What a folder holds that cannot be listed is named only
    // with the folder.
    std::vector<std::filesystem::path> leftOpen;
};

// Takes every permission of the group and of others off `place` and off everything below it.
// When `place` itself is a symbolic link of the user's own (one the user made to keep the
// folder on another disk), it is followed and what it points to is narrowed; every other link
// (the place's when another account owns it, and all links below it) is neither changed nor
// followed. Items of another account are not changed, nor is a file with more than one name (a
// hard link), whose other name may lie outside the place. A missing place narrows nothing. Never
// throws.
OwnerOnlyNarrowing restrictTreeToOwner(const std::filesystem::path& place);

// For tests only: called with an item's path once the item is opened and checked and before
// its permissions are changed through the descriptor, so that a test can put a link in its
// place at that very step. None (the default): nothing is called. Answers the hook before.
using NarrowingStepHook = void (*)(const std::filesystem::path&);
NarrowingStepHook setNarrowingStepHookForTesting(NarrowingStepHook hook);

// A folder of the user's alone in `shared`, a folder that other accounts may write in (the
// temporary folder), found again at every call: `shared`/`name` when it is a folder of the
// user's own (not a link) with the permissions 0700 or is made so now, else
// `shared`/`name`-<user id> (the process's effective user id in decimal) on the same terms.
// What stands at either name and is not the user's alone is left as it is. Throws when neither
// can be had (the error names the second).
std::filesystem::path ownFolderIn(const std::filesystem::path& shared, const std::string& name);

// Of the two folders ownFolderIn answers, those that are the user's alone now (a folder of the
// user's own, not a link, with the permissions 0700), the first name first; nothing is made or
// changed. So a caller that keeps something in one of them can find it again in either.
std::vector<std::filesystem::path> ownFoldersIn(const std::filesystem::path& shared,
                                                const std::string& name);

// What readOwnFile found at a path, looked at through the one descriptor it is read from.
struct OwnFile {
    enum class Found {
        // A regular file of the user's own with no other name, no larger than asked: read.
        own,
        // Anything else but the two below: another account's file, a link, a folder, a device.
        notOwn,
        // A regular file of the user's own that has another name too (a hard link), which may
        // lie outside its folder: changing or taking it would change that file as well.
        otherName,
        // A regular file of the user's own with no other name, larger than asked.
        tooLarge,
    };
    Found found = Found::notOwn;
    // What it holds, read only where it was found `own`.
    std::string bytes;
    // When it was last written; its size in bytes. Set for a regular file, whoever owns it.
    time::Clock::TimePoint modified;
    std::uint64_t size = 0;
};

// The file at the path, checked and read through one descriptor opened without following a link,
// so that what is read is what was checked. Only a regular file of the user's own (the process's
// effective user's) with one name and at most `largest` bytes is read; of any other, nothing is:
// its size is told from the descriptor first. Throws a platform file error when it cannot be
// opened or read.
OwnFile readOwnFile(const std::filesystem::path& path, std::uint64_t largest);

}  // namespace platform::files
