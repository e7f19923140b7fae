/*
 * Prepares libcurl for use in this process and translates the results of its transfers into the
 * network layer's own error codes. DataTransfer uses the translation for failures that it did not
 * cause itself.
 */
#include "Platform/Net/CurlSupport.h"

#include <mutex>
#include <stdexcept>

namespace platform::net::curl {

// Concurrent callers wait until the first has finished. If the initialisation throws, call_once
// leaves the flag unset, so the next call tries again.
void ensureInitialized() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

URLErrorCode urlErrorCode(CURLcode result) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorCode::unsupportedURL;
        case CURLE_URL_MALFORMAT:
            return URLErrorCode::badURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCode::cannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCode::cannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorCode::timedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_HTTP2_STREAM:
            return URLErrorCode::networkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorCode::httpTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_RANGE_ERROR:
            return URLErrorCode::badServerResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorCode::cannotDecodeContentData;
        case CURLE_PEER_FAILED_VERIFICATION:
            return URLErrorCode::serverCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return URLErrorCode::secureConnectionFailed;
        // libcurl gives these results when one of the transfer's own callbacks refuses to go on.
        // DataTransfer::finish looks at its recorded stop reason first, so a time-out that ended
        // the transfer this way is still reported as a time-out.
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
            return URLErrorCode::cancelled;
        // CURLE_OK would land here too, so callers have to test for success before asking for a
        // code.
        default:
            return URLErrorCode::unknown;
    }
}

}  // namespace platform::net::curl
