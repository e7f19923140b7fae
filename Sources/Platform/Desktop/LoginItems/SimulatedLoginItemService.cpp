#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"

namespace platform::loginitems {

void SimulatedLoginItemService::registerApplication() {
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

void SimulatedLoginItemService::approve() {
    if (status_ == LoginItemStatus::requiresApproval) {
        status_ = LoginItemStatus::enabled;
    }
}

}  // namespace platform::loginitems
