#pragma once

#include <memory>
#include <optional>

#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionConfiguration.h"

namespace sonavex {

// The session a download lists its repository with: the hub's shared session, or, when the
// caller gives a configuration, a session made from it for this download alone, which is
// finished and invalidated when the download ends, however it ends.
class ListingSession {
  public:
    explicit ListingSession(
        const std::optional<platform::net::URLSessionConfiguration>& configuration);
    ~ListingSession();
    ListingSession(const ListingSession&) = delete;
    ListingSession& operator=(const ListingSession&) = delete;

    platform::net::URLSession& session() const;

  private:
    std::unique_ptr<platform::net::URLSession> own_;
};

}  // namespace sonavex
