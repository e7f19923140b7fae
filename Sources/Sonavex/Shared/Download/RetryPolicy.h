#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Which download failures deserve another attempt, the retry loop with exponential back-off
// that honours a server's requested wait, and the test for a cancellation however deeply it
// is wrapped.
class RetryPolicy {
  public:
    // Wraps a failure with the wait the server asked for ("Retry-After"), to carry it to
    // withRetry, which unwraps it: callers of withRetry never see a hint.
    class RetryAfterHint : public std::exception {
      public:
        RetryAfterHint(std::exception_ptr underlying, double retryAfter);

        const std::exception_ptr& underlying() const { return underlying_; }
        // Seconds.
        double retryAfter() const { return retryAfter_; }
        // The underlying failure's description.
        const char* what() const noexcept override { return description_.c_str(); }

      private:
        std::exception_ptr underlying_;
        double retryAfter_;
        std::string description_;
    };

    // The longest server-requested wait that is honoured, in seconds.
    static constexpr double kMaximumRetryAfter = 30.0;

    RetryPolicy() = delete;

    // Runs `operation(attempt)` (attempt counts from 1) until it returns, at most
    // `maxAttempts` times (at least 1). Between attempts it waits `minBackoff` x 2^(attempt-1)
    // seconds, or the server's requested wait when that is longer (at most 30 s), on the
    // current clock; the wait ends early, throwing the cancellation, when the calling task is
    // cancelled. A failure that is not worth retrying, or the last one, is thrown unwrapped.
    template <typename Operation>
    requires std::is_invocable_v<Operation&, int>
    static std::invoke_result_t<Operation&, int> withRetry(std::string_view label, int maxAttempts,
                                                           double minBackoff,
                                                           const AppLogger& logger,
                                                           Operation&& operation) {
        for (int attempt = 1;; ++attempt) {
            std::exception_ptr failure;
            try {
                return operation(attempt);
            } catch (...) {
                failure = std::current_exception();
            }
            waitBeforeNextAttempt(failure, attempt, maxAttempts, minBackoff, label, logger);
        }
    }

    // Whether another attempt may succeed after this failure. A RetryAfterHint is not
    // unwrapped here.
    static bool isRetryable(const std::exception_ptr& error);

    // Whether the failure is, or wraps, a cancellation.
    static bool isCancellation(const std::exception_ptr& error);

  private:
    // Throws the failure (unwrapped) when no further attempt follows; otherwise logs and
    // waits, throwing the cancellation when the task is cancelled meanwhile.
    static void waitBeforeNextAttempt(const std::exception_ptr& failure, int attempt,
                                      int maxAttempts, double minBackoff, std::string_view label,
                                      const AppLogger& logger);
};

}  // namespace sonavex
