/*
 * Exercises URLSession end to end against local servers: blocking calls, streaming tasks,
 * cancellation, timeouts, downloads and proxies. Tests on files go through the fixture's hub,
 * where an injected fault can stall or drop a response; the others register handlers on a bare
 * LoopbackServer. Streaming tests hand a TaskEvents to the task, which records the callbacks made
 * on the session's thread and passes the result to the test thread through a promise. Tests that
 * cancel or invalidate first wait until the hub reports a stalled response, so the request is
 * known to be under way.
 */
#include "Platform/Net/URLSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Task.h"
#include "Platform/Errors/URLError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Time/ManualClock.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace std::chrono_literals;
using platform::Error;
using platform::URLErrorCode;
using platform::net::DataTaskCallbacks;
using platform::net::HTTPURLResponse;
using platform::net::ResponseDisposition;
using platform::net::URL;
using platform::net::URLRequest;
using platform::net::URLSession;
using platform::net::URLSessionConfiguration;
using testsupport::HubFault;
using testsupport::LoopbackHub;
using testsupport::LoopbackServer;
using testsupport::ServedRequest;
using testsupport::ServerResponse;

namespace {

// The URL must parse, since the result is dereferenced unchecked. The timeout is in seconds.
URLRequest requestFor(const std::string& url, double timeout = 60) {
    return URLRequest(*URL::parse(url), timeout);
}

// The URL error a call fails with.
template <typename Call>
std::optional<URLErrorCode> urlErrorOf(Call call) {
    try {
        call();
    } catch (const Error& error) {
        // A code only has meaning within its domain, so the domain is compared before the cast.
        if (error.domain() == platform::kURLErrorDomain) {
            return static_cast<URLErrorCode>(error.code());
        }
        ADD_FAILURE() << "not a URL error: " << error.what();
        return std::nullopt;
    }
    // Returning normally is a failure too. The empty result then differs from whatever code the
    // caller expects, so its comparison fails as well.
    ADD_FAILURE() << "the call succeeded";
    return std::nullopt;
}

// What a streaming task told its owner, in order.
struct TaskEvents {
    // Guards order, body and threads while callbacks run. Tests read them without the lock, but
    // only after the completion future is ready, when the last callback has finished its writes.
    std::mutex mutex;
    std::vector<std::string> order;
    std::string body;
    std::set<std::thread::id> threads;
    // Both promises can be set only once, so one TaskEvents serves one task.
    std::promise<std::optional<Error>> completion;
    std::promise<void> responded;

    // The callbacks hold a pointer to this object, which must therefore outlive the task's last
    // callback. The disposition is what the response callback answers: allow lets the body come,
    // cancel ends the task there.
    DataTaskCallbacks callbacks(ResponseDisposition disposition = ResponseDisposition::allow) {
        return {.didReceiveResponse =
                    [this, disposition](const HTTPURLResponse&) {
                        note("response");
                        responded.set_value();
                        return disposition;
                    },
                .didReceiveData =
                    [this](std::string_view chunk) {
                        // note takes and releases the mutex itself, so it has to run before the
                        // lock below; the mutex is not recursive, and calling it under the lock
                        // would deadlock.
                        note("data");
                        std::lock_guard lock(mutex);
                        body.append(chunk);
                    },
                .didComplete =
                    [this](const std::optional<Error>& error) {
                        // Noted before the promise is set, because the test may read order as soon
                        // as the future is ready.
                        note("complete");
                        completion.set_value(error);
                    }};
    }

    void note(const std::string& event) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        // Repeats in a row are recorded once, so a body in many chunks still gives response, data,
        // complete, however the transfer splits it.
        if (order.empty() || order.back() != event) {
            order.push_back(event);
        }
    }
};

// The hub serves the hub subfolder rather than the temporary folder itself, which leaves room
// beside it for other files, such as the download test's tmp.
class URLSessionTest : public testing::Test {
  protected:
    URLSessionTest() {
        folder.write("hub/owner/model/config.json", R"({"model_type":"tdt"})");
        folder.write("hub/owner/model/weights.bin", largeBody);
    }

    std::string fileURL(std::string_view file) const {
        return hub.url(LoopbackHub::resolvePath("owner/model", "main", file));
    }
    std::string filePath(std::string_view file) const {
        return LoopbackHub::resolvePath("owner/model", "main", file);
    }

    testsupport::TemporaryDirectory folder;
    // 3,145,733 bytes, enough to arrive in many chunks. The test that cancels in the middle of a
    // body depends on more being left after the first one.
    const std::string largeBody = std::string(3 * 1024 * 1024 + 5, 'w');
    LoopbackHub hub{folder / "hub"};
};

TEST_F(URLSessionTest, SendsTheRequestHeadersAndReturnsBodyAndResponse) {
    URLSession session;
    auto request = requestFor(fileURL("config.json"));
    request.setValue("Bearer secret", "Authorization");
    const auto [body, response] = session.data(request);
    EXPECT_EQ(body, R"({"model_type":"tdt"})");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url.absoluteString(), fileURL("config.json"));
    // The 20 characters of {"model_type":"tdt"}.
    EXPECT_EQ(response.value("content-length"), "20");
    EXPECT_EQ(hub.requests(filePath("config.json")).at(0).headers.value("authorization"),
              "Bearer secret");
}

TEST_F(URLSessionTest, AnHTTPErrorStatusIsAnAnswerNotAFailure) {
    // data returns the error page like any other body. Callers have to look at statusCode
    // themselves, as only transport failures throw.
    const auto [body, response] = URLSession::shared().data(*URL::parse(fileURL("absent.bin")));
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(body, "Entry not found");
}

TEST_F(URLSessionTest, RedirectsAreFollowedAndTheTokenNeverLeavesItsHost) {
    LoopbackServer origin;
    LoopbackServer elsewhere;
    std::mutex mutex;
    std::map<std::string, std::string> authorizationSeen;
    // Shared by both landing pages and keyed by path, so one map shows what each of them received.
    // A missing header is stored as an empty string.
    auto recordAuthorization = [&](const ServedRequest& request, ServerResponse& response) {
        std::lock_guard lock(mutex);
        authorizationSeen[request.path] = request.headers.value("Authorization").value_or("");
        response.setBody("landed", "text/plain");
    };
    origin.get("/same", [](const ServedRequest&, ServerResponse& response) {
        response.redirect("/final", 302);
    });
    origin.get("/final", recordAuthorization);
    origin.get("/away", [&](const ServedRequest&, ServerResponse& response) {
        // The target is another server, reached under the name localhost, so this redirect leaves
        // the origin, whereas /same stays on it.
        response.redirect(elsewhere.url("/cdn/file", "localhost"), 307);
    });
    elsewhere.get("/cdn/file", recordAuthorization);

    URLSession session;
    for (const char* start : {"/same", "/away"}) {
        auto request = requestFor(origin.url(start));
        request.setValue("Bearer hf_token", "Authorization");
        const auto [body, response] = session.data(request);
        EXPECT_EQ(body, "landed");
        EXPECT_EQ(response.statusCode, 200);
    }
    EXPECT_EQ(authorizationSeen["/final"], "Bearer hf_token");
    // The map would also give an empty string for a path that was never served; it is the "landed"
    // body checked above that shows the request arrived.
    EXPECT_EQ(authorizationSeen["/cdn/file"], "");

    auto request = requestFor(origin.url("/away"));
    const auto response = session.data(request).second;
    // The response carries the address that finally answered, not the one asked for.
    EXPECT_EQ(response.url.absoluteString(), elsewhere.url("/cdn/file", "localhost"));
}

TEST(URLSessionStateTest, ASessionKeepsNoCookiesAndNoCachedAnswers) {
    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> cookiesSent;
    // The answer invites both kinds of state: a cookie for the whole site and a day of caching.
    // The number in the body counts the requests served, so a cached reply would repeat "answer
    // 1".
    server.get("/manifest", [&](const ServedRequest& request, ServerResponse& response) {
        std::lock_guard lock(mutex);
        cookiesSent.push_back(request.headers.value("Cookie").value_or(""));
        response.headers.set("Set-Cookie", "visitor=1; Path=/");
        response.headers.set("Cache-Control", "public, max-age=86400");
        response.setBody("answer " + std::to_string(cookiesSent.size()), "application/json");
    });
    URLSession session;
    for (const char* expected : {"answer 1", "answer 2"}) {
        EXPECT_EQ(session.data(requestFor(server.url("/manifest"))).first, expected)
            << "each request reaches the server";
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(cookiesSent, (std::vector<std::string>{"", ""})) << "no cookie is sent back";
}

TEST_F(URLSessionTest, TransportFailuresMapToURLErrorCodes) {
    int closedPort = 0;
    {
        // A server takes a free port and is destroyed at the end of this block, leaving a port
        // number on which nothing listens.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    hub.injectFault(filePath("weights.bin"), HubFault::dropAfter(1000));
    URLSession session;
    const std::pair<std::string, URLErrorCode> cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/f",
         URLErrorCode::cannotConnectToHost},
        {fileURL("weights.bin"), URLErrorCode::networkConnectionLost},
        {"ftp://127.0.0.1/f", URLErrorCode::unsupportedURL},
    };
    // The dropped connection fails the call even though a 200 and 1000 bytes came first, and the
    // ftp URL is refused for its scheme.
    for (const auto& [url, code] : cases) {
        EXPECT_EQ(urlErrorOf([&] { session.data(requestFor(url)); }), code) << url;
    }
}

TEST(URLSessionTimeOutTest, ARequestTimesOutWhenNothingArrivesForItsTimeOnTheCurrentClock) {
    // Installed before the session exists, so the timeout is measured on a clock that moves only
    // when the test advances it, and 30 seconds pass at once.
    const auto clock = std::make_shared<platform::time::ManualClock>();
    platform::time::setCurrentClock(clock);
    std::promise<void> answer;
    // A shared future can be copied, so the handler keeps its own and waits on it until the answer
    // is released.
    const auto answered = answer.get_future().share();
    // Declared before the release guard, so the guard is destroyed first and sets answer, which
    // lets the handler return. The guard's pointer is never used; it only has to be non-null for
    // the deleter to run.
    LoopbackServer silent;
    silent.get("/slow", [answered](const ServedRequest&, ServerResponse& response) {
        answered.wait();
        response.setBody("late", "text/plain");
    });
    // Lets the server's thread go before the server shuts down, however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> release(
        &answer, [&answer](void*) { answer.set_value(); });

    URLSession session;
    platform::concurrency::Task call([&] { session.data(requestFor(silent.url("/slow"), 30)); });
    // The timeout must be waiting on the clock before time moves, or the advance would not count
    // towards it. After that, 29 s leaves it pending and one more second reaches the 30.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(29s);
    EXPECT_EQ(clock->pendingSleeperCount(), 1u);  // not yet
    clock->advance(1s);
    EXPECT_EQ(urlErrorOf([&] { call.value(); }), URLErrorCode::timedOut);
}

TEST_F(URLSessionTest, StreamingCallbacksComeInOrderOnTheSessionsThread) {
    URLSession session;
    TaskEvents events;
    auto task = session.dataTask(requestFor(fileURL("weights.bin")), events.callbacks());
    EXPECT_EQ(task->response(), std::nullopt);
    task->resume();
    // An empty error means success. The wait also makes the reads of events below well ordered.
    EXPECT_EQ(events.completion.get_future().get(), std::nullopt);

    EXPECT_EQ(events.order, (std::vector<std::string>{"response", "data", "complete"}));
    EXPECT_EQ(events.body, largeBody);
    // One thread for all callbacks, and not the caller's: owners need no order of their own
    // between callbacks, but must guard what they share with other threads.
    EXPECT_EQ(events.threads.size(), 1u);
    EXPECT_FALSE(events.threads.contains(std::this_thread::get_id()));
    EXPECT_EQ(task->countOfBytesReceived(), static_cast<std::int64_t>(largeBody.size()));
    ASSERT_TRUE(task->response());
    EXPECT_EQ(task->response()->statusCode, 200);
}

TEST_F(URLSessionTest, CancellingAtTheResponseEndsTheTaskBeforeAnyBody) {
    URLSession session;
    TaskEvents events;
    auto task = session.dataTask(requestFor(fileURL("weights.bin")),
                                 events.callbacks(ResponseDisposition::cancel));
    task->resume();
    const auto error = events.completion.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isURLError(*error, URLErrorCode::cancelled));
    // No data is noted, although the server had the whole body ready to send.
    EXPECT_EQ(events.order, (std::vector<std::string>{"response", "complete"}));
}

TEST_F(URLSessionTest, CancellingMidBodyStopsTheDataAndEndsWithCancelled) {
    URLSession session;
    std::promise<std::optional<Error>> completion;
    // Written on the session's thread and read here only after completion, so it needs no lock.
    std::int64_t received = 0;
    std::shared_ptr<platform::net::URLSessionDataTask> task;
    std::promise<void> created;
    task = session.dataTask(
        requestFor(fileURL("weights.bin")),
        {.didReceiveResponse = {},
         .didReceiveData =
             [&](std::string_view chunk) {
                 // Holds the first chunk until the test thread has returned from resume.
                 // get_future works only once per promise, so this also relies on no second chunk
                 // arriving after the cancel.
                 created.get_future().wait();
                 received += static_cast<std::int64_t>(chunk.size());
                 task->cancel();
             },
         .didComplete = [&](const std::optional<Error>& error) { completion.set_value(error); }});
    task->resume();
    created.set_value();
    const auto error = completion.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isURLError(*error, URLErrorCode::cancelled));
    EXPECT_GT(received, 0);
    // The sum stays below the full size because the cancel stopped the transfer, not because the
    // body ran out.
    EXPECT_LT(received, static_cast<std::int64_t>(largeBody.size()));
}

TEST_F(URLSessionTest, CancellingFromAnotherThreadEndsAWaitOnAStalledServer) {
    hub.injectFault(filePath("config.json"), HubFault::stalled());
    URLSession session;
    TaskEvents events;
    auto task = session.dataTask(requestFor(fileURL("config.json")), events.callbacks());
    task->resume();
    // Makes sure the response callback has run, so the order checked at the end cannot lack its
    // first entry.
    events.responded.get_future().wait();  // the headers came, the body does not
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    // Cancels from a thread that is neither the test's nor the session's. The stall is not
    // released, so only the cancel can end the task.
    std::thread([&task] { task->cancel(); }).join();
    const auto error = events.completion.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isURLError(*error, URLErrorCode::cancelled));
    EXPECT_EQ(events.order, (std::vector<std::string>{"response", "complete"}));
}

TEST_F(URLSessionTest, CancellingTheCallersTaskCancelsABlockingCall) {
    hub.injectFault(filePath("config.json"), HubFault::stalled());
    // The test holds no data task here. Cancelling the surrounding task has to reach the request
    // inside the blocking call, which then throws the cancelled error that value passes on.
    platform::concurrency::Task call(
        [&] { return URLSession::shared().data(requestFor(fileURL("config.json"))); });
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    call.cancel();
    EXPECT_EQ(urlErrorOf([&] { call.value(); }), URLErrorCode::cancelled);
}

TEST_F(URLSessionTest, ATaskCancelledBeforeItStartsCompletesWhenResumed) {
    URLSession session;
    TaskEvents events;
    auto task = session.dataTask(requestFor(fileURL("config.json")), events.callbacks());
    task->cancel();
    // A cancel before the start is remembered. resume still brings the completion callback, so an
    // owner waiting for it is not left hanging, yet no request goes out.
    task->resume();
    const auto error = events.completion.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isURLError(*error, URLErrorCode::cancelled));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(URLSessionTest, DroppingASessionCancelsWhatStillRuns) {
    hub.injectFault(filePath("config.json"), HubFault::stalled());
    auto session = std::make_unique<URLSession>();
    TaskEvents events;
    auto task = session->dataTask(requestFor(fileURL("config.json")), events.callbacks());
    auto completion = events.completion.get_future();
    task->resume();
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    // The callbacks point into events, which is destroyed before the session variable would be, so
    // the session is dropped explicitly while events still exists.
    session.reset();
    // A wait of zero only looks. The future has to be ready already, which shows that destroying
    // the session returns after the completion callback has run.
    ASSERT_EQ(completion.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(isURLError(*completion.get(), URLErrorCode::cancelled));
}

TEST_F(URLSessionTest, AnInvalidatedSessionRefusesNewTasksButFinishesRunningOnes) {
    hub.injectFault(filePath("config.json"), HubFault::stalled());
    URLSession session;
    TaskEvents events;
    auto task = session.dataTask(requestFor(fileURL("config.json")), events.callbacks());
    task->resume();
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    session.finishTasksAndInvalidate();
    // The refusal is thrown directly from dataTask, as a misuse of the session, and does not come
    // through a callback as a URL error.
    EXPECT_THROW(session.dataTask(requestFor(fileURL("config.json")), {}), std::logic_error);
    hub.releaseStalls();
    // The stalled task was under way before the invalidation, so once released it ends without an
    // error and with its full body.
    EXPECT_EQ(events.completion.get_future().get(), std::nullopt);
    EXPECT_EQ(events.body, R"({"model_type":"tdt"})");
}

TEST_F(URLSessionTest, ATaskResumedAfterItsSessionWasCancelledOrDroppedEndsCancelled) {
    auto session = std::make_unique<URLSession>();
    TaskEvents cancelledEvents;
    // Both tasks are created while the session still accepts them and are not started. One is
    // resumed after invalidateAndCancel, the other after the session object is gone, so a task
    // must remain usable without its session.
    auto cancelledTask =
        session->dataTask(requestFor(fileURL("config.json")), cancelledEvents.callbacks());
    TaskEvents droppedEvents;
    auto droppedTask =
        session->dataTask(requestFor(fileURL("config.json")), droppedEvents.callbacks());

    session->invalidateAndCancel();
    cancelledTask->resume();
    EXPECT_TRUE(
        isURLError(*cancelledEvents.completion.get_future().get(), URLErrorCode::cancelled));
    session.reset();
    droppedTask->resume();
    EXPECT_TRUE(isURLError(*droppedEvents.completion.get_future().get(), URLErrorCode::cancelled));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(URLSessionTest, DownloadsIntoATemporaryFileAndLeavesNothingOnFailure) {
    const auto temporary = folder / "tmp";
    platform::files::createDirectory(temporary);
    // Set before the download, as it decides where the temporary file goes. The change applies to
    // the whole process, and the final 1 overwrites an existing value.
    setenv("TMPDIR", temporary.c_str(), 1);
    URLSession session;

    const auto [file, response] = session.download(requestFor(fileURL("weights.bin")));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(file.parent_path(), temporary);
    EXPECT_EQ(platform::files::readContents(file), largeBody);
    // A finished download belongs to the caller. It is removed here so that the emptiness check at
    // the end speaks only of the failed one.
    platform::files::removeItem(file);

    // 4096 bytes arrive before the connection drops, so there can be a partial file to clean up.
    hub.injectFault(filePath("weights.bin"), HubFault::dropAfter(4096));
    EXPECT_EQ(urlErrorOf([&] { session.download(requestFor(fileURL("weights.bin"))); }),
              URLErrorCode::networkConnectionLost);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(URLSessionProxyTest, TheConfiguredProxyCarriesTheRequestAndTheEnvironmentIsNotRead) {
    LoopbackServer proxy;
    std::mutex mutex;
    std::vector<std::string> proxiedTargets;
    // Matches whatever path is asked for. A client sends a proxy the absolute URL as its target,
    // so that is what gets recorded.
    proxy.get(".*", [&](const ServedRequest& request, ServerResponse& response) {
        std::lock_guard lock(mutex);
        proxiedTargets.push_back(request.target);
        response.setBody("via proxy", "text/plain");
    });
    LoopbackServer direct;
    direct.get("/direct", [](const ServedRequest&, ServerResponse& response) {
        response.setBody("direct", "text/plain");
    });

    URLSessionConfiguration configuration;
    configuration.connectionProxyDictionary = platform::net::ProxyDictionary{
        {std::string(platform::net::kCFNetworkProxiesHTTPEnable), true},
        {std::string(platform::net::kCFNetworkProxiesHTTPProxy), std::string("127.0.0.1")},
        {std::string(platform::net::kCFNetworkProxiesHTTPPort), proxy.port()},
    };
    URLSession proxied(configuration);
    // Names under .invalid are reserved and do not resolve, so an answer can only have come
    // through the proxy.
    EXPECT_EQ(proxied.data(requestFor("http://models.invalid/o/a/resolve/main/f")).first,
              "via proxy");
    EXPECT_EQ(proxiedTargets, std::vector<std::string>{"http://models.invalid/o/a/resolve/main/f"});

    // Many HTTP clients take their proxy from this variable. It points at the working proxy, so a
    // session that read it would answer "via proxy" and add a second recorded target.
    setenv("http_proxy", proxy.url("").c_str(), 1);
    URLSession unconfigured;
    EXPECT_EQ(unconfigured.data(requestFor(direct.url("/direct"))).first, "direct");
    EXPECT_EQ(proxiedTargets.size(), 1u);
}

}  // namespace
