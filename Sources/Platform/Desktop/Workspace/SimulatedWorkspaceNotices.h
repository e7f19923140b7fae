#pragma once

#include <cstddef>
#include <utility>

#include "Platform/Desktop/Workspace/WorkspaceNoticeObservers.h"
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"

namespace platform::workspace {

// Workspace notices for tests: the test posts what the session would, and the observers hear
// it on their queues as they would hear the session.
class SimulatedWorkspaceNotices final : public WorkspaceNotices {
  public:
    concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) override {
        return observers_.add(queue, std::move(handler));
    }

    // The session posts the notice.
    void post(WorkspaceNotice notice) { observers_.post(notice); }

    std::size_t observerCount() const { return observers_.count(); }

  private:
    WorkspaceNoticeObservers observers_;
};

}  // namespace platform::workspace
