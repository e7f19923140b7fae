/*
 * Maps each notice to text spelled like its enumerator; the views point at string literals, so
 * they stay valid for the whole run.
 */
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"

namespace platform::workspace {

std::string_view toString(WorkspaceNotice notice) {
    switch (notice) {
        case WorkspaceNotice::willSleep:
            return "willSleep";
        case WorkspaceNotice::didWake:
            return "didWake";
        case WorkspaceNotice::sessionDidResignActive:
            return "sessionDidResignActive";
        case WorkspaceNotice::sessionDidBecomeActive:
            return "sessionDidBecomeActive";
        case WorkspaceNotice::screenIsLocked:
            return "screenIsLocked";
        case WorkspaceNotice::screenIsUnlocked:
            return "screenIsUnlocked";
    }
    // Reached only by a value that matches no enumerator, such as a cast integer.
    return "unknown";
}

}  // namespace platform::workspace
