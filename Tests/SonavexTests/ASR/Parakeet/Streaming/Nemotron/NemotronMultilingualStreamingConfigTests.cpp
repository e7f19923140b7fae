// The multilingual configuration read from "metadata.json": fallbacks that depend on earlier
// keys, values that count only when wholly of their kind, the prompt lookup, and the check a
// loader makes before streaming.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Config = sonavex::NemotronMultilingualStreamingConfig;

// Turns metadata text into a Config and checks which Configs may stream. The fixture writes a JSON
// string into its temporary folder and passes the resulting path to fromMetadata, after which the
// reading tests compare single fields. The prompt and validation tests need no file: they build a
// Config in memory and set its fields directly. Reading is lenient, since a value of the wrong
// kind gives way to a fallback and an absurd chunk length is still stored. Refusing such values is
// the job of validateForStreaming, which therefore has to run after reading.
class MultilingualConfigTest : public ::testing::Test {
  protected:
    Config read(const std::string& json) {
        return Config::fromMetadata(folder.write("metadata.json", json));
    }

    testsupport::TemporaryDirectory folder;
};

TEST_F(MultilingualConfigTest, AnEmptyObjectIsTheDefaultInstance) {
    const Config config = read("{}");
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(config.chunkMs, 1120);
    // The derived defaults agree with each other: 112 mel frames at 10 ms are 1120 ms, and 112 + 9
    // gives 121.
    EXPECT_EQ(config.totalMelFrames, 121);
    EXPECT_EQ(config.blankIdx, 13087);
    // 1120 ms at 16000 samples per second are 17920 samples.
    EXPECT_EQ(config.chunkSamples(), 17920);
    EXPECT_EQ(config.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
    EXPECT_TRUE(config.langTagTokenIds.empty());
}

TEST_F(MultilingualConfigTest, FallbacksOfAnAbsurdChunkAreHeldToSixtyFourBitsForTheCheckToRefuse) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // A chunk length given beside both keys is not multiplied at all.
    const Config given = read(
        R"({"chunk_mel_frames": 930000000000000000, "chunk_ms": 1120, "total_mel_frames": 9})");
    // Both dependent keys hold ordinary values here, so the refusal further down can only come
    // from chunk_mel_frames itself.
    EXPECT_EQ(given.chunkMs, 1120);
    EXPECT_EQ(given.totalMelFrames, 9);
    const Config derived = read(R"({"chunk_mel_frames": 930000000000000000})");
    // Ten times 930000000000000000 is 9.3e18, above the signed 64-bit limit of about 9.22e18, so
    // the product stops at the limit instead of wrapping. Adding 9 to the same count still fits,
    // which is why the total is exact.
    EXPECT_EQ(derived.chunkMs, most);
    EXPECT_EQ(derived.totalMelFrames, 930000000000000009);
    const Config top = read(R"({"chunk_mel_frames": 9223372036854775807})");
    // Here even adding 9 would overflow, so the sum is held at the limit as well.
    EXPECT_EQ(top.totalMelFrames, most);
    EXPECT_EQ(read(R"({"chunk_mel_frames": -930000000000000000})").chunkMs,
              std::numeric_limits<std::int64_t>::min());
    for (const Config& config : {given, derived, top}) {
        try {
            config.validateForStreaming();
            // Reached only if nothing was thrown. ADD_FAILURE does not leave the loop, so the
            // remaining configurations are still checked.
            ADD_FAILURE() << config.chunkMelFrames;
        } catch (const sonavex::ASRError& error) {
            EXPECT_STREQ(error.what(),
                         "ASR processing failed: Multilingual configuration cannot stream: "
                         "chunk_mel_frames makes a chunk longer than can be held");
        }
    }
}

TEST_F(MultilingualConfigTest, KeysFallBackAsTheirKindAndEarlierKeysDecide) {
    struct Case {
        std::string json;
        // Each row brings its own expectations, because every JSON text touches different fields.
        std::function<void(const Config&)> check;
    };
    const Case cases[] = {
        {R"({"chunk_mel_frames": 56})",
         [](const Config& c) {
             EXPECT_EQ(c.chunkMs, 560);
             EXPECT_EQ(c.totalMelFrames, 65);
             EXPECT_EQ(c.sampleRate, 16000);
         }},
        // The total falls back on the chunk and the constant 9, not the cache read.
        {R"({"pre_encode_cache": 16})",
         [](const Config& c) {
             EXPECT_EQ(c.preEncodeCache, 16);
             EXPECT_EQ(c.totalMelFrames, 121);
         }},
        {R"({"vocab_size": 16000})", [](const Config& c) { EXPECT_EQ(c.blankIdx, 16000); }},
        {R"({"vocab_size": 16000, "blank_idx": "7"})",
         [](const Config& c) { EXPECT_EQ(c.blankIdx, 16000); }},
        {R"({"vocab_size": "16000"})",
         [](const Config& c) {
             // The text "16000" is not converted. The vocabulary size falls back first, and the
             // blank index then follows that fallback rather than the rejected text.
             EXPECT_EQ(c.vocabSize, 13087);
             EXPECT_EQ(c.blankIdx, 13087);
         }},
        // A whole number written with a fraction counts; text, fractions and huge numbers do
        // not.
        {R"({"sample_rate": 16000.0, "mel_features": "80", "encoder_dim": 512.5,
             "decoder_hidden": 1e300, "decoder_layers": 18446744073709551615, "num_prompts": true})",
         [](const Config& c) {
             EXPECT_EQ(c.sampleRate, 16000);
             EXPECT_EQ(c.melFeatures, 128);
             EXPECT_EQ(c.encoderDim, 1024);
             EXPECT_EQ(c.decoderHidden, 640);
             // 18446744073709551615 is 2^64 - 1, which would read as -1 if it were wrapped into a
             // signed 64-bit integer. The default of 2 shows that it is rejected instead.
             EXPECT_EQ(c.decoderLayers, 2);
             EXPECT_EQ(c.numPrompts, 128);
         }},
        {R"({"cache_channel_shape": [1, 2, 3.0, 4], "cache_time_shape": [1, "2", 3]})",
         [](const Config& c) {
             EXPECT_EQ(c.cacheChannelShape, (std::vector<std::int64_t>{1, 2, 3, 4}));
             // One text element discards the whole array. Keeping the good elements would mix file
             // values with default ones in a single shape.
             EXPECT_EQ(c.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
         }},
        // One value that is not an integer replaces the whole table.
        {R"({"prompt_dictionary": {"en-US": 1, "fr": 9.5}, "default_prompt_id": 3})",
         [](const Config& c) {
             EXPECT_EQ(c.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
             // Keys are judged separately: the rejected table does not take the valid
             // default_prompt_id down with it.
             EXPECT_EQ(c.defaultPromptId, 3);
         }},
        {R"({"prompt_dictionary": {"en-US": 1, "fr": 9}, "lang_tag_token_ids": [5, 5, 7],
             "unknown": {"ignored": true}})",
         [](const Config& c) {
             // A valid table replaces the default one and is not merged into it, so "auto" is
             // gone.
             EXPECT_EQ(c.promptDictionary,
                       (std::map<std::string, std::int64_t>{{"en-US", 1}, {"fr", 9}}));
             EXPECT_EQ(c.langTagTokenIds, (std::set<std::int64_t>{5, 7}));
         }},
        {R"({"lang_tag_token_ids": 5})",
         [](const Config& c) { EXPECT_TRUE(c.langTagTokenIds.empty()); }},
    };
    for (const auto& c : cases) {
        // The expectations run inside lambdas, so a failure there would not tell which row it
        // belongs to without this trace.
        SCOPED_TRACE(c.json);
        c.check(read(c.json));
    }
}

TEST_F(MultilingualConfigTest, FilesThatAreNoObjectFail) {
    try {
        read("[1, 2]");
        ADD_FAILURE() << "an array was read";
    } catch (const sonavex::ASRError& error) {
        // Valid JSON of the wrong shape has a fixed error case and message, unlike the unreadable
        // inputs below, for which any exception will do.
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: Invalid multilingual metadata.json format");
    }
    // Truncated, not UTF-8, random bytes, missing: the reader's own errors.
    for (const std::string& bytes :
         {std::string(R"({"chunk_mel_frames": 5)"), std::string("{\"k\": \"\xFF\xFE\"}"),
          std::string("\x01\x9C\x42\x00\x13", 5)}) {
        // The last sample is constructed with an explicit length of 5, because its zero byte would
        // otherwise end the string after three bytes.
        EXPECT_ANY_THROW(read(bytes));
    }
    // Calls fromMetadata directly, since the fixture's read would create the file first.
    EXPECT_ANY_THROW(Config::fromMetadata(folder.path() / "absent.json"));
}

// The lookup ignores case and takes "_" for "-", so "EN_us" finds "en-US". A tag without an entry
// of its own falls back on its language part, as "fr-FR" does on "fr", and after that on 101.
// "en--US" is not repaired into "en-US", and as the table has no plain "en" it ends at 101 too.
TEST(MultilingualPromptTest, ALanguageFindsItsPromptStepByStep) {
    Config config;
    config.promptDictionary = {{"auto", 101}, {"en-US", 1}, {"fr", 9}, {"zh-HANS-CN", 4}};
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {std::nullopt, 101}, {"", 101},         {"en-US", 1},  {"en_us", 1},    {"EN-us", 1},
        {"EN_us", 1},        {"fr-FR", 9},      {"FR", 9},     {"de", 101},     {"-", 101},
        {"-fr", 9},          {"zh-Hans-CN", 4}, {"auto", 101}, {"en--US", 101},
    };
    for (const auto& [language, expected] : cases) {
        EXPECT_EQ(
            config.promptId(language ? std::optional<std::string_view>(*language) : std::nullopt),
            expected)
            << language.value_or("(none)");
    }
    // Full case mapping: "ß" upper-cases to "SS".
    config.promptDictionary["de-SS"] = 12;
    EXPECT_EQ(config.promptId("de-ß"), 12);
}

TEST(MultilingualConfigValidationTest, ConfigurationsThatCannotStreamAreRefusedNamingTheField) {
    // The untouched default has to pass; otherwise the rows below could be refused for something
    // other than their one change.
    EXPECT_NO_THROW(Config{}.validateForStreaming());
    const std::pair<std::function<void(Config&)>, std::string> cases[] = {
        {[](Config& c) { c.chunkMelFrames = 0; }, "chunk_mel_frames"},
        {[](Config& c) { c.melFeatures = -1; }, "mel_features"},
        {[](Config& c) { c.totalMelFrames = 8; }, "total_mel_frames"},
        {[](Config& c) { c.decoderLayers = 0; }, "decoder_layers"},
        {[](Config& c) { c.decoderHidden = 0; }, "decoder_hidden"},
        {[](Config& c) {
             // A single zero dimension is enough to refuse the shape, even though the others are
             // positive.
             c.cacheChannelShape = {1, 0, 56, 1024};
         },
         "cache_channel_shape"},
        {[](Config& c) {
             // Each dimension is small by itself, but 2^20 * 2^20 * 8 is 2^43 elements, so the
             // product has to be checked and not just the single values.
             c.cacheTimeShape = {1, 1 << 20, 1 << 20, 8};
         },
         "cache_time_shape"},
        {[](Config& c) { c.cacheTimeShape = {}; }, "cache_time_shape"},
        {[](Config& c) { c.blankIdx = std::int64_t{1} << 32; }, "blank_idx"},
        {[](Config& c) { c.defaultPromptId = -(std::int64_t{1} << 40); }, "default_prompt_id"},
        {[](Config& c) { c.promptDictionary["fr"] = std::int64_t{1} << 31; }, "prompt_dictionary"},
        {[](Config& c) {
             // The set is ordered, so the acceptable 5 comes first and the check has to go on past
             // it to reach 2^33.
             c.langTagTokenIds = {5, std::int64_t{1} << 33};
         },
         "lang_tag_token_ids"},
        {[](Config& c) { c.totalMelFrames = std::int64_t{1} << 40; }, "total_mel_frames"},
    };
    for (const auto& [change, field] : cases) {
        // A fresh configuration for each row keeps one row's bad value from causing the next row's
        // refusal.
        Config config;
        change(config);
        try {
            config.validateForStreaming();
            ADD_FAILURE() << field << " was accepted";
        } catch (const sonavex::ASRError& error) {
            EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
            // Only the field name is required in the message, which leaves the rest of the wording
            // free to change.
            EXPECT_NE(std::string(error.what()).find(field), std::string::npos) << error.what();
        }
    }
}

}  // namespace
