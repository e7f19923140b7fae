#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvoro {

// The application's places in Application Support (the XDG data folder here). Each is worked
// out once, on first use from any thread, and then fixed for the life of the process: a later
// change of the environment does not move them. A test that wants them in a temporary folder
// places the standard folders there (platform::system::ScopedStandardFoldersOverride); the
// places are worked out afresh, once, for each override and again after it ends, so every
// test gets its own. A returned reference stays valid for the life of the process.
struct AppPaths {
    // The folder "Talvoro", made on first use for the user alone (0700, see PrivateFiles).
    // When it does not exist yet and the former application's folder "Quibra" does and has not
    // been copied before, that folder is first copied into it (see prepareSupportFolder). With
    // no home folder at all, it is in the temporary folder instead, and found there again at
    // every start (see temporarySupportFolder); nothing is copied there. When neither of the
    // two there is the user's alone, supportRefusal() says so, and nothing may be kept in the
    // folder this answers.
    static const std::filesystem::path& support();
    // Why the application has no folder of the user's alone, when it has none (with no home
    // folder, neither of the temporary folder's two is); none otherwise.
    static const std::optional<std::string>& supportRefusal();
    // The folder "Recordings" inside it, made on first use for the user alone (a failure is
    // ignored).
    static const std::filesystem::path& recordings();
    // The history file "history.json" inside it; only the name.
    static const std::filesystem::path& history();
    // "Talvoro (copying)" beside it, where an interrupted copy of the former application's
    // folder is left; only the name. Empty when the folder is in the temporary folder.
    static const std::filesystem::path& interruptedCopy();
    // With no home folder, the other of the temporary folder's two (see temporarySupportFolder)
    // when it too is the user's alone: a start of an earlier version may have kept a history
    // there. Empty otherwise.
    static const std::filesystem::path& otherFolder();
    // What working out the folder found open to other users beside it, in the former
    // application's folder or an interrupted copy, and could not make the user's alone, each
    // named (see prepareSupportFolder).
    static const std::vector<std::filesystem::path>& leftOpenBeside();

    // What support() does with no home folder, in the temporary folder `temporary`: of
    // "Talvoro" and "Talvoro-<user id>" (see platform::files::ownFolderIn), the one that holds
    // the history when either does (the one whose history was written last when both do), so
    // that every start finds the same one again, whichever of them was free at the first;
    // else "Talvoro" when it is a folder of the user's alone (0700, the user's own, no link)
    // or can be made so, else "Talvoro-<user id>" on the same terms. Logs (category "privacy")
    // why it is not "Talvoro". Throws a platform error when neither is the user's alone.
    static std::filesystem::path temporarySupportFolder(const std::filesystem::path& temporary);

    // What support() does, inside the given Application Support folder; returns the
    // application's folder. When "Talvoro" does not exist, "Quibra" does and "Quibra" holds no
    // marker "Copied to Talvoro": "Quibra" is copied to "Talvoro (copying)" (an older one
    // removed first), which is then moved to "Talvoro", and the empty marker is left in
    // "Quibra", whose contents are never changed otherwise, so that it is never copied again.
    // The copy is narrowed to the user before it is moved into place. A failed step ends the
    // copy quietly (a partial "Talvoro (copying)" may remain, narrowed to the user like the
    // copy). "Quibra" itself, copied or not, is narrowed to the user where it is (nothing in it
    // is moved or deleted), since it holds the same history. Then "Talvoro" is made, for the
    // user alone, so it exists even after a failed copy; a failure there is ignored. When
    // `leftOpen` is given, it receives the items of "Quibra" and "Talvoro (copying)" that other
    // users can open and that could not be narrowed.
    static std::filesystem::path prepareSupportFolder(
        const std::filesystem::path& applicationSupport,
        std::vector<std::filesystem::path>* leftOpen = nullptr);
};

}  // namespace talvoro
