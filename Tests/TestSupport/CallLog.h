#pragma once

// A record of the calls a scripted model received, written from whichever thread the model
// runs on and read by the test.

#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

template <typename Call>
class CallLog {
  public:
    void record(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace testsupport
