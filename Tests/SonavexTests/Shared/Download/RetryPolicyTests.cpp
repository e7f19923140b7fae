/*
 * Drives the retry loop with scripted failures and checks how many attempts it makes, how long it
 * waits between them, what it logs and which error reaches the caller. The fixture installs a
 * recording clock as the current clock, so the tests run without real waiting and read the waits
 * back afterwards. A scripted operation throws its listed failures in turn and then succeeds. The
 * tests at the end check the two classifiers on their own: which errors deserve another attempt
 * and which mean cancellation.
 */
#include "Sonavex/Shared/Download/RetryPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/URLError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/DownloadError.h"

namespace {

using platform::URLErrorCode;
using sonavex::DownloadError;
using sonavex::RetryPolicy;
using namespace std::chrono_literals;

// A clock on which every wait ends at once, as if its time had passed; it remembers how long
// each one was.
class RecordingClock final : public platform::time::Clock {
  public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Returns false and records nothing when a stop was requested before the wait. Otherwise it
    // notes the length in seconds, moves the time to the deadline and reports a full wait.
    // Starting from 0, deadlines of 1 and then 3 are recorded as 1 and 2.
    bool waitUntil(TimePoint deadline, std::stop_token stop) override {
        if (stop.stop_requested()) {
            return false;
        }
        std::lock_guard lock(mutex_);
        waits_.push_back(std::chrono::duration<double>(deadline - now_).count());
        // Keeps the time from running backwards when the deadline has already passed.
        now_ = std::max(now_, deadline);
        return true;
    }
    std::vector<double> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

  private:
    // Guards now_ and waits_, and is mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    TimePoint now_ = TimePoint(std::chrono::seconds(1'700'000'000));
    std::vector<double> waits_;
};

class RetryPolicyTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::time::setCurrentClock(clock); }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty list of
    // waits.
    const std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
    const sonavex::AppLogger logger{"RetryPolicyTest"};
    platform::log::ScopedLogCapture log;
};

// Wraps a 429 error in a hint with the seconds the server asked for, the form in which withRetry
// learns of a server wait.
std::exception_ptr rateLimitedAfter(double seconds) {
    return std::make_exception_ptr(RetryPolicy::RetryAfterHint(
        std::make_exception_ptr(DownloadError::rateLimited(429, "slow down")), seconds));
}

// Fails with the given failures in turn, then returns the attempt number.
struct ScriptedOperation {
    std::vector<std::exception_ptr> failures;
    // The tests read this after the call, which works because withRetry runs the caller's object
    // and not a copy.
    std::vector<int> attempts{};

    // Attempts count from 1, so an attempt throws the failure at its number minus one. With three
    // failures, attempts 1 to 3 throw and attempt 4 returns 4.
    int operator()(int attempt) {
        attempts.push_back(attempt);
        if (static_cast<std::size_t>(attempt) <= failures.size()) {
            std::rethrow_exception(failures[static_cast<std::size_t>(attempt) - 1]);
        }
        return attempt;
    }
};

TEST_F(RetryPolicyTest, RetryableFailuresWaitWithExponentialBackOff) {
    const auto stalled = std::make_exception_ptr(DownloadError::stalled("x.bin", 120));
    ScriptedOperation operation{{stalled, stalled, stalled}};
    // The wait starts at 1.0 s and doubles: 1, 2, 4. Four attempts have three waits between them.
    EXPECT_EQ(RetryPolicy::withRetry("x.bin", 4, 1.0, logger, operation), 4);
    EXPECT_EQ(operation.attempts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(clock->waits(), (std::vector<double>{1, 2, 4}));
    // The two periods in a row are expected: the error text ends with one and the log line adds
    // its own before "Retrying".
    EXPECT_EQ(log.messages("RetryPolicyTest").front(),
              "Download attempt 1 for x.bin failed: Download of x.bin stalled (no meaningful "
              "progress for 120s); cancelled for retry.. Retrying in 1.0s.");
}

TEST_F(RetryPolicyTest, TheLastFailureIsPassedOnUnwrapped) {
    // Four failures use up the four attempts, so the last one goes to the caller, as the
    // DownloadError inside the hint and not as the hint. The server's 1 s doesn't exceed the
    // back-off of 1, 2 and 4, which therefore stands.
    ScriptedOperation operation{
        {rateLimitedAfter(1), rateLimitedAfter(1), rateLimitedAfter(1), rateLimitedAfter(1)}};
    try {
        RetryPolicy::withRetry("x.bin", 4, 1.0, logger, operation);
        FAIL() << "expected the fourth failure";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::rateLimited);
    }
    EXPECT_EQ(operation.attempts.size(), 4u);
    EXPECT_EQ(clock->waits(), (std::vector<double>{1, 2, 4}));
}

TEST_F(RetryPolicyTest, OneAttemptRunsOnceWithoutWaitOrLogLine) {
    ScriptedOperation operation{{std::make_exception_ptr(DownloadError::stalled("x", 1))}};
    // With a limit of one, the first failure is also the last and goes straight to the caller.
    EXPECT_THROW(RetryPolicy::withRetry("x", 1, 1.0, logger, operation), DownloadError);
    EXPECT_EQ(operation.attempts.size(), 1u);
    EXPECT_TRUE(clock->waits().empty());
    EXPECT_TRUE(log.messages("RetryPolicyTest").empty());
}

TEST_F(RetryPolicyTest, TheServerWaitIsHonouredUpToThirtySeconds) {
    struct Case {
        std::vector<std::exception_ptr> failures;
        double expectedWait;
        std::string expectedLogEnd;
    };
    const auto timedOut = std::make_exception_ptr(platform::urlError(URLErrorCode::timedOut));
    // The wait is the longer of the back-off and the server's value, the latter cut to 30 s. 120
    // gives 30; after a timeout the second back-off is 2, so 3 wins; 0.25 loses to 1. The log line
    // names the server when its value is the longer one, so the tie at 1 doesn't mention it.
    const std::vector<Case> cases = {
        {{rateLimitedAfter(120)}, 30.0, "Retrying in 30.0s (server Retry-After)."},
        {{rateLimitedAfter(1)}, 1.0, "Retrying in 1.0s."},
        {{timedOut, rateLimitedAfter(3)}, 3.0, "Retrying in 3.0s (server Retry-After)."},
        {{rateLimitedAfter(0.25)}, 1.0, "Retrying in 1.0s."},
    };
    for (const auto& testCase : cases) {
        log.clear();
        // The clock keeps its waits from case to case, so this case's count is taken as a
        // difference.
        const auto before = clock->waits().size();
        ScriptedOperation operation{testCase.failures};
        RetryPolicy::withRetry("x", 4, 1.0, logger, operation);
        EXPECT_EQ(clock->waits().back(), testCase.expectedWait);
        EXPECT_EQ(clock->waits().size() - before, testCase.failures.size());
        EXPECT_TRUE(log.messages("RetryPolicyTest").back().ends_with(testCase.expectedLogEnd))
            << log.messages("RetryPolicyTest").back();
    }
}

TEST_F(RetryPolicyTest, FailuresNotWorthRetryingEndTheCallAtOnce) {
    // This failure is not retryable, so three attempts stay unused and no retry line is logged.
    ScriptedOperation operation{{std::make_exception_ptr(DownloadError::modelNotFound("x"))}};
    EXPECT_THROW(RetryPolicy::withRetry("x", 4, 1.0, logger, operation), DownloadError);
    EXPECT_EQ(operation.attempts.size(), 1u);
    EXPECT_TRUE(log.messages("RetryPolicyTest").empty());
}

TEST_F(RetryPolicyTest, ACancellationDuringTheWaitEndsTheCall) {
    // Replaces the recording clock, whose waits end at once, with one that this test doesn't
    // advance, so the back-off is still pending when the cancellation comes.
    auto manual = std::make_shared<platform::time::ManualClock>();
    platform::time::setCurrentClock(manual);
    int attempts = 0;
    platform::concurrency::Task<int> task([&] {
        return RetryPolicy::withRetry("x", 4, 1.0, logger, [&](int) -> int {
            ++attempts;
            throw DownloadError::stalled("x", 1);
        });
    });
    // Makes sure the task is inside its back-off. An earlier cancellation could arrive before the
    // first attempt and would not test the wait.
    ASSERT_TRUE(manual->waitForSleepers(1));
    task.cancel();
    // The caller sees the cancellation, not the stall that led to the wait.
    EXPECT_THROW(task.value(), platform::concurrency::CancellationError);
    EXPECT_EQ(attempts, 1);
}

TEST(RetryPolicyClassificationTest, RetryableFailures) {
    const auto url = [](URLErrorCode code) {
        return std::make_exception_ptr(platform::urlError(code));
    };
    const auto downloadFailed = [](int status) {
        return std::make_exception_ptr(
            DownloadError::downloadFailed("x", platform::Error::http(status)));
    };
    // The number alone isn't enough: 503 is retried as an HTTP error but not as an error of the
    // domain Other. A RetryAfterHint is not retryable in itself although the 429 inside it is, so
    // withRetry has to look at the inner failure.
    const std::vector<std::pair<std::exception_ptr, bool>> cases = {
        {url(URLErrorCode::timedOut), true},
        {url(URLErrorCode::cannotConnectToHost), true},
        {url(URLErrorCode::cannotFindHost), true},
        {url(URLErrorCode::networkConnectionLost), true},
        {url(URLErrorCode::notConnectedToInternet), true},
        {url(URLErrorCode::dnsLookupFailed), true},
        {url(URLErrorCode::secureConnectionFailed), true},
        {url(URLErrorCode::resourceUnavailable), true},
        {url(URLErrorCode::cancelled), false},
        {url(URLErrorCode::badURL), false},
        {url(URLErrorCode::badServerResponse), false},
        {std::make_exception_ptr(DownloadError::rateLimited(429, "")), true},
        {std::make_exception_ptr(DownloadError::stalled("x", 1)), true},
        {std::make_exception_ptr(DownloadError::invalidArtifact("x", "empty file")), true},
        {downloadFailed(503), true},
        {downloadFailed(500), true},
        {downloadFailed(599), true},
        {downloadFailed(404), false},
        {std::make_exception_ptr(DownloadError::downloadFailed("x", platform::Error("Other", 503))),
         false},
        {std::make_exception_ptr(DownloadError::modelNotFound("x")), false},
        {std::make_exception_ptr(DownloadError::htmlErrorResponse("x", "")), false},
        {std::make_exception_ptr(DownloadError::networkDisabled("x")), false},
        {std::make_exception_ptr(DownloadError::modelMissing("x", {})), false},
        {std::make_exception_ptr(DownloadError::invalidResponse()), false},
        {rateLimitedAfter(5), false},
        {std::make_exception_ptr(std::runtime_error("other")), false},
        {std::make_exception_ptr(platform::concurrency::CancellationError()), false},
    };
    // The index names the failing case, since an exception_ptr has no readable text to print.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(RetryPolicy::isRetryable(cases[index].first), cases[index].second)
            << "case " << index;
    }
}

TEST(RetryPolicyClassificationTest, CancellationIsFoundHoweverDeeplyWrapped) {
    using platform::CocoaErrorCode;
    const auto cancelled =
        std::make_shared<platform::Error>(platform::urlError(URLErrorCode::cancelled));
    const auto middle = std::make_shared<platform::Error>(
        platform::cocoaError(CocoaErrorCode::fileReadUnknown, {.underlyingError = cancelled}));
    // The cancellation sits two levels down: the walk goes from the write error to the read error
    // and on to the cancelled URL error.
    const auto outer =
        platform::cocoaError(CocoaErrorCode::fileWriteUnknown, {.underlyingError = middle});
    EXPECT_TRUE(RetryPolicy::isCancellation(std::make_exception_ptr(outer)));
    EXPECT_TRUE(RetryPolicy::isCancellation(std::make_exception_ptr(*cancelled)));
    EXPECT_TRUE(RetryPolicy::isCancellation(
        std::make_exception_ptr(platform::cocoaError(CocoaErrorCode::userCancelled))));
    EXPECT_TRUE(RetryPolicy::isCancellation(
        std::make_exception_ptr(platform::concurrency::CancellationError())));
    EXPECT_FALSE(RetryPolicy::isCancellation(
        std::make_exception_ptr(platform::urlError(URLErrorCode::timedOut))));
    EXPECT_FALSE(
        RetryPolicy::isCancellation(std::make_exception_ptr(DownloadError::stalled("x", 1))));

    // A chain that loops back on itself ends the walk.
    auto first = std::make_shared<platform::Error>("Loop", 1);
    auto second = std::make_shared<platform::Error>(
        "Loop", 2, platform::Error::UserInfo{.underlyingError = first});
    // Closes the ring: first points to second, and second back to first.
    first->setUnderlyingError(second);
    EXPECT_FALSE(RetryPolicy::isCancellation(std::make_exception_ptr(*first)));
    // The two errors hold each other by shared_ptr, so the ring must be broken for them to be
    // freed.
    first->setUnderlyingError(nullptr);
}

}  // namespace
