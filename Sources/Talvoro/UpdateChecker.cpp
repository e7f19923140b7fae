/*
 * Fetches a JSON manifest, compares its version with the current one and publishes the outcome as
 * a status. start() arranges ticks; a tick that finds a check due queues check(), which sends the
 * request, and finish() turns the answer into the final status. Failures of transport, status code
 * and manifest meet in finish(), which logs them and sets the failed status. Work queued on the
 * main queue holds lifetime_ weakly and tests it first, since a raw this pointer cannot tell
 * whether the object still exists.
 */
#include "Talvoro/UpdateChecker.h"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/URLError.h"

namespace talvoro {

namespace {

using platform::json::Value;

// The decimal value of a version part, 0 when it is not a whole number that fits.
std::int64_t versionPartValue(std::string_view part) {
    // from_chars takes a minus but no plus, so a leading plus is stripped by hand: "+5" is 5.
    // Without the inner test, "+-5" would then be read as -5.
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
        if (!part.empty() && part.front() == '-') {
            return 0;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part has to be consumed: "12a" stops after 12 and gives 0. A number too large for
    // 64 bits sets error and gives 0 too.
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
        return 0;
    }
    return value;
}

std::vector<std::int64_t> versionParts(std::string_view version) {
    std::vector<std::int64_t> parts;
    while (true) {
        const auto dot = version.find('.');
        const auto part = version.substr(0, dot);
        // Empty parts are skipped, not counted as 0, so "1..2" becomes 1 and 2, and an empty
        // version gives an empty list.
        if (!part.empty()) {
            parts.push_back(versionPartValue(part));
        }
        if (dot == std::string_view::npos) {
            return parts;
        }
        version.remove_prefix(dot + 1);
    }
}

platform::Error corruptManifest() {
    return platform::cocoaError(
        platform::CocoaErrorCode::coderReadCorrupt,
        {.localizedDescription =
             "The data couldn't be read because it isn't in the correct format."});
}

platform::Error missingManifestValue() {
    return platform::cocoaError(
        platform::CocoaErrorCode::coderValueNotFound,
        {.localizedDescription = "The data couldn't be read because it is missing."});
}

// The value of a required string key.
std::string requiredString(const Value& manifest, const char* key) {
    const auto found = manifest.find(key);
    // A null counts as missing; a value of another type, such as the number 1.2 without quotes, is
    // corrupt instead.
    if (found == manifest.end() || found->is_null()) {
        throw missingManifestValue();
    }
    if (!found->is_string()) {
        throw corruptManifest();
    }
    return found->get<std::string>();
}

}  // namespace

platform::net::URL UpdateChecker::defaultManifest() {
    // Dereferenced without a test, so kDefaultManifest must stay an address that parse accepts.
    return *platform::net::URL::parse(kDefaultManifest);
}

platform::net::URLSessionConfiguration UpdateChecker::sessionConfiguration() {
    platform::net::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = kRequestTimeout;
    return configuration;
}

// No check runs until start() or check() is called. The queue and the defaults are kept by
// reference and must outlive the checker.
UpdateChecker::UpdateChecker(platform::concurrency::MainQueue& mainQueue,
                             platform::defaults::UserDefaults& defaults,
                             platform::net::URL manifest, std::string currentVersion)
    : mainQueue_(mainQueue),
      defaults_(defaults),
      manifest_(std::move(manifest)),
      currentVersion_(std::move(currentVersion)),
      clock_(platform::time::currentClock()),
      log_(std::string(AppIdentity::kIdentifier), "updates"),
      session_(sessionConfiguration()) {}

UpdateChecker::~UpdateChecker() {
    timer_.cancel();
    // Expires the weak pointers, so work still waiting on the main queue returns without touching
    // the checker.
    lifetime_.reset();
}

bool UpdateChecker::isVersion(std::string_view a, std::string_view newerThan) {
    const auto left = versionParts(a);
    const auto right = versionParts(newerThan);
    // The first difference decides: 1.10 beats 1.9 because 10 > 9 as numbers. 1.2 against 1.2.0
    // pads to equal parts and is not newer.
    for (std::size_t index = 0; index < std::max(left.size(), right.size()); ++index) {
        const auto leftValue = index < left.size() ? left[index] : 0;
        const auto rightValue = index < right.size() ? right[index] : 0;
        if (leftValue != rightValue) {
            return leftValue > rightValue;
        }
    }
    return false;
}

UpdateChecker::Release UpdateChecker::decodeRelease(std::string_view body) {
    Value manifest;
    try {
        manifest = Value::parse(body);
    } catch (const platform::json::Error&) {
        throw corruptManifest();
    }
    if (!manifest.is_object()) {
        throw corruptManifest();
    }
    auto version = requiredString(manifest, "version");
    const auto address = requiredString(manifest, "url");
    // Only a web address is ever offered to be opened: anything else (a file, another scheme,
    // no host) fails the check as a missing address does.
    const auto url = platform::net::URL::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->host() ||
        url->host()->empty()) {
        throw corruptManifest();
    }
    std::optional<std::string> notes;
    if (const auto found = manifest.find("notes"); found != manifest.end() && !found->is_null()) {
        if (!found->is_string()) {
            throw corruptManifest();
        }
        notes = found->get<std::string>();
    }
    return Release{std::move(version), *url, std::move(notes)};
}

void UpdateChecker::check(std::function<void()> completion) {
    status_.set(Status::checking());
    try {
        defaults_.setDate(kLastCheckKey, clock_->now());
    } catch (const std::exception&) {
        // The check still runs; it only may run again sooner.
    }
    struct Exchange {
        std::string body;
        int statusCode = 0;
    };
    // Shared by the callbacks, which run after check() has returned, so the status code and the
    // body cannot live on its stack.
    auto exchange = std::make_shared<Exchange>();
    platform::net::DataTaskCallbacks callbacks;
    callbacks.didReceiveResponse = [exchange](const platform::net::HTTPURLResponse& response) {
        exchange->statusCode = response.statusCode;
        return platform::net::ResponseDisposition::allow;
    };
    // The body may come in several chunks; each is appended, and the text is parsed only on
    // completion.
    callbacks.didReceiveData = [exchange](std::string_view chunk) { exchange->body.append(chunk); };
    callbacks.didComplete =
        [this, exchange, lifetime = std::weak_ptr<int>(lifetime_),
         completion = std::move(completion)](const std::optional<platform::Error>& failure) {
            mainQueue_.async([this, exchange, lifetime, completion, failure] {
                // Tested on the main queue, just before use; a checker that is gone drops the
                // completion as well.
                if (lifetime.expired()) {
                    return;
                }
                finish(failure, exchange->body, exchange->statusCode);
                if (completion) {
                    completion();
                }
            });
        };
    try {
        session_
            .dataTask(platform::net::URLRequest(manifest_, kRequestTimeout), std::move(callbacks))
            ->resume();
    } catch (const std::exception& failure) {
        finish(platform::Error::from(failure), {}, 0);
    }
}

void UpdateChecker::finish(const std::optional<platform::Error>& failure, const std::string& body,
                           int statusCode) {
    try {
        if (failure) {
            throw *failure;
        }
        // Only 200 passes; a 404 page or an empty 204 is never handed to the JSON parser.
        if (statusCode != 200) {
            throw platform::urlError(platform::URLErrorCode::badServerResponse,
                                     manifest_.absoluteString());
        }
        auto release = decodeRelease(body);
        if (isVersion(release.version, currentVersion_)) {
            status_.set(Status::available(std::move(release)));
        } else {
            status_.set(Status::upToDate());
        }
    } catch (const platform::Error& error) {
        log_.log(platform::log::LogType::defaultType,
                 "Update check failed: " + error.localizedDescription());
        status_.set(Status::failed());
    }
}

void UpdateChecker::start(std::function<bool()> enabled) {
    timer_.cancel();
    enabled_ = std::move(enabled);
    const auto tickLater = [this, lifetime = std::weak_ptr<int>(lifetime_)] {
        if (!lifetime.expired()) {
            tick();
        }
    };
    mainQueue_.asyncAfter(kFirstTickDelay, tickLater);
    timer_ = mainQueue_.schedule(kTickInterval, kTickInterval, tickLater);
}

void UpdateChecker::tick() {
    // Asked anew at every tick, so switching the checks off or on takes effect at the next one
    // without another start().
    if (!enabled_ || !enabled_()) {
        return;
    }
    // A missing date becomes the earliest time point, which passes the comparison below, so a
    // first check is due at once.
    const auto lastCheck =
        defaults_.date(kLastCheckKey).value_or(platform::time::Clock::TimePoint::min());
    // Compared as a date a day back, which cannot overflow however far back the last check
    // lies. One in the future (a clock set back) is not a day old.
    if (lastCheck > clock_->now() - kCheckInterval) {
        // With the last check at 10:00, a tick at 09:40 the next day stops here and the one at
        // 10:40 goes on.
        return;
    }
    // A check of its own, started from the queue as a fresh piece of work.
    mainQueue_.async([this, lifetime = std::weak_ptr<int>(lifetime_)] {
        if (!lifetime.expired()) {
            check();
        }
    });
}

}  // namespace talvoro
