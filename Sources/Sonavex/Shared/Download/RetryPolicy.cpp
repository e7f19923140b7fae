/*
 * Sorts failures into passing and final ones, and turns a passing one into a wait. The retry loop
 * hands each caught failure to waitBeforeNextAttempt, which either throws, ending the loop, or
 * returns after sleeping, so that the loop runs the operation again. Failures travel as
 * exception_ptr and are rethrown locally to find their type.
 */
#include "Sonavex/Shared/Download/RetryPolicy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/URLError.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/Seconds.h"

namespace sonavex {

namespace {

// The codes are a closed list: a URL error outside it, a cancelled request included, is final.
bool isPassingURLFailure(const platform::Error& error) {
    if (error.domain() != platform::kURLErrorDomain) {
        return false;
    }
    using enum platform::URLErrorCode;
    switch (static_cast<platform::URLErrorCode>(error.code())) {
        case timedOut:
        case cannotConnectToHost:
        case cannotFindHost:
        case networkConnectionLost:
        case notConnectedToInternet:
        case dnsLookupFailed:
        case secureConnectionFailed:
        case resourceUnavailable:
            return true;
        default:
            return false;
    }
}

bool isRetryableDownloadError(const DownloadError& error) {
    switch (error.errorCase()) {
        case DownloadError::Case::rateLimited:
        case DownloadError::Case::stalled:
        case DownloadError::Case::invalidArtifact:
            return true;
        case DownloadError::Case::downloadFailed: {
            // Only server-side statuses are worth another try: a 503 in the HTTP error domain is
            // retried, a 404 is not, and neither is an underlying error from another domain.
            const auto& underlying = error.underlying();
            return underlying.domain() == platform::kHTTPErrorDomain && underlying.code() >= 500 &&
                   underlying.code() <= 599;
        }
        default:
            return false;
    }
}

}  // namespace

RetryPolicy::RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : underlying_(std::move(underlying)),
      retryAfter_(retryAfter),
      description_(platform::Error::from(underlying_).localizedDescription()) {}

bool RetryPolicy::isRetryable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError& downloadError) {
        return isRetryableDownloadError(downloadError);
    } catch (const platform::Error& platformError) {
        return isPassingURLFailure(platformError);
    } catch (...) {
        return false;
    }
}

bool RetryPolicy::isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::concurrency::CancellationError&) {
        return true;
    } catch (...) {
    }
    // A cancellation may also arrive as a URL or Cocoa error, possibly nested in others, so the
    // whole chain of causes is searched.
    return platform::anyInChain(platform::Error::from(error), [](const platform::Error& link) {
        return platform::isURLError(link, platform::URLErrorCode::cancelled) ||
               platform::isCocoaError(link, platform::CocoaErrorCode::userCancelled);
    });
}

void RetryPolicy::waitBeforeNextAttempt(const std::exception_ptr& failure, int attempt,
                                        int maxAttempts, double minBackoff, std::string_view label,
                                        const AppLogger& logger) {
    // The hint has to come off before isRetryable sees the failure: a RetryAfterHint matches
    // neither of its typed handlers and would count as final. Without a hint the requested wait
    // stays 0, so the back-off decides.
    std::exception_ptr unwrapped = failure;
    double hint = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const RetryAfterHint& retryAfterHint) {
        unwrapped = retryAfterHint.underlying();
        hint = retryAfterHint.retryAfter();
    } catch (...) {
    }
    // Tested after the attempt has run, so a `maxAttempts` of 0 still gives one attempt.
    if (attempt >= maxAttempts || !isRetryable(unwrapped)) {
        std::rethrow_exception(unwrapped);
    }

    // With `minBackoff` 1 the waits are 1, 2 and 4 seconds after attempts 1, 2 and 3. A requested
    // wait of 120 is cut to 30 and then wins over those; a requested 3 wins after attempt 2 but
    // loses to the 4 seconds after attempt 3. The cap applies to the server's wish alone, not to
    // the back-off.
    const double backoff = minBackoff * std::pow(2.0, attempt - 1);
    const double capped = std::min(hint, kMaximumRetryAfter);
    const double wait = std::max(backoff, capped);
    logger.warning("Download attempt " + std::to_string(attempt) + " for " + std::string(label) +
                   " failed: " + platform::Error::from(unwrapped).localizedDescription() +
                   ". Retrying in " + platform::text::fixedDecimal(wait, 1) + "s" +
                   (backoff < capped ? " (server Retry-After)" : "") + ".");
    platform::time::currentClock()->sleep(clockDuration(wait));
}

}  // namespace sonavex
