/*
 * Keeps one stop token per thread, which scopes swap in and put back and the checks poll; a
 * child's source is linked to the token current where it is built.
 */
#include "Platform/Concurrency/Cancellation.h"

#include <utility>

namespace platform::concurrency {

namespace {

thread_local std::stop_token currentToken;

}  // namespace

CancellationError::CancellationError() : std::runtime_error("CancellationError()") {}

std::stop_token currentCancellationToken() {
    return currentToken;
}

bool isCurrentTaskCancelled() {
    return currentToken.stop_requested();
}

void checkCancellation() {
    if (isCurrentTaskCancelled()) {
        throw CancellationError();
    }
}

CancellationScope::CancellationScope(std::stop_token token)
    : previous_(std::exchange(currentToken, std::move(token))) {}

CancellationScope::~CancellationScope() {
    // Scopes on a thread must end in reverse order of their start, or a stale token would come
    // back.
    currentToken = std::move(previous_);
}

ChildCancellation::ChildCancellation() {
    const std::stop_token parent = currentCancellationToken();
    if (parent.stop_possible()) {
        // Runs at once when the parent is already cancelled.
        parentLink_.emplace(parent, ForwardStop{source_});
    }
}

}  // namespace platform::concurrency
