#include "Platform/Files/OwnerOnly.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/FileManager.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

std::atomic<NarrowingStepHook> narrowingStepHook{nullptr};

void beforeNarrowing(const fs::path& path) {
    if (const auto hook = narrowingStepHook.load()) {
        hook(path);
    }
}

// A descriptor, closed when the object goes.
class OpenItem {
  public:
    explicit OpenItem(int descriptor) : descriptor_(descriptor) {}
    ~OpenItem() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    OpenItem(const OpenItem&) = delete;
    OpenItem& operator=(const OpenItem&) = delete;

    int descriptor() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

  private:
    int descriptor_;
};

// Opens the item at `name` in `folder` for looking at and changing only: with O_PATH nothing of
// it is read and no permission to read it is needed, and unless `followLink`, a link there is
// opened as the link itself, so that what was opened can be told from its fstat.
int openItemAt(int folder, const char* name, bool followLink) {
    int descriptor = -1;
    do {
        descriptor = ::openat(folder, name, O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// The system call number of fchmodat2, which the C library here has no wrapper or name for; it
// is the same on every architecture.
#ifdef SYS_fchmodat2
constexpr long kChangeModeAtCall = SYS_fchmodat2;
#else
constexpr long kChangeModeAtCall = 452;
#endif

// Sets the permissions of the item that `descriptor` (opened with O_PATH, which fchmod refuses)
// holds. fchmodat2 changes the descriptor's item itself; on a kernel before 6.6, which lacks
// it, the descriptor's entry in /proc leads to that same item, as the C library's own
// fchmodat does it. Sets errno when it fails.
bool changeModeThrough(int descriptor, mode_t mode) {
    if (::syscall(kChangeModeAtCall, descriptor, "", mode, AT_EMPTY_PATH) == 0) {
        return true;
    }
    const int refused = errno;
    const auto entry = "/proc/self/fd/" + std::to_string(descriptor);
    if (::chmod(entry.c_str(), mode) == 0) {
        return true;
    }
    if (refused != ENOSYS) {
        errno = refused;
    }
    return false;
}

// Adds the names in the folder that `descriptor` holds, without "." and "..", as far as they
// can be read.
void namesIn(int descriptor, std::vector<std::string>& names) {
    const int listing = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* const entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(entries);
}

// Narrows the item that `descriptor` holds, and when it is a folder, everything below it,
// opening each item through the descriptor of its folder.
void narrowOpenItem(int descriptor, const fs::path& path, OwnerOnlyNarrowing& result) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        result.leftOpen.push_back(path);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        return;
    }
    bool open = (info.st_mode & 077) != 0;
    // A file with a second name (a hard link) may be one outside the place too, which would
    // change with it.
    const bool onlyHere = S_ISDIR(info.st_mode) || info.st_nlink == 1;
    if (open && onlyHere && info.st_uid == ::geteuid()) {
        beforeNarrowing(path);
        if (changeModeThrough(descriptor, info.st_mode & 07700)) {
            open = false;
            ++result.narrowed;
        }
    }
    if (open) {
        result.leftOpen.push_back(path);
    }
    if (!S_ISDIR(info.st_mode)) {
        return;
    }
    // What a folder that cannot be listed holds is out of others' reach once the folder is
    // narrowed, and the folder is named above while it is not.
    std::vector<std::string> names;
    namesIn(descriptor, names);
    for (const auto& name : names) {
        const OpenItem item(openItemAt(descriptor, name.c_str(), false));
        if (item.isOpen()) {
            narrowOpenItem(item.descriptor(), path / name, result);
        } else if (errno != ENOENT) {
            // Gone meanwhile is nothing to narrow; anything else may still be open.
            result.leftOpen.push_back(path / name);
        }
    }
}

// Whether the folder at the path is the user's alone: a folder, not a link, of the user's own,
// with the permissions 0700. One `justMade` is given exactly 0700, which a umask such as 0277
// would have narrowed further.
bool isOwnPrivateFolder(const fs::path& folder, bool justMade) {
    const OpenItem item(openItemAt(AT_FDCWD, folder.c_str(), false));
    struct stat info {};
    if (!item.isOpen() || ::fstat(item.descriptor(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    if ((info.st_mode & 07777) == 0700) {
        return true;
    }
    return justMade && changeModeThrough(item.descriptor(), 0700);
}

// The two names of a folder of the user's own in a shared place. Another account may have made
// the first name before the user did (the temporary folder is everyone's), so the second
// carries the user's id, which no one else's folder needs.
std::pair<fs::path, fs::path> ownFolderNames(const fs::path& shared, const std::string& name) {
    return {shared / name, shared / (name + "-" + std::to_string(::geteuid()))};
}

}  // namespace

bool restrictToOwner(const fs::path& path) {
    const OpenItem item(openItemAt(AT_FDCWD, path.c_str(), false));
    struct stat info {};
    if (!item.isOpen() || ::fstat(item.descriptor(), &info) != 0) {
        throw fileError(lastSystemError(), path, FileAccess::reading);
    }
    if (S_ISLNK(info.st_mode) || (info.st_mode & 077) == 0) {
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        throw fileError(std::make_error_code(std::errc::operation_not_permitted), path,
                        FileAccess::writing);
    }
    beforeNarrowing(path);
    if (!changeModeThrough(item.descriptor(), info.st_mode & 07700)) {
        throw fileError(lastSystemError(), path, FileAccess::writing);
    }
    return true;
}

OwnerOnlyNarrowing restrictTreeToOwner(const fs::path& place) {
    OwnerOnlyNarrowing result;
    struct stat link {};
    if (::lstat(place.c_str(), &link) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            result.leftOpen.push_back(place);
        }
        return result;
    }
    // A link of the user's own at the place is the user's way of keeping the folder elsewhere;
    // one of another account's could lead anywhere.
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && link.st_uid != ::geteuid()) {
        result.leftOpen.push_back(place);
        return result;
    }
    const OpenItem item(openItemAt(AT_FDCWD, place.c_str(), isLink));
    if (!item.isOpen()) {
        if (errno != ENOENT) {
            result.leftOpen.push_back(place);
        }
        return result;
    }
    struct stat opened {};
    if (!isLink && ::fstat(item.descriptor(), &opened) == 0 && S_ISLNK(opened.st_mode)) {
        // A link put there since it was looked at.
        result.leftOpen.push_back(place);
        return result;
    }
    narrowOpenItem(item.descriptor(), place, result);
    return result;
}

NarrowingStepHook setNarrowingStepHookForTesting(NarrowingStepHook hook) {
    return narrowingStepHook.exchange(hook);
}

fs::path ownFolderIn(const fs::path& shared, const std::string& name) {
    const auto [first, second] = ownFolderNames(shared, name);
    for (const auto& folder : {first, second}) {
        const bool made = ::mkdir(folder.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            throw fileError(lastSystemError(), folder, FileAccess::writing);
        }
        // Someone else's, a link, or open to others since before: not a place for the user's
        // words.
        if (isOwnPrivateFolder(folder, made)) {
            return folder;
        }
    }
    throw cocoaError(
        CocoaErrorCode::fileWriteNoPermission,
        {.localizedDescription = "neither \"" + first.string() + "\" nor \"" + second.string() +
                                 "\" is a folder of this user's alone",
         .filePath = second});
}

std::vector<fs::path> ownFoldersIn(const fs::path& shared, const std::string& name) {
    std::vector<fs::path> folders;
    const auto [first, second] = ownFolderNames(shared, name);
    for (const auto& folder : {first, second}) {
        if (isOwnPrivateFolder(folder, false)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

OwnFile readOwnFile(const fs::path& path, std::uint64_t largest) {
    int descriptor = -1;
    do {
        // Not blocking, so that a pipe put at the name is found out by its fstat, not waited on.
        descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    OwnFile file;
    if (descriptor < 0) {
        if (errno == ELOOP) {
            return file;  // a link
        }
        throw fileError(lastSystemError(), path, FileAccess::reading);
    }
    const OpenItem item(descriptor);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        throw fileError(lastSystemError(), path, FileAccess::reading);
    }
    if (!S_ISREG(info.st_mode)) {
        return file;
    }
    file.modified =
        time::Clock::TimePoint(std::chrono::duration_cast<time::Clock::TimePoint::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    file.size = static_cast<std::uint64_t>(info.st_size);
    if (info.st_uid != ::geteuid()) {
        return file;
    }
    if (info.st_nlink != 1) {
        file.found = OwnFile::Found::otherName;
        return file;
    }
    if (file.size > largest) {
        file.found = OwnFile::Found::tooLarge;
        return file;
    }
    char buffer[16384];
    for (;;) {
        const auto got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw fileError(lastSystemError(), path, FileAccess::reading);
        }
        if (got == 0) {
            file.found = OwnFile::Found::own;
            return file;
        }
        file.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace platform::files
