// Finding and fetching a multilingual variant over the loopback hub: the language groups, a
// cached variant used without a request, packages never fetched, a cut-off download healed,
// and the damaged tokenizer repaired or, when that fails, kept.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDownload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"

namespace sonavex::testing {
namespace {

namespace fs = std::filesystem;
namespace download = NemotronMultilingualDownload;
using testsupport::HubFault;
using testsupport::LoopbackHub;

// Checks how a model variant is chosen by language, downloaded, cached and repaired, against a hub
// served from within the test. The language and tokenizer rules are tested as plain functions
// first. The fixture then publishes one complete variant, and its tests call `fetch` to fill the
// cache, damage or delete something in it, and call again. What happened is read from the files on
// disk, the requests the hub received and the last log lines, so the order of steps within a test
// matters.
const std::string goodTokenizer = R"({"0": "<blank>x", "5": "<fr>", "13087": "<blank>"})";
const std::string damagedTokenizer = R"({"0": "<blank>", "5": "<fr>", "13087": "<blank>"})";

TEST(NemotronMultilingualGroupsTest, LanguagesFallInTheirGroupByPrefix) {
    // Matching ignores case and looks at the start of the code, so `english` falls under `en`. A
    // lone `e` is too short to match and goes to the multilingual group.
    for (const char* latin : {"en", "EN-us", "es_MX", "fr-CA", "it", "pt-BR", "de_CH", "english"}) {
        EXPECT_EQ(download::languageDirectory(latin), "latin") << latin;
    }
    for (const char* other : {"ja", "zh-Hans", "ko", "pl", "ru", "", "e"}) {
        EXPECT_EQ(download::languageDirectory(other), "multilingual") << other;
    }
    EXPECT_EQ(download::variantFolder("en", 1120, fs::path("/B")),
              fs::path("/B/nemotron-multilingual/latin/1120ms"));
}

TEST(NemotronMultilingualTokenizerDamageTest, OnlyAnotherNumericBlankIsDamage) {
    testsupport::TemporaryDirectory folder;
    const auto metadata = folder.write("metadata.json", R"({"blank_idx": 13087})");
    // A blank counts as damage when its key is a whole number other than `blank_idx`, here 13087.
    // `+13087` parses to that same id and `blank` is not a number, so neither counts, while -4
    // does. In the good tokenizer, `<blank>x` under id 0 is a different token.
    const std::pair<std::string, bool> cases[] = {
        {goodTokenizer, false},
        {damagedTokenizer, true},
        {R"({"13087": "<blank>", "blank": "<blank>", "+13087": "<blank>"})", false},
        {R"({"13087": "<blank>", "-4": "<blank>"})", true},
        // Too long for 64 bits: no id, rather than one wrapped onto 5.
        {R"({"13087": "<blank>", "18446744073709551621": "<blank>"})", false},
        // Not an object of strings: no damage can be told.
        {R"({"0": "<blank>", "1": 7})", false},
        {R"(["<blank>"])", false},
        {"{\"0\": \"<bl", false},
    };
    for (const auto& [json, damaged] : cases) {
        // `folder.write` replaces the tokenizer for each case while the metadata stays the same.
        EXPECT_EQ(
            download::tokenizerHasCorruptBlankEntry(folder.write("tokenizer.json", json), metadata),
            damaged)
            << json;
    }
    // Without metadata the right blank id is unknown, so even the damaged tokenizer is not
    // reported.
    EXPECT_FALSE(download::tokenizerHasCorruptBlankEntry(
        folder.write("tokenizer.json", damagedTokenizer), folder.path() / "absent.json"));
}

class NemotronMultilingualDownloadTest : public ModelHubFixture {
  protected:
    // The joint decoder is published both compiled and as a package, so the tests can show that
    // the package is passed over although the hub offers it.
    NemotronMultilingualDownloadTest() {
        publishFile(Repo::nemotronMultilingual, "latin/1120ms/metadata.json",
                    R"({"blank_idx": 13087})");
        publishFile(Repo::nemotronMultilingual, "latin/1120ms/tokenizer.json", goodTokenizer);
        publishModel(Repo::nemotronMultilingual, "latin/1120ms/encoder.mlmodelc");
        publishModel(Repo::nemotronMultilingual, "latin/1120ms/decoder_joint.mlmodelc");
        publishModel(Repo::nemotronMultilingual, "latin/1120ms/decoder_joint.mlpackage");
    }

    // With no base folder given, the variant lands under the fixture's `models()` folder, in the
    // path that `variant` spells out.
    fs::path fetch() { return download::downloadVariant("en-US", 1120, std::nullopt); }
    fs::path variant() const { return models() / "nemotron-multilingual" / "latin" / "1120ms"; }

    std::vector<std::string> logged() const {
        return capture.messages("NemotronMultilingualStreaming");
    }
};

TEST_F(NemotronMultilingualDownloadTest, AVariantIsFetchedWithoutPackagesThenUsedFromTheCache) {
    EXPECT_EQ(fetch(), variant());
    EXPECT_TRUE(fs::exists(variant() / "encoder.mlmodelc"));
    EXPECT_TRUE(fs::exists(variant() / "tokenizer.json"));
    EXPECT_FALSE(fs::exists(variant() / "decoder_joint.mlpackage"));
    // Stronger than the check on disk: the package was never even requested.
    EXPECT_TRUE(requestPaths(".mlpackage").empty());
    EXPECT_EQ(logged().front(),
              "Downloading multilingual variant latin/1120ms (.mlmodelc only)...");

    // Counted after the first download, so that any further request shows. The next call passes
    // `english`, which maps to the same folder as `en-US` and so finds the same cached variant.
    const auto requests = hub.requests().size();
    ModelHubFixture::ProgressLog progress;
    EXPECT_EQ(download::downloadVariant("english", 1120, std::nullopt, progress.handler()),
              variant());
    EXPECT_EQ(hub.requests().size(), requests);
    // A cache hit returns without reporting any progress.
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(logged().back(), "Using cached multilingual variant at " + variant().string());

    // A download cut off before the decode path arrived is not a cached variant.
    fs::remove_all(variant() / "decoder_joint.mlmodelc");
    EXPECT_EQ(fetch(), variant());
    // One missing model is enough to make the variant incomplete, which sends the call back to the
    // hub.
    EXPECT_TRUE(fs::exists(variant() / "decoder_joint.mlmodelc"));
    EXPECT_GT(hub.requests().size(), requests);
}

TEST_F(NemotronMultilingualDownloadTest, AVariantIsFetchedAndPreloadedInOneCall) {
    const auto shared = download::downloadAndPreloadShared("fr", 1120, std::nullopt);
    EXPECT_TRUE(shared.models.encoder && shared.models.decoderJoint);
    // The token `<fr>` exists under id 5 but is not taken as the language tag for `fr`; the raw
    // lookup still returns it as written.
    EXPECT_EQ(shared.tokenizer->langTagTokenId("fr"), std::nullopt);
    EXPECT_EQ(shared.tokenizer->rawToken(5), "<fr>");
    // A base folder of the caller's own.
    testsupport::TemporaryDirectory base;
    // `pt-BR` also belongs to the latin group, so the published variant serves it. The same
    // subfolders are created beneath the caller's base.
    download::downloadAndPreloadShared("pt-BR", 1120, base.path());
    EXPECT_TRUE(fs::exists(base.path() / "nemotron-multilingual/latin/1120ms/encoder.mlmodelc"));
}

TEST_F(NemotronMultilingualDownloadTest, APreloadFromADamagedCacheFetchesTheVariantAgainOnce) {
    fetch();
    // The file is still present, so a check for existence passes and the damage comes to light
    // only when the model is loaded.
    platform::files::writeAtomically(variant() / "encoder.mlmodelc/coremldata.bin",
                                     "\x01\x02garbage");
    const auto shared = download::downloadAndPreloadShared("en", 1120, std::nullopt);
    EXPECT_TRUE(shared.models.encoder && shared.models.decoderJoint);
    // One request from the first fetch and one from the recovery. A third would mean that the
    // variant had been fetched again more than once.
    EXPECT_EQ(requestPaths("encoder.mlmodelc/coremldata.bin").size(), 2u);
    // Qualified because this fixture's own `logged` hides the base class's version, which takes
    // the text to look for.
    EXPECT_TRUE(ModelHubFixture::logged("Deleting cache and re-downloading"));
}

TEST_F(NemotronMultilingualDownloadTest, ADamagedTokenizerIsFetchedAgainOrKeptWhenThatFails) {
    fetch();
    const fs::path tokenizer = variant() / "tokenizer.json";
    const fs::path backup = variant() / "tokenizer.json.corrupt";

    platform::files::writeAtomically(tokenizer, damagedTokenizer);
    // A leftover backup is planted to show that the repair copes with one already there and leaves
    // none behind.
    platform::files::writeAtomically(backup, "an old backup");
    EXPECT_EQ(fetch(), variant());
    EXPECT_EQ(platform::files::readContents(tokenizer), goodTokenizer);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(logged().back(), "Repaired tokenizer.json for latin/1120ms");

    platform::files::writeAtomically(tokenizer, damagedTokenizer);
    hub.injectFault(LoopbackHub::resolvePath(remotePath(Repo::nemotronMultilingual), "main",
                                             "latin/1120ms/tokenizer.json"),
                    HubFault::withStatus(404), 10);
    // The failed repair does not fail the call: the variant is still returned, with the damaged
    // tokenizer back in its place and no backup left.
    EXPECT_EQ(fetch(), variant());
    EXPECT_EQ(platform::files::readContents(tokenizer), damagedTokenizer);
    EXPECT_FALSE(fs::exists(backup));
    const auto lines = logged();
    // The notice of the damage comes second to last, followed by the outcome of the repair
    // attempt.
    EXPECT_EQ(lines[lines.size() - 2],
              "Cached tokenizer.json at " + tokenizer.string() +
                  " has a corrupt duplicate '<blank>' entry \u2014 re-downloading the fixed file");
    EXPECT_TRUE(lines.back().starts_with("Could not re-download tokenizer.json (")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with("); keeping the cached copy")) << lines.back();
}

}  // namespace
}  // namespace sonavex::testing
