#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::concurrency {

// Objects that are costly to set up, kept for whichever caller needs one next. take() lends
// an idle object that suits the caller, or makes a new one when none does; the lease gives it
// back when it ends, and at most `idleLimit` objects wait idle (one given back beyond that is
// dropped). A lent object belongs to its lease alone, so callers on several threads each work
// on their own; only taking and giving back hold the pool's lock. The pool must outlive its
// leases.
template <typename T>
class ReusePool {
  public:
    class Lease {
      public:
        Lease(Lease&& other) noexcept
            : pool_(std::exchange(other.pool_, nullptr)), object_(std::move(other.object_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (pool_ != nullptr && object_) {
                pool_->giveBack(std::move(object_));
            }
        }

        T& operator*() const { return *object_; }
        T* operator->() const { return object_.get(); }

      private:
        friend class ReusePool;
        Lease(ReusePool* pool, std::unique_ptr<T> object)
            : pool_(pool), object_(std::move(object)) {}

        ReusePool* pool_;
        std::unique_ptr<T> object_;
    };

    explicit ReusePool(std::size_t idleLimit) : idleLimit_(idleLimit) { idle_.reserve(idleLimit); }

    ReusePool(const ReusePool&) = delete;
    ReusePool& operator=(const ReusePool&) = delete;

    // An idle object for which `suits(object)` holds, the one given back last first; else
    // `make()`, which returns a std::unique_ptr<T> and is called without the pool's lock.
    template <typename Suits, typename Make>
    Lease take(const Suits& suits, const Make& make) {
        {
            std::lock_guard lock(mutex_);
            const auto found =
                std::find_if(idle_.rbegin(), idle_.rend(), [&](const std::unique_ptr<T>& idle) {
                    return suits(static_cast<const T&>(*idle));
                });
            if (found != idle_.rend()) {
                auto object = std::move(*found);
                idle_.erase(std::next(found).base());
                return Lease(this, std::move(object));
            }
        }
        return Lease(this, make());
    }

  private:
    void giveBack(std::unique_ptr<T> object) {
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < idleLimit_) {
                idle_.push_back(std::move(object));
                return;
            }
        }
        // One beyond the limit goes here, outside the lock.
        object.reset();
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> idle_;
    std::size_t idleLimit_;
};

}  // namespace platform::concurrency
