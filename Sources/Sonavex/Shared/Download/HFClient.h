#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URL.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSession.h"

namespace sonavex {

// What every request of the engine to the model hub shares: the access token and the request
// that carries it, the one hub session of the process, the offline switch, the hub's paging
// header, the test that a JSON body is not an HTML page, and the server's requested wait.
class HFClient {
  public:
    HFClient() = delete;

    // The first of "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN" and "HUGGINGFACEHUB_API_TOKEN" that is
    // set, unchanged (an empty one still counts); read anew on every use.
    static std::optional<std::string> huggingFaceToken();

    // A GET request with the time-out (seconds), carrying "Authorization: Bearer <token>" when
    // a token is set.
    static platform::net::URLRequest authorizedRequest(const platform::net::URL& url,
                                                       double timeout);

    // The one session of the process for hub traffic, made on first use with the proxy
    // settings of the environment at that moment.
    static platform::net::URLSession& session();

    // While on, the engine sends no request to the hub. Off at start; safe from any thread.
    static bool offlineMode();
    static void setOfflineMode(bool offline);

    // The target of the "Link" header's link whose relations include "next"; none when there
    // is no such link or its target is not a URL.
    static std::optional<platform::net::URL> nextPageURL(
        const platform::net::HTTPURLResponse& response);

    // How many bytes of a body looksLikeHTML reads.
    static constexpr std::size_t sniffLength = 512;
    // Whether the body starts like an HTML or XML document.
    static bool looksLikeHTML(std::string_view body);

    // Throws DownloadError::htmlErrorResponse when a body meant to be JSON is an HTML page.
    static void validateJSONResponse(std::string_view body, std::string_view path);

    // The wait the server asks for in "Retry-After", in seconds (never negative); none when
    // the header is absent or unreadable. Not capped here.
    static std::optional<double> retryAfter(const platform::net::HTTPURLResponse& response);
};

}  // namespace sonavex
