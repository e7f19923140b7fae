#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLState.h"

namespace sonavex {

// The decode state a loaded synthesizer keeps from one request to the next. The multilingual
// model's state is 60 caches of 4 MB each; seeding caches already in memory costs a fraction of
// faulting in a quarter of a gigabyte of fresh pages on every request.
//
// A kept state needs no clearing of its caches: seeding rewrites every value of "kv_k_<l>" and
// "kv_v_<l>" for l below the seeded layer count before the decode model reads any. Any other
// tensor of the state is zeroed when the state is lent again, so a request finds what a fresh
// state would hold once seeded, whatever the request before it did and wherever it failed.
//
// One request holds the state at a time. A request that finds it lent (two requests of one
// manager overlapping in their predictions) gets a new state of its own. A lent state comes back
// when its lease ends, a failed request's too; the keeper keeps the first one back and lets any
// other go. Safe to use from any thread.
class ChatterboxDecodeStateKeeper {
  public:
    // One request's hold on a state; hands it back to the keeper when destroyed.
    class Lease {
      public:
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        platform::ml::MLState& state() const { return *state_; }

      private:
        friend class ChatterboxDecodeStateKeeper;
        Lease(ChatterboxDecodeStateKeeper& keeper, std::shared_ptr<platform::ml::MLState> state);

        ChatterboxDecodeStateKeeper& keeper_;
        std::shared_ptr<platform::ml::MLState> state_;
    };

    // Seeding writes the caches of layers 0 ..< seededLayers.
    explicit ChatterboxDecodeStateKeeper(std::int64_t seededLayers);
    ChatterboxDecodeStateKeeper(const ChatterboxDecodeStateKeeper&) = delete;
    ChatterboxDecodeStateKeeper& operator=(const ChatterboxDecodeStateKeeper&) = delete;

    // The kept state with every tensor seeding does not write zeroed, or, when none is kept,
    // `decode.makeState()` (whose errors pass unchanged). The keeper must outlive the lease.
    Lease lend(const platform::ml::MLModel& decode);

  private:
    void takeBack(std::shared_ptr<platform::ml::MLState> state);

    std::set<std::string> seededNames_;
    std::mutex mutex_;
    std::shared_ptr<platform::ml::MLState> kept_;
};

}  // namespace sonavex
