// Installing a pinned v3 release from the loopback hub: the release the test builds with pins
// it injects, a complete folder that costs no request, damaged files fetched again, a foreign
// manifest, the paged base listing with its errors, cached indexes, voices and cancellation.

#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Assets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace v3 = RovizeRudV3Assets;
using platform::json::Value;
using testsupport::HubFault;
using testsupport::LoopbackHub;

// Two different revisions let a request show which one it was made for: release files are fetched
// at the first, base packages, vocabulary and voices at the second.
const std::string kV3Revision(40, 'a');
const std::string kBaseRevision(40, 'b');

// A v3 release on the hub: its files below the release folder, the base packages below the base
// directory, the English vocabulary and the default voices, with the pins that fit them.
class RovizeRudV3AssetsTest : public RovizeRudHubFixture {
  protected:
    // The order matters: publishRelease fills manifestBytes, and the pins hold its checksum, so
    // they are made last. The threshold of 100 bytes puts the 200-byte weight files on the hub's
    // large-file side and the short texts on the other, so both kinds of digest get used.
    RovizeRudV3AssetsTest() {
        hub.setLargeFileThreshold(100);
        publishRelease(RovizeRudVariant::english);
        publish("ANE/vocab.json", englishVocab);
        publish("ANE/af_heart.bin", voiceBytes(1));
        publishBasePackages("ANE");
        pins.emplace(pinsFor(manifestBytes));
    }

    // Serves both the manifest's language field and the last folder of the install path. Variants
    // other than Mandarin and Japanese fall to "en", Spanish and French included, so it does not
    // say whether a release exists.
    std::string languageCode(RovizeRudVariant variant) const {
        return variant == RovizeRudVariant::mandarin   ? "zh"
               : variant == RovizeRudVariant::japanese ? "ja"
                                                       : "en";
    }

    // Publishes the release files and returns the manifest's bytes.
    void publishRelease(RovizeRudVariant variant, std::vector<std::string> models = {}) {
        const std::string folder = v3::prefix(variant);
        // An empty list stands for the expected base models; the dependency test passes its own
        // list instead.
        if (models.empty()) {
            models.assign(v3::originalBaseModels().begin(), v3::originalBaseModels().end());
        }
        // Cleared so that after a second call the list describes the newest release alone.
        releaseFiles.clear();
        Value files = Value::array();
        // Publishes one file and records it twice, in releaseFiles for the tests and in the
        // manifest with its size and SHA-256, so that the three agree.
        const auto add = [&](const std::string& path, const std::string& bytes) {
            publish(folder + "/" + path, bytes);
            releaseFiles.push_back(path);
            files.push_back(Value{{"path", path},
                                  {"bytes", bytes.size()},
                                  {"sha256", platform::crypto::SHA256::hashHex(bytes)}});
        };
        // The order of these packages is the order in releaseFiles, and the cancellation test
        // picks entries 0 to 3 by index. Inserting a package changes which file it stalls.
        for (const char* package :
             {"fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator",
              "decoder/KokoroDecoderPre_120", "decoder/KokoroDecoderPre_200"}) {
            add(std::string(package) + ".mlpackage/Manifest.json",
                "{\"package\": \"" + std::string(package) + "\"}");
        }
        add("decoder/KokoroDecoderPre_120.mlpackage/Data/com.apple.CoreML/weights/weight.bin",
            std::string(300, 'w'));
        add("fast/native-source.json", R"({"harmonics": 8})");
        // Listed but not selected: never fetched.
        publish(folder + "/notes.txt", "notes");
        // Goes past add, so releaseFiles does not list it. "00" cannot be a SHA-256 of the
        // content, so an install that did fetch this file could not pass its check.
        files.push_back(Value{{"path", "notes.txt"}, {"bytes", 5}, {"sha256", "00"}});

        // Japanese has its own language code and voices but builds on the same base directory as
        // English; Mandarin alone points to ANE-zh.
        const Value manifest{
            {"schema_version", 1},
            {"language", languageCode(variant)},
            {"base", Value{{"repo_id", "Brintel/kokoro-82m-coreml"},
                           {"revision", kBaseRevision},
                           {"directory", variant == RovizeRudVariant::mandarin ? "ANE-zh" : "ANE"},
                           {"models", models}}},
            {"files", files}};
        // The result is kept in manifestBytes. A test that publishes a release again must also put
        // new pins in force, because the old ones hold the checksum of the earlier manifest.
        manifestBytes = manifest.dump(2);
        publish(folder + "/manifest.json", manifestBytes);
    }

    // The seven base packages with their complete files, some small (git blob ids) and some
    // large (large-file digests), and a file of another folder that the index leaves out.
    void publishBasePackages(const std::string& directory) {
        for (const auto& model : v3::originalBaseModels()) {
            const auto prefix = v3::basePackagePrefix(model, directory);
            // Base models come in two forms with different inner files, and the prefix tells which
            // one applies. The same model may differ between directories: KokoroNoise_v2 is a
            // .mlpackage under ANE and a .mlmodelc under ANE-zh.
            const bool compiled = prefix.ends_with(".mlmodelc/");
            const std::vector<std::string> names =
                compiled
                    ? std::vector<std::string>{"coremldata.bin", "model.mil", "weights/weight.bin"}
                    : std::vector<std::string>{"Manifest.json",
                                               "Data/com.apple.CoreML/model.mlmodel",
                                               "Data/com.apple.CoreML/weights/weight.bin"};
            for (const auto& name : names) {
                const bool large = name.ends_with("weight.bin");
                // A small file holds its own hub path, so its content shows where it came from. A
                // weight file is 200 copies of the seventh letter of the model's name, 'N' for
                // KokoroNoise_v2.
                publish(prefix + name, large ? std::string(200, model[6]) : prefix + name);
            }
        }
        // The English release uses KokoroAlbert as a .mlpackage, so this file appears in the hub's
        // listing but must not be installed.
        publish(directory + "/KokoroAlbert.mlmodelc/model.mil", "not a base package file");
    }

    v3::Pins pinsFor(const std::string& manifest) const {
        // The same manifest checksum is set for all three languages, which is enough because a
        // test installs one release at a time under a set of pins. The vocabulary size is 1414
        // spaces and two braces, 1416 bytes.
        return {.v3Revision = kV3Revision,
                .baseRevision = kBaseRevision,
                .englishManifestSHA256 = platform::crypto::SHA256::hashHex(manifest),
                .mandarinManifestSHA256 = platform::crypto::SHA256::hashHex(manifest),
                .japaneseManifestSHA256 = platform::crypto::SHA256::hashHex(manifest),
                .englishVocabBytes = 1416,
                .englishVocabSHA256 = platform::crypto::SHA256::hashHex(englishVocab)};
    }

    fs::path models() const { return work.path() / "models"; }
    // The release revision is part of the path, so a release pinned at another revision would
    // install beside this one and not over it.
    fs::path root(RovizeRudVariant variant = RovizeRudVariant::english) const {
        return models() / "kokoro-82m-coreml/ANE-v3" / kV3Revision / languageCode(variant);
    }
    fs::path install(RovizeRudVariant variant = RovizeRudVariant::english) {
        return v3::ensure(variant, models());
    }
    std::string listingPath(const std::string& directory = "ANE") const {
        return LoopbackHub::treePath(kRepository, kBaseRevision, directory);
    }
    // Counts the requests for one file at one revision. Zero means it was never asked for, and two
    // means it was fetched and then fetched again.
    std::size_t fetchesOf(const std::string& revision, const std::string& path) const {
        return hub.requests(resolvePath(revision, path)).size();
    }
    // Tells a replaced file from one written in place: a file renamed over the old one brings its
    // own inode. If stat fails, the zeroed struct makes the result 0.
    static ino_t inode(const fs::path& file) {
        struct stat status {};
        ::stat(file.c_str(), &status);
        return status.st_ino;
    }
    // Every regular file below the folder, relative to it.
    static std::vector<std::string> filesBelow(const fs::path& folder) {
        std::vector<std::string> files;
        // A missing folder gives the same empty list as an empty one, so a test can expect
        // "nothing written" without knowing whether the folder was made. The sort is needed
        // because directory iteration has no set order.
        if (!fs::exists(folder)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(fs::relative(entry.path(), folder).string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Member initialisers run before the constructor's body, so the vocabulary is ready when the
    // constructor publishes it. Its length must stay equal to the 1416 bytes in pinsFor.
    const std::string englishVocab = "{" + std::string(1414, ' ') + "}";
    std::string manifestBytes;
    std::vector<std::string> releaseFiles;
    // Optional because the pins depend on the manifest, which exists only once the constructor's
    // body has published the release.
    std::optional<v3::ScopedPins> pins;
};

TEST_F(RovizeRudV3AssetsTest, InstallsTheReleaseThenVerifiesACompleteFolderWithoutARequest) {
    EXPECT_EQ(install(), root());
    EXPECT_EQ(contents(root() / "manifest.json"), manifestBytes);
    for (const auto& path : releaseFiles) {
        EXPECT_EQ(contents(root() / path), contents(served.path() / kRepository / "ANE-v3" / path));
    }
    EXPECT_FALSE(fs::exists(root() / "notes.txt"));
    EXPECT_EQ(fetchesOf(kV3Revision, "ANE-v3/notes.txt"), 0u);
    // The hub's directory name is replaced by base/: ANE/KokoroAlbert.mlpackage/... becomes
    // base/KokoroAlbert.mlpackage/.... The content still reads ANE because each small file holds
    // its hub path.
    EXPECT_EQ(contents(root() / "base/KokoroAlbert.mlpackage/Manifest.json"),
              "ANE/KokoroAlbert.mlpackage/Manifest.json");
    EXPECT_TRUE(fs::exists(root() / "base/KokoroTail_v2.mlmodelc/weights/weight.bin"));
    EXPECT_FALSE(fs::exists(root() / "base/KokoroAlbert.mlmodelc"));
    EXPECT_EQ(contents(root() / "vocab.json"), englishVocab);
    EXPECT_EQ(contents(root() / "voices/af_heart.bin"), voiceBytes(1));
    // The base files come at the base revision, one listing page of up to 1000 entries.
    EXPECT_EQ(fetchesOf(kBaseRevision, "ANE/KokoroVocoder.mlpackage/Manifest.json"), 1u);
    const auto listing = hub.requests(listingPath());
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].query, "recursive=true&limit=1000");

    // Content, inodes and the request total are taken before the second install, so that
    // afterwards each can be compared by itself.
    const auto index = contents(root() / "base-index-v3.json");
    const auto manifestInode = inode(root() / "manifest.json");
    const auto indexInode = inode(root() / "base-index-v3.json");
    const auto requests = hub.requests().size();
    EXPECT_EQ(install(), root());
    // An unchanged total over all paths means that the second run verified everything from disk,
    // the manifest and the listing included.
    EXPECT_EQ(hub.requests().size(), requests);
    // Both rewritten, byte for byte.
    EXPECT_EQ(contents(root() / "manifest.json"), manifestBytes);
    EXPECT_EQ(contents(root() / "base-index-v3.json"), index);
    // A new inode with the same bytes shows that the file was replaced and not left alone.
    EXPECT_NE(inode(root() / "manifest.json"), manifestInode);
    EXPECT_NE(inode(root() / "base-index-v3.json"), indexInode);
}

// Three kinds of damage: one flipped bit that leaves the size as it was and so shows only in the
// digest, a file of the wrong size, and a vocabulary one byte too long.
TEST_F(RovizeRudV3AssetsTest, AChangedByteOrAWrongSizeIsFetchedAgain) {
    install();
    const std::string release = "fast/native-source.json";
    const std::string base =
        "base/KokoroNoise_v2.mlpackage/Data/com.apple.CoreML/weights/weight.bin";
    std::string changed = contents(root() / release);
    changed[3] ^= 1;
    platform::files::writeAtomically(root() / release, changed);
    platform::files::writeAtomically(root() / base, "short");
    platform::files::writeAtomically(root() / "vocab.json", englishVocab + " ");

    install();

    EXPECT_EQ(contents(root() / release),
              contents(served.path() / kRepository / "ANE-v3" / release));
    EXPECT_EQ(contents(root() / base), std::string(200, 'N'));
    EXPECT_EQ(contents(root() / "vocab.json"), englishVocab);
    // Two fetches are the first install and the repair. The undamaged file below stays at one, so
    // a repair does not download the whole release again.
    EXPECT_EQ(fetchesOf(kV3Revision, "ANE-v3/" + release), 2u);
    EXPECT_EQ(fetchesOf(kBaseRevision, "ANE/vocab.json"), 2u);
    EXPECT_EQ(fetchesOf(kV3Revision, "ANE-v3/fast/KokoroAlbert_32.mlpackage/Manifest.json"), 1u);
}

TEST_F(RovizeRudV3AssetsTest, AHubServingAnotherManifestWritesNothing) {
    // A space at the end leaves the JSON valid, so only the checksum can tell this manifest from
    // the pinned one.
    publish("ANE-v3/manifest.json", manifestBytes + " ");
    const auto error = rovizeRudFailureOf([&] { install(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::downloadFailed("Invalid pinned v3 manifest checksum"));
    EXPECT_EQ(filesBelow(models()), std::vector<std::string>{});
    // The manifest is the first request, and its failure ends the install before a package, the
    // listing or a folder is touched.
    EXPECT_EQ(hub.requests().size(), 1u);
}

// The manifest goes to disk after the other files, so one that fits the pin stands for an install
// that got to its end. Here the voice fails with 404 and the old manifest must survive; the next
// install, with the fault used up, replaces it.
TEST_F(RovizeRudV3AssetsTest, AManifestOfAnotherPinIsReplacedOnlyAtTheEnd) {
    fs::create_directories(root());
    platform::files::writeAtomically(root() / "manifest.json", "{\"another\": \"pin\"}");
    hub.injectFault(resolvePath(kBaseRevision, "ANE/af_heart.bin"), HubFault::withStatus(404));
    EXPECT_ANY_THROW(install());
    EXPECT_EQ(contents(root() / "manifest.json"), "{\"another\": \"pin\"}");
    install();
    EXPECT_EQ(contents(root() / "manifest.json"), manifestBytes);
}

TEST_F(RovizeRudV3AssetsTest, DependenciesOtherThanPinnedAreRefused) {
    publishRelease(RovizeRudVariant::english, {"KokoroAlbert", "KokoroAlbert", "KokoroPostAlbert"});
    // The changed release needs its own pins, or the install would stop at the checksum and never
    // look at the dependencies.
    v3::ScopedPins other(pinsFor(manifestBytes));
    const auto error = rovizeRudFailureOf([&] { install(); });
    ASSERT_TRUE(error);
    // The list has three entries but only two different models, so it lacks most of the expected
    // set.
    EXPECT_EQ(*error, RovizeRudError::downloadFailed("Unexpected v3 checkpoint dependencies"));

    // The same models in another order, repeated: a set, accepted.
    auto models = std::vector<std::string>(v3::originalBaseModels().rbegin(),
                                           v3::originalBaseModels().rend());
    models.push_back("KokoroTail");
    publishRelease(RovizeRudVariant::english, models);
    v3::ScopedPins reordered(pinsFor(manifestBytes));
    EXPECT_EQ(install(), root());
}

TEST_F(RovizeRudV3AssetsTest, TheBaseListingFollowsPagesAndRefusesBadOnes) {
    // The fixture publishes 24 files below ANE, so with two entries a page the listing has to
    // follow many links.
    hub.setPageSize(2);
    install();
    EXPECT_GT(hub.requests(listingPath()).size(), 5u);
    const auto index = contents(root() / "base-index-v3.json");

    // The address of the first page itself. Offered as its own "next" link, it would make the
    // listing go round for ever unless visited pages are remembered.
    const std::string first = hub.url(listingPath()) + "?recursive=true&limit=1000";
    // Both failing statuses end in the same listing error. The last link stays on the right host
    // but names a repository that merely starts with the right name, so a comparison of the bare
    // prefix without a following slash would let it through.
    const struct {
        const char* name;
        HubFault fault;
        std::string message;
    } cases[] = {
        {"repeated page", HubFault::withHeaders({{"Link", "<" + first + ">; rel=\"next\""}}),
         "Repeated asset listing page"},
        {"status", HubFault::withStatus(500), "Unable to list pinned base packages"},
        {"rate limited", HubFault::withStatus(429, "1"), "Unable to list pinned base packages"},
        {"foreign host",
         HubFault::withHeaders({{"Link",
                                 "<http://elsewhere.example/api/models/Brintel/"
                                 "kokoro-82m-coreml/tree/x?cursor=2>; rel=\"next\""}}),
         "Invalid pagination URL"},
        {"another repository",
         HubFault::withHeaders({{"Link", "<" + hub.baseURL() +
                                             "/api/models/Brintel/kokoro-82m-coreml-evil/tree/x>; "
                                             "rel=\"next\""}}),
         "Invalid pagination URL"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Without the cached index the install has to list again; the packages stay on disk, so
        // the fault hits the listing and nothing else.
        fs::remove(root() / "base-index-v3.json");
        hub.injectFault(listingPath(), example.fault);
        const auto error = rovizeRudFailureOf([&] { install(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::downloadFailed(example.message));
        // The index is written only after the whole listing has succeeded. A partial one left here
        // would be taken up by the next install.
        EXPECT_FALSE(fs::exists(root() / "base-index-v3.json"));
    }
    // A page that is no listing: the decoder's error, and no index.
    hub.injectFault(listingPath(), HubFault::htmlPage());
    // Such a page fails in the JSON decoder, so the caller sees a json::Error and not a
    // RovizeRudError.
    EXPECT_THROW(install(), platform::json::Error);
    EXPECT_FALSE(fs::exists(root() / "base-index-v3.json"));

    // The failed attempts leave nothing behind: the next listing gives the same index, byte for
    // byte.
    install();
    EXPECT_EQ(contents(root() / "base-index-v3.json"), index);
}

TEST_F(RovizeRudV3AssetsTest, ACachedIndexIsUsedWhenItDecodesAndTestedEvenSo) {
    install();
    const auto index = contents(root() / "base-index-v3.json");
    const auto listings = hub.requests(listingPath()).size();

    // Corrupt: ignored, listed again and replaced.
    platform::files::writeAtomically(root() / "base-index-v3.json", "[{\"type\":");
    install();
    EXPECT_EQ(hub.requests(listingPath()).size(), listings + 1);
    EXPECT_EQ(contents(root() / "base-index-v3.json"), index);

    // Readable but lacking a package file: refused without a listing, and kept as it was.
    auto entries = v3::decodeTreeFiles(index);
    // Removes one file from the decoded index and encodes it again. The text stays readable, so
    // the refusal must come from checking what it contains.
    std::erase_if(entries, [](const v3::TreeFile& entry) {
        return entry.path == "ANE/KokoroTail_v2.mlmodelc/model.mil";
    });
    const auto incomplete = v3::encodeTreeFiles(entries);
    platform::files::writeAtomically(root() / "base-index-v3.json", incomplete);
    const auto error = rovizeRudFailureOf([&] { install(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::downloadFailed("Pinned base packages are incomplete"));
    // Still only the one extra listing from the corrupt case. An index that decodes is not listed
    // again even when it turns out to be incomplete; it has to be removed before an install can
    // recover.
    EXPECT_EQ(hub.requests(listingPath()).size(), listings + 1);
    EXPECT_EQ(contents(root() / "base-index-v3.json"), incomplete);

    // An index naming a path outside the root is refused before anything is fetched.
    entries = v3::decodeTreeFiles(index);
    // The path begins with a real package prefix, so selecting files by prefix would keep it. It
    // has to be refused for its ".." parts, which would climb out of the base folder.
    entries.push_back({"file", "ANE/KokoroAlbert.mlpackage/../../../escape", 1, "x", std::nullopt});
    platform::files::writeAtomically(root() / "base-index-v3.json", v3::encodeTreeFiles(entries));
    const auto unsafe = rovizeRudFailureOf([&] { install(); });
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(*unsafe, RovizeRudError::downloadFailed(
                           "Unsafe asset path: ANE/KokoroAlbert.mlpackage/../../../escape"));
    EXPECT_FALSE(fs::exists(models() / "kokoro-82m-coreml/escape"));
}

// Only one file is removed, so the repair asks for that one and judges it by the cached index.
TEST_F(RovizeRudV3AssetsTest, ABaseFileFailingItsDigestIsAChecksumMismatchAndNotWritten) {
    install();
    const std::string path = "ANE/KokoroAlignment.mlpackage/Manifest.json";
    fs::remove(root() / "base/KokoroAlignment.mlpackage/Manifest.json");
    // Same size, other bytes: the hub's listing (cached) no longer fits what it serves.
    std::string other = contents(served.path() / kRepository / path);
    // Changing the first letter keeps the length, so the size check passes and only the digest
    // differs. The error names the hub's path, not the place on disk.
    other[0] = 'X';
    publish(path, other);
    const auto error = rovizeRudFailureOf([&] { install(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::downloadFailed("Checksum mismatch: " + path));
    EXPECT_FALSE(fs::exists(root() / "base/KokoroAlignment.mlpackage/Manifest.json"));
}

// The install waits on the test clock between attempts, so it runs in a thread of its own while
// the test moves the clock. Called directly, it would sleep with nobody left to wake it.
TEST_F(RovizeRudV3AssetsTest, HubFaultsFollowTheRetryRulesOnTheTestClock) {
    const std::string path = "ANE-v3/fast/native-source.json";
    // Faults on one path are used up in order: the first request gets 503, the second an HTML page
    // in place of the file, and the third the real file, hence three fetches below.
    hub.injectFault(resolvePath(kV3Revision, path), HubFault::withStatus(503, "3"));
    hub.injectFault(resolvePath(kV3Revision, path), HubFault::htmlPage());
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            install();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The first wait honours "Retry-After: 3" (longer than 1 s), the second doubles 1 s.
    advanceWhenSleeping(std::chrono::seconds(3));
    advanceWhenSleeping(std::chrono::seconds(2));
    worker.join();
    // The worker writes this variable, so it may be read only after join.
    EXPECT_FALSE(failure);
    EXPECT_EQ(fetchesOf(kV3Revision, path), 3u);

    // Four failures are the end: the last one's error, the file not written.
    fs::remove(root() / "fast/native-source.json");
    // The last argument makes the fault last for four requests. Between four attempts lie three
    // waits of 1, 2 and 4 seconds, each double the one before.
    hub.injectFault(resolvePath(kV3Revision, path), HubFault::withStatus(500), 4);
    std::thread failing([&] {
        try {
            install();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    advanceWhenSleeping(std::chrono::seconds(1));
    advanceWhenSleeping(std::chrono::seconds(2));
    advanceWhenSleeping(std::chrono::seconds(4));
    failing.join();
    EXPECT_TRUE(failure);
    EXPECT_FALSE(fs::exists(root() / "fast/native-source.json"));

    // A body cut short is never taken for the file.
    hub.injectFault(resolvePath(kV3Revision, path), HubFault::truncatedTo(5));
    EXPECT_ANY_THROW(install());
    EXPECT_FALSE(fs::exists(root() / "fast/native-source.json"));
}

// Files are fetched one after another in manifest order. Entries 0 and 1 are complete when entry 2
// stalls, and entry 3 must not be requested at all.
TEST_F(RovizeRudV3AssetsTest, CancellationStopsBetweenFilesAndKeepsEachWrittenFileWhole) {
    const std::string stalled = "ANE-v3/" + releaseFiles[2];
    hub.injectFault(resolvePath(kV3Revision, stalled), HubFault::stalled());
    platform::concurrency::Task task([this] { install(); });
    // Waiting for the stalled response makes sure the cancel arrives during the download.
    // Cancelling at once could stop the task before it had written anything, and the checks below
    // would then prove nothing.
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    task.cancel();
    // Lets the held response go on, so neither the hub nor the task is left hanging on it.
    hub.releaseStalls();
    EXPECT_ANY_THROW(task.value());

    EXPECT_EQ(fetchesOf(kV3Revision, "ANE-v3/" + releaseFiles[3]), 0u);
    // No manifest appears, because it is written last. The two finished files are kept, and the
    // install at the end of the test completes the folder.
    EXPECT_FALSE(fs::exists(root() / "manifest.json"));
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(contents(root() / releaseFiles[index]),
                  contents(served.path() / kRepository / "ANE-v3" / releaseFiles[index]));
    }
    EXPECT_EQ(install(), root());
}

// Mandarin brings its own base directory, so its packages are published inside the loop. Japanese
// uses the ANE packages from the fixture and differs from English in its release folder and its
// voices.
TEST_F(RovizeRudV3AssetsTest, MandarinAndJapaneseTakeTheirBaseFolderAndSkipTheVocabulary) {
    for (const auto variant : {RovizeRudVariant::mandarin, RovizeRudVariant::japanese}) {
        SCOPED_TRACE(rawValue(variant));
        const bool mandarin = variant == RovizeRudVariant::mandarin;
        publishRelease(variant);
        if (mandarin) {
            publishBasePackages("ANE-zh");
        }
        publish(mandarin ? "ANE-zh/voices/zf_001.bin" : "ANE-ja/voices/jf_alpha.bin",
                voiceBytes(3));
        // Lives for one pass of the loop, so each variant is installed under the pins of the
        // manifest just published for it.
        v3::ScopedPins pinned(pinsFor(manifestBytes));
        EXPECT_EQ(install(variant), root(variant));
        EXPECT_TRUE(
            fs::exists(root(variant) / (mandarin ? "base/KokoroNoise_v2.mlmodelc/model.mil"
                                                 : "base/KokoroNoise_v2.mlpackage/Manifest.json")));
        EXPECT_FALSE(fs::exists(root(variant) / "vocab.json"));
        EXPECT_EQ(
            contents(root(variant) / (mandarin ? "voices/zf_001.bin" : "voices/jf_alpha.bin")),
            voiceBytes(3));
        EXPECT_EQ(hub.requests(listingPath(mandarin ? "ANE-zh" : "ANE")).empty(), false);
    }
    // No English install runs in this test, so any request for the vocabulary would come from one
    // of the two variants that do not use it.
    EXPECT_EQ(fetchesOf(kBaseRevision, "ANE/vocab.json"), 0u);
}

// The language is refused before a folder is made or a request sent. Installing and checking a
// voice report it by different error cases, so a caller must be ready for both.
TEST_F(RovizeRudV3AssetsTest, OnlyEnglishJapaneseAndMandarinHaveAV3Release) {
    for (const auto variant : {RovizeRudVariant::spanish, RovizeRudVariant::french}) {
        const auto error = rovizeRudFailureOf([&] { install(variant); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::inputProcessingFailed(
                              "ANE-v3 currently supports English, Japanese and Mandarin"));
        const auto voice = rovizeRudFailureOf([&] { v3::validateVoice("ef_dora", variant); });
        ASSERT_TRUE(voice);
        EXPECT_EQ(*voice, RovizeRudError::invalidVoicePack("Unsupported ANE-v3 language"));
    }
    EXPECT_FALSE(fs::exists(models()));
    EXPECT_EQ(v3::prefix(RovizeRudVariant::english), "ANE-v3");
    EXPECT_EQ(v3::prefix(RovizeRudVariant::mandarin), "ANE-v3/zh");
    // Without a folder of its own, the cache directory falls back to the default models folder,
    // with the same layout below it as the tests' root.
    EXPECT_EQ(v3::cacheDirectory(RovizeRudVariant::japanese, std::nullopt),
              defaultModels() / "kokoro-82m-coreml/ANE-v3" / kV3Revision / "ja");
}

TEST_F(RovizeRudV3AssetsTest, VoicesAreCheckedByNameAndContentAndFetchedAtTheBaseRevision) {
    // Only the voices folder exists: fetching a voice does not need an installed release.
    fs::create_directories(root() / "voices");
    publish("voices/af_bella.json", voiceJSON(4));
    // This English voice is published as JSON and stored as a binary table of 522240 bytes, so the
    // returned path ends in .bin.
    EXPECT_EQ(v3::ensureVoice("af_bella", RovizeRudVariant::english, root()),
              root() / "voices/af_bella.bin");
    EXPECT_EQ(contents(root() / "voices/af_bella.bin").size(), 522240u);
    EXPECT_EQ(fetchesOf(kBaseRevision, "voices/af_bella.json"), 1u);

    // A root voice is preferred; one holding NaN counts as missing.
    platform::files::writeAtomically(root() / "af_bella.bin", voiceBytes(9));
    // A valid af_bella.bin also lies in voices/ by now, so the returned path shows that the file
    // directly below the root wins.
    EXPECT_EQ(v3::ensureVoice("af_bella", RovizeRudVariant::english, root()),
              root() / "af_bella.bin");
    std::string withNaN = voiceBytes(9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Byte 4000 is float number 1000, well inside the table. The size stays right, so only a look
    // at the values can find it, and the voice is then fetched afresh.
    std::memcpy(withNaN.data() + 4000, &nan, 4);
    platform::files::writeAtomically(root() / "voices/af_heart.bin", withNaN);
    EXPECT_EQ(v3::ensureVoice("af_heart", RovizeRudVariant::english, root()),
              root() / "voices/af_heart.bin");
    EXPECT_EQ(contents(root() / "voices/af_heart.bin"), voiceBytes(1));

    // A voice must match a known name of the variant exactly, which also rules out path parts. The
    // explicit length of 6 keeps the bytes after the NUL; without it the string would end at
    // "af_a". A Japanese voice is refused for English, and a Mandarin one for Japanese.
    const std::pair<std::string, RovizeRudVariant> refused[] = {
        {"zf_001", RovizeRudVariant::japanese},
        {"af_Heart", RovizeRudVariant::english},
        {"af_../x", RovizeRudVariant::english},
        {"", RovizeRudVariant::english},
        {std::string("af_a\0b", 6), RovizeRudVariant::english},
        {"jf_alpha", RovizeRudVariant::english},
    };
    for (const auto& [voice, variant] : refused) {
        const auto error = rovizeRudFailureOf([&] { v3::ensureVoice(voice, variant, root()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::invalidVoicePack(
                              "Voice '" + voice + "' does not belong to " + rawValue(variant)));
    }
    // A downloaded voice of the wrong size is refused and not written.
    publish("ANE-ja/voices/jm_kumo.bin", voiceBytes(1).substr(4));
    const auto error =
        rovizeRudFailureOf([&] { v3::ensureVoice("jm_kumo", RovizeRudVariant::japanese, root()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::invalidVoicePack("Invalid downloaded voice size"));
    EXPECT_FALSE(fs::exists(root() / "voices/jm_kumo.bin"));
}

TEST(RovizeRudV3VoiceDataTest, EnglishJSONRowsBecomeTheVoiceFileOrNameTheFirstBadRow) {
    auto rows = Value::object();
    for (int row = 1; row <= 510; ++row) {
        // Each row is filled with its own number, so any value read back tells which row it came
        // from.
        rows[std::to_string(row)] = std::vector<float>(256, static_cast<float>(row));
    }
    rows["0"] = std::vector<float>{1};
    rows["511"] = std::vector<float>{};
    const auto bytes = v3::decodeEnglishVoice(rows.dump());
    ASSERT_EQ(bytes.size(), 522240u);
    float value = 0;
    // 16 rows of 256 floats of 4 bytes lie before row 17, so the value at byte 16384 must be 17.
    // An offset of one row would give 16 or 18.
    std::memcpy(&value, bytes.data() + 16 * 256 * 4, 4);
    EXPECT_EQ(value, 17.0f);
    EXPECT_TRUE(v3::validVoiceData(std::as_bytes(std::span(bytes.data(), bytes.size()))));

    auto missing = rows;
    missing.erase("17");
    auto shortRow = rows;
    shortRow["200"] = std::vector<float>(255, 1.0f);
    // A missing row and one of 255 numbers give the same message with the row's number.
    for (const auto& [json, row] : {std::pair{missing, 17}, std::pair{shortRow, 200}}) {
        const auto error = rovizeRudFailureOf([&] { v3::decodeEnglishVoice(json.dump()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::invalidVoicePack("Invalid English voice row " +
                                                           std::to_string(row)));
    }
    // Wrong types, and numbers too large for single precision, raise the JSON error and not
    // invalidVoicePack. RovizeRudVoicePack::loadJSON differs here: it turns an overflowing number
    // into an infinity and refuses the row afterwards.
    for (const char* bad : {"[]", "{\"1\": \"x\"}", "{\"1\": [1e300]}", "{\"1\": [\"1\"]}"}) {
        EXPECT_THROW(v3::decodeEnglishVoice(bad), platform::json::Error) << bad;
    }

    // Every word is tested for all eight exponent bits: infinities and NaN of either sign.
    std::string data(522240, '\0');
    EXPECT_TRUE(v3::validVoiceData(std::as_bytes(std::span(data.data(), data.size()))));
    // The four words are plus infinity, minus infinity and two NaN patterns. They go into the last
    // word, at 522240 - 4 = 522236, so a scan that stops early would miss them.
    for (const std::uint32_t word : {0x7F800000u, 0xFF800000u, 0x7FC00001u, 0xFFFFFFFFu}) {
        std::string bad = data;
        std::memcpy(bad.data() + 522236, &word, 4);
        EXPECT_FALSE(v3::validVoiceData(std::as_bytes(std::span(bad.data(), bad.size())))) << word;
    }
    // One float short is invalid even though each value in it is finite.
    EXPECT_FALSE(v3::validVoiceData(std::as_bytes(std::span(data.data(), 522236))));
}

TEST(RovizeRudV3URLTest, AddressesNameTheRepositoryLiterallyAtTheRevision) {
    ::setenv("REGISTRY_URL", "http://hub.example", 1);
    // Downloads name the repository literally, whatever the override map says.
    ModelRegistry::setRepoOverrides({{"Brintel/kokoro-82m-coreml", "mirror/kokoro"}});
    EXPECT_EQ(v3::remoteURL("ANE-v3/manifest.json", kV3Revision).absoluteString(),
              "http://hub.example/Brintel/kokoro-82m-coreml/resolve/" + kV3Revision +
                  "/ANE-v3/manifest.json");
    // The path is checked while the address is built, so a ".." part is refused before a request
    // can exist.
    const auto error = rovizeRudFailureOf([] { v3::remoteURL("../x", "main"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, RovizeRudError::downloadFailed("Unsafe asset path: ../x"));
    ::setenv("REGISTRY_URL", "not a url", 1);
    // A registry address that cannot be parsed appears here as a download error and not as a
    // malformed URL handed to the caller.
    const auto invalid = rovizeRudFailureOf([] { v3::remoteURL("x", "main"); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(*invalid, RovizeRudError::downloadFailed("Invalid asset URL"));
}

}  // namespace
}  // namespace sonavex::tests
