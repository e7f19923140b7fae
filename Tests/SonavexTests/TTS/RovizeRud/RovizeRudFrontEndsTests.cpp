// The Kokoro model store's language front ends over the loopback hub: each builder's checks in
// order, the Mandarin front end with its optional jieba tables and polyphone model, the user's
// Mandarin lexicon, the Japanese folder derived without loading, the French front end and its
// multilingual fallback, and the Spanish lexicon's back-off on the manual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmmTables.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudFrontEnds.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTests/TTS/FrontEnd/Mandarin/MandarinG2PFixtures.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using mandarin_g2p_fixtures::bopomofoOf;
using platform::ml::MLComputeUnits;
using ::testing::EndsWith;
using ::testing::StartsWith;

// The log category the tests filter by. Several tests require that a line is absent, and a wrong
// name here would let those pass without checking anything.
constexpr const char* kFrontEndsStoreLog = "RovizeRudModelStore";

// Start, transitions and emissions of 一 and 行: a valid set of jieba tables.
MandarinJiebaHmmTables::Files frontEndsJiebaFiles() {
    // One row of four values, one for each state of the jieba model, serves as start, transitions
    // and emissions alike. The tests need tables that parse and cover two characters; the values
    // themselves do not matter.
    const MandarinJiebaHmmTables::Row row{-1.0, -2.0, -3.0, -4.0};
    return MandarinJiebaHmmTables(row, {row, row, row, row}, {{"一", row}, {"行", row}}).encoded();
}

// Each test publishes the files it needs on the loopback hub, makes a store and reads back front
// ends, hub requests and log lines. What a test leaves unpublished is missing for the store too,
// which is how the optional parts are switched off.
class RovizeRudFrontEndsTest : public RovizeRudHubFixture {
  protected:
    RovizeRudFrontEndsTest() {
        // This model answers with an empty set of features, which is enough where stages are
        // loaded and their output is not read.
        platform::ml::registerProgrammaticModel(
            "kokoro-stage", {.description = {}, .function = [](const auto&, auto*) {
                                 return platform::ml::MLFeatureDictionary{};
                             }});
    }
    ~RovizeRudFrontEndsTest() override {
        // The model is registered by name outside the fixture, so it has to be taken out again or
        // it would stay for the tests that follow.
        platform::ml::unregisterProgrammaticModel("kokoro-stage");
    }

    // The folder handed to the store. It differs from defaultModels(), so a test can tell which of
    // the two a front end put its files in.
    fs::path models() const { return work.path() / "models"; }
    fs::path zh() const { return models() / "kokoro-82m-coreml/ANE-zh"; }

    // The store comes back unloaded. Without a directory it uses models(); a test that builds
    // several stores passes a folder for each, so that one does not find the files another
    // fetched.
    RovizeRudModelStore store(RovizeRudVariant variant,
                              std::optional<fs::path> directory = std::nullopt) const {
        return {directory ? *directory : models(), RovizeRudComputeUnits::aneTailGpu, variant,
                RovizeRudVersion::legacy};
    }

    // The Mandarin pack with both pinyin dictionaries; no jieba tables, no g2pW vocabulary or
    // catalog (the pack's polyphone bundle is there, as the repository always brings it).
    void publishMandarin() {
        publishPack("ANE-zh", "voices/zf_001.bin");
        publish("ANE-zh/assets/pinyin_single.bin", mandarin_g2p_fixtures::fixtureSinglesBytes());
        publish("ANE-zh/assets/pinyin_phrases.bin", mandarin_g2p_fixtures::fixturePhrasesBytes());
    }
    // Takes the three tables as bytes so that a test can pass damaged ones.
    void publishJieba(const MandarinJiebaHmmTables::Files& files) {
        publish("ANE-zh/assets/jieba_hmm_start.bin", files.start);
        publish("ANE-zh/assets/jieba_hmm_trans.bin", files.trans);
        publish("ANE-zh/assets/jieba_hmm_emit.bin", files.emit);
    }
    // The g2pW files and, in place of the pack's bundle, the scripted polyphone model.
    void publishG2pw(testsupport::g2pw::ScriptedG2pwOptions options = {}) {
        publish("ANE-zh/g2pw/vocab.txt", mandarin_g2p_fixtures::kFixtureG2pwVocab);
        publish("ANE-zh/g2pw/POLYPHONIC_CHARS.txt", mandarin_g2p_fixtures::kFixtureG2pwCatalog);
        // Written straight into the served folder. Call publishG2pw() after publishMandarin(),
        // whose pack brings a polyphone bundle of its own to the same place.
        testsupport::g2pw::loadScriptedG2pwModel(
            served.path() / kRepository / "ANE-zh/g2pw/g2pw.mlmodelc",
            mandarin_g2p_fixtures::fixtureG2pwOptions(std::move(options)));
    }

    // A loaded Mandarin store's front end, and the summary line it logged.
    MandarinG2P builtMandarin(RovizeRudModelStore& mandarinStore) {
        // The load must come first: until it has run the store does not know the repository
        // folder, and the builder throws modelNotLoaded.
        mandarinStore.loadIfNeeded();
        return mandarinStore.mandarinG2PPipeline();
    }
    // Gives the first summary in the log, or "(none)", which tests use to show that no front end
    // was finished. After a second build it still gives the first, so tests that count builds use
    // linesStartingWith() instead.
    std::string mandarinSummary() const {
        for (const auto& line : logged(kFrontEndsStoreLog)) {
            if (line.starts_with("Loaded Mandarin G2P (")) {
                return line;
            }
        }
        return "(none)";
    }
    // Matches the start only, because the rest of many lines is an error text that varies.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        std::vector<std::string> lines;
        for (const auto& line : logged(kFrontEndsStoreLog)) {
            if (line.starts_with(prefix)) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(RovizeRudFrontEndsTest, BuildersCheckTheVariantBeforeTheRepositoryAndFetchNothing) {
    const std::function<void(RovizeRudModelStore&)> mandarin = [](RovizeRudModelStore& s) {
        s.mandarinG2PPipeline();
    };
    const std::function<void(RovizeRudModelStore&)> japanese = [](RovizeRudModelStore& s) {
        s.japaneseG2PPipeline();
    };
    const std::function<void(RovizeRudModelStore&)> french = [](RovizeRudModelStore& s) {
        s.frenchG2PPipeline();
    };
    // None of these stores has been loaded, so a store of the wrong variant breaks both rules and
    // must report the variant. Only the Mandarin store asked for Mandarin gets as far as the
    // missing repository.
    const struct {
        RovizeRudVariant variant;
        std::function<void(RovizeRudModelStore&)> build;
        RovizeRudError expected;
    } cases[] = {
        {RovizeRudVariant::english, mandarin,
         RovizeRudError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store")},
        {RovizeRudVariant::japanese, mandarin,
         RovizeRudError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store")},
        {RovizeRudVariant::mandarin, mandarin,
         RovizeRudError::modelNotLoaded("Mandarin G2P (repo not initialized)")},
        {RovizeRudVariant::english, japanese,
         RovizeRudError::inputProcessingFailed("Japanese G2P requested on a non-japanese store")},
        {RovizeRudVariant::mandarin, japanese,
         RovizeRudError::inputProcessingFailed("Japanese G2P requested on a non-japanese store")},
        {RovizeRudVariant::english, french,
         RovizeRudError::inputProcessingFailed("French G2P requested on a non-french store")},
        {RovizeRudVariant::spanish, french,
         RovizeRudError::inputProcessingFailed("French G2P requested on a non-french store")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.expected.what());
        auto tested = store(testCase.variant);
        EXPECT_EQ(rovizeRudFailureOf([&] { testCase.build(tested); }), testCase.expected);
        // A refused builder must not load the store on the side.
        EXPECT_FALSE(tested.isLoaded());
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(RovizeRudFrontEndsTest, MandarinWithoutJiebaOrG2pwRunsOnTheDictionariesAndIsKept) {
    publishMandarin();
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    const MandarinG2P frontEnd = builtMandarin(mandarinStore);
    EXPECT_EQ(mandarinSummary(),
              "Loaded Mandarin G2P (phrases=5, singles=20, jieba=false, g2pw=off)");
    // Optional files that are not on the hub are normal, so none of these lines may appear; the
    // summary alone tells that the parts are off.
    EXPECT_TRUE(linesStartingWith("Loaded jieba HMM tables").empty());
    EXPECT_TRUE(linesStartingWith("Jieba HMM tables failed").empty());
    EXPECT_TRUE(linesStartingWith("g2pW load failed").empty());
    EXPECT_EQ(frontEnd.phonemize("中国人"),
              bopomofoOf("zhong", 1) + bopomofoOf("guo", 2) + bopomofoOf("ren", 2));
    // Alone, 行 has the reading xing2 from the single characters. The hang2 it has in 银行 needs the
    // phrase dictionary, as a later test shows.
    EXPECT_EQ(frontEnd.phonemize("行"), bopomofoOf("xing", 2));

    // Kept: the next call asks nothing of the hub and builds nothing.
    const auto requests = hub.requests().size();
    // The same answer with an unchanged request count and still one summary line shows that the
    // front end came from the store.
    EXPECT_EQ(mandarinStore.mandarinG2PPipeline().phonemize("行"), bopomofoOf("xing", 2));
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(linesStartingWith("Loaded Mandarin G2P (").size(), 1u);

    // cleanup() drops it with the repository folder: a load must run again first.
    mandarinStore.cleanup();
    EXPECT_EQ(rovizeRudFailureOf([&] { mandarinStore.mandarinG2PPipeline(); }),
              RovizeRudError::modelNotLoaded("Mandarin G2P (repo not initialized)"));
    builtMandarin(mandarinStore);
    EXPECT_EQ(linesStartingWith("Loaded Mandarin G2P (").size(), 2u);
}

TEST_F(RovizeRudFrontEndsTest, MandarinWithJiebaAndTheScriptedPolyphoneModel) {
    publishMandarin();
    publishJieba(frontEndsJiebaFiles());
    testsupport::g2pw::ScriptedG2pwOptions options;
    // The log is shared by pointer, so the calls of the published model show up here although it
    // gets its own copy of the options.
    const auto calls = options.log;
    publishG2pw(options);
    // Must exist before the store loads anything, or the loading of the polyphone model would go
    // unrecorded.
    const testsupport::ModelLoadRecorder recorder;
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    const MandarinG2P frontEnd = builtMandarin(mandarinStore);

    EXPECT_TRUE(wasLoggedAt(kFrontEndsStoreLog, AppLogger::Level::info,
                            "Loaded jieba HMM tables (emit chars=2)"));
    EXPECT_TRUE(wasLoggedAt(kFrontEndsStoreLog, AppLogger::Level::info,
                            "Loaded Mandarin G2P (phrases=5, singles=20, jieba=true, g2pw=on)"));
    // The polyphone model runs on the CPU and the neural engine, whatever the stage units.
    EXPECT_EQ(recorder.unitsOf("g2pw.mlmodelc"), MLComputeUnits::cpuAndNeuralEngine);

    // The model's choice overrides the dictionary's first reading, over 512 tokens.
    EXPECT_EQ(frontEnd.phonemize("一行"), bopomofoOf("yi", 1) + "ㄏㄤ4");
    ASSERT_EQ(calls->calls().size(), 1u);
    // Two characters still give 512 ids: the input is filled up to a fixed length.
    EXPECT_EQ(calls->calls()[0].inputIds.size(), 512u);
}

TEST_F(RovizeRudFrontEndsTest, ACallerCancelledDuringTheBuildKeepsNoFrontEndWithoutItsParts) {
    publishMandarin();
    publishJieba(frontEndsJiebaFiles());
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    // Loading first leaves the stall below to hit the build and not the load.
    mandarinStore.loadIfNeeded();
    // The jieba tables are optional, so a failed fetch normally means building without them. A
    // cancelled fetch must not be taken for that, or the store would keep a front end with
    // jieba=false for later callers.
    hub.injectFault(resolvePath("main", "ANE-zh/assets/jieba_hmm_emit.bin"),
                    testsupport::HubFault::stalled());
    const platform::concurrency::Task<MandarinG2P> request(
        [&] { return mandarinStore.mandarinG2PPipeline(); });
    // Waiting for the stall makes sure the build is in the middle of its fetch. The cancel comes
    // before the release, since the other order could let the fetch finish first.
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    request.cancel();
    hub.releaseStalls();
    EXPECT_THROW(request.value(), platform::concurrency::CancellationError);
    EXPECT_EQ(mandarinSummary(), "(none)");

    // The next caller builds it whole.
    mandarinStore.mandarinG2PPipeline();
    EXPECT_EQ(mandarinSummary(),
              "Loaded Mandarin G2P (phrases=5, singles=20, jieba=true, g2pw=off)");
}

TEST_F(RovizeRudFrontEndsTest, DamagedJiebaTablesAreAWarningAndTheFrontEndRunsWithoutThem) {
    publishMandarin();
    auto files = frontEndsJiebaFiles();
    // Three bytes off the end leave the last emission record incomplete, so the table cannot be
    // read to its end.
    files.emit.resize(files.emit.size() - 3);
    publishJieba(files);
    std::string parseError;
    // Parsing the same damaged bytes here yields the parser's own message, so the expected warning
    // below follows its wording without a copy of it.
    try {
        MandarinJiebaHmmTables(files.start, files.trans, files.emit);
    } catch (const std::exception& error) {
        parseError = error.what();
    }
    // If the damaged tables did parse, the rest of the test would prove nothing, so it stops here.
    ASSERT_FALSE(parseError.empty());

    auto mandarinStore = store(RovizeRudVariant::mandarin);
    const MandarinG2P frontEnd = builtMandarin(mandarinStore);
    EXPECT_TRUE(wasLoggedAt(
        kFrontEndsStoreLog, AppLogger::Level::warning,
        "Jieba HMM tables failed to parse (" + parseError + "); HMM segmentation disabled."));
    EXPECT_EQ(mandarinSummary(),
              "Loaded Mandarin G2P (phrases=5, singles=20, jieba=false, g2pw=off)");
    EXPECT_EQ(frontEnd.phonemize("中国"), bopomofoOf("zhong", 1) + bopomofoOf("guo", 2));
}

TEST_F(RovizeRudFrontEndsTest, PolyphoneFilesThatDoNotLoadLeaveTheFrontEndOnTheDictionaries) {
    // Each case breaks one of the three things the polyphone model needs: vocabulary, catalog,
    // bundle. The last has an empty errorStart, which leaves the text of the loading error open.
    const struct {
        const char* name;
        std::function<void()> damage;
        std::string errorStart;
    } cases[] = {
        {"vocabulary without [CLS]",
         [this] { publish("ANE-zh/g2pw/vocab.txt", "[PAD]\n[UNK]\n[SEP]\n"); },
         "BERT vocab is missing required special token '[CLS]'"},
        {"catalog line without a label",
         [this] { publish("ANE-zh/g2pw/POLYPHONIC_CHARS.txt", "行\n"); },
         "POLYPHONIC_CHARS.txt parse error: "},
        {"model that does not open",
         [this] {
             // The bundle is complete but names a model nobody registered, so it fails when opened
             // and not when fetched.
             publish("ANE-zh/g2pw/g2pw.mlmodelc/coremldata.bin",
                     R"({"programmaticModel": "absent"})");
         },
         ""},
    };
    publishMandarin();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Puts all polyphone files back before the next damage, so each case has exactly one
        // broken part.
        publishG2pw();
        testCase.damage();
        // Without clearing, the failure lines of earlier cases would be counted below and the
        // summary of the first would be found again.
        capture.clear();
        // A folder for each case makes the store fetch the files as they are now. In a shared one
        // it would find those downloaded for the case before.
        RovizeRudModelStore mandarinStore = store(
            RovizeRudVariant::mandarin, work.path() / ("models-" + std::string(testCase.name)));
        const MandarinG2P frontEnd = builtMandarin(mandarinStore);
        const auto failures = linesStartingWith("g2pW load failed (");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_THAT(failures[0], StartsWith("g2pW load failed (" + testCase.errorStart));
        EXPECT_THAT(failures[0], EndsWith(") \u2014 Mandarin G2P will run dict-only"));
        // Logged as information, unlike damaged jieba tables, which are a warning.
        EXPECT_TRUE(wasLoggedAt(kFrontEndsStoreLog, AppLogger::Level::info, failures[0]));
        EXPECT_THAT(mandarinSummary(), EndsWith("g2pw=off)"));
        EXPECT_EQ(frontEnd.phonemize("行"), bopomofoOf("xing", 2));
    }
}

TEST_F(RovizeRudFrontEndsTest, AFailingPolyphoneModelLeavesTheDictionaryReading) {
    publishMandarin();
    // The model opens, so the summary says g2pw=on, and fails only when asked for a reading. The
    // front end has to catch that for each text and fall back to xing2.
    publishG2pw({.fails = true});
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    const MandarinG2P frontEnd = builtMandarin(mandarinStore);
    EXPECT_THAT(mandarinSummary(), EndsWith("g2pw=on)"));
    EXPECT_EQ(frontEnd.phonemize("行"), bopomofoOf("xing", 2));
    EXPECT_THAT(logged("MandarinG2P"),
                ::testing::Contains(StartsWith("g2pW disambiguation failed (")));
}

TEST_F(RovizeRudFrontEndsTest, MissingOrDamagedPinyinDictionariesFailAndKeepNothing) {
    publishMandarin();
    unpublish("ANE-zh/assets/pinyin_single.bin");
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    // The load succeeds without the dictionary, because the pinyin files are needed only when the
    // front end is built.
    mandarinStore.loadIfNeeded();
    EXPECT_ANY_THROW(mandarinStore.mandarinG2PPipeline());
    EXPECT_EQ(mandarinSummary(), "(none)");

    // Damaged phrases: the parser's error. A fixed file is read on the next call.
    publish("ANE-zh/assets/pinyin_single.bin", mandarin_g2p_fixtures::fixtureSinglesBytes());
    // The hub serves the dictionaries under assets/, the store keeps them under g2p/. A file
    // already there is used as it is, so these five bytes reach the parser although the hub has a
    // good copy.
    platform::files::writeAtomically(zh() / "g2p/pinyin_phrases.bin",
                                     mandarin_g2p_fixtures::fixturePhrasesBytes().substr(0, 5));
    EXPECT_THROW(mandarinStore.mandarinG2PPipeline(), MandarinPinyinDict::LoadError);
    EXPECT_EQ(mandarinSummary(), "(none)");

    // With the damaged copy gone the next call fetches the file again. No second load or cleanup
    // is needed, since a failed build leaves the store as it was.
    fs::remove(zh() / "g2p/pinyin_phrases.bin");
    EXPECT_EQ(mandarinStore.mandarinG2PPipeline().phonemize("银行"),
              bopomofoOf("yin", 2) + bopomofoOf("hang", 2));
}

TEST_F(RovizeRudFrontEndsTest, TheUserLexiconReachesTheKeptFrontEndAndOutlivesCleanup) {
    publishMandarin();
    auto mandarinStore = store(RovizeRudVariant::mandarin);
    // The lexicon names only 中, so the other two characters must keep their dictionary readings
    // throughout.
    const auto guoRen = bopomofoOf("guo", 2) + bopomofoOf("ren", 2);
    // Set before the first build: the build applies it.
    mandarinStore.setMandarinCustomLexicon(
        MandarinCustomLexicon(MandarinCustomLexicon::TokenStrings{{"中", {"zhong4"}}}));
    const MandarinG2P first = builtMandarin(mandarinStore);
    EXPECT_EQ(first.phonemize("中国人"), bopomofoOf("zhong", 4) + guoRen);

    // Set after it: the kept front end reads it at once, without a rebuild; the copy handed out
    // earlier keeps its own.
    mandarinStore.setMandarinCustomLexicon(
        MandarinCustomLexicon(MandarinCustomLexicon::TokenStrings{{"中", {"zhong3"}}}));
    EXPECT_EQ(mandarinStore.mandarinG2PPipeline().phonemize("中国人"),
              bopomofoOf("zhong", 3) + guoRen);
    // Callers get the front end by value, so a later lexicon does not change the readings of one
    // already in use.
    EXPECT_EQ(first.phonemize("中国人"), bopomofoOf("zhong", 4) + guoRen);
    EXPECT_EQ(linesStartingWith("Loaded Mandarin G2P (").size(), 1u);

    mandarinStore.cleanup();
    // The cleanup drops the front end but not the lexicon: the rebuilt one reads zhong3, from the
    // last lexicon set, not the dictionary's zhong1.
    EXPECT_EQ(builtMandarin(mandarinStore).phonemize("中国人"), bopomofoOf("zhong", 3) + guoRen);
}

TEST_F(RovizeRudFrontEndsTest, TheJapaneseFolderIsDerivedWithoutLoading) {
    publish("ANE-ja/assets/ja_words.txt", "日本\n");
    testsupport::mecab::writeMecabDictionary(served.path() / kRepository / "ANE-ja/assets",
                                             testsupport::mecab::smallJapaneseDictionary());
    // No models folder given and no load: the cache root's models folder is used.
    RovizeRudModelStore japaneseStore(std::nullopt, RovizeRudComputeUnits::aneTailGpu,
                                      RovizeRudVariant::japanese, RovizeRudVersion::legacy);
    const auto frontEnd = japaneseStore.japaneseG2PPipeline();
    EXPECT_TRUE(fs::exists(defaultModels() / "kokoro-82m-coreml/ANE-ja/g2p/sys.dic"));
    EXPECT_TRUE(wasLogged(kFrontEndsStoreLog, "Loaded Japanese G2P (MeCab + Cutlet)"));
    // The builder may work out the folder and fetch the dictionary but must not count as a load,
    // as no model was read. The request paths below confirm it: none asks for a model bundle.
    EXPECT_FALSE(japaneseStore.isLoaded());
    const auto paths = requestPaths();
    EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [](const std::string& path) {
        return path.find(".mlmodelc") != std::string::npos;
    }));
    EXPECT_FALSE(frontEnd->phonemize("東京").empty());

    const auto requests = hub.requests().size();
    // Compares pointers, so it holds only if the store hands out the same object again.
    EXPECT_EQ(japaneseStore.japaneseG2PPipeline(), frontEnd);
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(RovizeRudFrontEndsTest, AJapaneseDictionaryThatCannotBeFetchedKeepsNothing) {
    RovizeRudModelStore japaneseStore = store(RovizeRudVariant::japanese);
    EXPECT_ANY_THROW(japaneseStore.japaneseG2PPipeline());
    EXPECT_FALSE(wasLogged(kFrontEndsStoreLog, "Loaded Japanese G2P (MeCab + Cutlet)"));
    const auto paths = requestPaths();
    // Shows that the failure came from asking the hub for the dictionary and not from an earlier
    // check that would also have thrown.
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        return path.find("ANE-ja/assets/") != std::string::npos;
    }));
}

TEST_F(RovizeRudFrontEndsTest, TheFrenchFrontEndIsBuiltOnceFromTheDefaultModelsFolder) {
    auto frenchStore = store(RovizeRudVariant::french);
    // No lexicon: the error reaches the caller and nothing is kept.
    EXPECT_ANY_THROW(frenchStore.frenchG2PPipeline());

    publish("fr_lexicon_cache.json", R"({"lower": {"chat": ["ʃa"], "noir": ["nwaʁ"]}})");
    const auto frontEnd = frenchStore.frenchG2PPipeline();
    EXPECT_TRUE(wasLogged(kFrontEndsStoreLog, "Loaded French G2P (2 lexicon entries)"));
    EXPECT_TRUE(fs::exists(defaultModels() / "kokoro/fr_lexicon_cache.json"));
    // The store was given models(), yet the French lexicon goes to the default folder, so stores
    // with different folders find the same copy.
    EXPECT_FALSE(fs::exists(models() / "kokoro/fr_lexicon_cache.json"));
    // A lexicon word never reaches the fallback (whose models are not on the hub).
    EXPECT_FALSE(frontEnd->phonemize("chat noir").empty());

    const auto requests = hub.requests().size();
    EXPECT_EQ(frenchStore.frenchG2PPipeline(), frontEnd);
    EXPECT_EQ(hub.requests().size(), requests);
    frenchStore.cleanup();
    // The old front end is still held here, so its address cannot be used again, and a different
    // pointer means a newly built object.
    EXPECT_NE(frenchStore.frenchG2PPipeline(), frontEnd);
}

// Adds the multilingual models behind the French fallback. They are not published by the
// constructor, so that a test can first see the fallback fail for want of them.
class RovizeRudFrenchFallbackTest : public RovizeRudFrontEndsTest {
  protected:
    // The multilingual stand-ins on the hub, complete bundles, reading "zorglub" as "zɔʁ ɡlyb"
    // and nothing else at all.
    void publishMultilingualModels() {
        auto options = testsupport::g2p::multilingualOptions();
        // The fixture's log replaces the one in the options, so a test can read what the published
        // models recorded.
        options.log = log;
        // Looks for the bytes of "zorglub" anywhere in the input, because other ids may stand
        // around the word. For a different word the model writes nothing at all.
        options.script = [](const std::vector<std::int32_t>& ids) {
            const auto word = testsupport::g2p::byteIds("zorglub");
            const bool isZorglub =
                std::search(ids.begin(), ids.end(), word.begin(), word.end()) != ids.end();
            return isZorglub ? testsupport::g2p::byteIds("zɔʁ ɡlyb") : std::vector<std::int32_t>{};
        };
        testsupport::g2p::writeMultilingualG2PModels(served.path() / kRepository, options);
        for (const char* bundle :
             {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}) {
            for (const auto file : RovizeRudResourceDownloader::compiledBundleFiles) {
                if (!fs::exists(served.path() / kRepository / bundle / file)) {
                    publish(std::string(bundle) + "/" + std::string(file), "filler");
                }
            }
        }
    }
    fs::path kokoro() const { return defaultModels() / "kokoro"; }

    std::shared_ptr<testsupport::g2p::G2PCallLog> log =
        std::make_shared<testsupport::g2p::G2PCallLog>();
};

TEST_F(RovizeRudFrenchFallbackTest, JoinsThePiecesAndFetchesTheModelsOnEveryCall) {
    publishMultilingualModels();
    // The model writes "zɔʁ ɡlyb" in two pieces; the fallback takes out the space, as the result
    // is the reading of one word.
    EXPECT_EQ(RovizeRudFrontEnds::frenchFallback("zorglub"), "zɔʁɡlyb");
    EXPECT_TRUE(fs::exists(kokoro() / "MultilingualG2PDecoder.mlmodelc/model.mil"));
    // A word the model cannot read stays unread, not an empty reading.
    EXPECT_EQ(RovizeRudFrontEnds::frenchFallback("rien"), std::nullopt);

    // Nothing is remembered between calls: a file gone from the models is fetched again.
    fs::remove(kokoro() / "MultilingualG2PDecoder.mlmodelc/metadata.json");
    EXPECT_EQ(RovizeRudFrontEnds::frenchFallback("zorglub"), "zɔʁɡlyb");
    EXPECT_TRUE(fs::exists(kokoro() / "MultilingualG2PDecoder.mlmodelc/metadata.json"));
    EXPECT_TRUE(log->violations().empty());
}

TEST_F(RovizeRudFrenchFallbackTest, ItsFailureReachesThePhonemizationAndTheFrontEndStays) {
    // Only "chat" is in the lexicon, so "zorglub" has to go to the fallback.
    publish("fr_lexicon_cache.json", R"({"lower": {"chat": ["ʃa"]}})");
    auto frenchStore = store(RovizeRudVariant::french);
    const auto frontEnd = frenchStore.frenchG2PPipeline();
    // The multilingual models are not on the hub: their fetch fails, out of the fallback.
    EXPECT_ANY_THROW(RovizeRudFrontEnds::frenchFallback("zorglub"));
    // One unread word fails the whole text: the error comes through instead of a result with
    // "zorglub" left out. The front end itself is undamaged and stays in the store.
    EXPECT_ANY_THROW(frontEnd->phonemize("chat zorglub"));
    EXPECT_EQ(frenchStore.frenchG2PPipeline(), frontEnd);

    publishMultilingualModels();
    // Now the model's reading arrives whole (the front end marks its stress).
    EXPECT_EQ(frontEnd->phonemize("chat zorglub"), "ʃˈa zɔʁɡlˈyb");
}

TEST_F(RovizeRudFrontEndsTest, AMissingSpanishLexiconBacksOffForFiveMinutes) {
    auto spanishStore = store(RovizeRudVariant::spanish);
    // Counts lines by both start and end, since the error text between them varies.
    const auto warnings = [&] {
        std::size_t count = 0;
        for (const auto& line : logged(kFrontEndsStoreLog)) {
            count += line.starts_with("Spanish lexicon unavailable (") &&
                             line.ends_with("); using spelling rules only")
                         ? 1
                         : 0;
        }
        return count;
    };
    // A missing lexicon is no error for the caller: it gets an empty one and the spelling rules do
    // the work.
    EXPECT_TRUE(spanishStore.spanishLexicon()->lower().empty());
    EXPECT_EQ(warnings(), 1u);

    publish("es_lexicon_cache.json", R"({"lower": {"hola": ["ˈola"]}})");
    const auto requests = hub.requests().size();
    // After 10 seconds the lexicon is on the hub, but the store is still waiting. It gives the
    // empty one without a request or a second warning.
    clock->advance(std::chrono::seconds(10));
    EXPECT_TRUE(spanishStore.spanishLexicon()->lower().empty());
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(warnings(), 1u);

    // 10 and 291 seconds make 301, just past the five minutes of 300, so this call asks the hub
    // again.
    clock->advance(std::chrono::seconds(291));
    const auto lexicon = spanishStore.spanishLexicon();
    EXPECT_EQ(lexicon->lower().at("hola"), "ˈola");
    EXPECT_TRUE(wasLogged(kFrontEndsStoreLog, "Loaded Spanish lexicon (1 exceptions)"));
    // Kept: no request for the next call. The lexicon lives in the default models folder.
    const auto loadedRequests = hub.requests().size();
    EXPECT_EQ(spanishStore.spanishLexicon(), lexicon);
    EXPECT_EQ(hub.requests().size(), loadedRequests);
    EXPECT_TRUE(fs::exists(defaultModels() / "kokoro/es_lexicon_cache.json"));
}

TEST_F(RovizeRudFrontEndsTest, ACallerCancelledDuringTheSpanishFetchStartsNoBackOff) {
    publish("es_lexicon_cache.json", R"({"lower": {"hola": ["ˈola"]}})");
    // The lexicon is on the hub but its answer is held back, so the cancel is the only reason the
    // fetch can end without it.
    hub.injectFault(resolvePath("main", "es_lexicon_cache.json"), testsupport::HubFault::stalled());
    auto spanishStore = store(RovizeRudVariant::spanish);
    const platform::concurrency::Task<std::shared_ptr<const RovizeRudLexicon>> request(
        [&] { return spanishStore.spanishLexicon(); });
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    request.cancel();
    hub.releaseStalls();
    // Unlike the Mandarin build, a cancelled caller gets an empty lexicon and no
    // CancellationError. Nothing is logged, because the lexicon was not found to be missing.
    EXPECT_TRUE(request.value()->lower().empty());
    EXPECT_TRUE(linesStartingWith("Spanish lexicon unavailable (").empty());
    // The next caller, at once, fetches the lexicon.
    EXPECT_EQ(spanishStore.spanishLexicon()->lower().size(), 1u);
}

TEST_F(RovizeRudFrontEndsTest, CleanupEndsTheSpanishBackOff) {
    auto spanishStore = store(RovizeRudVariant::spanish);
    EXPECT_TRUE(spanishStore.spanishLexicon()->lower().empty());
    publish("es_lexicon_cache.json", R"({"lower": {"hola": ["ˈola"]}})");
    // The clock stands still here too. Only the cleanup can end the wait that the first call
    // began, and without it the published lexicon would stay unseen for five minutes.
    spanishStore.cleanup();
    EXPECT_EQ(spanishStore.spanishLexicon()->lower().size(), 1u);
}

}  // namespace
}  // namespace sonavex::tests
