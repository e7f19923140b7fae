// The LS-EEND geometry read from a model's "config" text (snake-case keys or field names), its
// derived values, its refusal of geometries that cannot describe a model, and the recurrent
// state's aligned arrays with their copies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDState.h"
#include "SonavexTestSupport/ScriptedLSEENDModel.h"
#include "TestSupport/MultiArrayValues.h"

using sonavex::LSEENDError;
using sonavex::LSEENDFeatureProvider;
using sonavex::LSEENDMetadata;
using sonavex::LSEENDState;
using testsupport::valuesOf;
using testsupport::lseend::lseendGeometry;

namespace {

// Sixteen keys, the number the encoded object is later checked to hold. The state shapes further
// down follow from these figures: 256 units over 4 heads give a head dimension of 64.
const char* snakeCaseConfig = R"({"chunk_size": 10, "frame_duration_seconds": 0.1,
    "max_speakers": 4, "sample_rate": 8000, "max_nspks": 6, "hop_length": 80, "win_length": 200,
    "n_mels": 23, "context_size": 7, "subsampling": 10, "conv_delay": 9, "n_units": 256,
    "n_heads": 4, "enc_n_layers": 4, "dec_n_layers": 2, "conv_kernel_size": 15})";

// Element i of every array set to i + offset.
void fill(const LSEENDState& state, double offset) {
    // The state is taken by const reference, yet its arrays change, because it holds them through
    // pointers and the constness does not reach the elements. The index is logical, so strides and
    // padding play no part in which value an element gets.
    for (const auto& array : state.arrays()) {
        for (std::int64_t i = 0; i < array->count(); ++i) {
            array->setValue(i, static_cast<double>(i) + offset);
        }
    }
}

}  // namespace

TEST(LSEENDMetadataTest, SnakeCaseKeysAndFieldNamesDecodeAlike) {
    const auto metadata = LSEENDMetadata::decode(snakeCaseConfig);
    EXPECT_EQ(metadata.chunkSize, 10);
    EXPECT_EQ(metadata.frameDurationSeconds, 0.1f);
    EXPECT_EQ(metadata.maxNspks, 6);
    EXPECT_EQ(metadata.nMels, 23);
    EXPECT_EQ(metadata.convDelay, 9);
    EXPECT_EQ(metadata.encNLayers, 4);
    EXPECT_EQ(metadata.convKernelSize, 15);
    // encode() writes field names while the input used snake-case keys, so this round trip holds
    // only if decode() accepts both spellings.
    EXPECT_EQ(LSEENDMetadata::decode(metadata.encode()), metadata);
    const auto encoded = platform::json::Value::parse(metadata.encode());
    EXPECT_EQ(encoded.size(), 16u);
    EXPECT_TRUE(encoded.contains("frameDurationSeconds"));
    // 0.1f widened to double is about 0.1000000015, so equality with 0.1 requires the encoder to
    // write the short decimal of the float rather than its widened value.
    EXPECT_EQ(encoded["frameDurationSeconds"].get<double>(), 0.1);
}

TEST(LSEENDMetadataTest, TextThatIsNoGeometryIsRefused) {
    auto withoutConvDelay = platform::json::Value::parse(snakeCaseConfig);
    withoutConvDelay.erase("conv_delay");
    auto textChunk = platform::json::Value::parse(snakeCaseConfig);
    textChunk["chunk_size"] = "10";
    // These three are well-formed JSON that does not describe a geometry: a missing key, a string
    // where a number belongs, and an array instead of an object. The JSON layer's own error comes
    // through unchanged.
    for (const auto& text : {withoutConvDelay.dump(), textChunk.dump(), std::string("[1, 2]")}) {
        EXPECT_THROW(LSEENDMetadata::decode(text), platform::json::Error) << text;
    }
    // These two are not JSON at all, one cut off after a key and one opening with bytes that are
    // not valid UTF-8. They surface as LSEENDError, whose message names the metadata entry at
    // fault.
    for (const auto& text : {std::string("{\"chunk_size\": "), std::string("\xff\xfe{}")}) {
        try {
            LSEENDMetadata::decode(text);
            ADD_FAILURE() << text;
        } catch (const LSEENDError& error) {
            EXPECT_EQ(error.errorCase(), LSEENDError::Case::initializationFailed);
            EXPECT_NE(std::string(error.what()).find("`config`"), std::string::npos);
        }
    }
}

TEST(LSEENDMetadataTest, DerivedValues) {
    struct Case {
        std::int64_t winLength;
        std::int64_t nFFT;
    };
    // nFFT is the smallest power of two not below the window: 400 rounds up to 512, 512 stays, 513
    // jumps to 1024, and 1 is already a power of two.
    for (const auto& [winLength, nFFT] : {Case{400, 512}, {512, 512}, {513, 1024}, {1, 1}}) {
        LSEENDMetadata metadata;
        metadata.winLength = winLength;
        EXPECT_EQ(metadata.nFFT(), nFFT) << winLength;
    }
    // Chunk 2, subsampling 10 and context 7 give (2 − 1) × 10 + 2 × 7 + 1 = 25 mel frames.
    auto metadata = lseendGeometry(2, 10, 7, 1);
    EXPECT_EQ(metadata.melFrames(), 25);
    // 257 does not divide by 4, and the head dimension is the truncated quotient, 64.
    metadata.nUnits = 257;
    metadata.nHeads = 4;
    EXPECT_EQ(metadata.headDim(), 64);
}

TEST(LSEENDMetadataTest, GeometriesThatCannotDescribeAModelAreRefusedNamingTheKey) {
    struct Case {
        const char* key;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(LSEENDMetadata&);
    };
    // The cases run from zero, negative and non-finite fields, through magnitudes too large to
    // size anything by, to fields that are acceptable alone but contradict each other. The key is
    // the one the message has to mention.
    const Case cases[] = {
        {"chunk_size", [](LSEENDMetadata& m) { m.chunkSize = 0; }},
        {"hop_length", [](LSEENDMetadata& m) { m.hopLength = -160; }},
        {"win_length", [](LSEENDMetadata& m) { m.winLength = 0; }},
        {"subsampling", [](LSEENDMetadata& m) { m.subsampling = 0; }},
        {"n_mels", [](LSEENDMetadata& m) { m.nMels = 0; }},
        {"n_heads", [](LSEENDMetadata& m) { m.nHeads = 0; }},
        {"enc_n_layers", [](LSEENDMetadata& m) { m.encNLayers = 0; }},
        {"dec_n_layers", [](LSEENDMetadata& m) { m.decNLayers = -1; }},
        {"max_speakers", [](LSEENDMetadata& m) { m.maxSpeakers = 0; }},
        {"sample_rate", [](LSEENDMetadata& m) { m.sampleRate = 0; }},
        {"conv_delay", [](LSEENDMetadata& m) { m.convDelay = -1; }},
        {"context_size", [](LSEENDMetadata& m) { m.contextSize = -2; }},
        {"frame_duration_seconds", [](LSEENDMetadata& m) { m.frameDurationSeconds = 0; }},
        {"frame_duration_seconds",
         [](LSEENDMetadata& m) {
             m.frameDurationSeconds = std::numeric_limits<float>::infinity();
         }},
        {"frame_duration_seconds", [](LSEENDMetadata& m) { m.frameDurationSeconds = NAN; }},
        {"n_units", [](LSEENDMetadata& m) { m.nUnits = std::int64_t{1} << 40; }},
        {"chunk_size", [](LSEENDMetadata& m) { m.chunkSize = std::int64_t{1} << 62; }},
        {"hop_length",
         [](LSEENDMetadata& m) { m.hopLength = std::numeric_limits<std::int64_t>::max(); }},
        {"win_length", [](LSEENDMetadata& m) { m.winLength = std::int64_t{1} << 50; }},
        {"max_nspks", [](LSEENDMetadata& m) { m.maxNspks = std::int64_t{1} << 30; }},
        // 88 samples between frames that no 512-sample transform reads.
        {"hop_length",
         [](LSEENDMetadata& m) {
             m.hopLength = 600;
             m.winLength = 400;
         }},
        // Mel windows of (2 − 1) × 10 + 2 × 4 + 1 = 19 frames advancing by 20.
        {"subsampling", [](LSEENDMetadata& m) { m.contextSize = 4; }},
        // 2^24 speaker columns of 16 frames: a gibibyte of output before any audio.
        {"max_speakers",
         [](LSEENDMetadata& m) {
             m.chunkSize = 16;
             m.maxSpeakers = std::int64_t{1} << 24;
         }},
    };
    for (const auto& [key, spoil] : cases) {
        // Each case starts from a fresh valid geometry, so the refusal can come only from what
        // spoil changed.
        auto metadata = lseendGeometry(2, 10, 10, 1);
        spoil(metadata);
        try {
            metadata.validate();
            // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << key;
        } catch (const LSEENDError& error) {
            EXPECT_EQ(error.errorCase(), LSEENDError::Case::initializationFailed);
            EXPECT_THAT(error.what(), ::testing::StartsWith("Model metadata is unusable: "));
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
        }
        // Nothing is allocated for a refused geometry.
        EXPECT_THROW(LSEENDState::zeroed(metadata), LSEENDError) << key;
        // The provider has to check the geometry itself, since a caller may construct it without
        // calling validate() first.
        EXPECT_THROW(LSEENDFeatureProvider{metadata}, LSEENDError) << key;
    }
    // No context and no delay are a geometry, when one output frame is one mel frame.
    EXPECT_NO_THROW(lseendGeometry(2, 1, 0, 0).validate());
    // The longest hop, and the shortest context that keeps the mel window as long as its chunk.
    auto edge = lseendGeometry(2, 10, 10, 1);
    edge.hopLength = edge.nFFT();
    // (2 − 1) × 10 + 2 × 5 + 1 = 21 mel frames cover the 20 by which a chunk advances; a context
    // of 4 gives 19 and is refused above.
    edge.contextSize = 5;
    edge.convDelay = 0;
    edge.maxSpeakers = edge.maxNspks;
    EXPECT_NO_THROW(edge.validate());
    EXPECT_NO_THROW(LSEENDFeatureProvider{edge});
}

TEST(LSEENDStateTest, ArraysAreAlignedZeroedAndCopiedThroughTheirStrides) {
    const auto metadata = LSEENDMetadata::decode(snakeCaseConfig);
    const auto state = LSEENDState::zeroed(metadata);
    // The axes are 4 encoder layers, 1, 4 heads and 64 × 64 per head. The decoder's counterpart
    // below has 6 as its second axis, taken from max_nspks and not from max_speakers, which is 4.
    EXPECT_EQ(state.encRetKv->shape(), (platform::ml::MLShape{4, 1, 4, 64, 64}));
    EXPECT_EQ(state.encRetScale->shape(), (platform::ml::MLShape{4, 1}));
    EXPECT_EQ(state.encConvCache->shape(), (platform::ml::MLShape{4, 1, 15, 256}));
    EXPECT_EQ(state.cnnWindow->shape(), (platform::ml::MLShape{1, 256, 18}));
    EXPECT_EQ(state.decRetKv->shape(), (platform::ml::MLShape{2, 6, 4, 64, 64}));
    EXPECT_EQ(state.decRetScale->shape(), (platform::ml::MLShape{2, 1}));
    // Rows of 18 and of 1 are padded to 32 and 16.
    EXPECT_EQ(state.cnnWindow->strides(), (platform::ml::MLShape{8192, 32, 1}));
    EXPECT_EQ(state.encRetScale->strides(), (platform::ml::MLShape{16, 1}));
    for (const auto& array : state.arrays()) {
        EXPECT_EQ(array->dataType(), platform::ml::MLMultiArrayDataType::float32);
        // Sixteen floats fill 64 bytes, so rounding each row up to a multiple of 16 keeps every
        // row start on the boundary that the base address has.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
        for (const double value : valuesOf(*array)) {
            // ASSERT leaves the test at the first non-zero value instead of reporting thousands of
            // elements.
            ASSERT_EQ(value, 0.0);
        }
    }

    fill(state, 1);
    const auto copy = state.copy();
    fill(copy, 100);
    // Element 17 holds 17 + 1 = 18 in the original and 17 + 100 = 117 in the copy. With a shared
    // buffer both would read 117.
    EXPECT_EQ(valuesOf(*state.cnnWindow)[17], 18.0);
    EXPECT_EQ(valuesOf(*copy.cnnWindow)[17], 117.0);

    // A target laid out differently (packed rows) still receives every element in place.
    LSEENDState packed;
    // Each source is paired with the address of the matching empty slot, so the loop can install
    // an array of the same shape and type there. copy(packed) then has arrays to write into.
    for (auto [source, target] : {std::pair{state.encRetKv, &packed.encRetKv},
                                  {state.encRetScale, &packed.encRetScale},
                                  {state.encConvCache, &packed.encConvCache},
                                  {state.cnnWindow, &packed.cnnWindow},
                                  {state.decRetKv, &packed.decRetKv},
                                  {state.decRetScale, &packed.decRetScale}}) {
        *target = platform::ml::MLMultiArray::make(source->shape(), source->dataType());
    }
    state.copy(packed);
    // The comparison is by logical element. A flat memory copy would differ in cnnWindow from
    // element 18 on, where the source has padding and the packed target already has its second
    // row.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(valuesOf(*packed.arrays()[i]), valuesOf(*state.arrays()[i])) << i;
    }

    state.reset();
    for (const auto& array : state.arrays()) {
        for (const double value : valuesOf(*array)) {
            ASSERT_EQ(value, 0.0);
        }
    }
    // The copy keeps its values, so reset() cleared only the original's buffers.
    EXPECT_EQ(valuesOf(*copy.cnnWindow)[17], 117.0);
}
