#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URL.h"
#include "Platform/Net/URLSession.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

namespace sonavex {

// Lists the files of a model hub repository, or of one folder of it, through the hub's listing
// interface: walks down into the folders the caller wants, follows the hub's paging and keeps
// the files the caller wants, with their sizes and content identifiers.
class HFTreeLister {
  public:
    // Whether an entry is wanted: its full path and whether it is a folder (a wanted folder is
    // opened).
    using IncludeRule = std::function<bool(const std::string& path, bool isDirectory)>;
    // Fetches one page: its body and response, or throws.
    using FetchFunction = std::function<std::pair<std::string, platform::net::HTTPURLResponse>(
        const platform::net::URL& url)>;

    HFTreeLister() = delete;

    static const AppLogger& logger();

    // The files below `startingAt` (a folder path inside the repository; empty for its root)
    // in the hub's order, page after page, with the files of each wanted folder where the
    // folder's entry stood. `repoRemotePath` is taken before the repository overrides (the URL
    // builder applies them), `revision` after the revision overrides (the caller applies
    // them). Throws the first failure of any page or folder; never returns a partial result
    // with a failure. A folder more than 2,048 folders below `startingAt` is an invalid
    // response: no repository whose files can be stored goes that deep.
    static std::vector<RemoteFile> listTree(std::string_view repoRemotePath,
                                            std::string_view revision, std::string_view startingAt,
                                            const IncludeRule& include, const FetchFunction& fetch);

    // The fetch function over a session, honouring the offline switch and sending the token.
    // The session must outlive the function.
    static FetchFunction fetch(platform::net::URLSession& session);
};

}  // namespace sonavex
