// The Pocket model store over packs the loopback hub serves: the models of each placement with
// their compute units, the accessors before and after a load, loads that fail and are retried,
// voices kept by name, and the Mimi encoder and speaker projection of voice cloning.

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLRuntimeSupport.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsHubFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
namespace pack = testsupport::pocket;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;
using Units = ml::MLComputeUnits;

// The category of the store's log lines, which several tests compare word for word.
constexpr const char* storeCategory = "PocketTtsModelStore";

// The full text of a model-not-found error, built by the error type itself, so the tables below
// need to hold only the part that differs.
std::string notFound(const std::string& item) {
    return PocketTTSError::modelNotFound(item).what();
}

// Unit choices per model. One left at nullopt falls back to what the placement picks by default.
PocketTtsComputeUnits units(std::optional<Units> flowLM, std::optional<Units> mimiDecoder,
                            std::optional<Units> mimiEncoder) {
    PocketTtsComputeUnits chosen;
    chosen.flowLM = flowLM;
    chosen.mimiDecoder = mimiDecoder;
    chosen.mimiEncoder = mimiEncoder;
    return chosen;
}

// Accepts any standard exception, because the failures compared here come from more than one error
// type.
std::string storeFailureOf(const std::function<void()>& action) {
    return testsupport::messageOf<std::exception>(action);
}

// Serves an English pack and the files of the repository root, and records every model load in
// order, with its compute units.
class PocketTtsModelStoreTest : public PocketTtsHubFixture {
  protected:
    PocketTtsModelStoreTest() {
        // Freezes the clock at 0, so the durations in the log are always 0.00s and whole lines can
        // be compared.
        platform::time::setUptimeSource([] { return std::uint64_t{0}; });
        pack::writePack(servedRepository(), PocketTtsLanguage::english);
        pack::writeRepositoryRootFiles(servedRepository());
    }
    // The time source is shared by the whole process, so it must be cleared before other tests
    // run.
    ~PocketTtsModelStoreTest() override { platform::time::setUptimeSource({}); }

    // Each call gives a new store with nothing in memory, but all stores of a test share one base
    // folder. A second store therefore finds on disk what an earlier one downloaded.
    std::unique_ptr<PocketTtsModelStore> store(
        PocketTtsLanguage language = PocketTtsLanguage::english,
        Precision precision = Precision::fp16, Placement placement = Placement::gpu,
        PocketTtsComputeUnits chosen = {}) {
        return std::make_unique<PocketTtsModelStore>(language, base.path(), precision, placement,
                                                     chosen);
    }

    std::vector<std::pair<std::string, Units>> recordedLoads() const {
        std::vector<std::pair<std::string, Units>> loads;
        for (const auto& load : recorder.loads()) {
            // Adds the function name after a colon where one is set, which tells apart two loads
            // of the same model file, as in pocket_state.mlmodelc:prefill and
            // pocket_state.mlmodelc:generate.
            loads.emplace_back(
                load.path.filename().string() +
                    (load.configuration.functionName ? ":" + *load.configuration.functionName : ""),
                load.configuration.computeUnits);
        }
        return loads;
    }

    testsupport::ModelLoadRecorder recorder;
};

TEST_F(PocketTtsModelStoreTest, EachPlacementLoadsItsModelsWithTheirUnits) {
    using Loads = std::vector<std::pair<std::string, Units>>;
    struct Case {
        Precision precision;
        Placement placement;
        PocketTtsComputeUnits units;
        Loads loads;
    };
    // The rows show how the choices combine. Without overrides the Mimi decoder runs on the CPU
    // alone in every placement. With the gpu placement, int8 swaps only the flow-LM step for its
    // v2 file, while ane takes files of its own for conditioning and step. With aneState one file
    // is loaded twice, once per function, and the flowLM choice applies to both.
    const std::vector<Case> cases = {
        {Precision::fp16,
         Placement::gpu,
         {},
         {{"cond_prefill.mlmodelc", Units::all},
          {"flowlm_step.mlmodelc", Units::all},
          {"flow_decoder_fused.mlmodelc", Units::all},
          {"mimi_decoder.mlmodelc", Units::cpuOnly}}},
        {Precision::int8,
         Placement::gpu,
         PocketTtsComputeUnits::uniform(Units::cpuAndGPU),
         {{"cond_prefill.mlmodelc", Units::cpuAndGPU},
          {"flowlm_stepv2.mlmodelc", Units::cpuAndGPU},
          {"flow_decoder_fused.mlmodelc", Units::cpuAndGPU},
          {"mimi_decoder.mlmodelc", Units::cpuAndGPU}}},
        {Precision::int8,
         Placement::ane,
         {},
         {{"cond_prefill_ane.mlmodelc", Units::all},
          {"flowlm_step_ane.mlmodelc", Units::cpuAndNeuralEngine},
          {"flow_decoder_fused.mlmodelc", Units::all},
          {"mimi_decoder.mlmodelc", Units::cpuOnly}}},
        {Precision::fp16,
         Placement::aneState,
         {},
         {{"pocket_state.mlmodelc:prefill", Units::cpuAndNeuralEngine},
          {"pocket_state.mlmodelc:generate", Units::cpuAndNeuralEngine},
          {"mimi_decoder.mlmodelc", Units::cpuOnly}}},
        {Precision::fp16,
         Placement::aneState,
         units(Units::all, Units::cpuAndGPU, std::nullopt),
         {{"pocket_state.mlmodelc:prefill", Units::all},
          {"pocket_state.mlmodelc:generate", Units::all},
          {"mimi_decoder.mlmodelc", Units::cpuAndGPU}}},
    };
    for (const auto& c : cases) {
        // The case number comes from the element's address within the vector, so the loop has to
        // go by reference; a copy would have an unrelated address.
        SCOPED_TRACE(std::string(toString(c.placement)) + " case " +
                     std::to_string(&c - cases.data()));
        // The recorder keeps the loads of all cases, so the count taken here marks where this
        // case's loads begin.
        const auto before = recorder.loads().size();
        auto pocket = store(PocketTtsLanguage::english, c.precision, c.placement, c.units);
        pocket->loadIfNeeded();
        const auto loads = recordedLoads();
        // Compares order as well as contents: the models load one after another in a fixed
        // sequence, with the Mimi decoder last.
        EXPECT_EQ(Loads(loads.begin() + static_cast<std::ptrdiff_t>(before), loads.end()), c.loads);
        EXPECT_EQ(pocket->repoDir(), languageRoot("english"));
        EXPECT_EQ(pocket->constants()->bosEmbedding.size(), 32U);
        EXPECT_EQ(pocket->mimiDecoderKeys().audioOutput, "audio_frame");
    }
}

TEST_F(PocketTtsModelStoreTest, AccessorsFailUntilTheirItemIsLoaded) {
    auto pocket = store();
    // Each accessor has a message of its own that names the missing item. Voice data asks for the
    // repository first, and cloning needs the Mimi encoder, which has its own load call and is not
    // part of loadIfNeeded.
    const std::vector<std::pair<std::function<void()>, std::string>> accessors = {
        {[&] { pocket->condStep(); }, "PocketTTS cond_step model not loaded"},
        {[&] { pocket->condPrefill(); }, "PocketTTS cond_prefill model not loaded"},
        {[&] { pocket->flowlmStep(); }, "PocketTTS flowlm_step model not loaded"},
        {[&] { pocket->flowDecoder(); }, "PocketTTS flow_decoder model not loaded"},
        {[&] { pocket->mimiDecoder(); }, "PocketTTS mimi_decoder model not loaded"},
        {[&] { pocket->constants(); }, "PocketTTS constants not loaded"},
        {[&] { pocket->repoDir(); }, "PocketTTS repository not loaded"},
        {[&] { pocket->stateModels(); }, "PocketTTS state models not loaded"},
        {[&] { pocket->condStepLayerKeys(); }, "PocketTTS cond_step layer keys not discovered"},
        {[&] { pocket->flowLMStepLayerKeys(); }, "PocketTTS flowlm_step layer keys not discovered"},
        {[&] { pocket->mimiDecoderKeys(); }, "PocketTTS mimi_decoder keys not discovered"},
        {[&] { pocket->mimiEncoder(); },
         "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first."},
        {[&] { pocket->voiceData("alba"); }, "PocketTTS repository not loaded"},
        {[&] { pocket->cloneVoice(std::vector<float>(24000)); },
         "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first."},
    };
    for (const auto& [access, item] : accessors) {
        EXPECT_EQ(storeFailureOf(access), notFound(item));
    }
    // The conditioner's prefill is optional, so these queries answer with nothing or false where
    // the accessors above throw.
    EXPECT_EQ(pocket->condPrefillStepLayerKeys(), std::nullopt);
    EXPECT_FALSE(pocket->hasCondPrefill());
    EXPECT_FALSE(pocket->isMimiEncoderAvailable());

    pocket->loadIfNeeded();
    // Here one conditioner serves both roles, so both accessors return the same model and, below,
    // the same layer keys.
    EXPECT_EQ(pocket->condStep(), pocket->condPrefill());
    EXPECT_TRUE(pocket->hasCondPrefill());
    const auto keys = pocket->condStepLayerKeys();
    EXPECT_EQ(keys.cacheKeys.front(), "new_cache_1");
    // As plain text, new_cache_11 would sort directly after new_cache_1. Finding it last shows
    // that the keys are not in text order, which matters because their order ties each output to
    // its layer.
    EXPECT_EQ(keys.cacheKeys.back(), "new_cache_11");
    EXPECT_EQ(keys.positionKeys.back(), "new_pos_5");
    // The conditioner only fills the cache and has no transformer output. The flow-LM step does
    // have one, under the name checked below.
    EXPECT_FALSE(keys.transformerOut.has_value());
    EXPECT_EQ(pocket->condPrefillStepLayerKeys(), keys);
    EXPECT_EQ(pocket->flowLMStepLayerKeys().transformerOut, "var_hidden");
    EXPECT_EQ(storeFailureOf([&] { pocket->stateModels(); }),
              notFound("PocketTTS state models not loaded"));
    // The complete log in order, 7 lines: the start, one line for each of the four models, their
    // total time, and the constants, which are read only after all models are loaded.
    EXPECT_EQ(logged(storeCategory),
              (std::vector<std::string>{
                  "Loading PocketTTS CoreML models (language=english, precision=fp16)...",
                  "Loaded cond_prefill.mlmodelc (computeUnits=all)",
                  "Loaded flowlm_step.mlmodelc (computeUnits=all)",
                  "Loaded flow_decoder_fused.mlmodelc (computeUnits=all)",
                  "Loaded mimi_decoder.mlmodelc (computeUnits=cpuOnly)",
                  "All PocketTTS models loaded in 0.00s", "PocketTTS constants loaded"}));

    // Loaded once: the second call neither loads nor logs.
    const auto loads = recorder.loads().size();
    pocket->loadIfNeeded();
    EXPECT_EQ(recorder.loads().size(), loads);
    EXPECT_EQ(logged(storeCategory).size(), 7U);
}

TEST_F(PocketTtsModelStoreTest, TheStatefulPlacementHasNoSeparateModels) {
    auto pocket = store(PocketTtsLanguage::english, Precision::fp16, Placement::aneState);
    pocket->loadIfNeeded();
    const auto state = pocket->stateModels();
    // One model file yields two loaded models, each bound to a function by its configuration.
    EXPECT_EQ(state.prefill->configuration().functionName, "prefill");
    EXPECT_EQ(state.generate->configuration().functionName, "generate");
    EXPECT_FALSE(pocket->hasCondPrefill());
    // The accessors for separate models keep failing after a successful load, with the same
    // messages as before any load, so callers must choose by placement.
    EXPECT_EQ(storeFailureOf([&] { pocket->condStep(); }),
              notFound("PocketTTS cond_step model not loaded"));
    EXPECT_EQ(storeFailureOf([&] { pocket->flowLMStepLayerKeys(); }),
              notFound("PocketTTS flowlm_step layer keys not discovered"));
    // Although the file is loaded twice, the log reports it in a single line that lists both
    // functions.
    EXPECT_TRUE(loggedLine(storeCategory,
                           "Loaded pocket_state.mlmodelc (functions: prefill, generate; "
                           "computeUnits=cpuAndNeuralEngine)"));
    EXPECT_TRUE(loggedLine(storeCategory, "PocketTTS state-pipeline models loaded in 0.00s"));
}

TEST_F(PocketTtsModelStoreTest, AStatefulPackOnARuntimeWithoutStatesFailsAfterTheDownload) {
    // Makes the runtime report that it cannot run such models. The setting is process-wide, which
    // is why it is switched back on below.
    ml::setRunsStatefulAndMultiFunctionModels(false);
    auto pocket = store(PocketTtsLanguage::english, Precision::fp16, Placement::aneState);
    EXPECT_EQ(storeFailureOf([&] { pocket->loadIfNeeded(); }),
              "Processing failed: PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ "
              "(MLState and multifunction CoreML models).");
    // The download is complete and the repository known before the runtime is checked, yet no
    // model load was tried.
    EXPECT_TRUE(fs::exists(languageRoot("english") / "pocket_state.mlmodelc"));
    EXPECT_EQ(pocket->repoDir(), languageRoot("english"));
    EXPECT_TRUE(recorder.loads().empty());
    ml::setRunsStatefulAndMultiFunctionModels(true);
    // The same store succeeds once the runtime allows it, so the failed attempt does not block
    // later ones.
    pocket->loadIfNeeded();
    EXPECT_NO_THROW(pocket->stateModels());
}

TEST_F(PocketTtsModelStoreTest, AFailedLoadKeepsNothingAndTheNextOneLoadsAgain) {
    // The constants fail after every model loaded.
    auto pocket = store();
    // This store only fills the folder on disk. The one that follows finds the pack there, so the
    // file removed below is missing when it reads its constants.
    pocket->loadIfNeeded();
    auto broken = store();
    const fs::path tokenizer = languageRoot("english") / "constants_bin/tokenizer.model";
    const std::string tokenizerBytes = platform::files::readContents(tokenizer);
    fs::remove(tokenizer);
    EXPECT_THROW(broken->loadIfNeeded(), PocketTtsConstantsLoader::LoadError);
    // The models had loaded before the constants failed, but none of them may be visible: a load
    // counts as a whole or not at all. Only the repository folder stays known.
    EXPECT_FALSE(broken->hasCondPrefill());
    EXPECT_EQ(storeFailureOf([&] { broken->mimiDecoder(); }),
              notFound("PocketTTS mimi_decoder model not loaded"));
    EXPECT_EQ(broken->repoDir(), languageRoot("english"));

    platform::files::writeAtomically(tokenizer, tokenizerBytes);
    const auto loads = recorder.loads().size();
    broken->loadIfNeeded();
    // All four models are loaded a second time, so those from the failed attempt were not held
    // back for reuse.
    EXPECT_EQ(recorder.loads().size(), loads + 4);
    EXPECT_NO_THROW(broken->constants());

    // A discovery that fails: a 24-layer pack whose conditioner has 6 layers.
    pack::writePack(servedRepository(), PocketTtsLanguage::italian24L);
    // Again only to bring the pack to disk, so that its conditioner can be replaced by one with 6
    // layers.
    store(PocketTtsLanguage::italian24L)->loadIfNeeded();
    const fs::path conditioner = languageRoot("italian_24l") / "cond_prefill.mlmodelc";
    ml::writeProgrammaticModelFolder(conditioner, "pocket-cond-6");
    auto italian = store(PocketTtsLanguage::italian24L);
    // The language fixes the expected layer count, 24 here. A conditioner that does not match is
    // caught during the load and not at the first synthesis.
    EXPECT_EQ(storeFailureOf([&] { italian->loadIfNeeded(); }),
              "PocketTTS layer-key discovery on cond_prefill: expected 24 cache outputs, found 6");
    EXPECT_EQ(storeFailureOf([&] { italian->flowlmStep(); }),
              notFound("PocketTTS flowlm_step model not loaded"));
    ml::writeProgrammaticModelFolder(conditioner, "pocket-cond-24");
    italian->loadIfNeeded();
    // With the right conditioner back in place the same store loads, and the step has one cache
    // key per layer.
    EXPECT_EQ(italian->flowLMStepLayerKeys().cacheKeys.size(), 24U);
}

TEST_F(PocketTtsModelStoreTest, VoicesAreKeptByExactNameAndFailuresAreNot) {
    auto pocket = store();
    pocket->loadIfNeeded();
    served.write("Brintel/pocket-tts-coreml/v2.1/english/constants_bin/marius.safetensors",
                 pack::voiceBytes(6));
    // Requests for this path are counted to tell a voice kept in memory from one fetched again.
    const std::string path = resolvePath("v2.1/english/constants_bin/marius.safetensors");
    const auto marius = pocket->voiceData("marius");
    EXPECT_EQ(marius.cacheSnapshot->layers.size(), 6U);
    // The second call is answered from memory, so the count stays at 1.
    EXPECT_EQ(pocket->voiceData("marius"), marius);
    EXPECT_EQ(hub.requests(path).size(), 1U);
    // Another spelling is another entry, though it reads the same file.
    fs::remove(languageRoot("english") / "constants_bin/marius.safetensors");
    // The name maps to marius.safetensors but is looked up in memory as spelled, so it misses.
    // With the file gone from disk it has to be fetched, which makes the second request. The
    // voices are equal because they have the same contents.
    EXPECT_EQ(pocket->voiceData("ma-rius"), marius);
    EXPECT_EQ(hub.requests(path).size(), 2U);

    const std::string missing = resolvePath("v2.1/english/constants_bin/nobody.safetensors");
    // Nothing is stored under the name after a failed download. Once the file is served, the next
    // call asks the hub again, giving the two requests counted below.
    EXPECT_THROW(pocket->voiceData("nobody"), AssetDownloader::Error);
    served.write("Brintel/pocket-tts-coreml/v2.1/english/constants_bin/nobody.safetensors",
                 pack::voiceBytes(6));
    EXPECT_NO_THROW(pocket->voiceData("nobody"));
    EXPECT_EQ(hub.requests(missing).size(), 2U);
}

class PocketTtsCloningStoreTest : public PocketTtsModelStoreTest {
  protected:
    // Two seconds at 24000 samples a second, in 25 blocks of 1920 samples. Block k holds the level
    // k / 50, so a prompt frame can be traced back to its block.
    static std::vector<float> speech() {
        std::vector<float> samples(48000);
        for (std::size_t s = 0; s < samples.size(); ++s) {
            samples[s] = static_cast<float>(s / 1920) / 50.0F;
        }
        return samples;
    }
    // The store's entries of log type error, oldest first. The tests use them to see what cloning
    // complained about.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        for (const auto& entry : capture.entries()) {
            if (entry.category == storeCategory && entry.type == platform::log::LogType::error) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
};

TEST_F(PocketTtsCloningStoreTest, EnglishClonesWithTheSharedEncoderAndNoProjection) {
    auto pocket = store();
    // An encoder folder on disk is not enough by itself: before the load the store does not know
    // its repository, so the encoder counts as unavailable.
    fs::create_directories(cacheRepository() / "mimi_encoderv2.mlmodelc");
    EXPECT_FALSE(pocket->isMimiEncoderAvailable());
    pocket->loadIfNeeded();
    // Availability follows the folder on disk and not a loaded model. It turns false again as soon
    // as the folder is removed.
    EXPECT_TRUE(pocket->isMimiEncoderAvailable());
    fs::remove_all(cacheRepository() / "mimi_encoderv2.mlmodelc");
    EXPECT_FALSE(pocket->isMimiEncoderAvailable());

    // The folder has just been removed, so this call must fetch the shared encoder before loading
    // it.
    pocket->loadMimiEncoderIfNeeded();
    // For English the store does not even ask the hub for a pack-local encoder.
    EXPECT_TRUE(requestPaths("mimi_encoderv3").empty());
    EXPECT_EQ(recorder.unitsOf("mimi_encoderv2.mlmodelc"), Units::cpuAndGPU);
    EXPECT_TRUE(loggedLine(storeCategory, "Loading Mimi encoder for voice cloning..."));
    EXPECT_TRUE(loggedLine(storeCategory, "Mimi encoder loaded in 0.00s"));
    const auto voice = pocket->cloneVoice(speech());
    EXPECT_EQ(voice.promptLength, 25);
    // Frame 24 starts at float 24 × 1024 of the prompt and stands for the last block, whose level
    // is 24 / 50 = 0.48. An unprojected prompt keeps that level, within a small tolerance.
    EXPECT_NEAR(voice.audioPrompt[24 * 1024], 0.48, 1e-3);
    // A voice from the pack comes as a cache snapshot and has no audio prompt, so its prompt
    // length is 0 where a cloned voice has 25.
    EXPECT_EQ(pocket->voiceData("alba").promptLength, 0);

    const auto loads = recorder.loads().size();
    pocket->loadMimiEncoderIfNeeded();
    EXPECT_EQ(recorder.loads().size(), loads);
}

TEST_F(PocketTtsCloningStoreTest, APackEncoderIsUsedWithoutProjectionTheSharedOneWithIt) {
    pack::writePack(servedRepository(), PocketTtsLanguage::german, {.packMimiEncoder = true});
    // Only the encoder's units are set, so the flow-LM models and the decoder keep their defaults.
    auto packLocal = store(PocketTtsLanguage::german, Precision::fp16, Placement::gpu,
                           units(std::nullopt, std::nullopt, Units::cpuOnly));
    packLocal->loadIfNeeded();
    packLocal->loadMimiEncoderIfNeeded();
    EXPECT_EQ(recorder.unitsOf("mimi_encoderv3.mlmodelc"), Units::cpuOnly);
    EXPECT_TRUE(loggedLine(storeCategory, "Loading pack-local Mimi encoder (german)..."));
    // The reference for the comparisons below: the encoder's output without any projection.
    const auto plain = packLocal->cloneVoice(speech());

    // Without the pack's own encoder, the shared one with the projection once both files read.
    pack::writePack(servedRepository(), PocketTtsLanguage::portuguese);
    auto shared = store(PocketTtsLanguage::portuguese);
    shared->loadIfNeeded();
    shared->loadMimiEncoderIfNeeded();
    EXPECT_EQ(recorder.unitsOf("mimi_encoderv2.mlmodelc"), Units::cpuAndGPU);
    const auto unprojected = shared->cloneVoice(speech());
    // While the projection files are missing, cloning still succeeds and returns the unprojected
    // prompt. The problem is reported only in the log, so callers get no error.
    EXPECT_EQ(unprojected, plain);
    EXPECT_EQ(warnings().back(),
              "PocketTTS live voice cloning for the portuguese (6-layer) pack requires the "
              "pack-local mimi_encoderv3.mlmodelc, which is unavailable — the shared-encoder "
              "fallback produces garbled/truncated output for this pack. Retry once the encoder "
              "can be downloaded, or use the 24-layer variant (portuguese_24l) (#793).");

    platform::files::writeAtomically(
        languageRoot("portuguese") / "constants_bin/speaker_proj_weight.bin",
        pack::projectionBytes(0.5F));
    // Confirms that the second projection file was absent until now, so the earlier clone really
    // ran without it.
    EXPECT_FALSE(fs::exists(cacheRepository() / "encoder_recover_pinv.bin"));
    platform::files::writeAtomically(cacheRepository() / "encoder_recover_pinv.bin",
                                     pack::projectionBytes(0.25F));
    // The same store, with its encoder already loaded, picks up the new files at the next clone.
    const auto projected = shared->cloneVoice(speech());
    // The projection changes the values of the prompt but not its number of frames.
    EXPECT_EQ(projected.promptLength, plain.promptLength);
    EXPECT_NE(projected.audioPrompt, plain.audioPrompt);
    EXPECT_EQ(shared->cloneVoice(speech()), projected);
}

TEST_F(PocketTtsCloningStoreTest, AProjectionOfTheWrongSizeIsIgnoredAndAskedForAgain) {
    pack::writePack(servedRepository(), PocketTtsLanguage::spanish24L);
    auto pocket = store(PocketTtsLanguage::spanish24L);
    pocket->loadIfNeeded();
    pocket->loadMimiEncoderIfNeeded();
    // One byte short of the 131072 expected. The size is checked exactly, so the file is treated
    // as if it were missing.
    platform::files::writeAtomically(
        languageRoot("spanish_24l") / "constants_bin/speaker_proj_weight.bin",
        std::string(131071, '\0'));
    // One clone gives two messages: the first on the file that was ignored, the second on the
    // projection that is therefore not available.
    const std::vector<std::string> expected = {
        "PocketTTS projection file speaker_proj_weight.bin has 131071 bytes, expected 131072; "
        "ignoring.",
        "PocketTTS speaker projection assets missing for spanish_24l (need "
        "encoder_recover_pinv.bin at repo root and speaker_proj_weight.bin in constants_bin). "
        "Live voice cloning will not place the voice correctly until they are available (#793)."};
    const auto plain = pocket->cloneVoice(speech());
    EXPECT_EQ(warnings(), expected);
    pocket->cloneVoice(speech());
    // The second clone repeats both messages, 2 + 2 = 4. The store does not remember the refusal
    // but looks at the file again each time.
    EXPECT_EQ(warnings().size(), 4U);

    platform::files::writeAtomically(
        languageRoot("spanish_24l") / "constants_bin/speaker_proj_weight.bin",
        pack::projectionBytes(0.5F));
    // A file of the right size takes effect without a reload. Only speaker_proj_weight.bin was
    // replaced, so the other projection file must already be in place for the prompt to change.
    EXPECT_NE(pocket->cloneVoice(speech()).audioPrompt, plain.audioPrompt);
    // The count is still 4: a clone that finds its projection logs no complaint.
    EXPECT_EQ(warnings().size(), 4U);
}

}  // namespace
}  // namespace sonavex::tests
