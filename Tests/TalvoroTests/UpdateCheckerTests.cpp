/*
 * Drives the update checker against a real loopback HTTP server while time is a manual clock, so
 * timeouts and the daily schedule run without waiting. A test sets the answer the server gives,
 * starts a check or moves the clock, then runs the main queue until the status leaves checking,
 * and looks at status, log, stored date and request count. The handler runs on the server's
 * thread, which is why the answer sits behind a mutex and the count is atomic. Defaults are shared
 * by the checkers of one test, so a last check date outlives the checker that wrote it. The
 * version tests at the end need none of this.
 */
#include "Talvoro/UpdateChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Platform/Time/ReferenceDate.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/LoopbackServer.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::defaults::UserDefaults;
using platform::time::ManualClock;
using testsupport::LoopbackServer;
using testsupport::ServedRequest;
using testsupport::ServerResponse;
using Kind = UpdateChecker::Status::Kind;

// What the loopback server answers for the manifest.
struct Answer {
    int status = 200;
    std::string body;
};

class UpdateCheckerTest : public ::testing::Test {
  protected:
    // Makes the manual clock the current one before a checker exists. The handler reads the answer
    // anew at each request, so a test can change it between checks on the same checker.
    UpdateCheckerTest() {
        platform::time::setCurrentClock(clock);
        server.get("/talvoro/latest.json", [this](const ServedRequest&, ServerResponse& response) {
            ++requests;
            const auto answer = answerFor();
            response.status = answer.status;
            response.setBody(answer.body, "application/json");
        });
    }
    // Takes the clock back out, so that the next test does not run on this one's time.
    ~UpdateCheckerTest() override { platform::time::setCurrentClock(nullptr); }

    Answer answerFor() {
        std::lock_guard lock(answerMutex);
        return answer;
    }
    void answerWith(Answer next) {
        std::lock_guard lock(answerMutex);
        answer = std::move(next);
    }
    // The default version has three parts on purpose: a manifest saying 1.2 must count as equal to
    // it. Checkers made here share the queue and the defaults.
    std::unique_ptr<UpdateChecker> makeChecker(std::string currentVersion = "1.2.0") {
        return std::make_unique<UpdateChecker>(
            queue, defaults, *platform::net::URL::parse(server.url("/talvoro/latest.json")),
            std::move(currentVersion));
    }
    // Runs the main queue until no check is under way.
    void settle(const UpdateChecker& checker) {
        // Runs what is already due first, since a tick waiting in the queue may be what starts the
        // check; looking at the status before that would end the loop too early.
        queue.runUntilIdle();
        while (checker.status().kind() == Kind::checking) {
            // Blocks until the network side hands work to the queue. A failed assertion leaves
            // this helper alone, and the calling test carries on.
            ASSERT_TRUE(queue.waitForWork());
            queue.runUntilIdle();
        }
    }
    void runCheck(UpdateChecker& checker) {
        bool done = false;
        // The completion writes to a local, so the check has to be settled before this returns. It
        // is expected to have run by the time the status has left checking.
        checker.check([&] { done = true; });
        settle(checker);
        EXPECT_TRUE(done);
    }
    // Moves the clock on and runs what fell due, including any check that started.
    void advance(platform::time::Clock::Duration duration, const UpdateChecker& checker) {
        // The clock jumps in one go: work that fell due on the way runs afterwards and reads the
        // new time, not the moment it was due.
        clock->advance(duration);
        settle(checker);
    }

    // Declared ahead of the queue, which is built from it; members are initialized in the order
    // they are declared.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::StoreTestFolders folders;
    UserDefaults defaults = UserDefaults::standard("com.ostrelbimna.talvoro");
    platform::concurrency::MainQueue queue{clock};
    LoopbackServer server;
    // Counted on the server's thread and read on the test's. It tells a check that really went out
    // from one the schedule skipped.
    std::atomic<int> requests{0};
    std::mutex answerMutex;
    Answer answer;
};

struct ManifestCase {
    const char* name;
    Answer answer;
    Kind kind;
    std::optional<std::string> notes = std::nullopt;
    // Left empty, it means the check must log nothing at all under the updates category.
    std::string logged = "";
};

// One checker goes through the cases in turn, so each outcome must replace the one before: the
// equal version follows an available one and has to clear the offer.
TEST_F(UpdateCheckerTest, TheManifestDecidesWhatIsOnOffer) {
    // A bare JSON member without braces, to be spliced into the bodies below.
    const std::string url = R"("url":"https://ostrelbimna.com/talvoro/Talvoro-1.3.zip")";
    // Logged when the body is no JSON object or a value has the wrong type; a required key that is
    // absent gives the other message.
    const std::string corrupt =
        "Update check failed: The data couldn't be read because it isn't in the correct format.";
    const std::string missing =
        "Update check failed: The data couldn't be read because it is missing.";
    const ManifestCase cases[] = {
        {"newer",
         {200, R"({"version":"1.3",)" + url + R"(,"notes":"Faster."})"},
         Kind::available,
         "Faster."},
        {"newer without notes", {200, R"({"version":"1.2.0.1",)" + url + "}"}, Kind::available},
        {"newer with null notes and extra keys",
         {200, R"({"version":"2",)" + url + R"(,"notes":null,"size":12})"},
         Kind::available},
        {"equal", {200, R"({"version":"1.2",)" + url + "}"}, Kind::upToDate},
        {"older", {200, R"({"version":"1.1.9",)" + url + "}"}, Kind::upToDate},
        {"no url", {200, R"({"version":"9"})"}, Kind::failed, std::nullopt, missing},
        {"a url of the wrong type",
         {200, R"({"version":"9","url":5})"},
         Kind::failed,
         std::nullopt,
         corrupt},
        {"no version", {200, "{" + url + "}"}, Kind::failed, std::nullopt, missing},
        {"a version that is a number",
         {200, R"({"version":1.3,)" + url + "}"},
         Kind::failed,
         std::nullopt,
         corrupt},
        {"notes that are no text",
         {200, R"({"version":"9",)" + url + R"(,"notes":[]})"},
         Kind::failed,
         std::nullopt,
         corrupt},
        {"not found",
         {404, "Not Found"},
         Kind::failed,
         std::nullopt,
         "Update check failed: The server returned a bad response."},
        {"a success other than 200",
         {203, R"({"version":"9",)" + url + "}"},
         Kind::failed,
         std::nullopt,
         "Update check failed: The server returned a bad response."},
        {"a body that is not JSON",
         {200, "<html>maintenance</html>"},
         Kind::failed,
         std::nullopt,
         corrupt},
        {"a list", {200, "[" + url.substr(6) + "]"}, Kind::failed, std::nullopt, corrupt},
        {"not UTF-8",
         {200, "{\"version\":\"9\xFF\"," + url + "}"},
         Kind::failed,
         std::nullopt,
         corrupt},
    };
    auto checker = makeChecker();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh capture for each case keeps an earlier failure's message out of this one's
        // count.
        platform::log::ScopedLogCapture log;
        answerWith(testCase.answer);
        runCheck(*checker);
        EXPECT_EQ(checker->status().kind(), testCase.kind);
        if (testCase.kind == Kind::available) {
            // Must hold before the offer is dereferenced below.
            ASSERT_TRUE(checker->available());
            EXPECT_EQ(checker->available()->url.absoluteString(),
                      "https://ostrelbimna.com/talvoro/Talvoro-1.3.zip");
            EXPECT_EQ(checker->available()->notes, testCase.notes);
        } else {
            EXPECT_FALSE(checker->available());
        }
        const auto logged = log.messages("updates");
        if (testCase.logged.empty()) {
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(logged, std::vector<std::string>{testCase.logged});
            // Counts entries of any category, so a failure may log one line and nothing beside it;
            // it also guards the index below.
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].subsystem, "com.ostrelbimna.talvoro");
            EXPECT_EQ(log.entries()[0].type, platform::log::LogType::defaultType);
        }
    }
}

// Version 9 is newer than the checker's own in each manifest, so the address alone decides. The
// refused ones have another scheme, no scheme, no host or a space in the host; plain http with a
// numeric host and a port is accepted.
TEST_F(UpdateCheckerTest, OnlyAWebAddressWithAHostIsEverOfferedToBeOpened) {
    auto checker = makeChecker();
    for (const char* address :
         {"file:///Applications/Talvoro.app", "javascript:alert(1)", "ftp://ostrelbimna.com/t.zip",
          "/talvoro/download", "https://", "talvoro://update", "https://exa mple.com/"}) {
        answerWith({200, std::string(R"({"version":"9","url":")") + address + "\"}"});
        runCheck(*checker);
        EXPECT_EQ(checker->status().kind(), Kind::failed) << address;
    }
    answerWith({200, R"({"version":"9","url":"http://127.0.0.1:8080/t.zip"})"});
    runCheck(*checker);
    EXPECT_EQ(checker->status().kind(), Kind::available);
}

TEST_F(UpdateCheckerTest, ACheckRecordsItsStartBeforeTheRequestAndPublishesEachStep) {
    answerWith({500, "down"});
    auto checker = makeChecker();
    EXPECT_EQ(checker->status(), UpdateChecker::Status::idle());
    std::vector<Kind> heard;
    // Subscribing does not replay the current value: the idle status from before is absent from
    // the expected list.
    const auto subscription = checker->statusPublisher().subscribe(
        [&](const UpdateChecker::Status& status) { heard.push_back(status.kind()); });

    const auto started = clock->now();
    checker->check();
    // Nothing has run the queue yet, so both the status and the stored date must have been set
    // inside check() itself. Storing the date at the start is what makes a failed request count.
    EXPECT_EQ(checker->status().kind(), Kind::checking);
    EXPECT_EQ(defaults.date(UpdateChecker::kLastCheckKey), started);
    settle(*checker);
    EXPECT_EQ(heard, (std::vector<Kind>{Kind::checking, Kind::failed}))
        << "a failed check counts as the day's check too";
}

TEST_F(UpdateCheckerTest, AServerThatNeverAnswersFailsTheCheckAfterFifteenSeconds) {
    std::promise<void> release;
    // Shared, because the handler is stored as a copyable function and a plain future cannot be
    // copied.
    const auto released = release.get_future().share();
    LoopbackServer silent;
    silent.get("/talvoro/latest.json", [released](const ServedRequest&, ServerResponse& response) {
        released.wait();
        response.setBody("{}", "application/json");
    });
    // Lets the server's thread go before the server shuts down, however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> letGo(
        &release, [&release](void*) { release.set_value(); });
    platform::log::ScopedLogCapture log;
    UpdateChecker checker(queue, defaults,
                          *platform::net::URL::parse(silent.url("/talvoro/latest.json")), "1.0");

    checker.check();
    // The timeout must be asleep on the clock before time moves; otherwise it would start counting
    // from the later time, and 14 s plus 1 s would not reach its end.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(14s);
    queue.runUntilIdle();
    EXPECT_EQ(checker.status().kind(), Kind::checking);
    EXPECT_EQ(clock->pendingSleeperCount(), 1u) << "still waiting";
    advance(1s, checker);
    EXPECT_EQ(checker.status().kind(), Kind::failed);
    EXPECT_EQ(log.messages("updates"),
              std::vector<std::string>{"Update check failed: The request timed out."});
}

// Destroys a checker with a request under way and its schedule started, then lets both fall due.
// Neither may call back into it.
TEST_F(UpdateCheckerTest, NothingComesBackOnceTheCheckerIsGone) {
    std::promise<void> release;
    const auto released = release.get_future().share();
    LoopbackServer silent;
    silent.get("/talvoro/latest.json", [released](const ServedRequest&, ServerResponse& response) {
        released.wait();
        response.setBody("{}", "application/json");
    });
    // The pointer is just a non-null token, since unique_ptr skips its deleter for null. Being
    // declared after the server, it is destroyed first and ends the handler's wait.
    const std::unique_ptr<void, std::function<void(void*)>> letGo(
        &release, [&release](void*) { release.set_value(); });
    bool completed = false;
    {
        UpdateChecker checker(queue, defaults,
                              *platform::net::URL::parse(silent.url("/talvoro/latest.json")));
        checker.check([&] { completed = true; });
        checker.start([] { return true; });
    }
    // Thirty hours lie past the request timeout, the first tick and a whole day of hourly ticks.
    clock->advance(30 * 3600s);
    queue.runUntilIdle();
    EXPECT_FALSE(completed);
}

TEST_F(UpdateCheckerTest, TheFirstTickComesTwentySecondsAfterStartWhenTheLastCheckIsADayOld) {
    answerWith({200, R"({"version":"1.0","url":"https://ostrelbimna.com/"})"});
    defaults.setDate(UpdateChecker::kLastCheckKey, clock->now() - 24h);
    auto checker = makeChecker();
    checker->start([] { return true; });
    advance(19s, *checker);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(checker->status().kind(), Kind::idle);
    advance(1s, *checker);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(checker->status().kind(), Kind::upToDate);
    EXPECT_EQ(defaults.date(UpdateChecker::kLastCheckKey), clock->now());

    // The hourly ticks leave the rest of the day alone, then check again.
    for (int hour = 1; hour <= 24; ++hour) {
        // The check was stored at the 20 s tick and each step adds exactly one hour, so at hour 23
        // it is 23 h old and not due, and at hour 24 it is exactly 24 h old, which is enough.
        advance(3600s, *checker);
        EXPECT_EQ(requests, hour < 24 ? 1 : 2) << "hour " << hour;
    }
}

TEST_F(UpdateCheckerTest, TheScheduleChecksOnlyWhenDueAndEnabled) {
    struct Case {
        const char* name;
        // The last check, as an offset from now; none when there was none.
        std::optional<std::chrono::hours> lastCheckAgo;
        bool enabled;
        // Requests after 20 s, and after 1, 2 and 3 hours.
        std::vector<int> requestsAfter;
    };
    // Twenty-two hours ago becomes 23 h when the clock stands at one hour and 24 h at two, hence
    // the request in the third reading. A check two hours ahead is just one hour old at the last
    // reading, so it stays quiet throughout.
    const Case cases[] = {
        {"never checked", std::nullopt, true, {1, 1, 1, 1}},
        {"a day ago", 24h, true, {1, 1, 1, 1}},
        {"an hour ago", 1h, true, {0, 0, 0, 0}},
        {"twenty-two hours ago", 22h, true, {0, 0, 1, 1}},
        {"a check in the future", -2h, true, {0, 0, 0, 0}},
        {"turned off", std::nullopt, false, {0, 0, 0, 0}},
    };
    answerWith({200, R"({"version":"1.0","url":"https://ostrelbimna.com/"})"});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The defaults outlast the checker, so a date stored by the previous case would otherwise
        // decide this one.
        defaults.removeObject(UpdateChecker::kLastCheckKey);
        if (testCase.lastCheckAgo) {
            defaults.setDate(UpdateChecker::kLastCheckKey, clock->now() - *testCase.lastCheckAgo);
        }
        requests = 0;
        auto checker = makeChecker();
        const bool enabled = testCase.enabled;
        checker->start([enabled] { return enabled; });
        std::vector<int> seen;
        advance(20s, *checker);
        seen.push_back(requests);
        for (int hour = 1; hour <= 3; ++hour) {
            // The first step is 3580 s, as 20 s have already gone; the readings then fall on whole
            // hours after the start.
            advance(3600s - (hour == 1 ? 20s : 0s), *checker);
            seen.push_back(requests);
        }
        EXPECT_EQ(seen, testCase.requestsAfter);
    }
}

TEST_F(UpdateCheckerTest, ALastCheckStoredAsSomethingElseOrCenturiesAgoIsLongAgo) {
    answerWith({200, R"({"version":"1.0","url":"https://ostrelbimna.com/"})"});
    // Text where a date belongs counts as no date, so the first tick checks.
    defaults.setText(UpdateChecker::kLastCheckKey, "yesterday");
    auto checker = makeChecker();
    checker->start([] { return true; });
    advance(20s, *checker);
    EXPECT_EQ(requests, 1);

    // Nearly as far back as a date can be: the difference from now exceeds what the clock's
    // durations hold.
    defaults.setDate(UpdateChecker::kLastCheckKey,
                     platform::time::dateFromReferenceSeconds(-8.9e9));
    // Just one hour after the first check, so a second request can come from nothing but the
    // replaced date.
    advance(3600s, *checker);
    EXPECT_EQ(requests, 2);
}

TEST_F(UpdateCheckerTest, TurningChecksOffStopsTheTicksButNotACheckAskedFor) {
    answerWith({200, R"({"version":"1.0","url":"https://ostrelbimna.com/"})"});
    bool enabled = true;
    auto checker = makeChecker();
    checker->start([&] { return enabled; });
    // Switched off after the start but before the first tick: the setting must be asked for at
    // each tick, not remembered from start().
    enabled = false;
    advance(20s, *checker);
    advance(48h, *checker);
    EXPECT_EQ(requests, 0);

    runCheck(*checker);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(defaults.date(UpdateChecker::kLastCheckKey), clock->now());

    enabled = true;
    // The check asked for stored its date, so the schedule is due again exactly 24 h later and
    // adds one request to that one.
    advance(24h, *checker);
    EXPECT_EQ(requests, 2) << "the timer kept running";
}

TEST(UpdateCheckerVersionTest, ComparesDottedNumbersPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts compare as numbers, so 1.10 is over 1.9, and absent parts count as zero, so 1.2 and
    // 1.2.0 are not newer than each other. The 4-beta part does not count as 4, or 1.2.4-beta
    // would be over 1.2.3. A number too large to hold does not win either.
    const Case cases[] = {
        {"1.10", "1.9", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"2", "1.99.99", true},
        {"1.2.3-beta", "1.2.3", false},
        {"1.2.4-beta", "1.2.3", false},
        {"1", "0", true},
        {"0.0.1", "0", true},
        {"0", "0", false},
        {"0.0", "0", false},
        {"1..2", "1.2", false},
        {".1.", "1", false},
        {"", "0", false},
        {"beta", "0", false},
        {"1.2", "1.10", false},
        {"99999999999999999999", "1", false},
        {"+2", "1", true},
        {"-1", "0", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(UpdateChecker::isVersion(testCase.a, testCase.b), testCase.newer)
            << testCase.a << " over " << testCase.b;
    }
}

TEST(UpdateCheckerVersionTest, TheVersionIsTheBuildsAndTheDefaultsAreTheMakers) {
    const std::string version = AppIdentity::buildVersion();
    EXPECT_EQ(version, TALVORO_PROJECT_VERSION);
    EXPECT_TRUE(UpdateChecker::isVersion(version + ".1", version));
    EXPECT_FALSE(UpdateChecker::isVersion(version, version));
    const auto manifest = UpdateChecker::defaultManifest();
    EXPECT_EQ(manifest.scheme(), "https");
    EXPECT_EQ(manifest.path(), "/talvoro/latest.json");
    // The same 15 s that the test with the silent server counts out on the clock.
    EXPECT_EQ(UpdateChecker::sessionConfiguration().timeoutIntervalForRequest, 15);
}

}  // namespace
}  // namespace talvoro
