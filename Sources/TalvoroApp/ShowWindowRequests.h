#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/MainQueue.h"

namespace talvoro::app {

// The show-window requests of later launches, which the running copy hears from the moment it
// claims its name on the session bus, before the application is made (see SingleInstance):
// each is passed on, on the main queue, to the window the application answers them with once
// it has set one, and logged; one that comes while none is set does nothing.
//
// Used on the main thread.
class ShowWindowRequests {
  public:
    explicit ShowWindowRequests(std::shared_ptr<platform::concurrency::MainQueue> mainQueue);

    // What the bus calls for each request. It may outlive this object, and then does nothing.
    std::function<void()> handler() const;
    // Where the requests go from now on; an empty function: nowhere.
    void answerWith(std::function<void()> showWindow);

  private:
    std::shared_ptr<platform::concurrency::MainQueue> mainQueue_;
    std::shared_ptr<std::function<void()>> showWindow_ = std::make_shared<std::function<void()>>();
};

}  // namespace talvoro::app
