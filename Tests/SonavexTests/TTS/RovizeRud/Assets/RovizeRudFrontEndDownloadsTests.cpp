// The front-end assets of the Kokoro downloader over the loopback hub: the shared English and
// multilingual models, the lexicons, the Mandarin dictionaries, jieba tables and g2pW files, and
// the Japanese dictionary with its check of cached files; each with its faults and log lines.

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"

namespace sonavex::testing {
namespace {

namespace fs = std::filesystem;
namespace downloader = RovizeRudResourceDownloader;
using testsupport::HubFault;

// Drives the front-end asset functions of the downloader against a loopback hub and a temporary
// models folder. A typical test publishes files, calls an ensure function, then compares the
// returned folder, the files on disk, the requests the hub saw and the log lines. Repeating a call
// on the same folder shows what counts as already cached. The functions differ in how they fail:
// some throw the download error, others log it and return no folder so that the caller can go on
// without the asset. Logs and request counts add up over a test unless the capture is cleared.
constexpr const char* kFrontEndLog = "RovizeRudResourceDownloader";

class RovizeRudFrontEndDownloadsTest : public RovizeRudHubFixture {
  protected:
    fs::path models() const { return work.path() / "models"; }
    fs::path kokoro() const { return models() / "kokoro"; }
    fs::path zh() const { return models() / "kokoro-82m-coreml/ANE-zh"; }
    fs::path ja() const { return models() / "kokoro-82m-coreml/ANE-ja"; }

    // Writes every file the downloader lists for a compiled bundle, each with its own content. A
    // list entry left unpublished would make the fetch fail.
    void publishCompiledBundle(const std::string& name) {
        for (const auto file : downloader::compiledBundleFiles) {
            publish(name + "/" + std::string(file), "bytes of " + std::string(file));
        }
    }
    // Taken before and after a call, an equal count shows that the call was served from disk
    // alone.
    std::size_t requestCount() const { return hub.requests().size(); }
};

// The first call needs both bundles and the vocabulary on the hub. The second runs with a file
// missing inside the decoder bundle and still makes no request, so a damaged bundle is not
// repaired here.
TEST_F(RovizeRudFrontEndDownloadsTest, TheEnglishModelIsFetchedUntilItsThreeNamesExist) {
    publishBundle("", "G2PEncoder.mlmodelc");
    publishBundle("", "G2PDecoder.mlmodelc");
    publish("g2p_vocab.json", "{}");
    downloader::ensureG2PAssets(models());
    EXPECT_TRUE(fs::exists(kokoro() / "G2PDecoder.mlmodelc/model.mil"));
    EXPECT_TRUE(
        wasLogged(kFrontEndLog, "Downloading shared kokoro G2P assets from HuggingFace..."));

    // Only the three names are tested, not the bundles' contents.
    fs::remove(kokoro() / "G2PDecoder.mlmodelc/model.mil");
    const auto requests = requestCount();
    downloader::ensureG2PAssets(models());
    EXPECT_EQ(requestCount(), requests);
}

// The encoder is published first but the decoder is logged first, so the order comes from the
// downloader. Unlike the English model, these bundles are checked file by file.
TEST_F(RovizeRudFrontEndDownloadsTest,
       AMultilingualBundleMissingOneFileIsFetchedWholeDecoderFirst) {
    publishCompiledBundle("MultilingualG2PEncoder.mlmodelc");
    publishCompiledBundle("MultilingualG2PDecoder.mlmodelc");
    downloader::ensureMultilingualG2PAssets(models());
    EXPECT_EQ(logged(kFrontEndLog),
              (std::vector<std::string>{
                  "Downloading MultilingualG2PDecoder.mlmodelc from HuggingFace...",
                  "Downloading MultilingualG2PEncoder.mlmodelc from HuggingFace..."}));
    for (const auto file : downloader::compiledBundleFiles) {
        EXPECT_TRUE(fs::exists(kokoro() / "MultilingualG2PEncoder.mlmodelc" / file)) << file;
    }

    // Without clearing, the list compared below would still hold the two lines of the first run.
    capture.clear();
    // A nested file is removed, so the check must look below the bundle's top level. Only the
    // encoder is then fetched again; the intact decoder gets no log line.
    fs::remove(kokoro() / "MultilingualG2PEncoder.mlmodelc/analytics/coremldata.bin");
    downloader::ensureMultilingualG2PAssets(models());
    EXPECT_EQ(logged(kFrontEndLog),
              (std::vector<std::string>{
                  "Downloading MultilingualG2PEncoder.mlmodelc from HuggingFace..."}));
    EXPECT_TRUE(fs::exists(kokoro() / "MultilingualG2PEncoder.mlmodelc/analytics/coremldata.bin"));
}

TEST_F(RovizeRudFrontEndDownloadsTest, TheEnglishLexiconNeverThrowsAndReturnsItsFolder) {
    // Nothing is published yet, so the hub answers 404, which becomes an empty result and a log
    // line rather than an exception.
    EXPECT_EQ(downloader::ensureEnglishLexicon(models()), std::nullopt);
    const auto lines = logged(kFrontEndLog);
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, as the download may log others before it fails.
    EXPECT_EQ(lines.back(),
              "English lexicon cache unavailable (Unexpected response (status 404) while "
              "downloading us_lexicon_cache.json) \u2014 falling back to BART G2P only");

    publish("us_lexicon_cache.json", R"({"lower": {}, "caseSensitive": {}})");
    EXPECT_EQ(downloader::ensureEnglishLexicon(models()), kokoro());
    EXPECT_TRUE(wasLogged(kFrontEndLog, "Cached us_lexicon_cache.json to " +
                                            (kokoro() / "us_lexicon_cache.json").string()));
    // Whatever an existing file holds, it is used without a request.
    platform::files::writeAtomically(kokoro() / "us_lexicon_cache.json", "not json");
    const auto requests = requestCount();
    EXPECT_EQ(downloader::ensureEnglishLexicon(models()), kokoro());
    EXPECT_EQ(requestCount(), requests);
}

// In contrast to the English lexicon, a missing file is thrown here, with the status and the file
// name in the error. The only line in the log is the one written before the request.
TEST_F(RovizeRudFrontEndDownloadsTest, LexiconCachesThrowAndLogNothingOfTheirOwn) {
    try {
        downloader::ensureLexiconCache("fr_lexicon_cache.json", models());
        ADD_FAILURE() << "no error";
    } catch (const AssetDownloader::Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.description(), "fr_lexicon_cache.json");
    }
    EXPECT_EQ(logged(kFrontEndLog),
              (std::vector<std::string>{"Downloading fr_lexicon_cache.json\u2026"}));
    publish("es_lexicon_cache.json", "{}");
    EXPECT_EQ(downloader::ensureLexiconCache("es_lexicon_cache.json", models()),
              kokoro() / "es_lexicon_cache.json");
    EXPECT_EQ(contents(kokoro() / "es_lexicon_cache.json"), "{}");
    // The file goes to the folder passed in; nothing is created under the default cache root in
    // the test's home.
    EXPECT_FALSE(fs::exists(cacheRoot()));
}

// The phrases are fetched before the single characters, so the first call fails halfway and leaves
// one finished file. The second call must pick up from there.
TEST_F(RovizeRudFrontEndDownloadsTest, PinyinDictionariesFailHard) {
    publish("ANE-zh/assets/pinyin_phrases.bin", "phrases");
    try {
        downloader::ensureMandarinG2P(zh());
        ADD_FAILURE() << "no error";
    } catch (const AssetDownloader::Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.description(), "Mandarin G2P asset pinyin_single.bin");
    }
    EXPECT_EQ(contents(zh() / "g2p/pinyin_phrases.bin"), "phrases");
    EXPECT_FALSE(fs::exists(zh() / "g2p/pinyin_single.bin"));

    publish("ANE-zh/assets/pinyin_single.bin", "single");
    int progressCalls = 0;
    EXPECT_EQ(
        downloader::ensureMandarinG2P(zh(), [&](const DownloadProgress&) { ++progressCalls; }),
        zh() / "g2p");
    // The callback is accepted, but this download never calls it.
    EXPECT_EQ(progressCalls, 0);
    // One request over both calls: the file kept from the failed run is not fetched again.
    EXPECT_EQ(hub.requests(resolvePath("main", "ANE-zh/assets/pinyin_phrases.bin")).size(), 1u);
    const auto lines = logged(kFrontEndLog);
    // Stepping back three entries from the end is valid only if there are that many.
    ASSERT_GE(lines.size(), 3u);
    // The last three lines belong to the second call. The file holds six bytes, less than a
    // kilobyte, hence "0 KB".
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Downloading Mandarin G2P asset 'pinyin_single.bin' from "
                                        "Brintel/kokoro-82m-coreml/ANE-zh/assets/...",
                                        "Fetching Mandarin G2P asset pinyin_single.bin from " +
                                            hub.baseURL() +
                                            resolvePath("main", "ANE-zh/assets/pinyin_single.bin"),
                                        "Cached pinyin_single.bin (0 KB)"}));
}

// The tables are fetched in the order start, trans, emit, and the first failure ends the call.
// What arrived earlier stays on disk for the next attempt.
TEST_F(RovizeRudFrontEndDownloadsTest, JiebaTablesOnlyWarnAndKeepWhatArrived) {
    publish("ANE-zh/assets/jieba_hmm_start.bin", "start");
    publish("ANE-zh/assets/jieba_hmm_trans.bin", "trans");
    // The fault is used up by one request: the later call fetches the same path successfully
    // without anything being reset.
    hub.injectFault(resolvePath("main", "ANE-zh/assets/jieba_hmm_trans.bin"),
                    HubFault::withStatus(500));
    EXPECT_EQ(downloader::ensureMandarinJiebaHmm(zh()), std::nullopt);
    EXPECT_EQ(logged(kFrontEndLog).back(),
              "Jieba HMM asset 'jieba_hmm_trans.bin' unavailable (Unexpected response (status "
              "500) while downloading jieba HMM asset jieba_hmm_trans.bin); HMM segmentation "
              "disabled.");
    EXPECT_TRUE(fs::exists(zh() / "g2p/jieba_hmm_start.bin"));
    EXPECT_FALSE(fs::exists(zh() / "g2p/jieba_hmm_trans.bin"));

    publish("ANE-zh/assets/jieba_hmm_emit.bin", "emit");
    // Now trans and emit are fetched, while the single request for start shows that it came from
    // disk.
    EXPECT_EQ(downloader::ensureMandarinJiebaHmm(zh()), zh() / "g2p");
    EXPECT_EQ(hub.requests(resolvePath("main", "ANE-zh/assets/jieba_hmm_start.bin")).size(), 1u);

    // A file where the folder should be: no folder, one warning.
    const auto elsewhere = work.path() / "plain-file";
    platform::files::writeAtomically(elsewhere, "x");
    EXPECT_EQ(downloader::ensureMandarinJiebaHmm(elsewhere), std::nullopt);
    EXPECT_TRUE(logged(kFrontEndLog).back().starts_with("Could not create jieba HMM cache dir: "));
}

// Returns the folder only when both text files and the model bundle are present. The text files
// are downloaded, but the bundle must already be on disk.
TEST_F(RovizeRudFrontEndDownloadsTest, G2pwFilesOnlyLogAndTheBundleIsOnlyTestedFor) {
    publish("ANE-zh/g2pw/vocab.txt", "[CLS]");
    EXPECT_EQ(downloader::ensureMandarinG2pw(zh()), std::nullopt);
    EXPECT_EQ(logged(kFrontEndLog).back(),
              "g2pW asset 'POLYPHONIC_CHARS.txt' unavailable (Unexpected response (status 404) "
              "while downloading Mandarin g2pW asset POLYPHONIC_CHARS.txt) \u2014 Mandarin G2P "
              "will run dict-only");

    publish("ANE-zh/g2pw/POLYPHONIC_CHARS.txt", "x");
    // Published on the hub only, to show that the downloader does not ask for it even when it
    // could have it.
    publishBundle("ANE-zh/g2pw", "g2pw.mlmodelc");
    EXPECT_EQ(downloader::ensureMandarinG2pw(zh()), std::nullopt);
    EXPECT_EQ(logged(kFrontEndLog).back(), "g2pW CoreML bundle missing at " +
                                               (zh() / "g2pw/g2pw.mlmodelc").string() +
                                               " \u2014 Mandarin G2P will run dict-only");
    EXPECT_TRUE(hub.requests(resolvePath("main", "ANE-zh/g2pw/g2pw.mlmodelc/model.mil")).empty());

    // Puts the bundle where the downloader looks for it. With the text files cached by the earlier
    // calls, the folder is returned without a request.
    writeBundle(zh() / "g2pw/g2pw.mlmodelc", true);
    const auto requests = requestCount();
    EXPECT_EQ(downloader::ensureMandarinG2pw(zh()), zh() / "g2pw");
    EXPECT_EQ(requestCount(), requests);
}

// Serves a complete Japanese set built from the smallest tables: one word, one unknown-word entry
// and one category. The dictionary has to be well formed, because cached files are checked on
// later calls.
class RovizeRudJapaneseDownloadTest : public RovizeRudFrontEndDownloadsTest {
  protected:
    RovizeRudJapaneseDownloadTest() {
        publish("ANE-ja/assets/ja_words.txt", "日本\n");
        testsupport::mecab::MecabDictionaryTables tables;
        tables.system = {{.key = "日本", .feature = "名詞"}};
        tables.unknown = {{.key = "DEFAULT", .feature = "名詞"}};
        tables.categories = {{.name = "DEFAULT", .ranges = {}, .length = 1}};
        // Writes straight into the hub's served folder, next to the word list published above.
        testsupport::mecab::writeMecabDictionary(served.path() / kRepository / "ANE-ja/assets",
                                                 tables);
    }
    // Counts over the whole test; clearing the log capture does not reset it.
    std::size_t fetchesOf(const std::string& name) const {
        return hub.requests(resolvePath("main", "ANE-ja/assets/" + name)).size();
    }
};

// The first call fills the cache with one request per file. The second finds two bad entries and
// replaces only those.
TEST_F(RovizeRudJapaneseDownloadTest, ACachedFileFailingItsCheckIsDeletedAndFetchedUnchecked) {
    EXPECT_EQ(downloader::ensureJapaneseG2P(ja()), ja() / "g2p");
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin", "ja_words.txt"}) {
        EXPECT_EQ(fetchesOf(name), 1u) << name;
    }

    // A damaged "sys.dic" and a folder in place of "matrix.bin"; the hub now serves a damaged
    // "sys.dic", which is taken without a check.
    platform::files::writeAtomically(ja() / "g2p/sys.dic", "damaged");
    // The file has to go before a folder can take its name. The inner folder makes it non-empty,
    // so the downloader must delete recursively to put a file there.
    fs::remove(ja() / "g2p/matrix.bin");
    fs::create_directories(ja() / "g2p/matrix.bin/inside");
    publish("ANE-ja/assets/sys.dic", "also damaged");
    capture.clear();
    EXPECT_EQ(downloader::ensureJapaneseG2P(ja()), ja() / "g2p");
    EXPECT_EQ(contents(ja() / "g2p/sys.dic"), "also damaged");
    EXPECT_TRUE(fs::is_regular_file(ja() / "g2p/matrix.bin"));
    // One request from each call; "unk.dic" stays at one because its cached copy passed the check.
    EXPECT_EQ(fetchesOf("sys.dic"), 2u);
    EXPECT_EQ(fetchesOf("unk.dic"), 1u);
    const auto lines = logged(kFrontEndLog);
    ASSERT_GE(lines.size(), 2u);
    // The text between the brackets is the reason from the check and is left open; only the
    // wording around it is fixed. The rejection is logged before the download that follows it.
    EXPECT_TRUE(lines[0].starts_with("Cached Japanese G2P asset 'sys.dic' rejected ("));
    EXPECT_TRUE(lines[0].ends_with("); re-downloading"));
    EXPECT_EQ(lines[1],
              "Downloading Japanese G2P asset 'sys.dic' from "
              "Brintel/kokoro-82m-coreml/ANE-ja/assets/...");
}

// Three calls on one folder: an error status, a broken transfer, then success. "sys.dic" comes
// before "unk.dic", so it is already in place when the first call throws.
TEST_F(RovizeRudJapaneseDownloadTest, AFailedFetchIsThrownAndLeavesNoPartialFile) {
    hub.injectFault(resolvePath("main", "ANE-ja/assets/unk.dic"), HubFault::withStatus(429));
    EXPECT_THROW(downloader::ensureJapaneseG2P(ja()), AssetDownloader::Error);
    EXPECT_TRUE(fs::exists(ja() / "g2p/sys.dic"));
    EXPECT_FALSE(fs::exists(ja() / "g2p/unk.dic"));
    // Cuts the transfer short after the response has begun, where a partly written file could be
    // left behind. The kind of exception is not fixed for this case.
    hub.injectFault(resolvePath("main", "ANE-ja/assets/unk.dic"), HubFault::dropAfter(10));
    EXPECT_ANY_THROW(downloader::ensureJapaneseG2P(ja()));
    EXPECT_FALSE(fs::exists(ja() / "g2p/unk.dic"));
    EXPECT_EQ(downloader::ensureJapaneseG2P(ja()), ja() / "g2p");
    // The cached "sys.dic" passed its check in the second and third calls, so the failures around
    // it cost no further request.
    EXPECT_EQ(fetchesOf("sys.dic"), 1u);
}

}  // namespace
}  // namespace sonavex::testing
