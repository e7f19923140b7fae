/*
 * Each change is counted, then throws the stored failure or moves the status.
 */
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"

#include <utility>

#include "Platform/Errors/CocoaError.h"

namespace platform::loginitems {

void SimulatedLoginItemService::registerApplication() {
    // Counted before the failure check, so an attempt that throws still shows in
    // registrationCount().
    ++registrations_;
    if (failure_) {
        throw *failure_;
    }
    status_ = approvalRequired_ ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

void SimulatedLoginItemService::unregisterApplication() {
    ++unregistrations_;
    if (failure_) {
        throw *failure_;
    }
    status_ = LoginItemStatus::notRegistered;
}

void SimulatedLoginItemService::makeUnavailable(std::string reason) {
    status_ = LoginItemStatus::notFound;
    // The error takes its copy of the reason before the next line moves the string away.
    failure_ = cocoaError(CocoaErrorCode::fileNoSuchFile, {.localizedDescription = reason});
    unavailability_ = std::move(reason);
}

void SimulatedLoginItemService::approve() {
    // Without this check, approving after an unregistration would enable the item again.
    if (status_ == LoginItemStatus::requiresApproval) {
        status_ = LoginItemStatus::enabled;
    }
}

}  // namespace platform::loginitems
