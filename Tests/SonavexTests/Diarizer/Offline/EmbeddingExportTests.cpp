// The embedding export: one compact array in argument order, the clusters given or -1, an
// existing file replaced, numbers that are not finite written as null and read back as NaN,
// and a file that cannot be written failing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Core/EmbeddingExport.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::TimedEmbedding;

namespace {

// The fractions used are exact in binary, so their JSON text is predictable. The vectors are far
// shorter than their names say, which works because the export writes as many values as there are.
TimedEmbedding embedding(std::int64_t chunk, float value) {
    TimedEmbedding record;
    record.chunkIndex = chunk;
    record.speakerIndex = 1;
    record.startFrame = 3;
    record.endFrame = 40;
    record.frameWeights = {1, 1};
    record.startTime = 2.5;
    record.endTime = 3.25;
    record.embedding256 = {value, 0.5f};
    record.rho128 = {0.25};
    return record;
}

}  // namespace

TEST(EmbeddingExportTest, WritesOneArrayInOrderWithTheClustersGiven) {
    testsupport::TemporaryDirectory folder;
    platform::log::ScopedLogCapture capture;
    const sonavex::AppLogger logger("OfflineDiarizer");
    const auto path = (folder.path() / "export.json").string();

    // The old text is longer than the new "[]", so anything left of it would show in the
    // comparison.
    folder.write("export.json", "old contents");
    // One cluster is given for no embeddings: the surplus is ignored and the export is an empty
    // array.
    sonavex::exportEmbeddings({}, {4}, path, logger);
    EXPECT_EQ(platform::files::readContents(path), "[]");

    // Three embeddings but two clusters, so the last one has to fall back to -1.
    sonavex::exportEmbeddings({embedding(0, 1), embedding(1, 2), embedding(2, 3)}, {1, 0}, path,
                              logger);
    const auto text = platform::files::readContents(path);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The frame
    // weights do not appear in the expected record.
    EXPECT_EQ(text.rfind(R"([{"chunkIndex":0,"speakerIndex":1,"startFrame":3,"endFrame":40,)"
                         R"("startTime":2.5,"endTime":3.25,"embedding256":[1.0,0.5],)"
                         R"("rho128":[0.25],"cluster":1},)",
                         0),
              0u)
        << text;
    const auto payloads = sonavex::readEmbeddingExport(path);
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[1].cluster, 0);
    EXPECT_EQ(payloads[2].cluster, -1);
    EXPECT_EQ(payloads[2].chunkIndex, 2);
    EXPECT_EQ(payloads[2].embedding256, (std::vector<float>{3, 0.5f}));
    const auto lines = capture.messages("OfflineDiarizer");
    // Comparing the whole list also shows that reading the export back logs nothing under this
    // category.
    EXPECT_EQ(lines, (std::vector<std::string>{"Exported 0 embeddings to " + path,
                                               "Exported 3 embeddings to " + path}));
}

TEST(EmbeddingExportTest, NumbersThatAreNotFiniteBecomeNullAndFailuresToWritePassThrough) {
    testsupport::TemporaryDirectory folder;
    const sonavex::AppLogger logger("OfflineDiarizer");
    const auto path = (folder.path() / "export.json").string();
    // JSON has no notation for NaN or infinity, so writing either as a number would produce a file
    // that parsers reject.
    auto broken = embedding(0, std::numeric_limits<float>::quiet_NaN());
    broken.endTime = std::numeric_limits<double>::infinity();

    sonavex::exportEmbeddings({broken}, {0}, path, logger);
    EXPECT_NE(platform::files::readContents(path).find(R"("embedding256":[null,0.5])"),
              std::string::npos);
    const auto payloads = sonavex::readEmbeddingExport(path);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_TRUE(std::isnan(payloads[0].embedding256[0]));
    // An infinite end time comes back as NaN: null does not record which of the two it stood for.
    EXPECT_TRUE(std::isnan(payloads[0].endTime));

    // The export does not create a missing parent folder, and the error reaches the caller instead
    // of being logged and dropped.
    EXPECT_THROW(sonavex::exportEmbeddings({embedding(0, 1)}, {},
                                           (folder.path() / "missing" / "x.json").string(), logger),
                 platform::Error);
}

// The embeddings tell the speakers' voices apart: the export replacing a file open to others
// is its owner's alone.
TEST(EmbeddingExportTest, TheExportIsReadableByItsOwnerAlone) {
    // Under this mask an ordinary new file would be 0644, so a result of 0600 has to come from the
    // export and not from the environment of the test run.
    const testsupport::ScopedUmask mask(0022);
    testsupport::TemporaryDirectory folder;
    const auto path = folder.write("export.json", "old contents");
    // The file starts out readable by others, so an export that overwrote it in place and kept its
    // mode would fail the check.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    sonavex::exportEmbeddings({embedding(0, 1)}, {0}, path.string(),
                              sonavex::AppLogger("OfflineDiarizer"));
    EXPECT_EQ(testsupport::permissionsOf(path), 0600u);
}
