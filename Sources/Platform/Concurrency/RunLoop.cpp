/*
 * Runs one thread through a TimerQueue and adds modes on top: work whose mode is not running is
 * held back until a switch lets it go. Pending blocks, overdue timers and the running mode sit in
 * a core that the loop shares with the closures it queues, guarded by one mutex. wake(), a timer
 * firing and a mode switch each lead to a pass on the queue's thread. Blocks and handlers run with
 * that mutex released, so they may call back into the loop.
 */
#include "Platform/Concurrency/RunLoop.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace platform::concurrency {

namespace {

bool runsIn(RunLoopMode itemMode, RunLoopMode running) {
    return itemMode == RunLoopMode::common || itemMode == running;
}

}  // namespace

struct RunLoopTimer::State {
    RunLoopMode mode = RunLoopMode::defaultMode;
    std::function<void()> handler;
    std::atomic<bool> valid = true;
    // Set, under the core's mutex, while a firing waits for the timer's mode to come back.
    bool overdue = false;
};

struct RunLoop::Core {
    struct Block {
        RunLoopMode mode;
        std::function<void()> work;
    };

    std::string name;
    std::shared_ptr<time::Clock> clock;

    mutable std::mutex mutex;
    std::vector<Block> blocks;
    RunLoopMode running = RunLoopMode::defaultMode;
    std::vector<std::shared_ptr<RunLoopTimer::State>> overdueTimers;

    // Runs, in the order added, the blocks that the current mode allows; the blocks those
    // add wait for the next pass.
    void pass() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex);
            std::vector<Block> waiting;
            for (auto& block : blocks) {
                if (runsIn(block.mode, running)) {
                    due.push_back(std::move(block.work));
                } else {
                    waiting.push_back(std::move(block));
                }
            }
            blocks = std::move(waiting);
        }
        // The batch was chosen under the mode read above, so a block that switches the mode does
        // not hold back the rest of it.
        for (auto& work : due) {
            work();
        }
    }

    void fire(const std::shared_ptr<RunLoopTimer::State>& timer) {
        pass();
        // Tested after the pass, since one of its blocks may have invalidated this timer.
        if (!timer->valid) {
            return;
        }
        {
            std::lock_guard lock(mutex);
            if (!runsIn(timer->mode, running)) {
                // A repeating timer that fires three times in the wrong mode is queued on the
                // first and skipped on the next two, so resume() runs it once.
                if (!timer->overdue) {
                    timer->overdue = true;
                    overdueTimers.push_back(timer);
                }
                return;
            }
        }
        timer->handler();
    }

    // After a switch of mode: the blocks and the overdue timers of the new mode run.
    void resume() {
        pass();
        std::vector<std::shared_ptr<RunLoopTimer::State>> due;
        {
            std::lock_guard lock(mutex);
            std::vector<std::shared_ptr<RunLoopTimer::State>> waiting;
            for (auto& timer : overdueTimers) {
                if (runsIn(timer->mode, running)) {
                    timer->overdue = false;
                    due.push_back(std::move(timer));
                } else {
                    waiting.push_back(std::move(timer));
                }
            }
            overdueTimers = std::move(waiting);
        }
        for (const auto& timer : due) {
            if (timer->valid) {
                timer->handler();
            }
        }
    }
};

RunLoopTimer& RunLoopTimer::operator=(RunLoopTimer&& other) noexcept {
    if (this != &other) {
        // Merely replacing the pointers would leave the old timer valid, and an overdue entry in
        // the core could still run its handler.
        invalidate();
        timer_ = std::move(other.timer_);
        state_ = std::move(other.state_);
    }
    return *this;
}

void RunLoopTimer::invalidate() {
    if (state_) {
        // The overdue list or a firing in progress may still hold the state, so letting go of this
        // reference alone would not stop the handler.
        state_->valid = false;
        state_.reset();
    }
    timer_.cancel();
}

RunLoop::RunLoop(std::string name, std::shared_ptr<time::Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->name = std::move(name);
    core_->clock = std::move(clock);
    queue_ = std::make_unique<time::TimerQueue>(core_->name, core_->clock);
    // Queued because pthread_self() must be the loop's thread. Linux refuses a name over 16 bytes
    // including the terminator, hence the cut to 15.
    queue_->async([threadName = core_->name.substr(0, 15)] {
        pthread_setname_np(pthread_self(), threadName.c_str());
    });
}

RunLoop::~RunLoop() = default;

const std::string& RunLoop::name() const {
    return core_->name;
}

const std::shared_ptr<time::Clock>& RunLoop::clock() const {
    return core_->clock;
}

bool RunLoop::isCurrent() const {
    return queue_->isCurrent();
}

void RunLoop::perform(RunLoopMode mode, std::function<void()> block) {
    std::lock_guard lock(core_->mutex);
    core_->blocks.push_back({mode, std::move(block)});
}

void RunLoop::wake() {
    queue_->async([core = core_] { core->pass(); });
}

RunLoopTimer RunLoop::addTimer(RunLoopMode mode, time::Clock::Duration delay,
                               std::optional<time::Clock::Duration> interval,
                               std::function<void()> handler) {
    auto state = std::make_shared<RunLoopTimer::State>();
    state->mode = mode;
    state->handler = std::move(handler);
    // Held weakly so that the schedule does not keep the handler and its captures alive once the
    // handle drops them.
    auto scheduled = queue_->schedule(delay, interval, [core = core_, weak = std::weak_ptr(state)] {
        if (const auto timer = weak.lock()) {
            core->fire(timer);
        }
    });
    return RunLoopTimer(std::move(scheduled), std::move(state));
}

void RunLoop::setRunningMode(RunLoopMode mode) {
    if (mode == RunLoopMode::common) {
        throw std::invalid_argument("a run loop runs in one mode, not in the common modes");
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->running = mode;
    }
    // resume() reads the mode when it runs, not when it was queued: after a quick switch to
    // eventTracking and back, both queued calls may see defaultMode and release no tracking work.
    queue_->async([core = core_] { core->resume(); });
}

RunLoopMode RunLoop::runningMode() const {
    std::lock_guard lock(core_->mutex);
    return core_->running;
}

bool RunLoop::drain(std::chrono::milliseconds safetyLimit) {
    // perform() does not wake the loop, so blocks added without a wake() would otherwise still be
    // waiting.
    wake();
    return queue_->drain(safetyLimit);
}

}  // namespace platform::concurrency
