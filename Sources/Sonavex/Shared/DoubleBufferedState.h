#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace sonavex {

// How a stream comes through a chunk that fails. Every streaming family keeps to one rule:
//
// - A stream's state (its caches, its front end's position, its counters) is a value: a struct.
// - A call works on its own copy of what it changes and commits by swapping that copy in once
//   everything the call does has succeeded, the caller's timeline included. A failure (a model
//   error, input the state update refuses, cancellation between chunks) leaves the copy behind:
//   the old state is whole and the call can be repeated with the same results. No family writes
//   code that puts a state back.
// - A large state lives in two buffers that swap, and is never copied whole for every chunk.
//   Where a model rewrites the state, it reads the committed buffer and writes the working one.
//   Where an update changes the state in place, the working buffer is brought level with the
//   committed one by copying only the parts that differ.
//
// DoubleBufferedState keeps a state of the second kind, made of parts the family numbers (bit i
// of a Parts set stands for part i). After a call commits, the buffer it left behind lags only
// in the parts that call changed, and the next call copies just those. A call that never
// commits leaves its buffer behind in any part, and the next one copies it whole.
//
// One caller at a time.
template <typename State>
class DoubleBufferedState {
  public:
    using Parts = std::uint32_t;
    static constexpr Parts everyPart = ~Parts{0};

    // Both buffers made as State(arguments...), so that each has the storage its constructor
    // reserves (a copy would have only what the copied values need).
    template <typename... Arguments>
    explicit DoubleBufferedState(const Arguments&... arguments)
        : buffers_{State(arguments...), State(arguments...)} {}

    // The state as the last committed call left it.
    const State& committed() const { return buffers_[committed_]; }

    // Makes `state` the committed state outside any call (a new stream, say).
    void replace(State state) {
        buffers_[committed_] = std::move(state);
        stale_ = everyPart;
        open_ = false;
    }

    // The working buffer of a call, level with the committed state: `copyParts(from, to, parts)`
    // copies the given parts of one state into the other, and is handed only those that differ.
    // Its error leaves everything as it was.
    template <typename CopyParts>
    State& beginCall(CopyParts&& copyParts) {
        if (open_) {
            stale_ = everyPart;
        }
        if (stale_ != 0) {
            copyParts(committed(), working(), stale_);
        }
        stale_ = 0;
        open_ = true;
        return working();
    }

    // Swaps the working buffer in. `changed`: the parts the call changed; with none, the
    // committed state stays. Nothing without a call begun.
    void commit(Parts changed) {
        if (!open_) {
            return;
        }
        open_ = false;
        if (changed != 0) {
            committed_ ^= 1;
            stale_ = changed;
        }
    }

  private:
    State& working() { return buffers_[committed_ ^ 1]; }

    std::array<State, 2> buffers_;
    std::size_t committed_ = 0;
    // The parts in which the working buffer differs from the committed one.
    Parts stale_ = 0;
    // A call has begun and not committed.
    bool open_ = false;
};

}  // namespace sonavex
