// The StyleTTS2 model store and its downloads over the loopback hub: the default models and the
// token buckets of "Brintel/StyleTTS-2-coreml" (served under "iteration_3/compiled"), the compute
// units each model loads with, the G2P assets and the lexicon fetch with its refusals.

#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/HubFault.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testsupport::HubFault;
using testsupport::LoopbackHub;

// Runs the model store and its resource downloader against a loopback hub and checks them by what
// lies on disk, which requests reached the hub, what was logged and which compute units each model
// was loaded with. The fixture publishes every bundle on the hub first; a test then either lets
// the store download them or copies them into the cache folder, so that an empty request list
// shows the disk alone was enough. Models can be taken from a store only after loadIfNeeded, and
// bucket models are fetched later, when a token count first asks for them. The lexicon tests reuse
// the same fixture but look under the home directory, because ensureLexiconCache takes no folder.
constexpr const char* kStyleTTS2Repository = "Brintel/StyleTTS-2-coreml";
// The closing slash is needed because publishStyleModels appends the bundle name directly, as in
// iteration_3/compiled/bert_fp16.mlmodelc.
constexpr const char* kStyleTTS2Compiled = "iteration_3/compiled/";

// Hands back the StyleTTS2Error that the call throws, so that a test can look at both its case and
// its text.
StyleTTS2Error styleFailureOf(const std::function<void()>& call) {
    return testsupport::failureOf<StyleTTS2Error>(call);
}

class StyleTTS2StoreTest : public ModelHubFixture {
  protected:
    // Publishes the bucket bundles along with the default ones, so a test that wants the hub to
    // lack a file has to delete it from the served folder itself.
    StyleTTS2StoreTest() { publishStyleModels(ModelNames::StyleTTS2::allModels()); }
    // Offline mode is switched through a static function and outlives the test object. Resetting
    // it here, rather than at the end of a test body, also covers a test that stops early on a
    // fatal assertion.
    ~StyleTTS2StoreTest() override { ModelHub::setOfflineMode(false); }

    // Can be called again later in a test to put back a bundle that was deleted from the served
    // folder.
    void publishStyleModels(const std::set<std::string>& names) {
        for (const auto& name : names) {
            publishModel(Repo::styletts2, kStyleTTS2Compiled + name);
        }
    }
    fs::path root() const { return base.path() / "models"; }
    // The store appends "styletts2" to the folder it is given, so tests construct it with root()
    // and look for the results in folder().
    fs::path folder() const { return root() / "styletts2"; }
    // Copies of the published bundles, as a download would have left them.
    void cacheStyleModels(const std::set<std::string>& names) const {
        // The hub serves bundles below iteration_3/compiled, but the cache holds them directly
        // under styletts2, so the prefix is dropped on the way.
        const fs::path published = served.path() / kStyleTTS2Repository / "iteration_3/compiled";
        for (const auto& name : names) {
            fs::create_directories(folder() / name);
            // Copying onto an existing bundle replaces the files that have the same name and
            // leaves other files in place. That is how a spoiled bundle is mended further down.
            fs::copy(published / name, folder() / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
    // Narrower than hub.requests(): it keeps just the paths that contain /resolve/, the form that
    // file downloads take.
    std::vector<std::string> fileRequests() const { return requestPaths("/resolve/"); }
    // Compares whole lines within one category, so the expected text must be complete. The
    // position of the line among the others plays no part.
    bool loggedBy(std::string_view category, const std::string& line) const {
        const auto lines = capture.messages(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    testsupport::TemporaryDirectory base;
    testsupport::ModelLoadRecorder recorder;
};

TEST_F(StyleTTS2StoreTest, AColdCacheDownloadsTheEightModelsAndAWarmOneMakesNoRequest) {
    StyleTTS2ModelStore store(root(), MLComputeUnits::all);
    // The root is known from construction, yet the folder is refused until a load has succeeded.
    EXPECT_EQ(styleFailureOf([&] { store.repoDir(); }).errorCase(),
              StyleTTS2Error::Case::notInitialized);
    store.loadIfNeeded();
    EXPECT_TRUE(loggedBy("StyleTTS2ResourceDownloader",
                         "Downloading StyleTTS2 LibriTTS models (iteration_3) from "
                         "HuggingFace\u2026"));
    EXPECT_EQ(store.repoDir(), folder());
    for (const auto& name : ModelNames::StyleTTS2::requiredModels()) {
        EXPECT_TRUE(fs::exists(folder() / name)) << name;
        EXPECT_TRUE(loggedBy("StyleTTS2ModelStore", "Loaded " + name)) << name;
    }
    // Only the default models: no bucket file comes with them.
    EXPECT_FALSE(fs::exists(folder() / "bert_fp16_t64.mlmodelc"));
    // Read while a single load has been logged, so the first line must be its start and the last
    // line its summary. The elapsed time varies, which is why only the two ends of the summary are
    // compared.
    const auto lines = capture.messages("StyleTTS2ModelStore");
    EXPECT_EQ(lines.front(),
              "Loading StyleTTS2 CoreML models from " + folder().string() + "\u2026");
    EXPECT_TRUE(lines.back().starts_with("StyleTTS2 default models loaded in ")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with("s"));
    EXPECT_NE(store.textEncoder(), nullptr);
    EXPECT_NE(store.decoderUpsample(), nullptr);

    // The cold load has already made requests and loads, so the later checks compare against these
    // counts and not against zero.
    const auto requestsBefore = hub.requests().size();
    const auto loadsBefore = recorder.loads().size();
    store.loadIfNeeded();
    EXPECT_EQ(recorder.loads().size(), loadsBefore);
    // A new store over the same root has empty slots and must load its models again, but from
    // disk. The load count is therefore compared before this point and only the request count
    // after it.
    StyleTTS2ModelStore warm(root(), MLComputeUnits::all);
    warm.loadIfNeeded();
    EXPECT_EQ(hub.requests().size(), requestsBefore);
    EXPECT_TRUE(loggedBy("StyleTTS2ResourceDownloader",
                         "StyleTTS2 default models found in cache at " + folder().string()));

    // Unloading empties the model slots but keeps the folder, so repoDir still answers while bert
    // does not.
    warm.unload();
    EXPECT_EQ(styleFailureOf([&] { warm.bert(); }).errorCase(),
              StyleTTS2Error::Case::notInitialized);
    EXPECT_EQ(warm.repoDir(), folder());
}

TEST_F(StyleTTS2StoreTest, EachModelLoadsWithItsOwnUnitsAndCpuOnlyIsASwitch) {
    // The bucket bundles are cached too, so the bucket calls below need no download and the
    // request list can stay empty to the end.
    cacheStyleModels(ModelNames::StyleTTS2::allModels());
    // In the first row the given units, cpuAndGPU, reach only the sampler, and the other models
    // keep units of their own. In the second row cpuOnly overrides them all, including the
    // buckets.
    const struct {
        MLComputeUnits given;
        MLComputeUnits textEncoder, bert, refEncoder, sampler, duration, source, decoderPre,
            upsample, bucket;
    } cases[] = {
        {MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuOnly, MLComputeUnits::all,
         MLComputeUnits::cpuAndGPU, MLComputeUnits::all, MLComputeUnits::cpuOnly,
         MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::cpuOnly,
         MLComputeUnits::all},
        {MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly,
         MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly,
         MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly,
         MLComputeUnits::cpuOnly},
    };
    // Both rows share one recorder. The bert model is expected with all units and then with
    // cpuOnly, so the second pass relies on unitsOf answering for the newer load.
    for (const auto& example : cases) {
        SCOPED_TRACE(std::string(toString(example.given)));
        StyleTTS2ModelStore store(root(), example.given);
        store.loadIfNeeded();
        // 100 tokens exceed bucket 64 and fit 128, which is why the files checked below end in
        // _t128.
        store.bertModel(100);
        store.samplerModel(100);
        EXPECT_EQ(recorder.unitsOf("text_encoder_fp16.mlmodelc"), example.textEncoder);
        EXPECT_EQ(recorder.unitsOf("bert_fp16.mlmodelc"), example.bert);
        EXPECT_EQ(recorder.unitsOf("ref_encoder_fp16.mlmodelc"), example.refEncoder);
        EXPECT_EQ(recorder.unitsOf("fused_diffusion_sampler_fp16.mlmodelc"), example.sampler);
        EXPECT_EQ(recorder.unitsOf("duration_predictor_fp16.mlmodelc"), example.duration);
        EXPECT_EQ(recorder.unitsOf("fused_f0n_har_source.mlmodelc"), example.source);
        EXPECT_EQ(recorder.unitsOf("decoder_pre_fp16.mlmodelc"), example.decoderPre);
        EXPECT_EQ(recorder.unitsOf("decoder_upsample_fp16.mlmodelc"), example.upsample);
        EXPECT_EQ(recorder.unitsOf("bert_fp16_t128.mlmodelc"), example.bucket);
        EXPECT_EQ(recorder.unitsOf("fused_diffusion_sampler_fp16_t128.mlmodelc"), example.bucket);
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2StoreTest, TokenCountsPickTheDefaultModelsOrABucket) {
    // The smallest of 64, 128 and 256 that holds the count is chosen, with the limit included: 64
    // stays in 64 and 65 moves to 128. Counts up to 57 also resolve to 64 here, because the
    // preference for the default model is made in bertModel and samplerModel, not in
    // resolveBucket.
    const std::pair<std::int64_t, int> buckets[] = {{1, 64},    {10, 64},   {57, 64},
                                                    {58, 64},   {64, 64},   {65, 128},
                                                    {128, 128}, {129, 256}, {256, 256}};
    for (const auto& [tokens, bucket] : buckets) {
        EXPECT_EQ(StyleTTS2ModelStore::resolveBucket(tokens), bucket) << tokens;
    }
    const auto tooMany = styleFailureOf([] { StyleTTS2ModelStore::resolveBucket(257); });
    EXPECT_STREQ(tooMany.what(),
                 "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");

    // Without the bucket bundles in the cache, any use of a bucket would show up as a request.
    cacheStyleModels(ModelNames::StyleTTS2::requiredModels());
    StyleTTS2ModelStore store(root(), MLComputeUnits::all);
    store.loadIfNeeded();
    // 57 is the largest count the default models take; 58 already needs the bucket of 64, as the
    // next test shows.
    EXPECT_EQ(store.bertModel(57), store.bert());
    EXPECT_EQ(store.samplerModel(57), store.fusedDiffusionSampler());
    EXPECT_TRUE(hub.requests().empty());
    // The count is refused before anything is fetched, so the request list is still empty
    // afterwards.
    EXPECT_EQ(styleFailureOf([&] { store.samplerModel(257); }).errorCase(),
              StyleTTS2Error::Case::noBucketAvailable);
    EXPECT_TRUE(hub.requests().empty());

    // Bucket 256: both files fetched, then served from memory.
    const auto bert256 = store.bertModel(256);
    EXPECT_NE(bert256, store.bert());
    EXPECT_TRUE(fs::exists(folder() / "fused_diffusion_sampler_fp16_t256.mlmodelc"));
    const auto requestsAfter = hub.requests().size();
    EXPECT_GT(requestsAfter, 0u);
    // 200 is above 128, so it resolves to 256 and must return the very model already held in
    // memory.
    EXPECT_EQ(store.bertModel(200), bert256);
    store.samplerModel(129);
    EXPECT_EQ(hub.requests().size(), requestsAfter);
    EXPECT_TRUE(
        loggedBy("StyleTTS2ResourceDownloader", "Fetching StyleTTS2 bucket T=256 (2 bundles)"));
}

TEST_F(StyleTTS2StoreTest, OneMissingBucketFileFetchesTheWholeVariant) {
    cacheStyleModels(ModelNames::StyleTTS2::requiredModels());
    // Half of the bucket is in place. Only the sampler is then fetched, and the log counts one
    // bundle where an empty bucket counts two.
    cacheStyleModels({"bert_fp16_t64.mlmodelc"});
    StyleTTS2ModelStore store(root(), MLComputeUnits::all);
    store.loadIfNeeded();
    store.samplerModel(58);
    EXPECT_TRUE(
        loggedBy("StyleTTS2ResourceDownloader", "Fetching StyleTTS2 bucket T=64 (1 bundles)"));
    const auto files = fileRequests();
    // The loop below would pass on an empty list, so this makes sure that something was
    // downloaded.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        EXPECT_NE(path.find("fused_diffusion_sampler_fp16_t64.mlmodelc"), std::string::npos)
            << path;
    }
    EXPECT_TRUE(fs::exists(folder() / "fused_diffusion_sampler_fp16_t64.mlmodelc"));
    // ensureBucket expects an exact bucket size, not a token count: 32 is refused here, although
    // resolveBucket would round 32 tokens up to 64.
    EXPECT_EQ(styleFailureOf([&] {
                  StyleTTS2ResourceDownloader::ensureBucket(32, folder());
              }).errorCase(),
              StyleTTS2Error::Case::noBucketAvailable);
}

TEST_F(StyleTTS2StoreTest, ModelRequestsBeforeLoadingAreNotInitialized) {
    StyleTTS2ModelStore store(root(), MLComputeUnits::all);
    // 1 and 57 take the path to the default models, 58 and 256 the path to a bucket. Both have to
    // notice the missing load before they try a download.
    for (const std::int64_t tokens : {1, 57, 58, 256}) {
        EXPECT_EQ(styleFailureOf([&] { store.bertModel(tokens); }).errorCase(),
                  StyleTTS2Error::Case::notInitialized)
            << tokens;
        EXPECT_EQ(styleFailureOf([&] { store.samplerModel(tokens); }).errorCase(),
                  StyleTTS2Error::Case::notInitialized)
            << tokens;
    }
    EXPECT_EQ(styleFailureOf([&] { store.decoderPre(); }).errorCase(),
              StyleTTS2Error::Case::notInitialized);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2StoreTest, AStoreIsLoadedOnlyWhenEverySlotIs) {
    cacheStyleModels(ModelNames::StyleTTS2::requiredModels());
    // A folder naming no model, then an empty folder: the runtime refuses both.
    const struct {
        const char* name;
        // Damages the bundle but leaves its folder in place, so the store takes it as cached and
        // fails on loading instead of downloading it again.
        std::function<void(const fs::path&)> spoil;
    } spoilers[] = {
        {"names no model",
         [](const fs::path& bundle) {
             platform::ml::writeProgrammaticModelFolder(bundle, "styletts2-no-such-model");
         }},
        {"empty",
         [](const fs::path& bundle) {
             fs::remove_all(bundle);
             fs::create_directories(bundle);
         }},
    };
    for (const auto& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        // This model is loaded after the duration predictor and before the upsampling decoder, so
        // one failure shows both a filled slot and an empty one.
        spoiler.spoil(folder() / "decoder_pre_fp16.mlmodelc");
        StyleTTS2ModelStore store(root(), MLComputeUnits::all);
        // The second attempt shows that a failed load does not count as done: the store tries
        // again and reports the same error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto error = styleFailureOf([&] { store.loadIfNeeded(); });
            EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::corruptedModel);
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("StyleTTS2 model appears corrupted: "
                                         "decoder_pre_fp16.mlmodelc ("))
                << error.what();
        }
        // The slots before the failure are filled, the rest answer notInitialized.
        EXPECT_NE(store.durationPredictor(), nullptr);
        EXPECT_EQ(styleFailureOf([&] { store.decoderUpsample(); }).errorCase(),
                  StyleTTS2Error::Case::notInitialized);
        // Mended on disk, the next load completes the store.
        cacheStyleModels({"decoder_pre_fp16.mlmodelc"});
        // The same store object is used again, so the load has to complete from a partly filled
        // state.
        store.loadIfNeeded();
        EXPECT_NE(store.decoderUpsample(), nullptr);
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2StoreTest, DownloadFailuresCarryTheHubsDescription) {
    // A repository without one of the eight models.
    const fs::path servedFolder = served.path() / kStyleTTS2Repository / "iteration_3/compiled";
    // The fixture has already published this bundle, so it is removed from the hub's side to make
    // one required model unavailable.
    fs::remove_all(servedFolder / "decoder_upsample_fp16.mlmodelc");
    StyleTTS2ModelStore store(root(), MLComputeUnits::all);
    auto error = styleFailureOf([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::downloadFailed);
    EXPECT_TRUE(std::string(error.what()).starts_with("StyleTTS2 download failed: "));
    // The error text has to name the missing bundle, not merely say that the download failed.
    EXPECT_NE(std::string(error.what()).find("decoder_upsample_fp16.mlmodelc"), std::string::npos)
        << error.what();

    // A bucket the hub lacks.
    publishStyleModels(ModelNames::StyleTTS2::requiredModels());
    // The required models are back on the hub and only this bucket file is gone, so the load below
    // succeeds and the failure comes later, from the bucket that 100 tokens select.
    fs::remove_all(servedFolder / "bert_fp16_t128.mlmodelc");
    store.loadIfNeeded();
    error = styleFailureOf([&] { store.bertModel(100); });
    EXPECT_TRUE(
        std::string(error.what()).starts_with("StyleTTS2 download failed: bucket T=128 \u2014 "))
        << error.what();

    // Offline with nothing cached: no request at all.
    ModelHub::setOfflineMode(true);
    const auto requestsBefore = hub.requests().size();
    // A different root is needed because the first one now holds the downloaded models, which
    // could be loaded without the hub.
    StyleTTS2ModelStore offline(base.path() / "elsewhere", MLComputeUnits::all);
    EXPECT_EQ(styleFailureOf([&] { offline.loadIfNeeded(); }).errorCase(),
              StyleTTS2Error::Case::downloadFailed);
    EXPECT_EQ(hub.requests().size(), requestsBefore);
}

TEST_F(StyleTTS2StoreTest, WithoutAFolderTheSynthesisCacheRootIsUsed) {
    // With no folder given, the root becomes .cache/sonavex/Models under the home directory, and
    // styletts2 is still appended to it.
    StyleTTS2ModelStore store(std::nullopt, MLComputeUnits::all);
    store.loadIfNeeded();
    EXPECT_EQ(store.repoDir(),
              platform::system::homeDirectory() / ".cache/sonavex/Models/styletts2");
    EXPECT_TRUE(fs::exists(store.repoDir() / "bert_fp16.mlmodelc"));
}

TEST_F(StyleTTS2StoreTest, TheG2PAssetsComeAsTheKokoroG2POnlyVariant) {
    publishModel(Repo::kokoro, "G2PEncoder.mlmodelc");
    publishModel(Repo::kokoro, "G2PDecoder.mlmodelc");
    // An empty table is enough, since the file is only fetched here and checked for existence.
    publishFile(Repo::kokoro, "g2p_vocab.json", R"({"grapheme_to_id": {}})");
    StyleTTS2ResourceDownloader::ensureG2PAssets(root());
    EXPECT_TRUE(fs::exists(root() / "kokoro/g2p_vocab.json"));
    EXPECT_TRUE(loggedBy("StyleTTS2ResourceDownloader",
                         "Downloading kokoro G2P CoreML assets (g2p-only variant) from "
                         "HuggingFace\u2026"));
    // The second call must find the assets on disk, so the count may not grow.
    const auto requestsBefore = hub.requests().size();
    StyleTTS2ResourceDownloader::ensureG2PAssets(root());
    EXPECT_EQ(hub.requests().size(), requestsBefore);

    // Both copies have to go: with only the cached one removed, the next call would simply
    // download the file again.
    fs::remove(root() / "kokoro/g2p_vocab.json");
    fs::remove(served.path() / "Brintel/kokoro-82m-coreml/g2p_vocab.json");
    const auto error =
        styleFailureOf([&] { StyleTTS2ResourceDownloader::ensureG2PAssets(root()); });
    EXPECT_TRUE(
        std::string(error.what()).starts_with("StyleTTS2 download failed: kokoro G2P assets: "))
        << error.what();
}

// Adds the request path of the lexicon and the place where it is cached. That place lies under the
// home directory and not under root(), so these tests look there for the file.
class StyleTTS2LexiconTest : public StyleTTS2StoreTest {
  protected:
    // Serves two purposes: counting the requests for the lexicon and choosing the path on which a
    // fault is injected.
    static std::string lexiconPath() {
        return LoopbackHub::resolvePath("Brintel/kokoro-82m-coreml", "main",
                                        "us_lexicon_cache.json");
    }
    fs::path cachedLexicon() const {
        return platform::system::homeDirectory() /
               ".cache/sonavex/Models/kokoro/us_lexicon_cache.json";
    }
    // The non-ASCII letter makes the comparison with the cached file cover the encoding as well,
    // because the bytes must come back unchanged.
    static constexpr const char* lexicon = R"({"lower": {"a": ["ə"]}, "caseSensitive": {}})";
};

TEST_F(StyleTTS2LexiconTest, TheLexiconIsFetchedOnceIntoTheDefaultRoot) {
    publishFile(Repo::kokoro, "us_lexicon_cache.json", lexicon);
    const fs::path folder = StyleTTS2ResourceDownloader::ensureLexiconCache();
    // The call returns the folder that holds the lexicon, not the path of the file.
    EXPECT_EQ(folder, cachedLexicon().parent_path());
    EXPECT_EQ(platform::files::readContents(cachedLexicon()), lexicon);
    EXPECT_EQ(hub.requests(lexiconPath()).size(), 1u);
    StyleTTS2ResourceDownloader::ensureLexiconCache();
    EXPECT_EQ(hub.requests(lexiconPath()).size(), 1u);
}

TEST_F(StyleTTS2LexiconTest, ABodyThatIsNoJSONObjectIsNeverWritten) {
    publishFile(Repo::kokoro, "us_lexicon_cache.json", lexicon);
    // The lexicon stays published throughout, so each failure comes from the injected fault alone.
    // A cut at 20 bytes ends right after the letter ə, inside an open string, so what arrives
    // cannot be parsed as JSON.
    const struct {
        const char* name;
        HubFault fault;
    } faults[] = {
        {"missing", HubFault::withStatus(404)},    {"rate limited", HubFault::withStatus(429, "1")},
        {"error page", HubFault::htmlPage()},      {"short body", HubFault::truncatedTo(20)},
        {"dropped body", HubFault::dropAfter(20)},
    };
    for (const auto& example : faults) {
        SCOPED_TRACE(example.name);
        hub.injectFault(lexiconPath(), example.fault);
        const auto error =
            styleFailureOf([] { StyleTTS2ResourceDownloader::ensureLexiconCache(); });
        EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::downloadFailed);
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("StyleTTS2 download failed: us_lexicon_cache.json: "))
            << error.what();
        // A file left behind by a failed fetch would count as cached, and later calls would not
        // ask the hub again.
        EXPECT_FALSE(fs::exists(cachedLexicon()));
    }
    // Here the transfer succeeds and the body is valid JSON, but its top level is an array, so the
    // check on the content has to refuse it.
    publishFile(Repo::kokoro, "us_lexicon_cache.json", R"(["a JSON array"])");
    EXPECT_STREQ(styleFailureOf([] { StyleTTS2ResourceDownloader::ensureLexiconCache(); }).what(),
                 "StyleTTS2 download failed: us_lexicon_cache.json: the body is not a JSON object");
    EXPECT_FALSE(fs::exists(cachedLexicon()));

    publishFile(Repo::kokoro, "us_lexicon_cache.json", lexicon);
    // Earlier failures leave nothing that blocks a later fetch: once the hub serves a proper
    // object, the file is written.
    StyleTTS2ResourceDownloader::ensureLexiconCache();
    EXPECT_EQ(platform::files::readContents(cachedLexicon()), lexicon);
}

TEST_F(StyleTTS2LexiconTest, OfflineWithNoLexiconFailsWithoutARequest) {
    // The hub does have the file, so offline mode is the only reason for the failure.
    publishFile(Repo::kokoro, "us_lexicon_cache.json", lexicon);
    ModelHub::setOfflineMode(true);
    EXPECT_EQ(styleFailureOf([] { StyleTTS2ResourceDownloader::ensureLexiconCache(); }).errorCase(),
              StyleTTS2Error::Case::downloadFailed);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(cachedLexicon()));
}

}  // namespace
}  // namespace sonavex::tests
