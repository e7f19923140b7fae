/*
 * Ties URL error codes to names and descriptions through one constexpr table, searched from the
 * front. toString and urlError look entries up by code through infoFor, while
 * urlErrorCodeFromString searches by name. A URL error is an ordinary Error in the URL domain,
 * which isURLError recognises by domain and number alone.
 */
#include "Platform/Errors/URLError.h"

#include <array>
#include <utility>

namespace platform {

namespace {

// The views point at string literals, so what toString returns stays valid for the whole run.
struct CodeInfo {
    URLErrorCode code;
    std::string_view name;
    std::string_view description;
};

// The first entry must stay unknown, since infoFor falls back to the front. A code added to the
// enum needs a row here too, or it is named and described as unknown.
constexpr std::array kCodes = {
    CodeInfo{URLErrorCode::unknown, "unknown", "An unknown error occurred."},
    CodeInfo{URLErrorCode::cancelled, "cancelled", "The request was cancelled."},
    CodeInfo{URLErrorCode::badURL, "badURL", "The address is not a valid URL."},
    CodeInfo{URLErrorCode::timedOut, "timedOut", "The request timed out."},
    CodeInfo{URLErrorCode::unsupportedURL, "unsupportedURL",
             "The address uses a scheme that is not supported."},
    CodeInfo{URLErrorCode::cannotFindHost, "cannotFindHost",
             "A server with the specified hostname could not be found."},
    CodeInfo{URLErrorCode::cannotConnectToHost, "cannotConnectToHost",
             "Could not connect to the server."},
    CodeInfo{URLErrorCode::networkConnectionLost, "networkConnectionLost",
             "The network connection was lost."},
    CodeInfo{URLErrorCode::dnsLookupFailed, "dnsLookupFailed", "The host name lookup failed."},
    CodeInfo{URLErrorCode::httpTooManyRedirects, "httpTooManyRedirects",
             "There were too many redirects."},
    CodeInfo{URLErrorCode::resourceUnavailable, "resourceUnavailable",
             "The resource is unavailable."},
    CodeInfo{URLErrorCode::notConnectedToInternet, "notConnectedToInternet",
             "The Internet connection appears to be offline."},
    CodeInfo{URLErrorCode::badServerResponse, "badServerResponse",
             "The server returned a bad response."},
    CodeInfo{URLErrorCode::cannotDecodeContentData, "cannotDecodeContentData",
             "The response body could not be decoded."},
    CodeInfo{URLErrorCode::cannotParseResponse, "cannotParseResponse",
             "The server's response could not be parsed."},
    CodeInfo{URLErrorCode::secureConnectionFailed, "secureConnectionFailed",
             "A secure connection to the server could not be made."},
    CodeInfo{URLErrorCode::serverCertificateUntrusted, "serverCertificateUntrusted",
             "The server's certificate is not trusted."},
    CodeInfo{URLErrorCode::cannotCreateFile, "cannotCreateFile",
             "The file for the download could not be created."},
    CodeInfo{URLErrorCode::cannotWriteToFile, "cannotWriteToFile",
             "The download could not be written to its file."},
};

const CodeInfo& infoFor(URLErrorCode code) {
    for (const auto& info : kCodes) {
        if (info.code == code) {
            return info;
        }
    }
    // A code without a row, such as one cast from -1234, reads as unknown, yet urlError still
    // stores -1234.
    return kCodes.front();
}

}  // namespace

std::string_view toString(URLErrorCode code) {
    return infoFor(code).name;
}

// The match is exact and case-sensitive: "timedOut" gives -1001, "timedout" gives nothing. The
// name "unknown" is a real match, distinct from the empty result.
std::optional<URLErrorCode> urlErrorCodeFromString(std::string_view name) {
    for (const auto& info : kCodes) {
        if (info.name == name) {
            return info.code;
        }
    }
    return std::nullopt;
}

// The failing address goes into the user information only, not into the description; a null
// underlying error ends the chain here.
Error urlError(URLErrorCode code, std::optional<std::string> failingURL,
               std::shared_ptr<Error> underlying) {
    return Error(std::string(kURLErrorDomain), static_cast<long>(code),
                 {.localizedDescription = std::string(infoFor(code).description),
                  .failingURL = std::move(failingURL),
                  .underlyingError = std::move(underlying)});
}

bool isURLError(const Error& error, URLErrorCode code) {
    return error.matches(kURLErrorDomain, static_cast<long>(code));
}

}  // namespace platform
