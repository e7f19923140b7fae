/*
 * Refuses registration by throwing a file-not-found Cocoa error that carries the text
 * unavailability() returns.
 */
#include "TalvoroApp/NoLoginItem.h"

#include "Platform/Errors/CocoaError.h"

namespace talvoro::app {

void NoLoginItem::registerApplication() {
    throw platform::cocoaError(platform::CocoaErrorCode::fileNoSuchFile,
                               {.localizedDescription = std::string(kReason)});
}

}  // namespace talvoro::app
