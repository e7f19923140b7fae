/*
 * Checks the platform's error record: a domain, a code, a message and an optional underlying error
 * that links records into a chain. Errors are made through the HTTP, URL, Cocoa and POSIX
 * factories or converted from an exception pointer, then compared by domain and number. The chain
 * tests nest shared records and walk them with anyInChain, including a chain that loops.
 */
#include "Platform/Errors/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/URLError.h"

using platform::anyInChain;
using platform::CocoaErrorCode;
using platform::Error;
using platform::URLErrorCode;

namespace {

// Tests the error itself and then its underlying errors, since a cancellation may be wrapped by
// the operations above it. Either the URL or the Cocoa form counts.
bool isCancellation(const Error& error) {
    return anyInChain(error, [](const Error& link) {
        return isURLError(link, URLErrorCode::cancelled) ||
               isCocoaError(link, CocoaErrorCode::userCancelled);
    });
}

TEST(ErrorTest, AnErrorWithoutADescriptionNamesItsDomainAndCode) {
    const Error error = Error::http(503);
    EXPECT_EQ(error.domain(), "HTTP");
    EXPECT_EQ(error.code(), 503);
    EXPECT_STREQ(error.what(), "The operation couldn't be completed. (HTTP error 503.)");
    EXPECT_EQ(error.underlyingError(), nullptr);
}

TEST(ErrorTest, URLErrorsCarryTheirNamedCodesAndTheFailingAddress) {
    // The numbers are written out instead of being cast from the enumerators, so a changed
    // enumerator value fails here. They are not contiguous: -1006 is followed by -1008, for
    // example.
    const std::pair<URLErrorCode, long> codes[] = {
        {URLErrorCode::cancelled, -999},
        {URLErrorCode::badURL, -1000},
        {URLErrorCode::timedOut, -1001},
        {URLErrorCode::unsupportedURL, -1002},
        {URLErrorCode::cannotFindHost, -1003},
        {URLErrorCode::cannotConnectToHost, -1004},
        {URLErrorCode::networkConnectionLost, -1005},
        {URLErrorCode::dnsLookupFailed, -1006},
        {URLErrorCode::resourceUnavailable, -1008},
        {URLErrorCode::notConnectedToInternet, -1009},
        {URLErrorCode::badServerResponse, -1011},
        {URLErrorCode::secureConnectionFailed, -1200},
    };
    for (const auto& [code, value] : codes) {
        const Error error = platform::urlError(code, "https://hub.example/f");
        EXPECT_EQ(error.domain(), "NSURLErrorDomain");
        EXPECT_EQ(error.code(), value);
        EXPECT_EQ(error.userInfo().failingURL, "https://hub.example/f");
        EXPECT_STRNE(error.what(), "");
        // Name and code must convert both ways; a name that belongs to no code gives nullopt, not
        // a default code.
        EXPECT_EQ(platform::urlErrorCodeFromString(platform::toString(code)), code);
    }
    EXPECT_EQ(platform::urlErrorCodeFromString("noSuchCode"), std::nullopt);
}

TEST(ErrorTest, ACancellationIsFoundDeepInTheChain) {
    auto cancelled = std::make_shared<Error>(platform::urlError(URLErrorCode::cancelled));
    auto middle = std::make_shared<Error>(
        platform::cocoaError(CocoaErrorCode::fileWriteUnknown, {.underlyingError = cancelled}));
    // The chain is now fileReadUnknown, fileWriteUnknown, cancelled, so the match is found only at
    // the third link.
    const Error outer =
        platform::cocoaError(CocoaErrorCode::fileReadUnknown, {.underlyingError = middle});
    EXPECT_TRUE(isCancellation(outer));
    EXPECT_TRUE(isCancellation(platform::cocoaError(CocoaErrorCode::userCancelled)));
    EXPECT_FALSE(isCancellation(platform::urlError(URLErrorCode::timedOut)));
}

TEST(ErrorTest, AChainThatLoopsBackEndsTheWalk) {
    auto first = std::make_shared<Error>(platform::cocoaError(CocoaErrorCode::fileReadUnknown));
    auto second = std::make_shared<Error>(
        platform::cocoaError(CocoaErrorCode::fileWriteUnknown, {.underlyingError = first}));
    // The loop has to be closed afterwards, because second needs first to exist when it is built.
    // The chain then runs first, second, first and so on.
    first->setUnderlyingError(second);
    int visited = 0;
    // The predicate never matches, so only the detection of a repeated record can end the walk.
    // Each of the two records is visited once, which gives a count of 2.
    EXPECT_FALSE(anyInChain(*first, [&visited](const Error&) {
        ++visited;
        return false;
    }));
    EXPECT_EQ(visited, 2);
    first->setUnderlyingError(nullptr);  // lets the two records go
}

TEST(ErrorTest, AnyFailureCanBeSeenAsAPlatformError) {
    const Error timedOut = platform::urlError(URLErrorCode::timedOut);
    // A platform error that was thrown comes back with its own domain and code instead of being
    // wrapped as a foreign exception.
    EXPECT_TRUE(Error::from(std::make_exception_ptr(timedOut)).matches("NSURLErrorDomain", -1001));

    // For a standard exception the domain is the name of its concrete type, the code is 1 and the
    // message is taken from what().
    const Error other = Error::from(std::make_exception_ptr(std::invalid_argument("bad value")));
    EXPECT_EQ(other.domain(), "std::invalid_argument");
    EXPECT_EQ(other.code(), 1);
    EXPECT_STREQ(other.what(), "bad value");

    // An int has neither a what() message nor a std::exception base, so the conversion falls back
    // to a fixed domain.
    EXPECT_EQ(Error::from(std::make_exception_ptr(42)).domain(), "unknown");
}

TEST(ErrorTest, POSIXErrorsAreDescribedByTheSystem) {
    // ENOENT is 2 on Linux, and the expected text is the system's English wording for it.
    const Error error = platform::posixError(ENOENT);
    EXPECT_TRUE(error.matches("NSPOSIXErrorDomain", 2));
    EXPECT_STREQ(error.what(), "No such file or directory");
}

}  // namespace
