#include "Sonavex/Shared/Download/HFTreeLister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "Platform/Crypto/Digest.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::DownloadError;
using sonavex::HFClient;
using sonavex::HFTreeLister;
using sonavex::RemoteFile;
using testsupport::LoopbackHub;

// Accepts files and folders alike, so whatever is absent from a listing was left out by the lister
// and not by the rule.
const HFTreeLister::IncludeRule kEverything = [](const std::string&, bool) { return true; };

// Keeps the order of the listing, so the comparisons below check the order as well as the names.
std::vector<std::string> paths(const std::vector<RemoteFile>& files) {
    std::vector<std::string> result;
    for (const auto& file : files) {
        result.push_back(file.path);
    }
    return result;
}

// Repository and revision are fixed here, which is why the scripted request targets start with
// /api/models/o/a/tree/main. The requests go through the client's session and so reach the hub
// named by REGISTRY_URL.
std::vector<RemoteFile> list(std::string_view folder, const HFTreeLister::IncludeRule& include) {
    return HFTreeLister::listTree("o/a", "main", folder, include,
                                  HFTreeLister::fetch(HFClient::session()));
}

class HFTreeListerHubTest : public ::testing::Test {
  protected:
    // The hub is a member and already listens when this runs, so its address can be put into the
    // environment before a test lists anything.
    void SetUp() override {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        // Four folders hold these five files: the root, encoder.mlmodelc, its weights folder and
        // other.mlmodelc. The request and page counts in the tests follow from this layout.
        for (const auto* name :
             {"config.json", "encoder.mlmodelc/coremldata.bin",
              "encoder.mlmodelc/weights/weight.bin", "other.mlmodelc/model.mil", "vocab.json"}) {
            // The contents repeat the name, so a test can work out the expected size or hash
            // without reading the file back.
            files.write(std::string("hub/o/a/") + name, std::string("contents of ") + name);
        }
    }

    // Must stay declared before the hub, whose initializer uses this folder; it is also deleted
    // after the hub is gone.
    testsupport::TemporaryDirectory files;
    LoopbackHub hub{files / "hub"};
};

TEST_F(HFTreeListerHubTest, FilesOfAWantedFolderStandWhereTheFolderStood) {
    ::setenv("HF_TOKEN", "secret", 1);
    // The rule gets the path from the repository root, so the prefix also admits
    // encoder.mlmodelc/weights, while other.mlmodelc is rejected. Files pass whatever their name.
    const auto listed = list("", [](const std::string& path, bool isDirectory) {
        return !isDirectory || path.starts_with("encoder.mlmodelc");
    });
    // The encoder's files come between config.json and vocab.json, at the place of their folder's
    // entry, and not after the files of the root.
    EXPECT_EQ(paths(listed),
              (std::vector<std::string>{"config.json", "encoder.mlmodelc/coremldata.bin",
                                        "encoder.mlmodelc/weights/weight.bin", "vocab.json"}));
    EXPECT_TRUE(hub.requests(LoopbackHub::treePath("o/a", "main", "other.mlmodelc")).empty())
        << "a rejected folder is not opened";
    // One request for the root, one for encoder.mlmodelc and one for its weights folder.
    EXPECT_EQ(hub.requests().size(), 3u);
    for (const auto& request : hub.requests()) {
        EXPECT_EQ(request.headers.value("Authorization"), "Bearer secret");
        EXPECT_EQ(request.query, "");
    }
    // The size comes from the listing: 12 characters of "contents of " and 11 of the name make 23
    // bytes.
    EXPECT_EQ(listed.front().size,
              static_cast<std::int64_t>(std::string("contents of config.json").size()));
}

TEST_F(HFTreeListerHubTest, LargeFilesCarryTheirSHA256AndOthersTheirBlobSHA1) {
    files.write("hub/o/a/large.bin", std::string(64, 'L'));
    // The file has exactly 64 bytes, so the threshold itself already counts as large.
    hub.setLargeFileThreshold(64);
    // Rejecting folders limits the listing to the root, and the names pick one file of each kind.
    const auto listed = list("", [](const std::string& path, bool isDirectory) {
        return !isDirectory && (path == "large.bin" || path == "vocab.json");
    });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].contentID, RemoteFile::ContentID::lfsSHA256(
                                       platform::crypto::SHA256::hashHex(std::string(64, 'L'))));
    const std::string vocab = "contents of vocab.json";
    // A Git blob identifier hashes a header with the length before the bytes, so it is not the
    // plain SHA-1 of the text and needs the helper.
    EXPECT_EQ(listed[1].contentID, RemoteFile::ContentID::gitBlobSHA1(
                                       testsupport::HubRepositoryFolder::gitBlobSHA1(vocab)));
}

TEST_F(HFTreeListerHubTest, PagesAreFollowedUntilTheLastOne) {
    hub.setPageSize(1);
    // The page size cuts the answers into pages but must not change the result: the five files
    // still arrive.
    EXPECT_EQ(list("", kEverything).size(), 5u);
    // The root has four entries, two files and two folders, so one entry per page makes four
    // requests. A fifth would mean that the lister asks again after the last page.
    EXPECT_EQ(hub.requests(LoopbackHub::treePath("o/a", "main")).size(), 4u);
}

TEST_F(HFTreeListerHubTest, AListingStartsAtTheGivenFolder) {
    // Paths stay relative to the repository root even when the listing starts lower down; the
    // starting folder is not cut off.
    EXPECT_EQ(paths(list("encoder.mlmodelc", kEverything)),
              (std::vector<std::string>{"encoder.mlmodelc/coremldata.bin",
                                        "encoder.mlmodelc/weights/weight.bin"}));
}

TEST_F(HFTreeListerHubTest, ARateLimitedSubFolderFailsTheWholeListing) {
    // The fault sits in the deepest folder, so the root and encoder.mlmodelc have been listed by
    // the time it strikes. Their files must be dropped with the exception and not returned as a
    // shorter listing.
    hub.injectFault(LoopbackHub::treePath("o/a", "main", "encoder.mlmodelc/weights"),
                    testsupport::HubFault::withStatus(503));
    try {
        list("", kEverything);
        FAIL() << "expected rateLimited";
    } catch (const DownloadError& error) {
        // A 503 is put in the same case as a 429; the status code keeps the two apart.
        EXPECT_EQ(error.errorCase(), DownloadError::Case::rateLimited);
        EXPECT_EQ(error.statusCode(), 503);
        EXPECT_EQ(error.message(),
                  "Rate limited while listing files in encoder.mlmodelc/weights (HTTP 503)");
    }
    // The root fails before the lister can learn of a subfolder. Having no name, it is left out of
    // the message instead of showing as an empty one.
    hub.injectFault(LoopbackHub::treePath("o/a", "main"), testsupport::HubFault::withStatus(429));
    try {
        list("", kEverything);
        FAIL() << "expected rateLimited";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.message(), "Rate limited while listing files (HTTP 429)");
    }
}

TEST_F(HFTreeListerHubTest, AnHTMLPageFailsWithTheFolderPath) {
    hub.injectFault(LoopbackHub::treePath("o/a", "main", "encoder.mlmodelc"),
                    testsupport::HubFault::htmlPage());
    try {
        list("encoder.mlmodelc", kEverything);
        FAIL() << "expected htmlErrorResponse";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::htmlErrorResponse);
        // The error names the folder as the repository knows it, not the request URL.
        EXPECT_EQ(error.path(), "encoder.mlmodelc");
        EXPECT_TRUE(error.snippet().starts_with("<!DOCTYPE html>"));
    }
}

TEST_F(HFTreeListerHubTest, OfflineModeSendsNoRequest) {
    HFClient::setOfflineMode(true);
    try {
        list("", kEverything);
        FAIL() << "expected networkDisabled";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::networkDisabled);
        // The blocked operation is named by the API path of the root listing, without the address
        // of the hub.
        EXPECT_EQ(error.operation(), "listTree(/api/models/o/a/tree/main)");
    }
    EXPECT_TRUE(hub.requests().empty());
}

// A hub whose listing pages are scripted by the test: folder (or page URL path) to answer.
class ScriptedHub {
  public:
    // What one target is answered with. With an empty link no Link header is sent, so the page
    // names no successor.
    struct Answer {
        int status = 200;
        std::string body;
        std::string link{};
    };

    // Setting REGISTRY_URL here means that the hub constructed last is the one listings reach; a
    // test with two hubs has to set the variable again.
    ScriptedHub() {
        server_.get(".*", [this](const testsupport::ServedRequest& request,
                                 testsupport::ServerResponse& response) {
            // Requests are answered by the server while the test may be adding answers or reading
            // the record, so both containers are touched under this lock.
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so a request for a target without an answer counts too.
            requests_.push_back(request.target);
            // The target includes the query, so a folder and its "?cursor=2" page are separate
            // keys with separate answers.
            const auto answer = answers_.find(request.target);
            if (answer == answers_.end()) {
                response.status = 404;
                return;
            }
            response.status = answer->second.status;
            if (!answer->second.link.empty()) {
                response.headers.set("Link", answer->second.link);
            }
            response.setBody(answer->second.body, "application/json");
        });
        ::setenv("REGISTRY_URL", server_.url("").c_str(), 1);
    }

    // A second answer for the same target replaces the first, which lets one hub go through
    // several bodies in turn.
    void answer(const std::string& target, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[target] = std::move(answer);
    }
    std::string url(std::string_view target) const { return server_.url(target); }
    // Returns a copy made under the lock, so the caller can go through it while the server keeps
    // recording.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    testsupport::LoopbackServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

TEST(HFTreeListerScriptedTest, EntryFieldsAreReadAsTheHubWritesThem) {
    ScriptedHub hub;
    hub.answer("/api/models/o/a/tree/main", {.body = R"([
        {"type": "file", "path": "lfs.bin", "size": 10, "oid": "blob1", "lfs": {"oid": "sha1", "size": 10}},
        {"type": "file", "path": "lfs-without-oid.bin", "size": 11, "oid": "blob2", "lfs": {"size": 11}},
        {"type": "file", "path": "lfs-not-object.bin", "size": 12, "oid": "blob3", "lfs": "sha"},
        {"type": "file", "path": "plain.txt", "size": 13, "oid": "blob4"},
        {"type": "file", "path": "no-size.txt"},
        {"type": "file", "path": "text-size.txt", "size": "14"},
        {"type": "file", "path": "fraction-size.txt", "size": 14.5},
        {"type": "file", "path": "whole-float-size.txt", "size": 15.0},
        {"type": "file", "size": 16},
        {"type": "symlink", "path": "link"},
        {"path": "untyped"}
    ])"});
    using ContentID = RemoteFile::ContentID;
    // Eight of the eleven entries survive: the file without a path, the symlink and the untyped
    // entry are dropped without an error. A size that is missing, text or fractional becomes -1,
    // while 15.0 is read as 15. An "lfs" value without a usable oid leaves the file unidentified;
    // the outer oid is not used instead, since for a large file it names the pointer and not the
    // contents.
    const std::vector<RemoteFile> expected = {
        {"lfs.bin", 10, ContentID::lfsSHA256("sha1")},
        {"lfs-without-oid.bin", 11, std::nullopt},
        {"lfs-not-object.bin", 12, std::nullopt},
        {"plain.txt", 13, ContentID::gitBlobSHA1("blob4")},
        {"no-size.txt", -1, std::nullopt},
        {"text-size.txt", -1, std::nullopt},
        {"fraction-size.txt", -1, std::nullopt},
        {"whole-float-size.txt", 15, std::nullopt},
    };
    EXPECT_EQ(list("", kEverything), expected);
}

TEST(HFTreeListerScriptedTest, AnythingButAnArrayOfObjectsIsAnInvalidResponse) {
    ScriptedHub hub;
    // The error object is refused under status 200 as well as 404, so the shape of the body
    // decides here. In the last body a single number spoils the page although a valid file stands
    // before it.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {200, R"({"error": "Repository not found"})"},
             {404, R"({"error": "Repository not found"})"},
             {200, R"([{"type": "file", "path": "a"}, 3])"},
         }) {
        hub.answer("/api/models/o/a/tree/main", {.status = status, .body = body});
        try {
            list("", kEverything);
            FAIL() << body;
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidResponse) << body;
        }
    }
    // Text that is not JSON at all takes another way out: the parser's own exception reaches the
    // caller instead of a DownloadError.
    hub.answer("/api/models/o/a/tree/main", {.body = "[{\"type\": "});
    EXPECT_THROW(list("", kEverything), nlohmann::json::parse_error);
}

TEST(HFTreeListerScriptedTest, ARepeatedPageEndsTheListingWithWhatItHas) {
    platform::log::ScopedLogCapture log;
    ScriptedHub hub;
    // The two pages point at each other: the first leads to cursor 2, and cursor 2 leads back to
    // the first.
    hub.answer(
        "/api/models/o/a/tree/main/q8",
        {.body = R"([{"type": "file", "path": "q8/a"}])",
         .link = "<" + hub.url("/api/models/o/a/tree/main/q8?cursor=2") + ">; rel=\"next\""});
    hub.answer("/api/models/o/a/tree/main/q8?cursor=2",
               {.body = R"([{"type": "file", "path": "q8/b"}])",
                .link = "<" + hub.url("/api/models/o/a/tree/main/q8") + ">; rel=\"next\""});
    // A loop is not an error. The files of both pages are returned, and neither appears twice.
    EXPECT_EQ(paths(list("q8", kEverything)), (std::vector<std::string>{"q8/a", "q8/b"}));
    // The repeat is noticed from the link itself, before a third request goes out.
    EXPECT_EQ(hub.requests().size(), 2u);
    EXPECT_EQ(log.messages("HFTreeLister"),
              std::vector<std::string>{"Pagination cursor for q8 repeats " +
                                       hub.url("/api/models/o/a/tree/main/q8") +
                                       "; stopping after 2 page(s)."});
}

TEST(HFTreeListerScriptedTest, ANextPageOnAnotherHostIsRefusedSoTheTokenStaysWithTheHub) {
    ::setenv("HF_TOKEN", "secret", 1);
    platform::log::ScopedLogCapture log;
    ScriptedHub hub;
    // Its constructor has just pointed REGISTRY_URL at itself, which is why the variable is set
    // back to the first hub below.
    ScriptedHub elsewhere;  // another port on the same machine: another origin
    ::setenv("REGISTRY_URL", hub.url("").c_str(), 1);
    const std::string foreignPage = elsewhere.url("/api/models/o/a/tree/main?cursor=2");
    // The first page is valid and holds a file, yet the listing must fail: unlike a repeated page,
    // a foreign one does not end it with what it has.
    hub.answer("/api/models/o/a/tree/main", {.body = R"([{"type": "file", "path": "a"}])",
                                             .link = "<" + foreignPage + ">; rel=\"next\""});
    try {
        list("", kEverything);
        FAIL() << "expected invalidResponse";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidResponse);
    }
    // No request at all arrived there, so no Authorization header can have reached the other
    // origin.
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(
        log.messages("HFTreeLister"),
        std::vector<std::string>{"Pagination cursor for repo root leaves the hub: " + foreignPage});
}

TEST(HFTreeListerScriptedTest, AFolderThatNamesItselfOrAnOuterFolderIsNotListedAgain) {
    platform::log::ScopedLogCapture log;
    ScriptedHub hub;
    hub.answer(
        "/api/models/o/a/tree/main",
        {.body = R"([{"type": "directory", "path": "a"}, {"type": "file", "path": "top"}])"});
    // The first three entries name folders already being listed: "a" itself, "a/" as the same
    // folder with a slash, and the empty path for the root. Only a/b is new and is opened.
    hub.answer("/api/models/o/a/tree/main/a", {.body = R"([
        {"type": "directory", "path": "a"},
        {"type": "directory", "path": "a/"},
        {"type": "directory", "path": ""},
        {"type": "directory", "path": "a/b"},
        {"type": "file", "path": "a/x"}
    ])"});
    // Names its parent, so the check has to cover the whole chain of open folders and not just the
    // current one.
    hub.answer("/api/models/o/a/tree/main/a/b", {.body = R"([
        {"type": "directory", "path": "a"},
        {"type": "file", "path": "a/b/y"}
    ])"});
    // a/b stood before a/x, and "a" before top, so the deepest file comes first.
    EXPECT_EQ(paths(list("", kEverything)), (std::vector<std::string>{"a/b/y", "a/x", "top"}));
    EXPECT_EQ(hub.requests().size(), 3u);
    const auto warnings = log.messages("HFTreeLister");
    // Three warnings come from the listing of "a" and one from a/b. The three requests are the
    // root, "a" and a/b.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings.front(),
              "Listing of a names a, a folder already being listed; skipping it.");
}

// A hub that answers the listing of every folder with one folder a level deeper, down to
// `bottom` levels below the root, where a file lies; without a bottom it never ends. Answered
// in the process, so that the walk can be driven as deep as a stack would not reach.
class DeepeningHub {
  public:
    explicit DeepeningHub(std::optional<std::size_t> bottom = std::nullopt) : bottom_(bottom) {}

    // The returned function refers to this object, so the hub must outlive the listing that uses
    // it.
    HFTreeLister::FetchFunction fetch() {
        return [this](const platform::net::URL& url) {
            ++requests_;
            const std::string root = "/api/models/o/a/tree/main";
            // Drops the root path and the slash after it: "/api/models/o/a/tree/main/d/d" becomes
            // "d/d". The root has no slash to drop and is handled apart.
            const std::string folder = url.path() == root ? "" : url.path().substr(root.size() + 1);
            // Each level is named by a single "d", so counting the letter gives the depth: 0 for
            // the root, 2 for "d/d".
            const auto depth =
                static_cast<std::size_t>(std::count(folder.begin(), folder.end(), 'd'));
            const std::string below = folder.empty() ? "" : folder + "/";
            const bool atTheBottom = bottom_ && depth == *bottom_;
            // The pairs of strings make the inner braces a JSON object, so the body is an array
            // with one entry.
            const auto body =
                nlohmann::json::array({{{"type", atTheBottom ? "file" : "directory"},
                                        {"path", below + (atTheBottom ? "bottom.bin" : "d")}}});
            // Without headers there is no Link to follow, so each folder takes exactly one
            // request.
            return std::pair{body.dump(), platform::net::HTTPURLResponse{url, 200, {}}};
        };
    }
    std::size_t requests() const { return requests_; }

  private:
    std::optional<std::size_t> bottom_;
    std::size_t requests_ = 0;
};

TEST(HFTreeListerDepthTest, AHubThatAnswersEveryFolderWithADeeperOneIsAnInvalidResponse) {
    platform::log::ScopedLogCapture log;
    DeepeningHub hub;
    try {
        HFTreeLister::listTree("o/a", "main", "", kEverything, hub.fetch());
        FAIL() << "expected invalidResponse";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidResponse);
    }
    // The root and 2,048 folders below it are listed; the folder below those is refused.
    EXPECT_EQ(hub.requests(), 2049u);
    const auto warnings = log.messages("HFTreeLister");
    ASSERT_EQ(warnings.size(), 1u);
    // Just the end is compared, because the message starts with a path of some four thousand
    // characters.
    EXPECT_TRUE(warnings.front().ends_with("/d, more than 2048 folders deep; giving up."))
        << warnings.front();
}

TEST(HFTreeListerDepthTest, AFileAtTheDeepestFolderAllowedIsListed) {
    // The file lies in folder 2,048, the last one the limit lets through; one level more is the
    // failure tested above.
    DeepeningHub hub(2048);
    const auto listed = HFTreeLister::listTree("o/a", "main", "", kEverything, hub.fetch());
    ASSERT_EQ(listed.size(), 1u);
    // Each of the 2,048 levels adds "d/", so the path has 4,096 characters and the 10 of the file
    // name: 4,106.
    EXPECT_EQ(listed.front().path.size(), 2048 * 2 + std::string("bottom.bin").size());
    EXPECT_TRUE(listed.front().path.ends_with("d/d/bottom.bin"));
    EXPECT_EQ(hub.requests(), 2049u);
}

}  // namespace
