/*
 * Picks between a session of the object's own and the hub's shared one. A reference from session()
 * to an owned session must not outlive this object.
 */
#include "Sonavex/Shared/Download/ListingSession.h"

#include "Sonavex/Shared/Download/HFClient.h"

namespace sonavex {

ListingSession::ListingSession(
    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    if (configuration) {
        own_ = std::make_unique<platform::net::URLSession>(*configuration);
    }
}

ListingSession::~ListingSession() {
    // The shared session is left alone, since other downloads use it.
    if (own_) {
        own_->finishTasksAndInvalidate();
    }
}

platform::net::URLSession& ListingSession::session() const {
    return own_ ? *own_ : HFClient::session();
}

}  // namespace sonavex
