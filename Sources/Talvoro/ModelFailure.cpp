/*
 * Turns a failed model load into one message for the user. modelFailureText opens with the model's
 * display name and the size that downloadSize cuts from its detail text, then lets isOffline
 * choose the ending: advice to connect and retry, or the error's own localized description.
 * Nothing is kept between calls.
 */
#include "Talvoro/ModelFailure.h"

#include <string_view>

#include "Platform/Errors/Error.h"
#include "Platform/Errors/URLError.h"

namespace talvoro {

namespace {

// "about 630 MB", from the sentence of the model's detail that gives its size ("About 630
// MB."); empty when the detail gives none.
std::string downloadSize(kit::SpeechModel model) {
    const std::string_view detail = model.detail();
    const auto start = detail.find("About ");
    if (start == std::string_view::npos) {
        return {};
    }
    // Six is the length of "About ", so "About 630 MB." yields "630 MB"; with no full stop the
    // rest of the text is taken.
    std::string_view size = detail.substr(start + 6);
    size = size.substr(0, size.find('.'));
    return "about " + std::string(size);
}

}  // namespace

bool isOffline(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    const platform::Error record = platform::Error::from(error);
    for (const platform::URLErrorCode code :
         {platform::URLErrorCode::notConnectedToInternet, platform::URLErrorCode::cannotFindHost,
          platform::URLErrorCode::dnsLookupFailed, platform::URLErrorCode::cannotConnectToHost,
          platform::URLErrorCode::networkConnectionLost, platform::URLErrorCode::timedOut}) {
        // The domain must match too, so an equal number from another domain does not count as
        // offline.
        if (record.matches(platform::kURLErrorDomain, static_cast<long>(code))) {
            return true;
        }
    }
    return false;
}

std::string modelFailureText(kit::SpeechModel model, const std::exception_ptr& error) {
    std::string named(model.displayName());
    if (const std::string size = downloadSize(model); !size.empty()) {
        named += " (" + size + ")";
    }
    if (isOffline(error)) {
        return named +
               " could not be downloaded: this computer seems to be offline. Connect to "
               "the internet and choose Retry.";
    }
    return named + " could not be loaded: " + platform::Error::from(error).localizedDescription();
}

}  // namespace talvoro
