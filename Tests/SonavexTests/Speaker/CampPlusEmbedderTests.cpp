// The CAM++ embedder around its scripted models: the scaled input, the normalised output of any
// element type, missing outputs, files, and the models found, compiled, downloaded and loaded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Speaker/CampPlusEmbedder.h"
#include "Sonavex/Speaker/CampPlusModels.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/ScriptedCampPlusModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using namespace testsupport::campplus;
using sonavex::ASRError;
using sonavex::CampPlusEmbedder;
using sonavex::CampPlusModels;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

// Builds embedders from scripted model folders on disk, so each test goes through the real loading
// path. The embedders of one test write to one log, whose entries therefore run on from one
// embedder to the next.
class CampPlusEmbedderTest : public ::testing::Test {
  protected:
    std::unique_ptr<CampPlusEmbedder> embedder(PreprocessorOptions preprocessor = {},
                                               EmbeddingModelOptions model = {}) {
        // Both models get the fixture's log, replacing whatever log the caller set in the options.
        preprocessor.log = log;
        model.log = log;
        // Each embedder gets its own numbered folder, starting with 0, so models scripted
        // differently within one test do not overwrite each other.
        const auto models = folder / std::to_string(embedders++);
        writeCampPlusModelFolder(models, std::move(preprocessor), std::move(model));
        return std::make_unique<CampPlusEmbedder>(CampPlusModels::load(models));
    }

    // The message of the ASRError the embedding fails with.
    static std::string failureOf(CampPlusEmbedder& embedder, const std::vector<float>& audio) {
        // An embedding that succeeds gives the empty string, which matches none of the expected
        // messages. Exceptions of other types pass through and fail the test.
        try {
            embedder.embed(audio);
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            return error.what();
        }
        return "";
    }

    testsupport::TemporaryDirectory folder;
    int embedders = 0;
    const std::shared_ptr<CampPlusLog> log = std::make_shared<CampPlusLog>();
};

// Two stretches of 192 samples whose sum the scripted model returns: 3 at position 0 and 4 at
// position 5, everything else cancelling out.
std::vector<float> threeFourClip() {
    // Position 0 adds up as 0.5 + 2.5 = 3 and position 5 as 1 + 3 = 4. From 10 to 191 the values
    // 0.25 and -0.25 cancel, so those samples are not silent yet must leave no trace in the
    // result.
    std::vector<float> clip(384, 0.0f);
    clip[0] = 0.5f;
    clip[192] = 0.5f * 5;
    clip[5] = 1.0f;
    clip[197] = 3.0f;
    for (std::size_t i = 10; i < 192; ++i) {
        clip[i] = 0.25f;
        clip[i + 192] = -0.25f;
    }
    return clip;
}

std::vector<float> threeFourEmbedding() {
    // The length of (3, 4) is sqrt(9 + 16) = 5, which gives 3 / 5 = 0.6 and 4 / 5 = 0.8. A common
    // factor on the samples drops out in this division, so the scaling has to be checked on the
    // logged input instead.
    std::vector<float> expected(192, 0.0f);
    expected[0] = 0.6f;
    expected[5] = 0.8f;
    return expected;
}

}  // namespace

TEST_F(CampPlusEmbedderTest, SamplesGoInScaledAndTheEmbeddingComesOutNormalised) {
    auto campPlus = embedder();
    const auto clip = threeFourClip();

    const auto embedding = campPlus->embed(clip);

    EXPECT_EQ(embedding.size(), CampPlusEmbedder::embeddingDim);
    EXPECT_THAT(embedding, Pointwise(FloatNear(1e-6f), threeFourEmbedding()));
    // cosine is a plain sum of products, so it reaches 1 here because the embedding has unit
    // length.
    EXPECT_NEAR(CampPlusEmbedder::cosine(embedding, embedding), 1.0f, 1e-6f);
    const auto seen = log->waveforms().at(0);
    ASSERT_EQ(seen.size(), clip.size());
    EXPECT_EQ(seen[5], 32768.0f);
    // The sample of 3.0 lies outside the usual range of -1 to 1 and must arrive as 98304, scaled
    // but not clipped.
    EXPECT_EQ(seen[197], 3 * 32768.0f);
    EXPECT_THAT(log->featsShapes(), ElementsAreArray({MLShape{1, 384}}));

    // A full-scale tone reaches the model at the 16-bit scale; NaN samples reach it as they are.
    auto tone = audiotest::sine(1000, 16000, 1600, 1.0f);
    tone[3] = std::nanf("");
    campPlus->embed(tone);
    const auto toneSeen = log->waveforms().at(1);
    // The search starts behind the NaN at index 3, since max_element needs an ordering that NaN
    // does not provide.
    EXPECT_FLOAT_EQ(*std::max_element(toneSeen.begin() + 4, toneSeen.end()), 32768.0f);
    EXPECT_TRUE(std::isnan(toneSeen[3]));
}

TEST_F(CampPlusEmbedderTest, SilenceStaysZeroAndOtherElementTypesAreReadByValue) {
    // Silence has length 0, and dividing by it would give NaN. The exact comparison would catch
    // that, because NaN equals nothing, itself included.
    EXPECT_EQ(embedder()->embed(std::vector<float>(500, 0.0f)), std::vector<float>(192, 0.0f));
    // Storage of these types read as if it were float32 would not come out as 0.6 and 0.8, so the
    // values have to be converted element by element.
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float64,
                            MLMultiArrayDataType::int32}) {
        SCOPED_TRACE(platform::ml::toString(type));
        auto campPlus = embedder({}, {.embeddingType = type});
        EXPECT_THAT(campPlus->embed(threeFourClip()),
                    Pointwise(FloatNear(1e-6f), threeFourEmbedding()));
    }
}

TEST_F(CampPlusEmbedderTest, MissingOutputsAndEmptyAudioFail) {
    // The temporary embedder lives until the end of the full expression, so the reference passed
    // to failureOf stays valid throughout the call.
    EXPECT_EQ(failureOf(*embedder({.features = false}), threeFourClip()),
              "ASR processing failed: CAM++ preprocessor produced no `features`");
    EXPECT_EQ(failureOf(*embedder({}, {.embedding = false}), threeFourClip()),
              "ASR processing failed: CAM++ produced no `embedding`");
    auto campPlus = embedder();
    // The log may already hold entries from the failing runs above, so the count is compared with
    // this value rather than with zero. An unchanged count shows that empty audio is refused
    // before it reaches the preprocessor.
    const auto before = log->waveforms().size();
    EXPECT_EQ(failureOf(*campPlus, {}), "ASR processing failed: CAM++ cannot embed empty audio");
    EXPECT_EQ(log->waveforms().size(), before);
}

TEST_F(CampPlusEmbedderTest, FilesAreConvertedFirst) {
    auto campPlus = embedder();
    testsupport::TemporaryDirectory files;
    const auto clip = audiotest::sine(440, 16000, 8000);
    audiotest::writeWAV(files / "speech.wav", 16000, {clip});
    files.write("text.wav", "no audio here");
    files.write("empty.wav", "");

    // The file already has the rate of the plain samples, 16000, so the path overload and the
    // sample overload must agree closely.
    EXPECT_THAT(campPlus->embed(files / "speech.wav"),
                Pointwise(FloatNear(1e-6f), campPlus->embed(clip)));
    // Text, a file of zero bytes and a missing file fail as audio files, with a different
    // exception type from a readable file that holds no samples.
    for (const char* name : {"text.wav", "empty.wav", "missing.wav"}) {
        EXPECT_THROW(campPlus->embed(files / name), platform::audio::AudioFileError) << name;
    }
    // A file cut after its header holds no samples to embed; one cut halfway, those it holds.
    const auto bytes = audiotest::readBytes(files / "speech.wav");
    // Writes the first size bytes of the good file under a new name. The header is copied
    // unchanged, so it still announces the full length.
    const auto cut = [&](const char* name, std::size_t size) {
        files.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
        return files / name;
    };
    // The samples are taken to be 4-byte floats at the end of the file: 8000 of them make 32000
    // bytes, and what comes before is the header.
    const std::size_t header = bytes.size() - clip.size() * sizeof(float);
    // failureOf takes samples rather than a path, so the error is caught here by hand.
    try {
        campPlus->embed(cut("header.wav", header));
        ADD_FAILURE() << "embedded a file without samples";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: CAM++ cannot embed empty audio");
    }
    // Half of the data is 16000 bytes, so 4000 samples must be read although the header promises
    // 8000.
    const auto half = cut("half.wav", header + clip.size() * sizeof(float) / 2);
    const auto halfSamples = sonavex::AudioConverter().resampleAudioFile(half);
    EXPECT_EQ(halfSamples.size(), clip.size() / 2);
    // Both calls embed the same converted samples, so the results have to match exactly, without a
    // tolerance.
    EXPECT_EQ(campPlus->embed(half), campPlus->embed(halfSamples));
}

TEST(CampPlusCosineTest, SumsProductsOverTheShorterLength) {
    struct Case {
        std::vector<float> a;
        std::vector<float> b;
        float cosine;
    };
    // Nothing is divided by the vector lengths: {1, 2, 3} and {4, 5} give 4 + 10 = 14, with the 3
    // ignored. The result is a true cosine just for unit vectors such as {0.6, 0.8}, where 0.36 +
    // 0.64 = 1. An empty side gives 0.
    const Case cases[] = {
        {{0.6f, 0.8f}, {0.6f, 0.8f}, 1.0f},
        {{1, 2, 3}, {4, 5}, 14},
        {{2}, {3, 100}, 6},
        {{}, {1, 2}, 0},
        {{1, 2}, {}, 0},
        {{1, 0}, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(CampPlusEmbedder::cosine(c.a, c.b), c.cosine);
    }
}

TEST_F(CampPlusEmbedderTest, ModelsAreFoundCompiledFromPackagesOrReportedMissing) {
    const auto compiled = folder / "compiled";
    writeCampPlusModelFolder(compiled);
    EXPECT_TRUE(CampPlusModels::modelsExist(compiled));
    // The two models run on different compute units, and loading has to set each of them
    // separately.
    const auto models = CampPlusModels::load(compiled);
    EXPECT_EQ(models.preprocessor->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.model->configuration().computeUnits, platform::ml::MLComputeUnits::cpuAndGPU);

    // Packages are no compiled models, but they load, and their compiled copies are not kept.
    const auto packages = folder / "packages";
    writeCampPlusModelFolder(packages, {.log = log}, {}, true);
    EXPECT_FALSE(CampPlusModels::modelsExist(packages));
    CampPlusEmbedder fromPackages(CampPlusModels::load(packages));
    EXPECT_THAT(fromPackages.embed(threeFourClip()),
                Pointwise(FloatNear(1e-6f), threeFourEmbedding()));
    // Loading from packages must not leave a compiled model beside them, or the folder would look
    // different to the next modelsExist.
    EXPECT_FALSE(fs::exists(packages / "CamPlusPlus.mlmodelc"));

    const auto partial = folder / "partial";
    writeCampPlusModelFolder(partial);
    fs::remove_all(partial / "CamPlusPlus.mlmodelc");
    EXPECT_FALSE(CampPlusModels::modelsExist(partial));
    // The partial folder still has its preprocessor, so the error names CamPlusPlus. In the folder
    // that does not exist both are missing and the preprocessor is named, which fixes the order in
    // which they are looked up.
    for (const auto& [where, name] : {std::pair{partial, "CamPlusPlus"},
                                      std::pair{folder / "nothing", "CamPlusPreprocessor"}}) {
        try {
            CampPlusModels::load(where);
            ADD_FAILURE() << "loaded without " << name;
        } catch (const ASRError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("ASR processing failed: CAM++ model not found: ") + name);
        }
    }
}

namespace {

// Puts scripted models where the fixture's hub serves them, so download runs its full course and
// its requests can be counted.
class CampPlusDownloadTest : public sonavex::testing::ModelHubFixture {
  protected:
    CampPlusDownloadTest() {
        writeCampPlusModelFolder(served / std::string(remotePath(sonavex::Repo::campPlus)));
    }

    // Counts requests for one file of the main model, which stands for one round of downloading. A
    // forced or repeated download raises it by one.
    std::size_t modelFetches() const {
        return requestPaths("/resolve/main/CamPlusPlus.mlmodelc/coremldata.bin").size();
    }

    // The text has to equal a whole logged line; a part of one is not enough.
    bool loggedModels(const std::string& text) const {
        const auto lines = capture.messages("CampPlusModels");
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

}  // namespace

TEST_F(CampPlusDownloadTest, ModelsAreDownloadedOnceUnlessForcedOrIncomplete) {
    const auto folder = CampPlusModels::download();
    EXPECT_EQ(folder, cacheFolder(sonavex::Repo::campPlus));
    EXPECT_EQ(folder, models() / "campplus");
    EXPECT_TRUE(CampPlusModels::modelsExist(folder));
    EXPECT_TRUE(loggedModels("Downloading CAM++ models from HuggingFace..."));
    EXPECT_EQ(modelFetches(), 1u);

    // Taken after the first download. Neither the second download nor the load may add a request,
    // so both have to work from the cache folder.
    const auto requests = hub.requests().size();
    EXPECT_EQ(CampPlusModels::download(), folder);
    auto embedder = CampPlusEmbedder::load();
    EXPECT_THAT(embedder->embed(threeFourClip()),
                Pointwise(FloatNear(1e-6f), threeFourEmbedding()));
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(loggedModels("CAM++ models already present at: " + folder.string()));
    EXPECT_TRUE(loggedModels("Loaded CAM++ speaker-embedding models"));

    // Only the preprocessor there: downloaded again.
    fs::remove_all(folder / "CamPlusPlus.mlmodelc");
    CampPlusModels::download();
    EXPECT_EQ(modelFetches(), 2u);

    // This file is not among those served, so a forced download that merely overwrote the models
    // would leave it behind. Its absence afterwards shows that the folder was cleared first.
    platform::files::createFile(folder / "stale.bin", "old");
    EXPECT_EQ(CampPlusModels::download(true), folder);
    EXPECT_EQ(modelFetches(), 3u);
    EXPECT_FALSE(fs::exists(folder / "stale.bin"));
    EXPECT_TRUE(CampPlusModels::downloadAndLoad().model);
}

TEST_F(CampPlusDownloadTest, ALoadFromADamagedCacheFetchesTheModelsAgainOnce) {
    const auto folder = CampPlusModels::download();
    // A leftover partial download is no complete model.
    platform::files::createFile(folder / "CamPlusPlus.mlmodelc/weights.bin.partial", "half");
    EXPECT_FALSE(CampPlusModels::modelsExist(folder));
    fs::remove(folder / "CamPlusPlus.mlmodelc/weights.bin.partial");

    // The file keeps its name and loses its contents, so the damage comes to light when the model
    // is loaded.
    platform::files::writeAtomically(folder / "CamPlusPlus.mlmodelc/coremldata.bin",
                                     "\x01\x02garbage");
    auto embedder = CampPlusEmbedder::load();
    EXPECT_THAT(embedder->embed(threeFourClip()),
                Pointwise(FloatNear(1e-6f), threeFourEmbedding()));
    // One fetch comes from the download at the top and one from the recovery during load. The
    // embedding above shows that the second copy is the one in use.
    EXPECT_EQ(modelFetches(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}
