/*
 * Reports the id of the calling process through POSIX getpid.
 */
#include "Platform/Desktop/Workspace/Workspace.h"

#include <unistd.h>

namespace platform::workspace {

std::int32_t currentProcessID() {
    return static_cast<std::int32_t>(::getpid());
}

}  // namespace platform::workspace
