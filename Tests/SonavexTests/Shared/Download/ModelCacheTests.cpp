/*
 * Tests how a local model folder is kept in step with a revision of its repository, using
 * temporary folders and hand-written listings in place of a hub. A marker file in the folder names
 * the revision it holds, and the tests follow that marker: preparing a folder keeps or empties it
 * by the marker, and an unmarked older folder can be adopted by checking its files against a
 * listing. Adoption deletes files, so several tests pin down what it must leave alone. The
 * remaining tests cover the checks for missing, partial, undersized or badly laid out models and
 * the removal of a broken cache.
 */
#include "Sonavex/Shared/Download/ModelCache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Crypto/Digest.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "TestSupport/HubRepositoryFolder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using platform::log::ScopedLogCapture;
using sonavex::DownloadError;
using sonavex::ModelCache;
using sonavex::RemoteFile;
using testsupport::HubRepositoryFolder;
using testsupport::TemporaryDirectory;

namespace {

// Stands for a pinned revision in these tests; "main" is the moving one, whose folders carry no
// marker.
constexpr const char* pinned = "5d7c2e4a91b83f06c2e8d4a7b19f350e6ad2c841";

// A listed file whose identifier matches `contents`.
RemoteFile listedAs(std::string path, const std::string& contents, bool largeFile = false) {
    // Size and identifier both come from the same contents, so a file on disk with those bytes
    // matches, and a test spoils a match by changing one side.
    return {std::move(path), static_cast<std::int64_t>(contents.size()),
            largeFile
                ? RemoteFile::ContentID::lfsSHA256(platform::crypto::SHA256::hashHex(contents))
                : RemoteFile::ContentID::gitBlobSHA1(HubRepositoryFolder::gitBlobSHA1(contents))};
}

// Returns the raw bytes with the line feed, and nothing when the file is absent, so a missing
// marker differs from an empty one.
std::optional<std::string> marker(const fs::path& folder) {
    const auto path = folder / ".sonavex-revision";
    return fs::exists(path) ? std::optional(platform::files::readContents(path)) : std::nullopt;
}

bool contains(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

}  // namespace

TEST(ModelCacheTest, PrepareForDownloadKeepsOnlyAFolderMarkedWithTheExpectedRevision) {
    struct Case {
        const char* name;
        std::optional<std::string> markerBytes;
        std::string revision;
        bool kept;
        std::optional<std::string> markerAfter;
    };
    // White space around the revision is ignored but letter case counts. A folder that is kept
    // keeps its marker byte for byte, as "  abc  " shows, while an emptied one gets "abc" and a
    // line feed. For "main" the rule turns round: no marker means keep, and a pinned marker means
    // the contents belong to another revision and go, marker included.
    const Case cases[] = {
        {"same revision and a line feed", "abc\n", "abc", true, "abc\n"},
        {"same revision between spaces", "  abc  ", "abc", true, "  abc  "},
        {"other letter case", "ABC\n", "abc", false, "abc\n"},
        {"other revision", "def\n", "abc", false, "abc\n"},
        {"not UTF-8", std::string("\xff\xfe", 2), "abc", false, "abc\n"},
        {"no marker, pinned", std::nullopt, "abc", false, "abc\n"},
        {"no marker, main", std::nullopt, "main", true, std::nullopt},
        {"pinned marker, main", "abc\n", "main", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that what one case deletes or marks cannot decide the
        // next.
        TemporaryDirectory temporary;
        const auto folder = temporary / "repo";
        temporary.write("repo/Encoder.mlmodelc/coremldata.bin", "weights");
        if (c.markerBytes) {
            temporary.write("repo/.sonavex-revision", *c.markerBytes);
        }

        ModelCache::prepareForDownload(folder, c.revision);

        // Emptying must leave the folder itself in place, ready for the download.
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::exists(folder / "Encoder.mlmodelc/coremldata.bin"), c.kept);
        EXPECT_EQ(marker(folder), c.markerAfter);
    }
}

TEST(ModelCacheTest, PrepareForDownloadCreatesAMissingFolderWithItsMarker) {
    TemporaryDirectory temporary;
    // The parent "models" does not exist yet either, so the missing levels above the folder are
    // created too.
    ModelCache::prepareForDownload(temporary / "models/pinned", pinned);
    EXPECT_EQ(marker(temporary / "models/pinned"), std::string(pinned) + "\n");
    ModelCache::prepareForDownload(temporary / "models/main", "main");
    EXPECT_TRUE(fs::is_directory(temporary / "models/main"));
    EXPECT_EQ(marker(temporary / "models/main"), std::nullopt);
}

TEST(ModelCacheTest, LegacyContentsOnlyForAnUnmarkedFolderOfAPinnedRevision) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    temporary.write("repo/config.json", "{}");
    temporary.write("repo/nested/vocab.txt", "a");
    temporary.write("repo/nested/vocab.txt.partial", "a");
    temporary.write("repo/Encoder.mlmodelc/coremldata.bin", "x");
    temporary.write("repo/Encoder.mlmodelc/weights/weight.bin", "x");

    const auto contents = ModelCache::legacyCacheContents(folder, pinned);
    ASSERT_TRUE(contents);
    // A compiled model is reported once by its folder name, and the files inside it do not appear
    // among the loose ones.
    EXPECT_EQ(contents->bundles, std::set<std::string>{"Encoder.mlmodelc"});
    // The .partial file is left out, being an unfinished download and not cached content.
    EXPECT_EQ(contents->files, (std::set<std::string>{"config.json", "nested/vocab.txt"}));

    EXPECT_FALSE(ModelCache::legacyCacheContents(folder, "main"));
    EXPECT_FALSE(ModelCache::legacyCacheContents(temporary / "absent", pinned));
    temporary.write("repo/.sonavex-revision", "other\n");
    // The marker names another revision and still ends the legacy state: its presence counts, not
    // its value.
    EXPECT_FALSE(ModelCache::legacyCacheContents(folder, pinned));
}

TEST(ModelCacheTest, AdoptionKeepsMatchingFilesAndWholeMatchingModelsAndMarksTheFolder) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    const std::string large(3000, 'w');
    const std::string small = "{\"vocab\": 1}";
    temporary.write("repo/weights.bin", large);
    temporary.write("repo/weights.bin.partial", "stale");
    temporary.write("repo/weights.bin.partial.etag", "\"e\"");
    temporary.write("repo/vocab.json", small);
    temporary.write("repo/vocab.json.partial", "stale");
    temporary.write("repo/unlisted.txt", "old");
    // One byte shorter than the listing says; the listed identifier is made to fit these 99 bytes
    // further down.
    temporary.write("repo/short.bin", std::string(99, 's'));
    temporary.write("repo/unidentified.txt", "u");
    temporary.write("repo/badly-identified.txt", "b");
    temporary.write("repo/Good.mlmodelc/coremldata.bin", "good");
    temporary.write("repo/Good.mlmodelc/extra-unlisted", "kept inside a kept model");
    temporary.write("repo/Encoder.mlmodelc/coremldata.bin", "fine");
    temporary.write("repo/Encoder.mlmodelc/weight.bin", "corrupted");
    temporary.write("repo/Unlisted.mlmodelc/coremldata.bin", "old");

    // Listed with 100 bytes but with the identifier of the 99 on disk, so the size alone is wrong.
    // The file must go although its hash would match.
    RemoteFile shortFile = listedAs("short.bin", std::string(100, 's'));
    shortFile.contentID =
        RemoteFile::ContentID::gitBlobSHA1(HubRepositoryFolder::gitBlobSHA1(std::string(99, 's')));
    // The size of one byte is right, so the malformed identifier decides: it counts as no match.
    RemoteFile badlyIdentified{"badly-identified.txt", 1,
                               RemoteFile::ContentID::gitBlobSHA1("not-hexadecimal")};
    // unidentified.txt has the right size but no identifier, and a file that cannot be verified is
    // not kept. In Encoder.mlmodelc one of two files differs, which condemns the whole model along
    // with its sound file.
    const std::vector<RemoteFile> listing = {
        listedAs("weights.bin", large, true),
        listedAs("vocab.json", small),
        shortFile,
        {"unidentified.txt", 1, std::nullopt},
        badlyIdentified,
        listedAs("Good.mlmodelc/coremldata.bin", "good"),
        listedAs("Encoder.mlmodelc/coremldata.bin", "fine"),
        listedAs("Encoder.mlmodelc/weight.bin", "original"),
    };

    ModelCache::adoptLegacyCache(folder, pinned, listing, std::nullopt);

    // extra-unlisted survives although a loose unlisted file would not: once the listed files of a
    // model match, its folder is kept as a unit.
    for (const char* kept : {"weights.bin", "vocab.json", "Good.mlmodelc/coremldata.bin",
                             "Good.mlmodelc/extra-unlisted"}) {
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    }
    // Leftovers of unfinished downloads go even beside a file that is kept, as with weights.bin
    // and its .partial and .etag companions.
    for (const char* gone : {"weights.bin.partial", "weights.bin.partial.etag",
                             "vocab.json.partial", "unlisted.txt", "short.bin", "unidentified.txt",
                             "badly-identified.txt", "Encoder.mlmodelc", "Unlisted.mlmodelc"}) {
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    }
    // The folder now holds verified content, so it is marked and no longer counts as a legacy
    // cache.
    EXPECT_EQ(marker(folder), std::string(pinned) + "\n");
}

TEST(ModelCacheTest, AdoptionOfAFolderThatIsItselfACompiledModelKeepsItOnlyWhole) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "Model.mlmodelc";
    temporary.write("Model.mlmodelc/coremldata.bin", "data");
    temporary.write("Model.mlmodelc/weights/weight.bin", "corrupted");

    // The listed paths carry the "sub/" prefix, which is cut off before they are looked up:
    // sub/coremldata.bin is coremldata.bin in the folder.
    ModelCache::adoptLegacyCache(
        folder, pinned,
        {listedAs("sub/coremldata.bin", "data"), listedAs("sub/weights/weight.bin", "original")},
        "sub");

    // This file matches its listing but belongs to the same model as the corrupted weight, so it
    // goes too.
    EXPECT_FALSE(fs::exists(folder / "coremldata.bin"));
    EXPECT_FALSE(fs::exists(folder / "weights"));
    // The marker lies inside the model folder itself, so it has to be there after the deletion.
    EXPECT_EQ(marker(folder), std::string(pinned) + "\n");
}

TEST(ModelCacheTest, AdoptionWithAnEmptyListingEmptiesTheFolderAndMarksIt) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    temporary.write("repo/config.json", "{}");
    temporary.write("repo/Encoder.mlmodelc/coremldata.bin", "x");

    // With nothing listed nothing can be verified, so the whole content goes; the empty listing is
    // not taken for a failure.
    ModelCache::adoptLegacyCache(folder, pinned, {}, std::nullopt);

    EXPECT_FALSE(fs::exists(folder / "config.json"));
    EXPECT_FALSE(fs::exists(folder / "Encoder.mlmodelc"));
    EXPECT_EQ(marker(folder), std::string(pinned) + "\n");
}

TEST(ModelCacheTest, AdoptionRefusesListedPathsThatLeaveTheFolderBeforeDeletingAnything) {
    // Covers absolute paths, climbing at the start, in the middle and at the end, the empty path,
    // empty and "." components, and the backslash as a separator. "a/../../outside.txt" looks as
    // if it began inside the folder but ends in models/outside.txt.
    const char* unsafePaths[] = {"/etc/outside.txt",
                                 "../outside.txt",
                                 "a/../../outside.txt",
                                 "",
                                 "a//b",
                                 "./outside.txt",
                                 "..\\outside.txt",
                                 "sub/..",
                                 "sub/."};
    for (const char* path : unsafePaths) {
        SCOPED_TRACE(path);
        TemporaryDirectory temporary;
        const auto folder = temporary / "models/repo";
        temporary.write("models/outside.txt", "not the cache's");
        // Not in the listing, so it would be deleted if the paths were checked during the deletion
        // and not before it.
        temporary.write("models/repo/unlisted.txt", "would be deleted by an adoption");

        try {
            ModelCache::adoptLegacyCache(folder, pinned, {{path, 4, std::nullopt}}, std::nullopt);
            ADD_FAILURE() << "the listing was accepted";
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidResponse);
        }

        EXPECT_TRUE(fs::exists(temporary / "models/outside.txt"));
        EXPECT_TRUE(fs::exists(folder / "unlisted.txt"));
        // Without a marker the folder still counts as a legacy cache, so a later adoption with a
        // sound listing remains possible.
        EXPECT_EQ(marker(folder), std::nullopt);
    }
}

TEST(ModelCacheTest, AdoptionNeverDeletesThroughSymbolicLinksThatLeaveTheFolder) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    temporary.write("elsewhere/victim.txt", "the user's");
    temporary.write("elsewhere/linked-file.txt", "the user's too");
    temporary.write("repo/config.json", "{}");
    // One link leads to a folder and one to a file, both outside the cache, because deletion could
    // follow either kind.
    fs::create_directory_symlink(temporary / "elsewhere", folder / "linked");
    fs::create_symlink(temporary / "elsewhere/linked-file.txt", folder / "link.txt");

    // The listed path passes through the linked folder and its contents differ, which for an
    // ordinary file would mean deletion.
    ModelCache::adoptLegacyCache(folder, pinned, {listedAs("linked/victim.txt", "different")},
                                 std::nullopt);

    EXPECT_TRUE(fs::exists(temporary / "elsewhere/victim.txt"));
    EXPECT_TRUE(fs::exists(temporary / "elsewhere/linked-file.txt"));
    // Shows that the adoption did run and delete; otherwise the surviving files above would prove
    // nothing.
    EXPECT_FALSE(fs::exists(folder / "config.json"));
    EXPECT_EQ(marker(folder), std::string(pinned) + "\n");
}

TEST(ModelCacheTest, IncompleteFilesFindsMissingFilesAndUnsoundOrPartialModels) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    temporary.write("repo/Whole.mlmodelc/coremldata.bin", "x");
    temporary.write("repo/Partial.mlmodelc/coremldata.bin", "x");
    // The unfinished file lies two folders down, so the search for .partial files has to go
    // through the whole model.
    temporary.write("repo/Partial.mlmodelc/weights/deep/weight.bin.partial", "x");
    temporary.write("repo/NoData.mlmodelc/model.mil", "x");
    temporary.write("repo/vocab.json", "{}");
    const ScopedLogCapture capture;

    const auto incomplete = ModelCache::incompleteFiles(
        folder, {"Whole.mlmodelc", "Partial.mlmodelc", "NoData.mlmodelc", "Absent.mlmodelc",
                 "vocab.json", "absent.json", "../repo/vocab.json"});

    // "../repo/vocab.json" leads back to a file that exists and is still reported, since a name
    // that leaves the folder is not accepted. The result is sorted by bytes: "." before capitals,
    // capitals before small letters.
    EXPECT_EQ(incomplete,
              (std::vector<std::string>{"../repo/vocab.json", "Absent.mlmodelc", "NoData.mlmodelc",
                                        "Partial.mlmodelc", "absent.json"}));
    EXPECT_TRUE(
        contains(capture.messages("DownloadUtils"), "Missing coremldata.bin in NoData.mlmodelc"));
    // The names are given as b, a and come back as a, b: this result is sorted as well, and the
    // file that is present drops out.
    EXPECT_EQ(ModelCache::missingModels(folder, {"vocab.json", "b.json", "a.json"}),
              (std::vector<std::string>{"a.json", "b.json"}));
}

TEST(ModelCacheTest, CompiledModelLayoutErrorsNameTheModelAndThePath) {
    TemporaryDirectory temporary;
    temporary.write("File.mlmodelc", "not a folder");
    temporary.write("Empty.mlmodelc/model.mil", "x");
    struct Case {
        const char* name;
        platform::CocoaErrorCode code;
        fs::path path;
        const char* description;
    };
    // A model that is absent gets the code for a missing file, while one that exists in the wrong
    // form gets the code for a corrupt file. In the last case the path names the missing
    // coremldata.bin and not the model folder.
    const Case cases[] = {
        {"Absent.mlmodelc", platform::CocoaErrorCode::fileNoSuchFile, temporary / "Absent.mlmodelc",
         "Model file not found: Absent.mlmodelc"},
        {"File.mlmodelc", platform::CocoaErrorCode::fileReadCorruptFile,
         temporary / "File.mlmodelc", "Model path is not a directory: File.mlmodelc"},
        {"Empty.mlmodelc", platform::CocoaErrorCode::fileReadCorruptFile,
         temporary / "Empty.mlmodelc/coremldata.bin",
         "Missing coremldata.bin in model: Empty.mlmodelc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ModelCache::validateCompiledModelLayout(temporary / c.name, c.name);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& error) {
            EXPECT_TRUE(platform::isCocoaError(error, c.code));
            EXPECT_EQ(error.filePath(), c.path);
            EXPECT_EQ(error.localizedDescription(), c.description);
        }
    }
}

TEST(ModelCacheTest, CreatingAFolderReplacesAFileThatBlocksThePath) {
    TemporaryDirectory temporary;
    temporary.write("models/repo", "a stray file");
    const ScopedLogCapture capture;

    // The file in the way is two levels above the requested folder, so each ancestor has to be
    // looked at and not just the last part of the path.
    ModelCache::createDirectoryRobustly(temporary / "models/repo/Encoder.mlmodelc/weights");

    EXPECT_TRUE(fs::is_directory(temporary / "models/repo/Encoder.mlmodelc/weights"));
    // The message names the file that was removed, not the folder that was asked for.
    EXPECT_TRUE(contains(
        capture.messages("DownloadUtils"),
        "Removing file blocking directory creation: " + (temporary / "models/repo").string()));
}

TEST(ModelCacheTest, PurgingDeletesTheFolderAndIsSilentWhenItIsAlreadyGone) {
    TemporaryDirectory temporary;
    temporary.write("repo/Encoder.mlmodelc/coremldata.bin", "x");
    ScopedLogCapture capture;

    ModelCache::purgeCorruptedCache(temporary / "repo");
    EXPECT_FALSE(fs::exists(temporary / "repo"));
    EXPECT_EQ(capture.messages("DownloadUtils"),
              std::vector<std::string>{"Successfully deleted corrupted cache at " +
                                       (temporary / "repo").string()});

    // Without this the message of the first call would still be there, and the silence of the
    // second could not be seen.
    capture.clear();
    ModelCache::purgeCorruptedCache(temporary / "repo");
    EXPECT_TRUE(capture.messages("DownloadUtils").empty());
}

TEST(ModelCacheTest, UndersizedFilesListLocalFilesSmallerThanPublished) {
    TemporaryDirectory temporary;
    const auto folder = temporary / "repo";
    temporary.write("repo/Encoder.mlmodelc/coremldata.bin", std::string(10, 'x'));
    temporary.write("repo/whole.bin", std::string(5, 'x'));
    // The "model/" prefix is cut off before the local lookup. An absent file counts as 0 bytes and
    // so falls short of 7. A size of -1 means unknown and 0 cannot be undercut, so unsized.bin and
    // empty.bin are not reported although both are absent.
    const std::vector<RemoteFile> listing = {
        {"model/whole.bin", 5, std::nullopt},
        {"model/Encoder.mlmodelc/coremldata.bin", 1000, std::nullopt},
        {"model/absent.bin", 7, std::nullopt},
        {"model/unsized.bin", -1, std::nullopt},
        {"model/empty.bin", 0, std::nullopt},
    };

    EXPECT_EQ(ModelCache::undersizedFiles(listing, folder, "model"),
              (std::vector<std::string>{"Encoder.mlmodelc/coremldata.bin (10/1000 bytes)",
                                        "absent.bin (0/7 bytes)"}));
}

TEST(ModelCacheTest, MissingFileErrorsAreRecognisedAlongTheUnderlyingChain) {
    using platform::CocoaErrorCode;
    // Puts an error inside an outer one whose own domain and code say nothing about files, so an
    // answer has to come from the inner error.
    const auto wrapped = [](platform::Error underlying) {
        return platform::Error(
            "Outer", 1,
            {.underlyingError = std::make_shared<platform::Error>(std::move(underlying))});
    };
    EXPECT_TRUE(ModelCache::isMissingFile(platform::cocoaError(CocoaErrorCode::fileNoSuchFile)));
    EXPECT_TRUE(
        ModelCache::isMissingFile(platform::cocoaError(CocoaErrorCode::fileReadNoSuchFile)));
    // The cause lies two levels down, so the chain is followed further than the first underlying
    // error.
    EXPECT_TRUE(ModelCache::isMissingFile(wrapped(wrapped(platform::posixError(ENOENT)))));
    EXPECT_FALSE(ModelCache::isMissingFile(platform::posixError(EACCES)));
    EXPECT_FALSE(ModelCache::isMissingFile(
        wrapped(platform::cocoaError(CocoaErrorCode::fileWriteNoPermission))));
    // The message speaks of a missing file, but domains and codes decide, so a plain exception is
    // not recognised by its text.
    EXPECT_FALSE(ModelCache::isMissingFile(std::runtime_error("no such file")));
}
