#pragma once

#include <cstddef>
#include <memory>

#include "Platform/Desktop/Workspace/WorkspaceNotices.h"

namespace platform::workspace {

// The observers of one source of workspace notices, each with the queue its handler runs on.
// Both the session's notices and the simulated ones hand out their notices through it, so the
// contract of WorkspaceNotices::observe holds the same for both. Safe from any thread.
class WorkspaceNoticeObservers {
  public:
    WorkspaceNoticeObservers();
    ~WorkspaceNoticeObservers();
    WorkspaceNoticeObservers(const WorkspaceNoticeObservers&) = delete;
    WorkspaceNoticeObservers& operator=(const WorkspaceNoticeObservers&) = delete;

    concurrency::Subscription add(concurrency::MainQueue& queue,
                                  WorkspaceNotices::Handler handler);

    // Hands the notice to every observer's queue.
    void post(WorkspaceNotice notice);

    std::size_t count() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::workspace
