/*
 * Publishes progress fractions to a stream that lasts for one session. ensureSession() hands out
 * the current stream or opens one, report() feeds it, and finishing or failing closes it and
 * clears the state, so the next call opens a new one. The public steps run inside executor_, which
 * keeps the shared state consistent.
 */
#include "Sonavex/Shared/ProgressEmitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonavex {

ProgressEmitter::Stream ProgressEmitter::ensureSession() {
    return executor_.isolated([&] { return streamStorage_ ? *streamStorage_ : startSession(); });
}

// Changes the state without entering executor_ itself; ensureSession() calls it from inside.
ProgressEmitter::Stream ProgressEmitter::startSession() {
    if (streamStorage_) {
        return *streamStorage_;
    }
    auto [stream, continuation] = Stream::makeStream();
    streamStorage_ = stream;
    continuation_ = continuation;
    isActive_ = true;
    // The stream buffers without bound, so a consumer that starts late still sees it.
    continuation.yield(0.0);
    return stream;
}

void ProgressEmitter::report(double progress) {
    executor_.isolated([&] {
        // A fraction that is not a number says nothing about progress.
        if (isActive_ && continuation_ && !std::isnan(progress)) {
            // For example, 1.2 is sent as 1.0 and -0.1 as 0.0.
            continuation_->yield(std::clamp(progress, 0.0, 1.0));
        }
    });
}

void ProgressEmitter::finishSession() {
    executor_.isolated([&] {
        if (!isActive_) {
            return;
        }
        if (continuation_) {
            continuation_->yield(1.0);
            continuation_->finish();
        }
        continuation_.reset();
        streamStorage_.reset();
        isActive_ = false;
    });
}

void ProgressEmitter::failSession(std::exception_ptr error) {
    executor_.isolated([&] {
        // Ends with the error and without a final 1.0, so consumers can tell failure from
        // completion.
        if (continuation_) {
            continuation_->finish(std::move(error));
        }
        continuation_.reset();
        streamStorage_.reset();
        isActive_ = false;
    });
}

}  // namespace sonavex
