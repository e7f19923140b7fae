/*
 * Builds the download logger in a function-local static, whose initialisation is thread-safe.
 */
#include "Sonavex/Shared/Download/HubLogger.h"

namespace sonavex {

const AppLogger& hubLogger() {
    static const AppLogger instance("DownloadUtils");
    return instance;
}

}  // namespace sonavex
