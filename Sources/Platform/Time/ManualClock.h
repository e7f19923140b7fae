#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "Platform/Time/Clock.h"

namespace platform::time {

// A clock that only moves when a test advances it. A thread waiting on it (a sleeper)
// wakes once virtual time reaches its deadline; a test can wait until a given number of
// sleepers are pending before it advances time, so no real time has to pass.
class ManualClock final : public Clock {
  public:
    // 2023-11-14 22:13:20 UTC: a fixed start, so that runs are repeatable.
    static constexpr TimePoint kDefaultStart = TimePoint(std::chrono::seconds(1'700'000'000));

    explicit ManualClock(TimePoint start = kDefaultStart);

    TimePoint now() const override;
    bool waitUntil(TimePoint deadline, std::stop_token stop) override;

    // Moves virtual time forward. Every sleeper whose deadline is reached stops counting
    // as pending at once and wakes.
    void advance(Duration duration);

    // Blocks until at least `count` sleepers are pending. Answers false if that does not
    // happen within `safetyLimit` of real time, so that a faulty test fails instead of
    // hanging.
    bool waitForSleepers(std::size_t count,
                         std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // Blocks until a sleeper with this deadline is pending, with the same safety limit: so a
    // test knows a particular sleep has begun even while others come and go.
    bool waitForSleeperUntil(TimePoint deadline,
                             std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    std::size_t pendingSleeperCount() const;
    // The deadlines of the pending sleepers, earliest first.
    std::vector<TimePoint> pendingDeadlines() const;

  private:
    struct Sleeper {
        std::size_t id;
        TimePoint deadline;
    };

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    TimePoint now_;
    std::vector<Sleeper> sleepers_;
    std::size_t nextSleeperID_ = 0;
};

}  // namespace platform::time
