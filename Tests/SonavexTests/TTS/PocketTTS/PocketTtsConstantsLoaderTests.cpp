// Reading a Pocket language pack's constants_bin folder: raw float files, the tokenizer, the
// safetensors voice caches and their errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSafetensors.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "TestSupport/Failures.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace loader = sonavex::PocketTtsConstantsLoader;
namespace pocket = sonavex::PocketTtsSynthesizer;
using loader::LoadError;
using testsupport::SafetensorsTensor;

namespace {

// Where a size does not fit in 64 signed bits, the expected errors carry this largest value in its
// place.
constexpr std::int64_t int64Max = INT64_MAX;

// A pack whose files are all sound: bos_emb 0..31, three embedding rows, a tokenizer.
void writeSoundPack(const testsupport::TemporaryDirectory& root) {
    // The pack has no bos_before_voice.bin. Loading accepts that, and tests that need the file add
    // it themselves.
    testsupport::pocket::writeConstants(root / "constants_bin", false);
}

LoadError failureOf(const std::function<void()>& action) {
    return testsupport::failureOf<LoadError>(action);
}

// Each layer adds two entries, its cache at index 2 * i and its counter at 2 * i + 1, and the
// tests below pick entries by these indices. A cache takes 2048 floats per position, so the
// default of 2 positions gives 4096 floats or 16384 bytes, all holding the layer number. Counters
// run 7, 8, 9 and so on, but stop at the number of positions: with the default each one is 2.
std::vector<SafetensorsTensor> voiceLayers(int count, std::int64_t positions = 2) {
    std::vector<SafetensorsTensor> entries;
    for (int i = 0; i < count; ++i) {
        const std::string layer = "transformer.layers." + std::to_string(i);
        entries.push_back(
            {layer + ".self_attn/cache",
             "F32",
             {2, 1, positions, 16, 64},
             testsupport::float32Bytes(std::vector<float>(
                 static_cast<std::size_t>(positions) * 2048, static_cast<float>(i)))});
        // A counter within the positions stored, distinct per layer where they allow it.
        entries.push_back({layer + ".self_attn/offset",
                           "I64",
                           {1},
                           testsupport::int64Bytes(std::min<std::int64_t>(i + 7, positions))});
    }
    return entries;
}

}  // namespace

TEST(PocketTtsConstantsLoaderTest, LoadsASoundPack) {
    testsupport::TemporaryDirectory root;
    writeSoundPack(root);
    const auto bundle = loader::load(root.path());
    EXPECT_EQ(bundle.bosEmbedding.size(), 32U);
    EXPECT_EQ(bundle.bosEmbedding[31], 31.0F);
    // Three rows of 1024 values, flattened into one vector.
    EXPECT_EQ(bundle.textEmbedTable.size(), 3U * 1024);
    EXPECT_EQ(bundle.tokenizer.pieces().size(), 2U);
    EXPECT_FALSE(bundle.bosBeforeVoice.has_value());

    // Adding the optional file to the same folder and loading again shows that its absence,
    // checked above, was the only reason for the empty value.
    root.write("constants_bin/bos_before_voice.bin",
               testsupport::float32Bytes(std::vector<float>(1024, 2.0F)));
    EXPECT_EQ(loader::load(root.path()).bosBeforeVoice, std::vector<float>(1024, 2.0F));
}

TEST(PocketTtsConstantsLoaderTest, CountsRawFloatsByWholeValues) {
    struct Case {
        std::string file;
        std::size_t bytes;
        std::optional<LoadError> error;
    };
    // Bytes are divided by 4 and the remainder is dropped: 129 and 131 bytes both give the 32
    // floats wanted, 124 give 31. The embedding table needs at least one row and only whole rows,
    // so 4100 bytes, or 1025 floats, are refused, while 4099 bytes still count as 1024 floats. The
    // errors report floats, not bytes.
    const std::vector<Case> cases = {
        {"bos_emb.bin", 129, std::nullopt},
        {"bos_emb.bin", 131, std::nullopt},
        {"bos_emb.bin", 124, LoadError::invalidSize("bos_emb", 32, 31)},
        {"bos_emb.bin", 0, LoadError::invalidSize("bos_emb", 32, 0)},
        {"text_embed_table.bin", 3, LoadError::invalidSize("text_embed_table", 1024, 0)},
        {"text_embed_table.bin", 0, LoadError::invalidSize("text_embed_table", 1024, 0)},
        {"text_embed_table.bin", 4100, LoadError::invalidSize("text_embed_table", 1024, 1025)},
        {"text_embed_table.bin", 4096 + 3, std::nullopt},
        {"bos_before_voice.bin", 4092, LoadError::invalidSize("bos_before_voice", 1024, 1023)},
        {"bos_before_voice.bin", 4099, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " of " + std::to_string(c.bytes));
        testsupport::TemporaryDirectory root;
        writeSoundPack(root);
        // This replaces a sound file, or adds bos_before_voice.bin, which the pack lacks. Zero
        // bytes will do, since only the size matters to these cases.
        root.write("constants_bin/" + c.file, std::string(c.bytes, '\0'));
        if (c.error) {
            EXPECT_EQ(failureOf([&] { loader::load(root.path()); }), *c.error);
        } else {
            EXPECT_NO_THROW(loader::load(root.path()));
        }
    }
}

TEST(PocketTtsConstantsLoaderTest, ReportsTheFirstFailureInLoadOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> removed;
        std::optional<std::string> tokenizer;
        LoadError error;
    };
    // Each case leaves out one file fewer than the one before, so the file named shows the order:
    // bos_emb, then text_embed_table, then the tokenizer. Float files are named without their
    // extension, the tokenizer with it. The last case keeps each file but gives the tokenizer
    // content that does not parse, which is a different error from a missing file.
    const std::vector<Case> cases = {
        {"everything missing",
         {"bos_emb.bin", "text_embed_table.bin", "tokenizer.model"},
         std::nullopt,
         LoadError::fileNotFound("bos_emb")},
        {"table and tokenizer missing",
         {"text_embed_table.bin", "tokenizer.model"},
         std::nullopt,
         LoadError::fileNotFound("text_embed_table")},
        {"tokenizer missing",
         {"tokenizer.model"},
         std::nullopt,
         LoadError::fileNotFound("tokenizer.model")},
        {"tokenizer damaged",
         {},
         std::string("\x0B", 1),
         LoadError::tokenizerLoadFailed(
             "The operation couldn't be completed. (SentencePieceProto.ParseError error 0.)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryDirectory root;
        writeSoundPack(root);
        for (const std::string& file : c.removed) {
            // The pack is written whole first and then reduced, so whatever a case does not list
            // is known to be sound.
            std::filesystem::remove(root / ("constants_bin/" + file));
        }
        if (c.tokenizer) {
            root.write("constants_bin/tokenizer.model", *c.tokenizer);
        }
        EXPECT_EQ(failureOf([&] { loader::load(root.path()); }), c.error);
    }
}

TEST(PocketTtsSafetensorsTest, RecordsEachTensorsDtypeShapeAndSpan) {
    // The metadata entry and the member "n", whose value is not an object, are skipped without an
    // error. "x" has 2 * 3 values of 2 bytes, which fill the 12 data bytes. "e" starts at offset
    // 12, exactly at the end of the data, and is accepted because its span is empty.
    const std::string file = testsupport::safetensorsBytes(
        R"({"__metadata__":{"a":"b"},"x":{"dtype":"F16","shape":[2,3],"data_offsets":[0,12]},)"
        R"("n":7,"e":{"dtype":"F32","shape":[],"data_offsets":[12,12]}})",
        std::string(12, 'd'));
    const auto tensors = loader::parseSafetensors(file, "v");
    // The data is the last 12 bytes of the file. Offsets in the header count from there, whereas
    // the parsed ones count from the start of the file, so each expected offset has this start
    // added.
    const std::int64_t dataStart = static_cast<std::int64_t>(file.size()) - 12;
    EXPECT_THAT(tensors,
                ::testing::ElementsAre(
                    ::testing::Pair("e", loader::SafetensorsTensor{"F32", {}, dataStart + 12, 0}),
                    ::testing::Pair("x", loader::SafetensorsTensor{"F16", {2, 3}, dataStart, 12})));
}

TEST(PocketTtsSafetensorsTest, RefusesDamagedFilesWithTheirMessages) {
    // A file with the single tensor "t" and 16 data bytes, so that offsets above 16 point past the
    // end.
    const auto entry = [](const std::string& value) {
        return testsupport::safetensorsBytes("{\"t\":" + value + "}", std::string(16, 'd'));
    };
    // The third argument replaces the header length written into the file. The file is 8 + 2 = 10
    // bytes long but claims a header of 3, one more than the 2 bytes left after the length field.
    const std::string noHeaderRoom = testsupport::safetensorsBytes("{}", "", 3);
    struct Case {
        std::string name;
        std::string bytes;
        LoadError error;
    };
    // The cases follow an entry through the parser: a missing key or a wrong number of offsets
    // makes it malformed, then the shape and the offsets must be non-negative integers that fit in
    // 64 signed bits, then the end may not lie before the beginning, and last the tensor must lie
    // within the file. In "sum overflowing" both offsets fit and the span is only 7, but adding
    // the start of the data exceeds the 64-bit range.
    const std::vector<Case> cases = {
        {"7 bytes", std::string(7, '\0'), LoadError::invalidSize("v.safetensors: too small", 8, 7)},
        {"header length 2^63", testsupport::safetensorsBytes("{}", "", std::uint64_t{1} << 63),
         LoadError::invalidSize("v.safetensors: header length 9223372036854775808 exceeds Int.max",
                                int64Max, 10)},
        {"header past the file", noHeaderRoom,
         LoadError::invalidSize("v.safetensors: header overflow", 10, 3)},
        {"not an object", testsupport::safetensorsBytes("[]", ""),
         LoadError::malformed("v.safetensors: header is not a JSON object")},
        {"missing dtype", entry(R"({"shape":[1],"data_offsets":[0,4]})"),
         LoadError::malformed("v.safetensors: malformed entry 't'")},
        {"three offsets", entry(R"({"dtype":"F32","shape":[1],"data_offsets":[0,4,8]})"),
         LoadError::malformed("v.safetensors: malformed entry 't'")},
        {"text in the shape", entry(R"({"dtype":"F32","shape":["1"],"data_offsets":[0,4]})"),
         LoadError::malformed("v.safetensors: bad shape for 't'")},
        {"negative dimension", entry(R"({"dtype":"F32","shape":[-1],"data_offsets":[0,4]})"),
         LoadError::malformed("v.safetensors: bad shape for 't'")},
        {"negative begin", entry(R"({"dtype":"F32","shape":[1],"data_offsets":[-4,4]})"),
         LoadError::malformed("v.safetensors: bad offsets for 't'")},
        {"offset beyond 64 bits",
         entry(R"({"dtype":"F32","shape":[1],"data_offsets":[0,18446744073709551615]})"),
         LoadError::malformed("v.safetensors: bad offsets for 't'")},
        {"negative span", entry(R"({"dtype":"F32","shape":[1],"data_offsets":[10,9]})"),
         LoadError::invalidSize("v.safetensors: negative span for 't'", 10, 9)},
        {"past the end", entry(R"({"dtype":"F32","shape":[1],"data_offsets":[8,20]})"),
         LoadError::invalidSize("v.safetensors: tensor 't' overflows file", 0, 0)},
        {"sum overflowing",
         entry(
             R"({"dtype":"F32","shape":[1],"data_offsets":[9223372036854775800,9223372036854775807]})"),
         LoadError::invalidSize("v.safetensors: tensor 't' overflows file", 0, int64Max)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadError error = failureOf([&] { loader::parseSafetensors(c.bytes, "v"); });
        // Case, message and numbers are compared one by one, because two of the cases cannot have
        // all their numbers in the table.
        EXPECT_EQ(error.errorCase(), c.error.errorCase());
        EXPECT_EQ(error.message(), c.error.message());
        if (c.name == "past the end") {
            // The right numbers depend on the length of the header, so the table holds zeros and
            // they are worked out here. The data starts at size - 16 and the tensor ends at offset
            // 20, which is 4 bytes past the file.
            const auto size = static_cast<std::int64_t>(c.bytes.size());
            EXPECT_EQ(error.expected(), size);
            EXPECT_EQ(error.actual(), size - 16 + 20);
        } else {
            EXPECT_EQ(error.actual(), c.error.actual());
            // The expected size in this case is the file's length, for which the table has only a
            // zero, so it is left uncompared.
            if (c.name != "sum overflowing") {
                EXPECT_EQ(error.expected(), c.error.expected());
            }
        }
    }
}

TEST(PocketTtsSafetensorsTest, ReportsAnUnparsableHeaderWithTheParsersText) {
    // The header stops after the colon. Only the beginning of the message is compared, since the
    // rest is the JSON parser's own wording.
    const LoadError error = failureOf(
        [] { loader::parseSafetensors(testsupport::safetensorsBytes("{\"a\":", ""), "v"); });
    EXPECT_EQ(error.errorCase(), LoadError::Case::malformed);
    EXPECT_THAT(error.message(),
                ::testing::StartsWith("v.safetensors: header JSON parse failed: "));
}

TEST(PocketTtsSafetensorsTest, SurvivesHostileHeaders) {
    // Arrays nested 10000 deep must not exhaust the stack. The outermost value is an array, so the
    // answer is the same error as for a plain [].
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_EQ(failureOf([&] {
                  loader::parseSafetensors(testsupport::safetensorsBytes(deep, ""), "v");
              }).message(),
              "v.safetensors: header is not a JSON object");
    // A header of 40000 members, none of which is an object, so each one is skipped and the result
    // is empty. The closing "end" member is there because JSON allows no comma after the last one.
    std::string wide = "{";
    for (int i = 0; i < 40000; ++i) {
        wide += "\"k" + std::to_string(i) + "\":[],";
    }
    wide += "\"end\":0}";
    ASSERT_GT(wide.size(), 400000U);
    EXPECT_TRUE(loader::parseSafetensors(testsupport::safetensorsBytes(wide, ""), "v").empty());
}

TEST(PocketTtsVoiceCacheSnapshotTest, ReadsEveryLayersCacheAndOffset) {
    // 125 positions of 2048 floats make the 256000 values per layer, and the sequence length comes
    // from the third dimension of the shape. With so many positions the counters are not capped
    // and stay distinct, 7 to 12, so layers swapped or read twice would show.
    const auto snapshot =
        loader::voiceCacheSnapshot(testsupport::safetensorsBytes(voiceLayers(6, 125)), "alba");
    EXPECT_EQ(snapshot.cacheSeqLen, 125);
    ASSERT_EQ(snapshot.layers.size(), 6U);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(snapshot.layers[i].cache, std::vector<float>(256000, static_cast<float>(i)));
        EXPECT_EQ(snapshot.layers[i].offset, static_cast<std::int64_t>(i) + 7);
    }
}

TEST(PocketTtsVoiceCacheSnapshotTest, RefusesForeignLayerSets) {
    const auto without = [](std::vector<SafetensorsTensor> entries, const std::string& name) {
        std::erase_if(entries, [&](const SafetensorsTensor& e) { return e.name == name; });
        return entries;
    };
    // The entries are taken by value, so each case alters a copy of its own.
    const auto changed = [](std::vector<SafetensorsTensor> entries, std::size_t index,
                            const std::function<void(SafetensorsTensor&)>& change) {
        change(entries[index]);
        return entries;
    };
    std::vector<SafetensorsTensor> gap = voiceLayers(4);
    // Entries 4 and 5 are the cache and the counter of layer 2. Removing both leaves layers 0, 1
    // and 3 with matching sets, so the gap itself is reported: 2 was expected and 3 found.
    gap.erase(gap.begin() + 4, gap.begin() + 6);  // layer 2
    // None of these names yields a layer: the first has a letter where the number belongs, the
    // second stops before it, the third has another prefix. They are passed over, and the error is
    // that no cache remains.
    std::vector<SafetensorsTensor> foreign = {
        {"transformer.layers.x.self_attn/cache", "F32", {1}, std::string(4, '\0')},
        {"transformer.layers", "F32", {1}, std::string(4, '\0')},
        {"other", "F32", {1}, std::string(4, '\0')}};
    struct Case {
        std::string name;
        std::vector<SafetensorsTensor> entries;
        LoadError error;
    };
    const std::vector<Case> cases = {
        {"no caches", foreign,
         LoadError::invalidSize("a.safetensors: no transformer.layers.*.self_attn/cache entries", 1,
                                0)},
        {"offset missing", without(voiceLayers(2), "transformer.layers.1.self_attn/offset"),
         LoadError::malformed(
             "a.safetensors: cache/offset layer indices differ (caches: [0, 1], offsets: [0])")},
        {"gap", gap,
         LoadError::invalidSize("a.safetensors: layer indices not contiguous (gap at 2)", 2, 3)},
        {"shape of layer 0",
         changed(voiceLayers(2), 0,
                 [](auto& e) {
                     // The bytes are left at 16384 while this shape would need 8192, yet the shape
                     // is what gets reported, so it is checked before the byte count.
                     e.shape = {2, 1, 2, 8, 64};
                 }),
         LoadError::malformed("a.safetensors: unexpected cache shape [2, 1, 2, 8, 64]")},
        {"shape of layer 1",
         changed(voiceLayers(2), 2,
                 [](auto& e) {
                     // Index 2 is the cache of layer 1. One position would be a valid shape by
                     // itself, but each layer has to agree with layer 0.
                     e.shape = {2, 1, 1, 16, 64};
                 }),
         LoadError::malformed("a.safetensors: cache shape mismatch at layer 1 ([2, 1, 1, 16, 64] "
                              "vs [2, 1, 2, 16, 64])")},
        {"cache dtype", changed(voiceLayers(1), 0, [](auto& e) { e.dtype = "F16"; }),
         LoadError::malformed("a.safetensors: layer 0 cache dtype F16 (want F32)")},
        {"offset dtype", changed(voiceLayers(1), 1, [](auto& e) { e.dtype = "I32"; }),
         LoadError::malformed("a.safetensors: layer 0 offset shape/dtype unexpected ([1], I32)")},
        {"offset shape",
         changed(voiceLayers(1), 1,
                 [](auto& e) {
                     // The same single value in 8 bytes, but only the shape [1] is accepted.
                     e.shape = {1, 1};
                 }),
         LoadError::malformed(
             "a.safetensors: layer 0 offset shape/dtype unexpected ([1, 1], I64)")},
        {"offset too short", changed(voiceLayers(1), 1, [](auto& e) { e.bytes.resize(4); }),
         LoadError::invalidSize("a.safetensors: layer 0 offset too short", 8, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] {
                      loader::voiceCacheSnapshot(testsupport::safetensorsBytes(c.entries), "a");
                  }),
                  c.error);
    }
}

TEST(PocketTtsVoiceCacheSnapshotTest, RefusesCachesTheirShapeDoesNotSizeAndOffsetsNoCacheHas) {
    const auto changed = [](std::vector<SafetensorsTensor> entries, std::size_t index,
                            const std::function<void(SafetensorsTensor&)>& change) {
        change(entries[index]);
        return entries;
    };
    const auto offset = [](std::int64_t value) {
        return [value](SafetensorsTensor& e) { e.bytes = testsupport::int64Bytes(value); };
    };
    // No positions, no cache values and a counter of -7: once a voice that loaded and only
    // failed at synthesis.
    const auto emptyVoiceAt = [](std::int64_t counter) {
        // A shape with 0 positions and no bytes is consistent in itself, so whatever is refused
        // here is refused for its counter.
        return std::vector<SafetensorsTensor>{
            {"transformer.layers.0.self_attn/cache", "F32", {2, 1, 0, 16, 64}, ""},
            {"transformer.layers.0.self_attn/offset",
             "I64",
             {1},
             testsupport::int64Bytes(counter)}};
    };
    const std::vector<SafetensorsTensor> emptyVoice = emptyVoiceAt(-7);
    // A voice storing every position a cache has.
    const std::vector<SafetensorsTensor> fullVoice = voiceLayers(1, 512);
    struct Case {
        std::string name;
        std::vector<SafetensorsTensor> entries;
        std::optional<LoadError> error;
    };
    // The expected byte count is the product of the shape times 4: 2 * 1 * 2 * 16 * 64 * 4 =
    // 16384. Where several rules are broken at once, the error shows which comes first: the byte
    // count before the limit of 512 positions, and the range 0 to 512 before the positions held,
    // as 513 on a cache of 2 positions is called outside the range. In the indices used below, 1
    // is the counter of layer 0, 2 the cache of layer 1 and 3 the counter of layer 1.
    const std::vector<Case> cases = {
        {"one value short", changed(voiceLayers(1), 0, [](auto& e) { e.bytes.resize(16380); }),
         LoadError::invalidSize("a.safetensors: layer 0 cache bytes do not fit shape [2, 1, 2, 16, "
                                "64]",
                                16384, 16380)},
        {"one value over", changed(voiceLayers(2), 2, [](auto& e) { e.bytes.resize(16388); }),
         LoadError::invalidSize("a.safetensors: layer 1 cache bytes do not fit shape [2, 1, 2, 16, "
                                "64]",
                                16384, 16388)},
        {"values of a shape with no positions",
         changed(voiceLayers(1), 0,
                 [](auto& e) {
                     // A shape without positions needs 0 bytes, so the 16384 still there are too
                     // many.
                     e.shape = {2, 1, 0, 16, 64};
                 }),
         LoadError::invalidSize("a.safetensors: layer 0 cache bytes do not fit shape [2, 1, 0, 16, "
                                "64]",
                                0, 16384)},
        {"more positions than bytes can hold",
         changed(voiceLayers(1), 0,
                 [](auto& e) {
                     // Half the 64-bit maximum times 8192 bytes per position cannot be held in 64
                     // bits. The size needed must come out as the maximum and not wrap round to a
                     // small number that might fit.
                     e.shape = {2, 1, int64Max / 2, 16, 64};
                 }),
         LoadError::invalidSize("a.safetensors: layer 0 cache bytes do not fit shape [2, 1, " +
                                    std::to_string(int64Max / 2) + ", 16, 64]",
                                int64Max, 16384)},
        {"negative offset", emptyVoice,
         LoadError::malformed("a.safetensors: layer 0 offset -7 outside 0 to 512")},
        {"offset past the cache", changed(voiceLayers(2), 3, offset(513)),
         LoadError::malformed("a.safetensors: layer 1 offset 513 outside 0 to 512")},
        {"lowest offset", changed(voiceLayers(1), 1, offset(0)), std::nullopt},
        {"offset at the positions held", changed(voiceLayers(2), 3, offset(2)), std::nullopt},
        {"a voice of no positions", changed(emptyVoice, 1, offset(0)), std::nullopt},
        // Voices that once loaded and only failed at their first synthesis.
        {"offset beyond the positions held", changed(voiceLayers(2), 3, offset(3)),
         LoadError::malformed("a.safetensors: layer 1 offset 3 beyond the 2 positions its cache "
                              "holds")},
        {"offset beyond a voice of no positions", emptyVoiceAt(1),
         LoadError::malformed("a.safetensors: layer 0 offset 1 beyond the 0 positions its cache "
                              "holds")},
        {"more positions than a cache has", voiceLayers(2, 513),
         LoadError::invalidSize("a.safetensors: layer 0 cache of 513 positions exceeds the 512 a "
                                "cache holds",
                                512, 513)},
        {"offset leaving one position", changed(fullVoice, 1, offset(511)),
         LoadError::malformed("a.safetensors: layer 0 offset 511 leaves too little of the 512 "
                              "cache positions for generation")},
        {"offset filling the cache", changed(fullVoice, 1, offset(512)),
         LoadError::malformed("a.safetensors: layer 0 offset 512 leaves too little of the 512 "
                              "cache positions for generation")},
        // The most a voice may take: a text token and a frame still fit after it.
        {"highest offset", changed(fullVoice, 1, offset(510)), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = testsupport::safetensorsBytes(c.entries);
        if (c.error) {
            // The whole error is compared, so the sizes count as well as the text.
            EXPECT_EQ(failureOf([&] { loader::voiceCacheSnapshot(file, "a"); }), *c.error);
            continue;
        }
        // A voice that loads passes the checks synthesis makes before it speaks.
        const auto snapshot = loader::voiceCacheSnapshot(file, "a");
        // Built as loadVoice returns it: no audio prompt, length 0, and everything in the
        // snapshot.
        const sonavex::PocketTtsVoiceData voice{{}, 0, snapshot};
        // Of the 50 tokens asked for per chunk, at least one must remain possible. The tightest
        // case is the counter at 510, with 2 of the 512 positions left.
        EXPECT_GE(pocket::effectiveMaxTokensPerChunk(50, pocket::voiceCachePosition(voice)), 1);
        EXPECT_NO_THROW(pocket::kvCacheStateFromSnapshot(
            snapshot, static_cast<std::int64_t>(snapshot.layers.size()), false));
    }
}

TEST(PocketTtsVoiceCacheSnapshotTest, LoadsTheVoicesFuzzingFoundFaultsIn) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        std::string bytes;
        std::int64_t layers;
    };
    // The s suffix makes a std::string of the literal's full length. Without it the string would
    // end at the first zero byte, inside the header's length field.
    const std::vector<Case> cases = {
        // A layer of no positions: its empty cache was copied from a null pointer.
        {"no positions",
         "\xf1\x00\x00\x00\x00\x00\x00\x00{\"__metadata__\": {\"format\": \"pt\"}, "
         "\"transformer.layers.0.self_attn/cache\": {\"dtype\": \"F32\", \"shape\": [2, 1, 0, "
         "16, 64], \"data_offsets\": [0, 0]}, \"transformer.layers.0.self_attn/offset\": "
         "{\"dtype\": \"I64\", \"shape\": [1], \"data_offsets\": [0, 8]}}"
         "\x00\x00\x00\x00\x00\x00\x00\x00"s,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = loader::voiceCacheSnapshot(c.bytes, "a");
        EXPECT_EQ(static_cast<std::int64_t>(snapshot.layers.size()), c.layers);
        // An empty cache is a valid result here: the layer itself is still listed, with no
        // positions and no values.
        EXPECT_EQ(snapshot.cacheSeqLen, 0);
        EXPECT_TRUE(snapshot.layers.front().cache.empty());
    }
}

TEST(PocketTtsVoiceCacheSnapshotTest, KeepsNaNValuesAndFailsCleanlyOnEveryTruncation) {
    std::vector<SafetensorsTensor> entries = voiceLayers(1);
    // 4096 values fit the 2 positions exactly, so only their content is unusual. Loading looks at
    // sizes and not at values, and the NaN has to arrive unchanged.
    entries[0].bytes = testsupport::float32Bytes(std::vector<float>(4096, NAN));
    const std::string file = testsupport::safetensorsBytes(entries);
    EXPECT_TRUE(std::isnan(loader::voiceCacheSnapshot(file, "a").layers[0].cache[0]));
    // Lengths go up in steps of 97, which cuts the file at its very start, within the header and
    // within the tensor data. The last tensor reaches the end of the file, so any cut leaves it
    // incomplete, and the outcome has to be a LoadError and no other exception.
    for (std::size_t length = 0; length < file.size(); length += 97) {
        EXPECT_THROW(loader::voiceCacheSnapshot(file.substr(0, length), "a"), LoadError);
    }
}

TEST(PocketTtsConstantsLoaderTest, LoadsAVoiceByItsSanitizedName) {
    testsupport::TemporaryDirectory root;
    root.write("constants_bin/alba.safetensors", testsupport::safetensorsBytes(voiceLayers(2)));
    // This voice lies outside constants_bin, where the name "../x" would lead if its dots and
    // slash were kept. It must stay unreachable.
    root.write("x.safetensors", testsupport::safetensorsBytes(voiceLayers(2)));

    // The hyphen and the exclamation mark are dropped, which leaves "alba".
    const auto voice = loader::loadVoice("al-ba!", root.path());
    EXPECT_TRUE(voice.audioPrompt.empty());
    EXPECT_EQ(voice.promptLength, 0);
    ASSERT_TRUE(voice.cacheSnapshot.has_value());
    EXPECT_EQ(voice.cacheSnapshot->layers.size(), 2U);

    struct Case {
        std::string name;
        LoadError error;
    };
    // A name with nothing left after the filtering is refused, and the message quotes it as given.
    // Otherwise the error names the file looked for: "/tmp/../x" becomes "tmpx". Accented letters,
    // digits and the underscore are kept.
    const std::vector<Case> cases = {
        {"!!!", LoadError::fileNotFound("invalid voice name: !!!")},
        {"", LoadError::fileNotFound("invalid voice name: ")},
        {"../x", LoadError::fileNotFound("x.safetensors")},
        {"/tmp/../x", LoadError::fileNotFound("tmpx.safetensors")},
        {"mar\u00EDa_2", LoadError::fileNotFound("mar\u00EDa_2.safetensors")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { loader::loadVoice(c.name, root.path()); }), c.error);
    }
    // The file is found under the filtered name, and the parser's message uses that name too,
    // "bad" rather than "b-a-d". With 7 bytes the file is one short of the 8 that hold the header
    // length.
    root.write("constants_bin/bad.safetensors", std::string(7, '\0'));
    EXPECT_EQ(failureOf([&] { loader::loadVoice("b-a-d", root.path()); }),
              LoadError::invalidSize("bad.safetensors: too small", 8, 7));
}
