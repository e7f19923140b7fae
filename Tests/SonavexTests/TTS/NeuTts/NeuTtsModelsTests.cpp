// The NeuTTS folder over the loopback hub: a full download with the speaker files fetched one
// by one, a warm cache without requests, a single missing speaker, the failures of a speaker
// fetch (a status, an error page), a caller's folder, and the units each model loads with.

#include "Sonavex/TTS/NeuTts/Assets/NeuTtsModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace fixture = testsupport::neutts;
using platform::ml::MLComputeUnits;

// Runs NeuTtsModels::load against the loopback hub and judges it by what it leaves behind: files
// on disk, requests at the hub, log lines, recorded model loads and the error thrown. The
// fixture's constructor fills only the hub's side, so a load starts with an empty cache. Tests of
// a warm or partly filled cache write the same repository into the local folder first. Faults are
// injected before the load, by the path that samplePath builds.
constexpr const char* neuTtsRepository = "Brintel/neutts-2e-coreml";

class NeuTtsModelsTest : public ModelHubFixture {
  protected:
    NeuTtsModelsTest() {
        fixture::NeuTtsStandIns::writeRepository(served.path() / neuTtsRepository);
    }

    static fs::path repoDir() {
        return platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "neutts-2e";
    }
    // The path as the hub sees it, on the revision "main". It serves as the key for injected
    // faults as well as the expected request, so both have to be built here in the same form.
    static std::string samplePath(const char* speaker) {
        return testsupport::LoopbackHub::resolvePath(neuTtsRepository, "main",
                                                     std::string("samples/") + speaker + ".json");
    }
    std::vector<std::string> sampleRequests() const { return requestPaths("/samples/"); }
    std::vector<std::string> modelsLog() const { return capture.messages("NeuTtsModels"); }
    // Compares whole lines: a message with anything before or after the text does not count.
    bool modelsLogged(std::string_view text) const {
        const auto lines = modelsLog();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Hands back the exception itself, so a test can go on to check its description and status,
    // and then the files left on disk.
    template <typename Body>
    AssetDownloader::Error invalidResponseOf(Body&& body) {
        return testsupport::failureOf<AssetDownloader::Error>(std::forward<Body>(body));
    }

    fixture::NeuTtsStandIns standIns;
    testsupport::ModelLoadRecorder recorder;
};

TEST_F(NeuTtsModelsTest, AFirstLoadDownloadsTheRepositoryThenEachSpeakerWithoutAToken) {
    // A token has to be set for the header check below to mean anything; with none in the
    // environment the header would be absent in any case.
    const testsupport::ScopedEnvironmentVariable token("HF_TOKEN", "secret");
    const NeuTtsModels models = NeuTtsModels::load(std::nullopt);

    EXPECT_EQ(models.repoDir, repoDir());
    for (const std::string& file : NeuTtsModels::requiredFiles())
        EXPECT_TRUE(platform::files::fileExists(repoDir() / file)) << file;
    EXPECT_TRUE(modelsLogged("Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026"));
    // Comparing the whole list fixes the order of the fetches and shows that no speaker is
    // requested twice.
    EXPECT_EQ(sampleRequests(),
              (std::vector<std::string>{samplePath("emily"), samplePath("paul"),
                                        samplePath("sophie"), samplePath("steven")}));
    // The list above already demands a request for paul, so an empty result here cannot pass
    // unnoticed.
    for (const auto& request : hub.requests(samplePath("paul")))
        EXPECT_EQ(request.headers.value("Authorization"), std::nullopt);
    EXPECT_TRUE(
        modelsLogged("Fetching neutts samples/paul.json from " + hub.url(samplePath("paul"))));
    EXPECT_EQ(models.tokenizer->tokenId("<|speech_0|>"), fixture::speechZero);
    // The three models load with three different settings, so a mix-up between any two of them
    // shows.
    EXPECT_EQ(recorder.unitsOf(std::string(ModelNames::NeuTts::prefillFile)), MLComputeUnits::all);
    EXPECT_EQ(recorder.unitsOf(std::string(ModelNames::NeuTts::decodeFile)),
              MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(recorder.unitsOf(std::string(ModelNames::NeuTts::codecFile)),
              MLComputeUnits::cpuAndNeuralEngine);
}

TEST_F(NeuTtsModelsTest, AWarmFolderLoadsWithoutTheNetwork) {
    fixture::NeuTtsStandIns::writeRepository(repoDir());
    const NeuTtsModels models = NeuTtsModels::load(std::nullopt);
    // Not even a listing of the repository may be requested when all files are present.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(modelsLogged("NeuTTS-2E assets found in cache at " + repoDir().string()));
    EXPECT_NE(models.codec, nullptr);
}

TEST_F(NeuTtsModelsTest, ACallersFolderReplacesTheDefaultRoot) {
    const testsupport::TemporaryDirectory own;
    fixture::NeuTtsStandIns::writeRepository(own.path() / "neutts-2e");
    // The caller's folder is a root like the default one: "neutts-2e" is still appended to it.
    EXPECT_EQ(NeuTtsModels::load(own.path()).repoDir, own.path() / "neutts-2e");
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(platform::files::fileExists(repoDir()));
}

TEST_F(NeuTtsModelsTest, OneMissingSpeakerRunsTheHubDownloadThenFetchesOnlyIt) {
    fixture::NeuTtsStandIns::writeRepository(repoDir());
    fs::remove(repoDir() / "samples" / "paul.json");
    NeuTtsModels::load(std::nullopt);
    // One absent file is enough to make the folder incomplete, so the repository is listed again,
    // though the three speakers still on disk are not fetched.
    EXPECT_FALSE(requestPaths("/tree/").empty());
    EXPECT_EQ(sampleRequests(), std::vector<std::string>{samplePath("paul")});
    EXPECT_TRUE(platform::files::fileExists(repoDir() / "samples" / "paul.json"));
}

TEST_F(NeuTtsModelsTest, AFailedSpeakerFetchFailsTheLoadWithItsLabelAndStatus) {
    // Speakers are fetched in the order emily, paul, sophie, steven, so this fails the third with
    // two already stored.
    hub.injectFault(samplePath("sophie"), testsupport::HubFault::withStatus(404));
    const AssetDownloader::Error error =
        invalidResponseOf([] { NeuTtsModels::load(std::nullopt); });
    EXPECT_EQ(error.description(), "neutts samples/sophie.json");
    EXPECT_EQ(error.statusCode(), 404);
    // Speaker files come before the models: a failed fetch ends the load with no model opened.
    EXPECT_TRUE(recorder.loads().empty());
    // The speakers before it keep their files.
    EXPECT_TRUE(platform::files::fileExists(repoDir() / "samples" / "paul.json"));
    EXPECT_FALSE(platform::files::fileExists(repoDir() / "samples" / "sophie.json"));
}

TEST_F(NeuTtsModelsTest, AnErrorPageIsNeverKeptAsASpeakerFile) {
    // The page arrives with status 200, so the status alone cannot give it away. The fault is not
    // cleared before the second load, which relies on it being used up by the first request.
    hub.injectFault(samplePath("emily"), testsupport::HubFault::htmlPage());
    const AssetDownloader::Error error =
        invalidResponseOf([] { NeuTtsModels::load(std::nullopt); });
    EXPECT_EQ(error.description(), "neutts samples/emily.json");
    EXPECT_EQ(error.statusCode(), 200);
    EXPECT_FALSE(platform::files::fileExists(repoDir() / "samples" / "emily.json"));
    // The next load fetches it again and succeeds.
    NeuTtsModels::load(std::nullopt);
    EXPECT_TRUE(platform::files::fileExists(repoDir() / "samples" / "emily.json"));
}

TEST_F(NeuTtsModelsTest, TokenizerErrorsPassThrough) {
    fixture::NeuTtsStandIns::writeRepository(repoDir());
    // The file is present and is valid JSON, but an array. The load must report the tokenizer's
    // own error type and not turn it into a download error.
    platform::files::writeAtomically(repoDir() / "tokenizer.json", "[]");
    EXPECT_THROW(NeuTtsModels::load(std::nullopt), NeuTtsBpeTokenizer::TokenizerError);
}

}  // namespace
}  // namespace sonavex::tests
