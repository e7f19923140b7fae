#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Errors/Error.h"

namespace platform {

// The codes of the URL error domain that the network layer reports.
enum class URLErrorCode : long {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    cannotDecodeContentData = -1016,
    cannotParseResponse = -1017,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
    cannotCreateFile = -3000,
    cannotWriteToFile = -3003,
};

// The case name, such as "timedOut".
std::string_view toString(URLErrorCode code);
std::optional<URLErrorCode> urlErrorCodeFromString(std::string_view name);

// A URL error with the code's standard description and, when given, the failing address.
Error urlError(URLErrorCode code, std::optional<std::string> failingURL = std::nullopt,
               std::shared_ptr<Error> underlying = nullptr);

// Whether the error itself (not its chain) is the URL error with this code.
bool isURLError(const Error& error, URLErrorCode code);

}  // namespace platform
