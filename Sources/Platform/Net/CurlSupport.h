#pragma once

#include <curl/curl.h>

#include <memory>

#include "Platform/Errors/URLError.h"

// What the session needs from libcurl beyond its plain calls. Internal to the network layer.
namespace platform::net::curl {

// Initialises libcurl once per process, before the first handle is made.
void ensureInitialized();

// The URL error code that a transfer's result stands for.
URLErrorCode urlErrorCode(CURLcode result);

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

}  // namespace platform::net::curl
