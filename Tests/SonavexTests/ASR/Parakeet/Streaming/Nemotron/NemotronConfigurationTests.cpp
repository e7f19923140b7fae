/*
 * Checks how a streaming model's configuration is chosen and read: the mapping from a chunk length
 * in milliseconds to its enum, repository and folder, and the parsing of metadata.json. The
 * fixture writes a JSON text into a temporary folder and hands the path to fromMetadata, so the
 * parsing cases go through a real file. Absent or mistyped keys are expected to fall back to
 * defaults, while well-typed values out of range, malformed JSON and a top level that is not an
 * object are expected to throw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkSize.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStreamingConfig.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::NemotronChunkSize;
using sonavex::NemotronStreamingConfig;

TEST(NemotronChunkSizeTest, RawValuesRepositoriesAndFolders) {
    EXPECT_EQ(sonavex::nemotronChunkSize(2240), NemotronChunkSize::ms2240);
    EXPECT_EQ(sonavex::nemotronChunkSize(1120), NemotronChunkSize::ms1120);
    EXPECT_EQ(sonavex::nemotronChunkSize(560), NemotronChunkSize::ms560);
    // A length without a model gives nullopt, not the nearest size: 1000 lies between 560 and 1120
    // and matches neither, and -560 shows that the sign counts.
    for (const int other : {1000, 0, -560}) {
        EXPECT_EQ(sonavex::nemotronChunkSize(other), std::nullopt) << other;
    }
    EXPECT_EQ(sonavex::subdirectory(NemotronChunkSize::ms560), "nemotron_coreml_560ms");
    EXPECT_EQ(sonavex::repo(NemotronChunkSize::ms1120), sonavex::Repo::nemotronStreaming1120);
    // ElementsAre compares order as well as content, so the list has to run from the longest chunk
    // to the shortest.
    EXPECT_THAT(sonavex::allCases<NemotronChunkSize>(),
                ::testing::ElementsAre(NemotronChunkSize::ms2240, NemotronChunkSize::ms1120,
                                       NemotronChunkSize::ms560));
}

class NemotronMetadataTest : public ::testing::Test {
  protected:
    NemotronStreamingConfig read(const std::string& json) {
        return NemotronStreamingConfig::fromMetadata(folder.write("metadata.json", json));
    }
    testsupport::TemporaryDirectory folder;
};

TEST_F(NemotronMetadataTest, MissingOrMistypedKeysTakeTheShorterModelsValues) {
    // There are two sets of defaults: a config built in code describes 2240 ms chunks, while
    // metadata without the keys gives 1120 ms. Both come to 16 samples per millisecond, 2240 * 16
    // = 35840 and 1120 * 16 = 17920, and both totals are 9 mel frames above the chunk.
    const NemotronStreamingConfig plain;
    EXPECT_EQ(plain.chunkMelFrames, 224);
    EXPECT_EQ(plain.chunkMs, 2240);
    EXPECT_EQ(plain.totalMelFrames, 233);
    EXPECT_EQ(plain.chunkSamples(), 35840);

    const auto empty = read("{}");
    EXPECT_EQ(empty.chunkMelFrames, 112);
    EXPECT_EQ(empty.chunkMs, 1120);
    EXPECT_EQ(empty.totalMelFrames, 121);
    EXPECT_EQ(empty.chunkSamples(), 17920);

    const auto some = read(R"({"chunk_ms": 560, "chunk_mel_frames": 56, "total_mel_frames": 65,
                              "unknown": [1, 2]})");
    EXPECT_EQ(some.chunkMs, 560);
    EXPECT_EQ(some.chunkMelFrames, 56);
    EXPECT_EQ(some.totalMelFrames, 65);
    EXPECT_EQ(some.melFeatures, 128);
    EXPECT_EQ(some.blankIdx, 1024);
    EXPECT_EQ(some.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
    EXPECT_EQ(some.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));

    // A value of the wrong type counts as an absent key. The string "2240" gives 1120, 224.5 gives
    // 112 instead of being rounded, and one bad element in [1, "x"] drops the whole list. The
    // valid keys beside them are still read.
    const auto mistyped = read(R"({"chunk_ms": "2240", "chunk_mel_frames": 224.5,
                                  "cache_channel_shape": "1,2", "cache_time_shape": [1, "x"],
                                  "decoder_layers": 1, "blank_idx": 8192})");
    EXPECT_EQ(mistyped.chunkMs, 1120);
    EXPECT_EQ(mistyped.chunkMelFrames, 112);
    EXPECT_EQ(mistyped.cacheChannelShape, plain.cacheChannelShape);
    EXPECT_EQ(mistyped.cacheTimeShape, plain.cacheTimeShape);
    EXPECT_EQ(mistyped.decoderLayers, 1);
    EXPECT_EQ(mistyped.blankIdx, 8192);
}

TEST_F(NemotronMetadataTest, FilesThatCannotDescribeAModelFail) {
    struct Case {
        std::string json;
        std::string message;  // empty: the JSON reader's error
    };
    const Case cases[] = {
        {"[1, 2]", "ASR processing failed: Invalid metadata.json format"},
        {"\"text\"", "ASR processing failed: Invalid metadata.json format"},
        {"{\"chunk_ms\": ", ""},
        {R"({"chunk_mel_frames": 0})", "Invalid metadata.json value for chunk_mel_frames: 0"},
        {R"({"total_mel_frames": 5, "pre_encode_cache": 9})",
         "Invalid metadata.json value for total_mel_frames: 5 is below pre_encode_cache 9"},
        {R"({"blank_idx": 4294967296})", "Invalid metadata.json value for blank_idx: 4294967296"},
        {R"({"blank_idx": -1})", "Invalid metadata.json value for blank_idx: -1"},
        {R"({"cache_channel_shape": [1, 0, 70]})",
         "Invalid metadata.json value for cache_channel_shape: a dimension of 0"},
        {R"({"cache_time_shape": [100000, 100000, 100000]})",
         "Invalid metadata.json value for cache_time_shape: more elements than a cache can hold"},
        {R"({"mel_features": 100000000})",
         "Invalid metadata.json value for mel_features: 100000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            read(c.json);
            ADD_FAILURE() << "read";
        } catch (const sonavex::ASRError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
            // HasSubstr accepts an empty string in any message, so this check is what fails a case
            // that expected the JSON reader's error and got an ASRError.
            EXPECT_FALSE(c.message.empty());
        } catch (const platform::json::Error&) {
            EXPECT_TRUE(c.message.empty());
        }
    }
    EXPECT_THROW(NemotronStreamingConfig::fromMetadata(folder / "absent.json"), platform::Error);
}

}  // namespace
