// The offline models fetched through a loopback hub as the diarizer repository's "offline"
// variant, their compute units and ready line, and the PLDA psi file in every shape it comes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Coding/Base64.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerModels.h"
#include "Sonavex/Diarizer/Offline/Core/PLDAPsiReader.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/ScriptedOfflineDiarizerModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerModels;
using sonavex::readPLDAPsi;
using sonavex::Repo;
using namespace testsupport::offline;

namespace {

// Each test gets a fresh fixture, so the scripted model folder is written under the served root
// before the test body runs, and a load has something to fetch.
class OfflineDiarizerModelsTest : public sonavex::tests::ModelHubFixture {
  protected:
    OfflineDiarizerModelsTest() {
        writeOfflineDiarizerFolder(served / std::string(remotePath(Repo::diarizer)));
    }

    // Returns the first captured message with this prefix. A test that loads twice has to clear
    // the capture in between, or it reads the first load's line again.
    std::string readyLine() const {
        for (const auto& line : capture.messages("OfflineDiarizerModels")) {
            if (line.starts_with("Offline diarization models ready")) {
                return line;
            }
        }
        return {};
    }
};

// Copies the floats in the host's byte order. The expectations hold on a little-endian host, where
// 1.0f is 00 00 80 3f, the layout the hand-written ten-byte case below uses.
std::string base64OfFloats(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return platform::coding::base64Encoded(bytes);
}

// The text is pasted between the quotes without escaping, so a caller who wants a line break
// inside the string must pass it already escaped. The extra "other" key shows that unrelated
// entries do not disturb the reader.
std::string psiFile(const std::string& base64) {
    return R"({"tensors": {"psi": {"data_base64": ")" + base64 + R"("}}, "other": 1})";
}

}  // namespace

TEST_F(OfflineDiarizerModelsTest, FourModelsAndPsiComeThroughTheHubWithTheirComputeUnits) {
    const auto loaded = OfflineDiarizerModels::load();

    // Fatal on purpose: the checks below dereference these pointers.
    ASSERT_TRUE(loaded.segmentationModel && loaded.fbankModel && loaded.embeddingModel &&
                loaded.pldaRhoModel);
    EXPECT_EQ(loaded.pldaPsi, scriptedPsi());
    EXPECT_EQ(loaded.segmentationModel->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_EQ(loaded.pldaRhoModel->configuration().computeUnits, MLComputeUnits::all);
    // The filter-bank model is the exception: it stays on the CPU while the others take the
    // default of all units.
    EXPECT_EQ(loaded.fbankModel->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::diarizer) / "plda-parameters.json"));
    EXPECT_EQ(OfflineDiarizerModels::defaultModelsDirectory(), models());
    // The exact text can be compared because nothing in this test advances the fixture's clock, so
    // the duration prints as 0.000s.
    EXPECT_EQ(readyLine(),
              "Offline diarization models ready (compile: 0.000s, computeUnits: "
              "segmentation/embedding/plda=.all, fbank=.cpuOnly)");

    // Without this, readyLine() would find the message of the first load.
    capture.clear();
    platform::ml::MLModelConfiguration neuralEngine;
    neuralEngine.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    const auto again = OfflineDiarizerModels::load(std::nullopt, neuralEngine);
    EXPECT_EQ(again.embeddingModel->configuration().computeUnits,
              MLComputeUnits::cpuAndNeuralEngine);
    // A caller's configuration reaches the embedding model but does not move the filter-bank model
    // off the CPU.
    EXPECT_EQ(again.fbankModel->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_NE(readyLine().find("plda=.cpuAndNeuralEngine, fbank=.cpuOnly)"), std::string::npos);
}

TEST_F(OfflineDiarizerModelsTest, TheDurationCoversTheWholeLoad) {
    // Time moves only inside the progress callback, one second per call. The duration can
    // therefore exceed zero only if the measurement already runs while files are being fetched.
    const auto models = OfflineDiarizerModels::load(
        home / "root", std::nullopt,
        [&](const sonavex::DownloadProgress&) { clock->advance(std::chrono::seconds(1)); });
    EXPECT_GT(models.compilationDuration, 0);
    EXPECT_TRUE(fs::exists(home / "root" / "speaker-diarization" / "FBank.mlmodelc"));
    const auto lines = capture.messages("OfflineDiarizerModels");
    EXPECT_EQ(lines.front(), "Loading offline diarization models from " + (home / "root").string());
}

// The files written here pile up in one folder, and each step depends on the ones before it, so
// the order of the writes is what proves the order of the lookup.
TEST(PLDAPsiReaderTest, ReadsTheFirstFileThereIsAndRefusesEveryBadOne) {
    testsupport::TemporaryDirectory folder;
    const auto directory = folder.path();

    try {
        readPLDAPsi(directory);
        // Reached only if the call returns normally; it then ends the test, since a missing file
        // has to be reported by an exception.
        FAIL() << "read a file that is not there";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.detail(), "PLDA parameters file not found in " + directory.string());
    }

    folder.write("speaker-diarization/plda-parameters.json", psiFile(base64OfFloats({7.0f})));
    EXPECT_EQ(readPLDAPsi(directory), std::vector<double>{7.0});
    // Both subfolders now hold a file, and the answer stays 7.0: "speaker-diarization" is looked
    // at before "speaker-diarization-coreml".
    folder.write("speaker-diarization-coreml/plda-parameters.json",
                 psiFile(base64OfFloats({8.0f})));
    EXPECT_EQ(readPLDAPsi(directory), std::vector<double>{7.0});
    // A file directly in the directory wins over both subfolders. The later cases overwrite this
    // one, so a bad file here must fail and not fall back to the 7.0 or 8.0 still lying below.
    folder.write("plda-parameters.json", psiFile(base64OfFloats({1.5f, -2.25f})));
    EXPECT_EQ(readPLDAPsi(directory), (std::vector<double>{1.5, -2.25}));

    struct Case {
        const char* name;
        std::string contents;
        std::vector<double> values;
        std::string failure;
    };
    // The length is given explicitly because the bytes begin with zeros, which would otherwise end
    // the string at once. Ten bytes make two whole floats, 1.0 and 2.0, and the two left over are
    // dropped.
    const auto tenBytes = platform::coding::base64Encoded(
        std::string("\x00\x00\x80\x3f\x00\x00\x00\x40\x01\x02", 10));
    auto wrapped = base64OfFloats({1.0f, 2.0f, 3.0f});
    // Escaped in the JSON text: the string itself holds the line breaks.
    wrapped.insert(8, "\\n");
    // Inserted after the break at 8, so that both positions count in the original text; the other
    // way round, the first insertion would shift the second. A plain space is mixed in as well.
    wrapped.insert(4, "\\r\\n ");
    // Valid JSON fails in two ways. Text that decodes to less than one float, such as the two
    // bytes of "AAA=", or to nothing, as "@@@@" does, counts as an empty tensor. A length that
    // Base64 cannot have, like five characters, or a missing or wrongly typed entry counts as a
    // decoding failure.
    const std::vector<Case> cases{
        {"ten bytes", psiFile(tenBytes), {1.0, 2.0}, ""},
        {"line breaks", psiFile(wrapped), {1.0, 2.0, 3.0}, ""},
        {"two bytes", psiFile("AAA="), {}, "PLDA psi tensor is empty"},
        {"nothing of the alphabet", psiFile("@@@@"), {}, "PLDA psi tensor is empty"},
        {"bad Base64", psiFile("AAAAA"), {}, "Failed to decode PLDA psi parameters"},
        {"psi an array",
         R"({"tensors": {"psi": [1, 2]}})",
         {},
         "Failed to decode PLDA psi parameters"},
        {"no tensors",
         R"({"psi": {"data_base64": "AAAAAA=="}})",
         {},
         "Failed to decode PLDA psi parameters"},
        {"a number",
         R"({"tensors": {"psi": {"data_base64": 12}}})",
         {},
         "Failed to decode PLDA psi parameters"},
        {"top level an array", "[1]", {}, "Failed to decode PLDA psi parameters"},
    };
    for (const auto& c : cases) {
        folder.write("plda-parameters.json", c.contents);
        try {
            EXPECT_EQ(readPLDAPsi(directory), c.values) << c.name;
            // Needed beside the comparison above: a bad file that came back as an empty vector
            // would match the empty expected values and pass unnoticed.
            EXPECT_TRUE(c.failure.empty()) << c.name;
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::processingFailed);
            EXPECT_EQ(error.detail(), c.failure) << c.name;
        }
    }

    // Text that does not parse surfaces as the JSON layer's own error, not wrapped in an
    // OfflineDiarizationError as the wrongly shaped documents above are.
    for (const char* broken : {"", "{\"tensors\": {\"psi\"", "not json"}) {
        folder.write("plda-parameters.json", broken);
        EXPECT_THROW(readPLDAPsi(directory), platform::json::Error) << broken;
    }

    // About a million floats, 4 MiB raw and some 5.6 million Base64 characters, to exercise a long
    // string. 0.5 is exact in float and double, so equality is fair.
    const std::vector<float> huge(1 << 20, 0.5f);
    folder.write("plda-parameters.json", psiFile(base64OfFloats(huge)));
    const auto values = readPLDAPsi(directory);
    // The size is checked first because all_of is true for an empty vector.
    ASSERT_EQ(values.size(), huge.size());
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return v == 0.5; }));
}
