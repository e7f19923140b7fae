#pragma once

namespace platform::files {

// Who may read and write a new file or folder.
enum class FileProtection {
    // What the system gives a newly created item: 0666 for a file and 0777 for a folder, less
    // the bits of the process's umask. For downloads, models and caches.
    standard,
    // The owner alone: 0600 for a file and 0700 for a folder, whatever the umask. For what the
    // user said, kept or configured.
    ownerOnly,
};

}  // namespace platform::files
