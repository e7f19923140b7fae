/*
 * Pins down what SpeechModel promises: its fixed texts and identifiers, which models run here, how
 * it is read and written as JSON, and how its cache folder is measured and cleared. The first
 * tests need no files. The cache tests use a fixture that points the standard folders at a
 * temporary directory, so the downloads they create, measure and remove are the test's own.
 */
#include "TalvoroKit/SpeechModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/System/StandardFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::kit {
namespace {

using sonavex::AsrModelVersion;
using sonavex::Repo;

TEST(SpeechModelTests, EachCaseCarriesItsTextsVersionAndRepository) {
    struct Case {
        SpeechModel model;
        const char* rawValue;
        const char* displayName;
        const char* detail;
        AsrModelVersion version;
        Repo repo;
    };
    const Case cases[] = {
        {SpeechModel::ultra, "ultra", "Parakeet Ultra",
         "Most accurate. English and 24 other languages. About 630 MB.", AsrModelVersion::ultra,
         Repo::parakeetUltra},
        {SpeechModel::v3, "v3", "Parakeet v3",
         "English and 24 other European languages. About 670 MB.", AsrModelVersion::v3,
         Repo::parakeetV3Onnx},
        {SpeechModel::v2, "v2", "Parakeet v2", "English only. About 660 MB.", AsrModelVersion::v2,
         Repo::parakeetV2Onnx},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.model.rawValue(), entry.rawValue);
        EXPECT_EQ(entry.model.id(), entry.rawValue);
        EXPECT_EQ(entry.model.displayName(), entry.displayName);
        EXPECT_EQ(entry.model.detail(), entry.detail);
        EXPECT_EQ(entry.model.asrVersion(), entry.version) << entry.rawValue;
        EXPECT_EQ(entry.model.repo(), entry.repo) << entry.rawValue;
    }
    // Comparing whole vectors also fixes the order, so moving a case or adding one fails here.
    EXPECT_EQ(
        std::vector<SpeechModel>(SpeechModel::allCases().begin(), SpeechModel::allCases().end()),
        (std::vector<SpeechModel>{SpeechModel::ultra, SpeechModel::v3, SpeechModel::v2}));
}

TEST(SpeechModelTests, UltraIsUnavailableHereAndV3RunsInItsPlaceAndByDefault) {
    EXPECT_EQ(SpeechModel(), SpeechModel(SpeechModel::v3));
    const SpeechModel ultra = SpeechModel::ultra;
    EXPECT_FALSE(ultra.isAvailable());
    EXPECT_EQ(ultra.unavailableReason(),
              "Not available on this computer: no runtime here runs its published form.");
    EXPECT_EQ(ultra.runsAs(), SpeechModel(SpeechModel::v3));
    // A model that is available gives no reason and runs as itself, so runsAs() changes nothing
    // for it.
    for (const SpeechModel model : {SpeechModel::v3, SpeechModel::v2}) {
        EXPECT_TRUE(model.isAvailable());
        EXPECT_EQ(model.unavailableReason(), "");
        EXPECT_EQ(model.runsAs(), model);
    }
}

TEST(SpeechModelTests, OnlyTheExactRawValuesNameAModel) {
    EXPECT_EQ(SpeechModel::fromRawValue("ultra"), SpeechModel(SpeechModel::ultra));
    EXPECT_EQ(SpeechModel::fromRawValue("v3"), SpeechModel(SpeechModel::v3));
    EXPECT_EQ(SpeechModel::fromRawValue("v2"), SpeechModel(SpeechModel::v2));
    // Near misses: wrong case, a space on either side, an unknown version and the name of a
    // repository constant. None may be trimmed or folded into a match.
    for (const char* text : {"Ultra", "V3", " v2", "v2 ", "v4", "", "parakeetUltra"}) {
        EXPECT_FALSE(SpeechModel::fromRawValue(text)) << text;
    }
}

TEST(SpeechModelTests, IsStoredAsItsRawValueAndAnUnknownOneFailsToRead) {
    platform::json::OrderedValue written = SpeechModel(SpeechModel::v3);
    EXPECT_EQ(written.dump(), "\"v3\"");
    EXPECT_EQ(platform::json::Value::parse("\"v2\"").get<SpeechModel>(),
              SpeechModel(SpeechModel::v2));
    // Each text is valid JSON, so parsing succeeds and the error has to come from the conversion.
    // The first two are strings that name no model, the others are not strings at all.
    for (const char* text : {"\"V2\"", "\"large\"", "3", "null", "[\"v2\"]"}) {
        EXPECT_THROW(platform::json::Value::parse(text).get<SpeechModel>(), platform::json::Error)
            << text;
    }
}

// Every model's cache folder in an Application Support folder of the test's own.
class SpeechModelCacheTest : public ::testing::Test {
  protected:
    std::filesystem::path folderOf(SpeechModel model) const { return model.cacheDirectory(); }

    // A file of `length` bytes of which only `written` at the start hold data: the rest is a
    // hole that takes no space on disk.
    static void writeSparseFile(const std::filesystem::path& file, std::int64_t length,
                                std::int64_t written) {
        std::filesystem::create_directories(file.parent_path());
        {
            // The inner block closes the stream, so the data is written out before the file is
            // resized.
            std::ofstream stream(file, std::ios::binary);
            stream << std::string(static_cast<std::size_t>(written), 'x');
        }
        // Extends the file without writing the added bytes. The length must not be below the
        // written count, or the data would be cut off.
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(length));
    }

    static std::int64_t allocatedBytes(const std::filesystem::path& file) {
        struct stat info {};
        // lstat measures a symbolic link itself, not its target. A failure is reported but does
        // not stop the test; the zeroed struct then yields 0.
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        // Blocks are counted in units of 512 bytes, so 8 blocks make 4096 bytes.
        return static_cast<std::int64_t>(info.st_blocks) * 512;
    }

    // The allocated size of every item below the folder, as the system reports it.
    static std::int64_t allocatedBelow(const std::filesystem::path& folder) {
        std::int64_t total = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            // Folders are walked but their own blocks are not added. The symlink check is needed
            // because is_regular_file() follows links and would miss one that leads to a folder.
            if (item.is_regular_file() || item.is_symlink()) {
                total += allocatedBytes(item.path());
            }
        }
        return total;
    }

    // Must be declared before the override, which takes its path. Members are destroyed in
    // reverse, so the override ends before the directory goes.
    testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders{root.path()};
};

TEST_F(SpeechModelCacheTest, TheCacheFolderIsTheEnginesFolderForTheRepository) {
    const auto models = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";
    EXPECT_EQ(folderOf(SpeechModel::ultra), models / std::string(folderName(Repo::parakeetUltra)));
    EXPECT_EQ(folderOf(SpeechModel::v3), models / "parakeet-tdt-0.6b-v3-onnx");
    EXPECT_EQ(folderOf(SpeechModel::v2), models / "parakeet-tdt-0.6b-v2-onnx");
    // Asking for the path must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(folderOf(SpeechModel::ultra)));
}

TEST_F(SpeechModelCacheTest, IsDownloadedOnceEveryFileOfItsExportIsThere) {
    const SpeechModel model = SpeechModel::v3;
    EXPECT_FALSE(model.isDownloaded());
    const auto folder = folderOf(model);
    std::filesystem::create_directories(folder);
    for (const char* name :
         {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "config.json"}) {
        // Each temporary stream closes at the end of its statement, so the file is on disk before
        // the next check. One character is enough, as the test relies on the files being present
        // and not on a usable model.
        std::ofstream(folder / name) << "x";
    }
    EXPECT_FALSE(model.isDownloaded()) << "the vocabulary file is still missing";
    std::ofstream(folder / "vocab.txt") << "<blk> 0\n";
    EXPECT_TRUE(model.isDownloaded());
    // A complete v3 folder must not count for the others, not even for ultra, which runs as v3.
    EXPECT_FALSE(SpeechModel(SpeechModel::v2).isDownloaded());
    EXPECT_FALSE(SpeechModel(SpeechModel::ultra).isDownloaded()) << "nothing of it runs here";
}

TEST_F(SpeechModelCacheTest, BytesOnDiskCountsAllocatedSpaceNotLength) {
    EXPECT_EQ(SpeechModel(SpeechModel::v2).bytesOnDisk(), 0) << "never downloaded";

    const auto folder = folderOf(SpeechModel::v2);
    // The file is 67,108,864 bytes long but holds 10,000 bytes of data; the second file adds 5
    // without a hole.
    writeSparseFile(folder / "Encoder.mlmodelc" / "weights" / "weight.bin", 64 << 20, 10000);
    writeSparseFile(folder / "vocab.json", 5, 5);
    const std::int64_t logical = (64 << 20) + 5;

    const std::int64_t bytes = SpeechModel(SpeechModel::v2).bytesOnDisk();
    EXPECT_EQ(bytes, allocatedBelow(folder));
    // The lower bound is the data really written, 10,000 + 5. The upper bound, a quarter of the
    // summed lengths, is about 16.8 million bytes: ample room for block rounding, yet far below
    // what adding up lengths would give.
    EXPECT_GE(bytes, 10005);
    EXPECT_LT(bytes, logical / 4) << "the hole of the sparse file takes no space";
}

TEST_F(SpeechModelCacheTest, RemovingDownloadsFreesTheOtherModelsOnly) {
    writeSparseFile(folderOf(SpeechModel::v3) / "Decoder.mlmodelc" / "coremldata.bin", 20000,
                    20000);
    writeSparseFile(folderOf(SpeechModel::ultra) / "Decoder.mlmodelc" / "coremldata.bin", 7000,
                    7000);
    // Measured before the removal, since the folder is gone afterwards.
    const std::int64_t v3Bytes = allocatedBelow(folderOf(SpeechModel::v3));
    ASSERT_GT(v3Bytes, 0);

    // The argument names the model to keep. v2 has no folder here, so the freed size is exactly
    // that of v3.
    EXPECT_EQ(SpeechModel::removeDownloads(SpeechModel::ultra), v3Bytes);
    EXPECT_FALSE(std::filesystem::exists(folderOf(SpeechModel::v3)));
    EXPECT_TRUE(std::filesystem::exists(folderOf(SpeechModel::ultra) / "Decoder.mlmodelc"))
        << "the selected model is never touched";

    EXPECT_EQ(SpeechModel::removeDownloads(SpeechModel::ultra), 0) << "nothing left to free";
}

TEST_F(SpeechModelCacheTest, AnEmptyFolderIsLeftAlone) {
    std::filesystem::create_directories(folderOf(SpeechModel::v2));
    // With no bytes to free, the result is 0 and the folder stays, although v2 is not the model
    // being kept.
    EXPECT_EQ(SpeechModel::removeDownloads(SpeechModel::v3), 0);
    EXPECT_TRUE(std::filesystem::exists(folderOf(SpeechModel::v2)));
}

}  // namespace
}  // namespace talvoro::kit
