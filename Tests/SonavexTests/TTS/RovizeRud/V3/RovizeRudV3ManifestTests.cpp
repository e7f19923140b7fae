// The v3 release's records and rules: strict decoding of the manifest and of the hub's listing,
// safe relative paths, the file selection with its completeness test, the content checks, and
// the base packages' folders.

#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Crypto/Digest.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3BaseIndex.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

namespace sonavex::testing {
namespace {

namespace v3 = RovizeRudV3Assets;
using platform::json::Value;

// The span points into the caller's characters and copies nothing, so the text must outlive it.
// The tests here pass named strings or members of a case table for that reason.
std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Every record gets the same size and digest because the selection tests depend on paths alone. No
// content is ever compared with these values.
v3::File manifestFile(std::string path) {
    return {.path = std::move(path), .bytes = 1, .sha256 = std::string(64, 'a')};
}

// The least complete release: the five required packages' manifests and the native source.
std::vector<v3::File> requiredFiles() {
    std::vector<v3::File> files;
    // The order matters to the refusal test, which erases index 2, fast/KokoroSourceGenerator, to
    // leave a release one package short.
    for (const char* package :
         {"fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator",
          "decoder/KokoroDecoderPre_120", "decoder/KokoroDecoderPre_200"}) {
        files.push_back(manifestFile(std::string(package) + ".mlpackage/Manifest.json"));
    }
    // This stays last because the refusal test drops the native source with pop_back. Anything
    // appended after it would make that case remove a different file.
    files.push_back(manifestFile("fast/native-source.json"));
    return files;
}

// The base is left empty, since selection is judged here by schema and files alone. The schema
// defaults to the accepted 1, and the refusal test passes 2 and 0 instead.
v3::Manifest manifestWith(std::vector<v3::File> files, std::int64_t schema = 1) {
    return {.schemaVersion = schema, .language = "en", .base = {}, .files = std::move(files)};
}

TEST(RovizeRudV3PathTest, RefusesPathsThatCouldLeaveTheRootOrChangeTheURL) {
    // The cases cover empty components, whole components of one or two dots, a leading slash,
    // characters with a meaning in URLs, backslashes and control characters. The NUL case needs
    // its explicit length of 7: built from the bare literal, the string would end at the NUL and
    // become "a", a harmless path.
    for (const std::string& path :
         std::vector<std::string>{"", "a//b.bin", "models/", "./x", "x/../y", "..", "/abs", "a%20b",
                                  "a?b", "a#b", "a\\b", std::string("a\0b.bin", 7), "a\nb",
                                  "tab\there", "bell\x07", "del\x7F", "\x1F"}) {
        const auto error = rovizeRudFailureOf([&] { v3::validatePath(path); });
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(*error, RovizeRudError::downloadFailed("Unsafe asset path: " + path));
    }
    // Dots are refused as whole components, not as characters, so "c..d" and ".e" pass. Bytes
    // above 0x7F pass too, which lets UTF-8 names through although DEL itself is refused.
    for (const char* path : {"vocab.json", "fast/KokoroAlbert_32.mlpackage/Manifest.json",
                             "a.b/c..d/.e", "voices/zf_001.bin", "名前.bin"}) {
        EXPECT_NO_THROW(v3::validatePath(path)) << path;
    }
}

TEST(RovizeRudV3ManifestTest, DecodesEveryRequiredKeyStrictly) {
    // The keys "extra" and "note" are unknown to the decoder and must be ignored, so that a
    // manifest with added fields can still be read. Strictness applies to the required keys and
    // their types.
    const std::string good = R"({"schema_version": 1, "language": "zh", "extra": true,
        "base": {"repo_id": "Brintel/kokoro-82m-coreml", "revision": "r", "directory": "ANE-zh",
                 "models": ["KokoroAlbert", "KokoroTail"]},
        "files": [{"path": "vocab.json", "bytes": 1416, "sha256": "ab", "note": 1}]})";
    const auto manifest = v3::decodeManifest(good);
    EXPECT_EQ(manifest.schemaVersion, 1);
    EXPECT_EQ(manifest.language, "zh");
    EXPECT_EQ(manifest.base.directory, "ANE-zh");
    EXPECT_EQ(manifest.base.models, (std::vector<std::string>{"KokoroAlbert", "KokoroTail"}));
    EXPECT_EQ(manifest.files, (std::vector<v3::File>{{"vocab.json", 1416, "ab"}}));

    // Sizes must be whole numbers that fit: 1.5 is refused, and so is 99999999999999999999, which
    // lies beyond 2^64 and must fail rather than wrap or round. The last case has an object where
    // the file array belongs.
    const char* bad[] = {
        "not json",
        "[]",
        R"({"language": "en", "base": {}, "files": []})",
        R"({"schema_version": "1", "language": "en", "base": {}, "files": []})",
        R"({"schema_version": 1, "language": "en", "files": []})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": "KokoroAlbert"}, "files": []})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": [1]}, "files": []})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": []}, "files": [{"path": "a", "bytes": 1.5, "sha256": "x"}]})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": []}, "files": [{"path": "a", "bytes": 99999999999999999999,
            "sha256": "x"}]})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": []}, "files": [{"path": "a", "sha256": "x"}]})",
        R"({"schema_version": 1, "language": "en", "base": {"repo_id": "r", "revision": "r",
            "directory": "ANE", "models": []}, "files": {}})",
    };
    for (const char* json : bad) {
        // Broken syntax and a wrong shape surface as the same JSON error type. The rule checks in
        // selectedFiles raise RovizeRudError instead, so a caller has two kinds of failure to
        // handle.
        EXPECT_THROW(v3::decodeManifest(json), platform::json::Error) << json;
    }
}

TEST(RovizeRudV3ManifestTest, SelectsPackagesNativeSourceVocabularyAndTopLevelVoices) {
    auto files = requiredFiles();
    // Near misses sit beside files that count. A voice is taken at the top level but not under
    // voices/, a package under decoder/ but not under other/, and a compiled .mlmodelc under fast/
    // is passed over.
    for (const char* path :
         {"voices/af_heart.bin", "af_heart.bin", "fast/notes.txt", "README.md", "vocab.json",
          "decoder/KokoroDecoderPre_120.mlpackage/Data/com.apple.CoreML/model.mlmodel",
          "fast/KokoroAlbert_32.mlmodelc/model.mil", "other/X.mlpackage/Manifest.json"}) {
        files.push_back(manifestFile(path));
    }
    std::vector<std::string> selected;
    for (const auto& file : v3::selectedFiles(manifestWith(files))) {
        selected.push_back(file.path);
    }
    auto expected = std::vector<std::string>{};
    // The expected list is the six required paths followed by three extras, in the order they were
    // added. Comparing vectors therefore also fixes that selection keeps the manifest's order.
    for (const auto& file : requiredFiles()) {
        expected.push_back(file.path);
    }
    expected.insert(expected.end(),
                    {"af_heart.bin", "vocab.json",
                     "decoder/KokoroDecoderPre_120.mlpackage/Data/com.apple.CoreML/model.mlmodel"});
    EXPECT_EQ(selected, expected);
}

TEST(RovizeRudV3ManifestTest, RefusesOtherSchemasUnsafePathsAndIncompleteSelections) {
    auto unsafe = requiredFiles();
    // This path lies outside the places selection draws from, yet the whole manifest is refused.
    // Path validation must therefore cover unselected files as well.
    unsafe.push_back(manifestFile("notes/../../../etc/passwd"));
    auto duplicated = requiredFiles();
    // Nothing is absent here: seven records name six distinct paths. A repeated path is still
    // refused, with the same message as a missing file.
    duplicated.push_back(duplicated.front());
    auto withoutNative = requiredFiles();
    withoutNative.pop_back();
    auto withoutPackage = requiredFiles();
    withoutPackage.erase(withoutPackage.begin() + 2);
    const std::pair<v3::Manifest, std::string> cases[] = {
        {manifestWith(requiredFiles(), 2), "Unsupported v3 manifest"},
        {manifestWith(requiredFiles(), 0), "Unsupported v3 manifest"},
        {manifestWith(unsafe), "Unsafe asset path: notes/../../../etc/passwd"},
        {manifestWith(duplicated), "Incomplete v3 manifest"},
        {manifestWith(withoutNative), "Incomplete v3 manifest"},
        {manifestWith(withoutPackage), "Incomplete v3 manifest"},
        {manifestWith({}), "Incomplete v3 manifest"},
    };
    for (const auto& [manifest, message] : cases) {
        const auto error = rovizeRudFailureOf([&] { v3::selectedFiles(manifest); });
        // The check must stop the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(error) << message;
        EXPECT_EQ(*error, RovizeRudError::downloadFailed(message));
    }
    // Ten thousand files are one more list, checked in one pass.
    auto many = requiredFiles();
    for (int index = 0; index < 10000; ++index) {
        many.push_back(manifestFile("fast/Big.mlpackage/part" + std::to_string(index)));
    }
    // The six required files plus 10000 parts give 10006. The parts count although their package
    // is not a required one, since any .mlpackage content under fast/ is selected.
    EXPECT_EQ(v3::selectedFiles(manifestWith(many)).size(), 10006u);
}

TEST(RovizeRudV3ManifestTest, ContentChecksCompareSizeThenExactLowercaseDigests) {
    const std::string data = "kokoro";
    const auto digest = platform::crypto::SHA256::hashHex(data);
    std::string upper = digest;
    for (auto& character : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, and plain char may be signed.
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    EXPECT_TRUE(v3::matches(bytesOf(data), v3::File{"x", 6, digest}));
    // Digests are compared as text, so the right hash in capitals does not match.
    EXPECT_FALSE(v3::matches(bytesOf(data), v3::File{"x", 6, upper}));
    EXPECT_FALSE(v3::matches(bytesOf(data), v3::File{"x", 7, digest}));
    // A negative size must simply fail to match the six bytes, whatever signed or unsigned types
    // the comparison goes through.
    EXPECT_FALSE(v3::matches(bytesOf(data), v3::File{"x", -6, digest}));

    // Git names a blob by the SHA-1 of "blob ", the decimal length, a NUL and the content. The NUL
    // is appended as a character because a string built from a literal would stop at it.
    const auto blob = platform::crypto::SHA1::hashHex(std::string("blob 6") + '\0' + data);
    const auto emptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    // An entry without a size fails even when its oid is right, and one with neither oid nor
    // large-file digest fails even when its size is right. An empty file is valid: size 0 with
    // Git's id for the empty blob matches.
    const struct {
        v3::TreeFile entry;
        std::string data;
        bool matches;
    } cases[] = {
        {{"file", "p", 6, blob, std::nullopt}, data, true},
        {{"file", "p", std::nullopt, blob, std::nullopt}, data, false},
        {{"file", "p", 5, blob, std::nullopt}, data, false},
        // Large-file storage: the SHA-256 alone, whatever the oid.
        {{"file", "p", 6, "nonsense", v3::TreeFile::LFS{digest}}, data, true},
        {{"file", "p", 6, blob, v3::TreeFile::LFS{upper}}, data, false},
        {{"file", "p", 6, std::nullopt, std::nullopt}, data, false},
        {{"file", "p", 0, emptyBlob, std::nullopt}, "", true},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(v3::matches(bytesOf(example.data), example.entry), example.matches)
            << example.entry.path << " " << example.entry.size.value_or(-1);
    }
}

TEST(RovizeRudV3ManifestTest, ListingEntriesDecodeOptionalFieldsAndEncodeOnlyThosePresent) {
    // A null size reads the same as a missing one. Extra keys, including the size and pointerSize
    // inside "lfs", are dropped, so that record keeps just its oid.
    const auto entries = v3::decodeTreeFiles(
        R"([{"type": "file", "path": "ANE/a", "size": 3, "oid": "o",
             "lfs": {"oid": "s", "size": 3, "pointerSize": 130}},
            {"type": "directory", "path": "ANE/b", "size": null},
            {"type": "file", "path": "ANE/c", "size": 0, "oid": "e", "extra": [1]}])");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].lfs, v3::TreeFile::LFS{"s"});
    EXPECT_EQ(entries[1].size, std::nullopt);
    // Absent fields are left out rather than written as null, while a size of 0 is a present value
    // and stays. Keys come out in a fixed order, which lets the text be compared exactly.
    EXPECT_EQ(
        v3::encodeTreeFiles(entries),
        R"([{"type":"file","path":"ANE/a","size":3,"oid":"o","lfs":{"oid":"s"}},)"
        R"({"type":"directory","path":"ANE/b"},{"type":"file","path":"ANE/c","size":0,"oid":"e"}])");
    EXPECT_EQ(v3::decodeTreeFiles(v3::encodeTreeFiles(entries)), entries);

    // Optional fields may be missing but not malformed: a size given as a string and an "lfs"
    // object without its oid both fail the whole listing.
    for (const char* bad : {"{}", "<html>", R"([{"path": "a"}])", R"([{"type": 1, "path": "a"}])",
                            R"([{"type": "file", "path": "a", "size": "3"}])",
                            R"([{"type": "file", "path": "a", "lfs": {}}])", "[1]"}) {
        EXPECT_THROW(v3::decodeTreeFiles(bad), platform::json::Error) << bad;
    }
}

TEST(RovizeRudV3ManifestTest, BasePackagesLieInTheirDirectoryUnderTheirStoredNames) {
    // The stored name can differ from the model's: KokoroProsody and KokoroTail map to
    // _v2.mlmodelc folders. KokoroNoise_v2 also changes with the directory, a package under ANE
    // but a compiled model under ANE-zh, so a prefix cannot be built from the name alone.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"KokoroAlbert", "ANE/KokoroAlbert.mlpackage/", "ANE-zh/KokoroAlbert.mlpackage/"},
        {"KokoroPostAlbert", "ANE/KokoroPostAlbert.mlpackage/",
         "ANE-zh/KokoroPostAlbert.mlpackage/"},
        {"KokoroAlignment", "ANE/KokoroAlignment.mlpackage/", "ANE-zh/KokoroAlignment.mlpackage/"},
        {"KokoroProsody", "ANE/KokoroProsody_v2.mlmodelc/", "ANE-zh/KokoroProsody_v2.mlmodelc/"},
        {"KokoroNoise_v2", "ANE/KokoroNoise_v2.mlpackage/", "ANE-zh/KokoroNoise_v2.mlmodelc/"},
        {"KokoroVocoder", "ANE/KokoroVocoder.mlpackage/", "ANE-zh/KokoroVocoder.mlpackage/"},
        {"KokoroTail", "ANE/KokoroTail_v2.mlmodelc/", "ANE-zh/KokoroTail_v2.mlmodelc/"},
    };
    for (const auto& [model, english, mandarin] : cases) {
        EXPECT_EQ(v3::basePackagePrefix(model, "ANE"), english);
        EXPECT_EQ(v3::basePackagePrefix(model, "ANE-zh"), mandarin);
        EXPECT_TRUE(v3::originalBaseModels().contains(model));
    }
    // The loop found seven distinct names in the set, so a size of seven shows that it holds no
    // others. Adding a base model means extending the table above as well.
    EXPECT_EQ(v3::originalBaseModels().size(), 7u);
}

}  // namespace
}  // namespace sonavex::testing
