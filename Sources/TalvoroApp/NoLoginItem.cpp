#include "TalvoroApp/NoLoginItem.h"

#include "Platform/Errors/CocoaError.h"

namespace talvoro::app {

void NoLoginItem::registerApplication() {
    throw platform::cocoaError(
        platform::CocoaErrorCode::fileNoSuchFile,
        {.localizedDescription =
             "There is no home folder, so Talvoro cannot be started at login."});
}

}  // namespace talvoro::app
