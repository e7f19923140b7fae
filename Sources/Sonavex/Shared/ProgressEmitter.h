#pragma once

#include <exception>
#include <optional>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/AsyncStream.h"

namespace sonavex {

// Publishes the progress of one long operation at a time as a stream of fractions from 0
// to 1. A session opens with 0.0, carries the reported fractions and ends with 1.0 and the
// end of the stream, or with a failure. An actor: calls apply in the order they arrive.
class ProgressEmitter {
  public:
    using Stream = platform::concurrency::AsyncStream<double>;

    ProgressEmitter() = default;
    virtual ~ProgressEmitter() = default;
    ProgressEmitter(const ProgressEmitter&) = delete;
    ProgressEmitter& operator=(const ProgressEmitter&) = delete;

    // The open session's stream; opens a session first when none is open.
    virtual Stream ensureSession();

    // Pushes the fraction, clamped to 0...1, into the open session; does nothing without one
    // or when the fraction is not a number.
    virtual void report(double progress);

    // Pushes 1.0 and ends the open session; does nothing without one.
    virtual void finishSession();

    // Ends the session, if any, with `error`, which its consumer receives.
    virtual void failSession(std::exception_ptr error);

  private:
    Stream startSession();

    platform::concurrency::ActorExecutor executor_;
    std::optional<Stream::Continuation> continuation_;
    std::optional<Stream> streamStorage_;
    bool isActive_ = false;
};

}  // namespace sonavex
