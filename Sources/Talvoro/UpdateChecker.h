#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Net/URL.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/AppIdentity.h"

namespace talvoro {

// Finds out, at most once a day, whether a newer version of the application has been
// published: it reads the maker's small JSON manifest, compares its version with the build's
// and publishes the outcome. It never downloads or installs anything.
//
// Everything runs on the main queue; the request runs on the session's own thread and its
// outcome comes back to the main queue, so the main thread never waits for the network.
class UpdateChecker {
  public:
    // The manifest's content.
    struct Release {
        std::string version;
        // The page or file of the new version: an http or https address with a host.
        platform::net::URL url;
        std::optional<std::string> notes;

        bool operator==(const Release&) const = default;
    };

    class Status {
      public:
        enum class Kind { available, idle, checking, upToDate, failed };

        static Status available(Release release) { return Status(Kind::available, release); }
        static Status idle() { return Status(Kind::idle); }
        static Status checking() { return Status(Kind::checking); }
        static Status upToDate() { return Status(Kind::upToDate); }
        static Status failed() { return Status(Kind::failed); }

        Kind kind() const { return kind_; }
        // The release of `available`; none for the other cases.
        const std::optional<Release>& release() const { return release_; }

        bool operator==(const Status&) const = default;

      private:
        explicit Status(Kind kind, std::optional<Release> release = std::nullopt)
            : kind_(kind), release_(std::move(release)) {}

        Kind kind_;
        std::optional<Release> release_;
    };

    // The maker's manifest, read over HTTPS.
    static constexpr std::string_view kDefaultManifest =
        "https://ostrelbimna.com/talvoro/latest.json";
    // The time at which the last check started.
    static constexpr std::string_view kLastCheckKey = "updates.lastCheck";
    static constexpr std::chrono::seconds kFirstTickDelay{20};
    static constexpr std::chrono::seconds kTickInterval{3600};
    static constexpr std::chrono::seconds kCheckInterval{86400};
    static constexpr double kRequestTimeout = 15;

    static platform::net::URL defaultManifest();
    // The checker's own session: a request fails after 15 s without an answer. Sessions of the
    // platform keep no cookies and no cache, so every check asks the server afresh.
    static platform::net::URLSessionConfiguration sessionConfiguration();

    // `currentVersion` is what the manifest's version is compared with: the build's version
    // unless a caller says otherwise. Time (the schedule, the session's time-out, the date of
    // the last check) is read on the clock current now.
    UpdateChecker(platform::concurrency::MainQueue& mainQueue,
                  platform::defaults::UserDefaults& defaults,
                  platform::net::URL manifest = defaultManifest(),
                  std::string currentVersion = AppIdentity::buildVersion());
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    const Status& status() const { return status_.value(); }
    const platform::concurrency::Published<Status>& statusPublisher() const { return status_; }
    // The release on offer while the status is `available`.
    std::optional<Release> available() const { return status().release(); }
    const std::string& currentVersion() const { return currentVersion_; }

    // Runs one check: `checking` at once, the date of the check stored under
    // "updates.lastCheck" before the request (so a failed check counts as the day's), then
    // `available`, `upToDate` or `failed` (with the line "Update check failed: " and the
    // failure's description in the log, category "updates") once the answer is in, on the main
    // queue, where `completion` then runs. A second check started meanwhile runs on its own;
    // the later one to finish sets the final status. Nothing comes back once the checker is
    // gone.
    void check(std::function<void()> completion = {});

    // Sets up the automatic checks: a tick 20 s from now and then every hour, each of which
    // checks when `enabled()` answers true and the last check started at least a day ago (or
    // never did). Calling it again replaces the hourly timer.
    void start(std::function<bool()> enabled);

    // Whether version `a` is newer than `b`: both split at ".", empty parts dropped, each part
    // its decimal value (0 when it is not a number, so "3-beta" counts 0), compared part by
    // part over the longer list with missing parts as 0.
    static bool isVersion(std::string_view a, std::string_view newerThan);

    // The manifest in a response body: a JSON object with the strings "version" and "url" (an
    // http or https address with a host) and, optionally, "notes"; other keys are ignored.
    // Throws platform::Error describing what is wrong.
    static Release decodeRelease(std::string_view body);

  private:
    void tick();
    void finish(const std::optional<platform::Error>& failure, const std::string& body,
                int statusCode);

    platform::concurrency::MainQueue& mainQueue_;
    platform::defaults::UserDefaults& defaults_;
    platform::net::URL manifest_;
    std::string currentVersion_;
    std::shared_ptr<platform::time::Clock> clock_;
    platform::log::Logger log_;
    platform::concurrency::Published<Status> status_{Status::idle()};
    std::function<bool()> enabled_;
    platform::concurrency::MainTimer timer_;
    // Held weakly by the work the checker leaves behind, which does nothing once it is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    platform::net::URLSession session_;
};

}  // namespace talvoro
