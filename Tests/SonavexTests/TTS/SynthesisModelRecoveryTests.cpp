// Every synthesizer and both grapheme-to-phoneme models load through the model hub's recovery,
// one row per family over the loopback hub: a model file cut short in a complete cache is
// fetched again once and loads, and a second failure is the family's own error naming the file.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxModels.h"
#include "Sonavex/TTS/Chatterbox/Nano/Assets/ChatterboxNanoModels.h"
#include "Sonavex/TTS/Corvina/Assets/CorvinaModelStore.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/NeuTts/Assets/NeuTtsModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "SonavexTestSupport/ScriptedCorvinaModels.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "SonavexTestSupport/ScriptedTessaroModels.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "TestSupport/Failures.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelError;

// The StyleTTS2 and both Chatterbox rows name this one model in their folders, through
// writeLoadable.
constexpr const char* kLoadable = "test-identity";

// Something a row keeps alive while its models are in use (stand-ins that unregister when
// destroyed).
using KeepAlive = std::shared_ptr<void>;

// A family is described by data and closures, so the test body names no family's types. It calls
// publish once, then load for the first fetch and for the recovery, and at last failure with that
// same load.
struct RecoveryRow {
    // Also the source of the test's name, which keeps its letters and digits alone, so two
    // families must still differ without spaces and hyphens.
    const char* family;
    // The hub repository ("owner/name") and the model's path in it.
    std::string repository;
    // The path under which the hub is asked for the model. It can differ from the place in the
    // cache: the StyleTTS2 row has "iteration_3/compiled/" here and "styletts2/" there.
    std::string modelInRepository;
    // The model's folder below the synthesis models folder once fetched.
    std::string modelInCache;
    // Writes the family's repository below the served folder.
    std::function<KeepAlive(const fs::path& served)> publish;
    // One load as the family's callers make it, fresh each time.
    std::function<void()> load;
    // The message of the family's error that the load throws (an error of another type is not
    // caught).
    std::function<std::string(const std::function<void()>& load)> failure;
};

// A row by its family's name in the test's output.
void PrintTo(const RecoveryRow& row, std::ostream* out) {
    *out << row.family;
}

// Each row picks an instantiation for its error type, which fits the failure field as a plain
// function with no lambda around it.
template <typename Error>
std::string familyFailure(const std::function<void()>& load) {
    return testsupport::messageOf<Error>(load);
}

void writeLoadable(const fs::path& folder) {
    platform::ml::writeProgrammaticModelFolder(folder, kLoadable);
}

// Built on the first call and kept until the program ends, so the reference returned stays valid
// for the G2P loads that take it.
const AppLogger& rowLogger() {
    static const AppLogger logger("SynthesisModelRecoveryTests");
    return logger;
}

// The G2P rows download below this folder and the test looks for modelInCache below it, so both
// have to get it from here.
fs::path synthesisModels() {
    return TtsCacheDirectory::ensureModels();
}

// GoogleTest asks for the rows when it registers the tests, before a fixture exists. Building them
// may therefore write no file and register no model: that work sits in the closures, which run
// inside the test with the served folder as their argument.
std::vector<RecoveryRow> recoveryRows() {
    namespace chatterbox = ModelNames::Chatterbox;
    namespace nano = ModelNames::ChatterboxNano;
    return {
        {"Tessaro", "Brintel/tessaro-v2-coreml", "micro/encoder.mlmodelc",
         "tessaro-v2-coreml/micro/encoder.mlmodelc",
         [](const fs::path& served) {
             // Just the "micro" folder is served, the one that the variant in the load below
             // stands for.
             testsupport::tessaro::writeTessaroModels(served / "Brintel/tessaro-v2-coreml/micro");
             return KeepAlive();
         },
         [] {
             // The store is a temporary that is gone when the statement ends, so the next load
             // begins with a new store and has to read the cache again.
             TessaroModelStore(TessaroVariant::micro, std::nullopt, MLComputeUnits::cpuOnly)
                 .loadIfNeeded();
         },
         familyFailure<TessaroError>},
        {"Corvina", "Brintel/corvina-8m-coreml", "int8/CorvinaText.mlmodelc",
         "corvina-8m-coreml/int8/CorvinaText.mlmodelc",
         [](const fs::path& served) {
             const fs::path folder = served / "Brintel/corvina-8m-coreml/int8";
             // The models go into the same folder as the vocabulary, under the "int8" that the
             // load's variant asks for.
             testsupport::corvina::writeCorvinaModels(folder);
             platform::files::writeAtomically(folder / "vocab.json", R"({"a": 1})");
             return KeepAlive();
         },
         [] {
             CorvinaModelStore(CorvinaVariant::int8, std::nullopt, MLComputeUnits::cpuOnly)
                 .loadIfNeeded();
         },
         familyFailure<CorvinaError>},
        {"LuxTTS", "Brintel/luxtts-coreml", "gpu/TextEncoder.mlmodelc",
         "luxtts/gpu/TextEncoder.mlmodelc",
         [](const fs::path& served) {
             auto models = std::make_shared<testsupport::luxtts::ScriptedLuxTtsModels>("recovery");
             // The "gpu" here, the "gpu" passed to the store and the one in the row's two paths
             // have to agree, or the test would cut a model that the load does not read.
             models->writeRepository(served / "Brintel/luxtts-coreml", {"gpu"},
                                     testsupport::luxtts::luxTtsTokensText());
             // Returning the pointer keeps the scripted models registered after publish ends. As a
             // shared_ptr<void> it still holds the deleter of the type it was made with, so the
             // right destructor runs when the test lets go of it.
             return KeepAlive(models);
         },
         [] { LuxTtsModelStore(std::nullopt, "gpu", std::nullopt).loadIfNeeded(); },
         familyFailure<LuxTtsError>},
        {"Supertonic-3", "Brintel/supertonic-3-coreml", "TextEncoder.mlmodelc",
         "supertonic-3/TextEncoder.mlmodelc",
         [](const fs::path& served) {
             // Owned through a shared pointer so that the object can leave this closure and live
             // as long as the test holds it.
             auto models =
                 std::make_shared<testsupport::supertonic3::ScriptedSupertonic3Models>("recovery");
             models->writeRepository(served / "Brintel/supertonic-3-coreml");
             return KeepAlive(models);
         },
         [] {
             Supertonic3ModelStore(std::nullopt, MLComputeUnits::cpuOnly,
                                   Supertonic3VectorEstimator::defaultChoice())
                 .loadIfNeeded();
         },
         familyFailure<Supertonic3Error>},
        {"StyleTTS2", "Brintel/StyleTTS-2-coreml",
         "iteration_3/compiled/" + std::string(ModelNames::StyleTTS2::textEncoderFile),
         "styletts2/" + std::string(ModelNames::StyleTTS2::textEncoderFile),
         [](const fs::path& served) {
             // The whole required set is served, since the store loads more than the one model the
             // row cuts. The text encoder named in the row has to be in this set.
             for (const auto& name : ModelNames::StyleTTS2::requiredModels()) {
                 writeLoadable(served / "Brintel/StyleTTS-2-coreml/iteration_3/compiled" / name);
             }
             return KeepAlive();
         },
         [] { StyleTTS2ModelStore(std::nullopt, MLComputeUnits::all).loadIfNeeded(); },
         familyFailure<StyleTTS2Error>},
        {"NeuTTS", "Brintel/neutts-2e-coreml", std::string(ModelNames::NeuTts::prefillFile),
         "neutts-2e/" + std::string(ModelNames::NeuTts::prefillFile),
         [](const fs::path& served) {
             // writeRepository is called on the class, so this object serves by its lifetime
             // alone: it is made before the files are written and handed to the test to hold.
             auto standIns = std::make_shared<testsupport::neutts::NeuTtsStandIns>();
             testsupport::neutts::NeuTtsStandIns::writeRepository(served /
                                                                  "Brintel/neutts-2e-coreml");
             return KeepAlive(standIns);
         },
         [] { NeuTtsModels::load(std::nullopt); }, familyFailure<MLModelError>},
        {"Chatterbox", "Brintel/chatterbox-multilingual-coreml",
         std::string(chatterbox::prefillFile),
         "chatterbox-multilingual/" + std::string(chatterbox::prefillFile),
         [](const fs::path& served) {
             const fs::path repository = served / "Brintel/chatterbox-multilingual-coreml";
             // Four models are written, but the row cuts the prefill model alone, so a failed load
             // can be traced to that one file.
             for (const auto file : {chatterbox::prefillFile, chatterbox::decodeFile,
                                     chatterbox::flowFile, chatterbox::vocoderFile}) {
                 writeLoadable(repository / file);
             }
             // The folders are made before the table, voice and tokenizer files are written.
             platform::files::createDirectory(repository / "tables", true);
             platform::files::createDirectory(repository / "tokenizer", true);
             testsupport::chatterbox::writeMultilingualTablesFile(repository /
                                                                  chatterbox::tablesFile);
             platform::files::writeAtomically(repository / chatterbox::defaultVoiceFile,
                                              testsupport::chatterbox::multilingualVoiceFile());
             platform::files::writeAtomically(repository / chatterbox::tokenizerFile,
                                              testsupport::chatterbox::multilingualTokenizerJson());
             return KeepAlive();
         },
         [] { ChatterboxModels::load(); }, familyFailure<MLModelError>},
        {"Chatterbox Nano", "Brintel/chatterbox-nano-coreml", std::string(nano::prefillFile),
         "chatterbox-nano/" + std::string(nano::prefillFile),
         [](const fs::path& served) {
             const fs::path repository = served / "Brintel/chatterbox-nano-coreml";
             for (const auto file :
                  {nano::prefillFile, nano::decodeFile, nano::flowFile, nano::vocoderFile}) {
                 writeLoadable(repository / file);
             }
             namespace assets = testsupport::chatterboxnano;
             assets::writeNanoTablesFile(repository / nano::tablesFile);
             // The list is a temporary used directly as the range, so it and the strings it owns
             // live until the loop ends, and the references taken from it stay valid.
             for (const auto& [file, bytes] : std::vector<std::pair<std::string_view, std::string>>{
                      {nano::defaultVoiceFile, assets::nanoVoiceFile()},
                      {nano::vocabFile, assets::nanoVocabJson()},
                      {nano::mergesFile, assets::nanoMergesText()},
                      {nano::addedTokensFile, assets::nanoAddedTokensJson()}}) {
                 // Done for every file, as the names may contain folders of their own.
                 platform::files::createDirectory((repository / file).parent_path(), true);
                 platform::files::writeAtomically(repository / file, bytes);
             }
             return KeepAlive();
         },
         [] { ChatterboxNanoModels::load(std::nullopt, ChatterboxNanoOutputCapacity::standard); },
         familyFailure<MLModelError>},
        {"Kokoro", "Brintel/kokoro-82m-coreml", "ANE/KokoroAlbert.mlmodelc",
         "kokoro-82m-coreml/ANE/KokoroAlbert.mlmodelc",
         [](const fs::path& served) {
             // The registered function returns no features. That is enough here, because the row
             // loads the stages and never asks for a prediction.
             platform::ml::registerProgrammaticModel(
                 "kokoro-stage", {.description = {}, .function = [](const auto&, auto*) {
                                      return platform::ml::MLFeatureDictionary{};
                                  }});
             const fs::path pack = served / "Brintel/kokoro-82m-coreml/ANE";
             // The bundles come from the store's own list of required models, so a model added to
             // that list is served here as well.
             for (const auto& name : ModelNames::RovizeRud::requiredCoreMLModels()) {
                 writeKokoroStageBundle(pack / name, true);
             }
             platform::files::writeAtomically(pack / "vocab.json", R"({"a": 1})");
             platform::files::writeAtomically(pack / "af_heart.bin", std::string(522240, '\0'));
             return KeepAlive();
         },
         [] {
             RovizeRudModelStore(std::nullopt, RovizeRudComputeUnits::aneTailGpu,
                                 RovizeRudVariant::english, RovizeRudVersion::legacy)
                 .loadIfNeeded();
         },
         familyFailure<MLModelError>},
        {"Pocket", "Brintel/pocket-tts-coreml", "v2.1/english/cond_prefill.mlmodelc",
         "pocket-tts/v2.1/english/cond_prefill.mlmodelc",
         [](const fs::path& served) {
             // Registered through a free function that gives nothing back to hold, so this row
             // returns an empty KeepAlive.
             testsupport::pocket::registerPocketTtsStandIns();
             const fs::path repository = testsupport::pocket::pocketRepository(served);
             // The pack's language has to be the one the load asks for, and the "english" in the
             // row's paths.
             testsupport::pocket::writePack(repository, PocketTtsLanguage::english);
             testsupport::pocket::writeRepositoryRootFiles(repository);
             return KeepAlive();
         },
         [] {
             PocketTtsModelStore(PocketTtsLanguage::english, std::nullopt, PocketTtsPrecision::fp16,
                                 PocketTtsModelPlacement::gpu)
                 .loadIfNeeded();
         },
         familyFailure<MLModelError>},
        // The pack's own Mimi encoder, which Pocket loads for voice cloning in every language
        // but English.
        {"Pocket pack Mimi encoder", "Brintel/pocket-tts-coreml",
         "v2.1/german/mimi_encoderv3.mlmodelc", "pocket-tts/v2.1/german/mimi_encoderv3.mlmodelc",
         [](const fs::path& served) {
             testsupport::pocket::registerPocketTtsStandIns();
             const fs::path repository = testsupport::pocket::pocketRepository(served);
             // The option adds the encoder to the German pack. It is the model whose marker this
             // row cuts, so without it there would be nothing to fetch.
             testsupport::pocket::writePack(repository, PocketTtsLanguage::german,
                                            {.packMimiEncoder = true});
             testsupport::pocket::writeRepositoryRootFiles(repository);
             return KeepAlive();
         },
         [] {
             // A named store, unlike the temporaries of the other rows, because two calls have to
             // reach the same object: the models first, then the encoder.
             PocketTtsModelStore store(PocketTtsLanguage::german, std::nullopt,
                                       PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
             store.loadIfNeeded();
             store.loadMimiEncoderIfNeeded();
         },
         familyFailure<MLModelError>},
        {"English G2P", "Brintel/kokoro-82m-coreml", "G2PEncoder.mlmodelc",
         "kokoro/G2PEncoder.mlmodelc",
         [](const fs::path& served) {
             const fs::path repository = served / "Brintel/kokoro-82m-coreml";
             testsupport::g2p::writeEnglishG2PModels(repository);
             // A vocabulary of one symbol whose two maps agree on the id: "a" is 4 going in, and 4
             // is "A" coming out.
             platform::files::writeAtomically(
                 repository / "g2p_vocab.json",
                 R"({"grapheme_to_id": {"a": 4}, "id_to_phoneme": {"4": "A"}})");
             return KeepAlive();
         },
         [] {
             // The synthesizers place the files, and the model loads them.
             G2PModelFiles::english(synthesisModels(), {}, {}, rowLogger()).download(false, {});
             G2PModel().ensureModelsAvailable();
         },
         familyFailure<MLModelError>},
        {"multilingual G2P", "Brintel/kokoro-82m-coreml", "MultilingualG2PEncoder.mlmodelc",
         "kokoro/MultilingualG2PEncoder.mlmodelc",
         [](const fs::path& served) {
             const fs::path repository = served / "Brintel/kokoro-82m-coreml";
             testsupport::g2p::writeMultilingualG2PModels(repository);
             // These files are added to the bundles written just above. The coremldata.bin in the
             // list lies in the "analytics" folder, so the marker of the same name at the top of
             // the bundle, which the test cuts and compares, is left as it was.
             for (const auto bundle :
                  {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}) {
                 for (const auto file : {"model.mil", "metadata.json", "weights/weight.bin",
                                         "analytics/coremldata.bin"}) {
                     // Makes the "weights" and "analytics" folders inside the bundle before their
                     // files are written.
                     platform::files::createDirectory((repository / bundle / file).parent_path(),
                                                      true);
                     platform::files::writeAtomically(repository / bundle / file, "bundle file");
                 }
             }
             return KeepAlive();
         },
         [] {
             G2PModelFiles::multilingual(synthesisModels(), rowLogger()).download(false, {});
             MultilingualG2PModel().ensureModelsAvailable();
         },
         familyFailure<MLModelError>},
    };
}

// The hub, the served folder and the log come from ModelHubFixture, and the row from GoogleTest's
// parameter interface. The helpers treat coremldata.bin at the top of a model folder as its
// marker: cutting it spoils the model, and requests for it count the fetches.
class SynthesisModelRecoveryTest : public ModelHubFixture,
                                   public ::testing::WithParamInterface<RecoveryRow> {
  protected:
    // Counts the requests for this one file since the hub started, so a caller compares it with an
    // earlier count. One request for the marker stands for one fetch of the model.
    std::size_t markerFetches(const RecoveryRow& row) const {
        return requestPaths(testsupport::LoopbackHub::resolvePath(
                                row.repository, "main", row.modelInRepository + "/coremldata.bin"))
            .size();
    }

    // Cuts the model's marker to half its bytes.
    static void truncate(const fs::path& model) {
        // Halving rounds down, so 101 bytes become 50. The folder and all its file names stay,
        // which leaves the cache complete by its listing. A missing marker makes file_size throw,
        // and an empty one would not change at all.
        const fs::path marker = model / "coremldata.bin";
        fs::resize_file(marker, fs::file_size(marker) / 2);
    }
};

TEST_P(SynthesisModelRecoveryTest, ATruncatedModelIsFetchedAgainOnceThenReportedByItsFamily) {
    const RecoveryRow& row = GetParam();
    // Held to the end of the test, since all three loads below need the scripted models
    // registered.
    const KeepAlive standIns = row.publish(served.path());
    // The cache is filled by a real load through the hub, not written by hand, so it has the
    // layout the family expects.
    row.load();
    const fs::path cached = synthesisModels() / row.modelInCache;
    ASSERT_TRUE(platform::files::fileExists(cached / "coremldata.bin"));
    // Kept to show later that the recovery brought back the full bytes and not just a file that
    // loads.
    const std::string whole = platform::files::readContents(cached / "coremldata.bin");
    const std::size_t fetches = markerFetches(row);
    EXPECT_EQ(fetches, 1u);

    // Cut short in a complete cache: the first load fails, the hub fetches the model again
    // once, and the second load succeeds.
    truncate(cached);
    // Passing takes a recovery inside this one call, as the cached marker is already cut when it
    // starts.
    EXPECT_NO_THROW(row.load());
    EXPECT_EQ(markerFetches(row), fetches + 1);
    // Shows that the first load did fail and the recovery stepped in, rather than the cut being
    // noticed before a load was tried.
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_EQ(platform::files::readContents(cached / "coremldata.bin"), whole);

    // The hub serves it cut short too: fetched again once, then the family's error names it.
    truncate(served.path() / row.repository / row.modelInRepository);
    truncate(cached);
    // The message comes from the row's own error type, so an error of another type ends the test
    // as a failure.
    const std::string message = row.failure(row.load);
    // The last part of the path, such as "encoder.mlmodelc" for Tessaro, because a message may
    // give the file with or without its folders.
    const std::string file = fs::path(row.modelInCache).filename().string();
    EXPECT_NE(message.find(file), std::string::npos) << message;
    // Three fetches in all: the first download and one for each spoiled load. A recovery that went
    // on trying would push the count higher.
    EXPECT_EQ(markerFetches(row), fetches + 2);
}

INSTANTIATE_TEST_SUITE_P(EverySynthesisFamily, SynthesisModelRecoveryTest,
                         ::testing::ValuesIn(recoveryRows()),
                         [](const ::testing::TestParamInfo<RecoveryRow>& row) {
                             // GoogleTest wants names of letters, digits and underscores, each
                             // used once, so "Chatterbox Nano" becomes "ChatterboxNano" and
                             // "Supertonic-3" becomes "Supertonic3".
                             std::string name;
                             for (const char character : std::string(row.param.family)) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char can have.
                                 if (std::isalnum(static_cast<unsigned char>(character))) {
                                     name += character;
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace sonavex::tests
