// The hub's process-wide switches and its small authorised fetches.

#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex {

const AppLogger& ModelHub::logger() {
    // Built on first use, which C++ makes safe across threads and which avoids depending on the
    // order of static initialisation between source files. Later calls return the same logger.
    static const AppLogger instance("DownloadUtils");
    return instance;
}

void ModelHub::report(const DownloadProgressHandler& handler, double fraction,
                      DownloadPhase phase) {
    // Progress handlers are optional and default to empty, so callers can report without testing
    // for one first.
    if (handler) {
        handler(DownloadProgress{fraction, std::move(phase)});
    }
}

bool ModelHub::offlineMode() {
    // The switch is held by HFClient, not here, so both classes give the same answer.
    return HFClient::offlineMode();
}

void ModelHub::setOfflineMode(bool offline) {
    HFClient::setOfflineMode(offline);
}

platform::net::URLSession& ModelHub::session() {
    return HFClient::session();
}

std::string ModelHub::fetchFile(const platform::net::URL& url, const std::string& description,
                                int maxAttempts, double minBackoff) {
    // Each attempt looks at the offline switch first, so nothing is sent while it is on.
    return FileDownloader::fetchData(url, description, maxAttempts, minBackoff, std::nullopt);
}

std::pair<std::string, platform::net::HTTPURLResponse> ModelHub::fetchWithAuth(
    const platform::net::URL& url) {
    // This fetch goes to the session directly, without FileDownloader, so it has to test the
    // switch itself.
    if (offlineMode()) {
        throw DownloadError::networkDisabled("fetchWithAuth(" + url.absoluteString() + ")");
    }
    return session().data(HFClient::authorizedRequest(url, DownloadConfig{}.timeout));
}

}  // namespace sonavex
