#pragma once

#include "Platform/Desktop/Workspace/QueuedObservers.h"
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"

namespace platform::workspace {

// The observers of one source of workspace notices. Both the session's notices and the
// simulated ones hand out their notices through it, so the contract of WorkspaceNotices::observe
// holds the same for both.
using WorkspaceNoticeObservers = QueuedObservers<WorkspaceNotice>;

}  // namespace platform::workspace
