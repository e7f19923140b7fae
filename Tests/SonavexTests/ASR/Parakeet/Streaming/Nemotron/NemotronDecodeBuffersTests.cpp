// The multilingual transducer's tensor moves: the mel cache put in front of a chunk and cut
// from it, encoder frames and projected frames taken out or filled into step buffers, the
// decoder's first step; sources of any layout read alike, and shapes that cannot be read
// refused before anything is written.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/MultiArrayValues.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using testsupport::valuesOf;
namespace buffers = sonavex::NemotronDecodeBuffers;

// Element (0, i, j) of every source here; never 0, so a column left empty shows.
float valueAt(std::int64_t i, std::int64_t j) {
    // Row and column can be read back from a value, as in 202 for (2, 1), so a failed comparison
    // tells which element was taken. Values stay distinct while j is below 100.
    return static_cast<float>(100 * i + j + 1);
}

// A [1, rows, columns] float32 array of valueAt, laid out with the given strides (padding
// between rows, or another order in memory) over storage the array owns.
std::shared_ptr<MLMultiArray> source(std::int64_t rows, std::int64_t columns, MLShape strides = {},
                                     MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    const MLShape shape = {1, rows, columns};
    std::shared_ptr<MLMultiArray> array;
    if (strides.empty()) {
        array = MLMultiArray::make(shape, type);
    } else {
        // The storage is zeroed and allocated as floats whatever `type` says, so strides go with
        // float32 here; the float16 source passes none and takes the other branch. Gaps between
        // rows hold 0, a value valueAt never gives, so a read that ignores the strides shows up.
        const auto elements = platform::ml::storageElementCount(shape, strides) + 1;
        array =
            MLMultiArray::wrapping(new float[static_cast<std::size_t>(elements)](), shape, type,
                                   strides, [](void* data) { delete[] static_cast<float*>(data); });
    }
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < columns; ++j) {
            // Writing by index lets the array apply its own strides, so equal indices hold equal
            // values in every layout.
            array->setValue(MLShape{0, i, j}, valueAt(i, j));
        }
    }
    return array;
}

// The expected [1, bins, width] mel input: column c holds `frameAt(c)`'s frame of valueAt, or 0
// for a negative frame.
std::vector<float> melColumns(std::int64_t bins, std::int64_t width,
                              const std::function<std::int64_t(std::int64_t)>& frameAt) {
    // The result is in row-major order, all columns of bin 0 and then those of bin 1, to match the
    // order in which valuesOf is compared.
    std::vector<float> result;
    for (std::int64_t bin = 0; bin < bins; ++bin) {
        for (std::int64_t column = 0; column < width; ++column) {
            const auto frame = frameAt(column);
            result.push_back(frame < 0 ? 0.0f : valueAt(bin, frame));
        }
    }
    return result;
}

// Two mel bins, a cache of 3 frames, an input of 7 frames: 4 chunk frames fit.
constexpr std::int64_t bins = 2;
constexpr std::int64_t cacheFrames = 3;
// The chunk starts at column 3 whether or not a cache is given, which leaves columns 3 to 6 for
// it.
constexpr std::int64_t totalFrames = 7;

// Cache and chunk are both filled by valueAt, so frame 0 of either holds the same values. In the
// expected columns a full cache reads 0 1 2 0 1 2 3, and a cache of two frames reads 0 1, an empty
// column, then 0 1 2 3.
TEST(NemotronDecodeBuffers, TheMelCacheGoesFirstAndTheChunkFromColumnPreEncodeCache) {
    struct Case {
        const char* name;
        std::int64_t cached;  // frames of the cache, -1 for none
        std::int64_t chunkFrames;
        std::function<std::int64_t(std::int64_t)> frameAt;
    };
    const Case cases[] = {
        {"no cache", -1, 4, [](std::int64_t c) { return c < 3 ? -1 : c - 3; }},
        {"full cache", 3, 4, [](std::int64_t c) { return c < 3 ? c : c - 3; }},
        // A short cache fills the first columns; the gap before the chunk stays 0.
        {"short cache", 2, 4, [](std::int64_t c) { return c < 2   ? c
                                                          : c < 3 ? -1
                                                                  : c - 3; }},
        // A longer chunk's last frame is left out; a shorter one leaves the end 0.
        {"long chunk", -1, 5, [](std::int64_t c) { return c < 3 ? -1 : c - 3; }},
        {"short chunk", -1, 2, [](std::int64_t c) { return c < 3 || c >= 5 ? -1 : c - 3; }},
    };
    for (const auto& c : cases) {
        // A null cache stands for the first chunk of a stream, before anything has been kept; its
        // three columns are expected to be 0.
        const auto cache = c.cached < 0 ? nullptr : source(bins, c.cached);
        const auto input = buffers::prependMelCache(cache, source(bins, c.chunkFrames), totalFrames,
                                                    bins, cacheFrames);
        EXPECT_EQ(input->shape(), (MLShape{1, bins, totalFrames})) << c.name;
        EXPECT_EQ(valuesOf<float>(*input), melColumns(bins, totalFrames, c.frameAt)) << c.name;
    }
}

TEST(NemotronDecodeBuffers, TheNextCacheIsTheChunksLastFramesEvenThoseLeftOutOfTheInput) {
    // Each pair is the chunk's frame count and the first frame kept. Of 5 frames the last three, 2
    // to 4, are kept; a chunk of 3 is kept whole.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{5, 2}, {3, 0}, {2, 0}, {0, 0}};
    for (const auto& [frames, first] : cases) {
        const auto cache = buffers::extractMelCache(source(bins, frames), bins, cacheFrames);
        // A chunk shorter than the cache gives a shorter cache, not a padded one: 2 frames give
        // [1, 2, 2] and none give [1, 2, 0]. prependMelCache has to accept such a cache, which the
        // "short cache" case above covers.
        const auto kept = std::min(frames, cacheFrames);
        EXPECT_EQ(cache->shape(), (MLShape{1, bins, kept})) << frames;
        EXPECT_EQ(valuesOf<float>(*cache),
                  melColumns(bins, kept, [&](std::int64_t c) { return first + c; }))
            << frames;
    }
}

TEST(NemotronDecodeBuffers, StridedAndHalfPrecisionSourcesGiveTheValuesOfContiguousOnes) {
    // The largest value is valueAt(3, 2) = 303, and half precision holds whole numbers exactly up
    // to 2048, so the float16 source can be compared without a tolerance.
    constexpr std::int64_t rows = 4;
    constexpr std::int64_t columns = 3;
    // Rows padded apart, and the two dimensions swapped in memory.
    const std::vector<std::shared_ptr<MLMultiArray>> sources = {
        source(rows, columns),
        source(rows, columns, {64, 5, 1}),
        source(rows, columns, {64, 1, rows}),
        source(rows, columns, {}, MLMultiArrayDataType::float16),
    };
    // These two buffers are reused for every source and frame, as a decode loop would do, so a
    // fill that left an element alone would show the previous frame's value.
    auto encoderBuffer = MLMultiArray::make({1, rows, 1}, MLMultiArrayDataType::float32);
    auto projBuffer = MLMultiArray::make({1, 1, columns}, MLMultiArrayDataType::float32);
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const auto& array = sources[index];
        // Read as "encoded" the array is [1, features, T], so frame t is column t and its values
        // lie one row stride apart in memory.
        for (std::int64_t t = 0; t < columns; ++t) {
            std::vector<float> column;
            for (std::int64_t i = 0; i < rows; ++i) {
                column.push_back(valueAt(i, t));
            }
            const auto step = buffers::extractEncoderStep(array, t);
            EXPECT_EQ(step->shape(), (MLShape{1, rows, 1}));
            EXPECT_EQ(valuesOf<float>(*step), column) << index;
            buffers::fillEncoderStep(*encoderBuffer, array, t);
            EXPECT_EQ(valuesOf<float>(*encoderBuffer), column) << index;
        }
        // The same array read as "encoder_proj" [1, T, P]: frame t is row t.
        for (std::int64_t t = 0; t < rows; ++t) {
            const std::vector<float> row = {valueAt(t, 0), valueAt(t, 1), valueAt(t, 2)};
            const auto step = buffers::extractEncoderProjStep(array, t);
            EXPECT_EQ(step->shape(), (MLShape{1, 1, columns}));
            EXPECT_EQ(valuesOf<float>(*step), row) << index;
            buffers::fillEncoderProjStep(*projBuffer, array, t);
            EXPECT_EQ(valuesOf<float>(*projBuffer), row) << index;
        }
        // Only step 0 of the decoder output is taken, which is column 0 of the array: 1, 101, 201,
        // 301.
        const auto slice = buffers::sliceDecoderOutput(array);
        EXPECT_EQ(valuesOf<float>(*slice),
                  (std::vector<float>{valueAt(0, 0), valueAt(1, 0), valueAt(2, 0), valueAt(3, 0)}));
        auto decoderBuffer = MLMultiArray::make({1, rows, 1}, MLMultiArrayDataType::float32);
        buffers::fillDecoderStep(*decoderBuffer, array);
        EXPECT_EQ(valuesOf<float>(*decoderBuffer), valuesOf<float>(*slice));
        // With room for one cached frame and no cache, column 0 stays 0 and the three frames move
        // to columns 1 to 3. Here c - 1 is -1 for column 0, which melColumns turns into 0.
        const auto input = buffers::prependMelCache(nullptr, array, columns + 1, rows, 1);
        EXPECT_EQ(valuesOf<float>(*input),
                  melColumns(rows, columns + 1, [](std::int64_t c) { return c - 1; }))
            << index;
    }
}

TEST(NemotronDecodeBuffers, AShortSourceFillsOnlyTheFirstElementsOfALargerBuffer) {
    auto buffer = MLMultiArray::make({1, 6, 1}, MLMultiArrayDataType::float32);
    // The first fill puts 1 to 501 into all six elements. The second source has four values, equal
    // to the first four already there, so the result turns on elements 4 and 5: they keep 401 and
    // 501, and the fill neither clears them nor rejects the larger buffer.
    buffers::fillEncoderStep(*buffer, source(6, 1), 0);
    buffers::fillEncoderStep(*buffer, source(4, 1), 0);
    EXPECT_EQ(valuesOf<float>(*buffer), (std::vector<float>{1, 101, 201, 301, 401, 501}));
}

TEST(NemotronDecodeBuffers, ShapesThatCannotBeReadAreRefusedBeforeAnythingIsWritten) {
    const auto encoded = source(8, 3);
    auto buffer = MLMultiArray::make({1, 8, 1}, MLMultiArrayDataType::float32);
    auto small = MLMultiArray::make({1, 4, 1}, MLMultiArrayDataType::float32);
    auto integers = MLMultiArray::make({1, 8, 1}, MLMultiArrayDataType::int32);
    // Eight values with a stride of 2 sit at offsets 0 to 14, so the storage needs at least 15
    // floats. The shape and type are right and only the gaps make this buffer unfit, since a step
    // buffer has to be contiguous.
    std::vector<float> paddedStorage(16);
    auto padded = MLMultiArray::wrapping(paddedStorage.data(), {1, 8, 1},
                                         MLMultiArrayDataType::float32, {16, 2, 1});
    // Marks the float buffers with -7, which no source contains, so that a partial write before a
    // refusal is seen by the last loop.
    for (auto* target : {buffer.get(), small.get(), padded.get()}) {
        for (std::int64_t i = 0; i < target->count(); ++i) {
            target->setValue(i, -7);
        }
    }
    const auto rank2 = MLMultiArray::make({8, 3}, MLMultiArrayDataType::float32);
    const auto batch2 = MLMultiArray::make({2, 8, 3}, MLMultiArrayDataType::float32);
    const auto intOutput = MLMultiArray::make({1, 8, 3}, MLMultiArrayDataType::int32);
    const auto noSteps = MLMultiArray::make({1, 8, 0}, MLMultiArrayDataType::float32);
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // The lambdas capture the arrays by reference and run only in the loop below, while those
    // arrays are still alive. Most cases break one rule alone, so the message names the check that
    // refused them.
    const Case cases[] = {
        {"encoded has the shape [8, 3], not [1, _, _]",
         [&] { buffers::extractEncoderStep(rank2, 0); }},
        {"encoded has the shape [2, 8, 3], not [1, _, _]",
         [&] { buffers::fillEncoderStep(*buffer, batch2, 0); }},
        {"Frame 3 lies outside the 3 frames of encoded",
         [&] { buffers::fillEncoderStep(*buffer, encoded, 3); }},
        {"Frame -1 lies outside the 3 frames of encoded",
         [&] { buffers::extractEncoderStep(encoded, -1); }},
        {"The step buffer [1, 4, 1] cannot take the 8 values of one frame of encoded",
         [&] { buffers::fillEncoderStep(*small, encoded, 0); }},
        {"The step buffer [1, 8, 1] cannot take the 8 values of one frame of encoded",
         [&] { buffers::fillEncoderStep(*integers, encoded, 0); }},
        {"The step buffer [1, 8, 1] cannot take the 8 values of one frame of encoded",
         [&] { buffers::fillEncoderStep(*padded, encoded, 0); }},
        {"The step buffer [1, 4, 1] cannot take the 8 values of one frame of encoder_proj",
         [&] { buffers::fillEncoderProjStep(*small, source(3, 8), 2); }},
        {"Frame 3 lies outside the 3 frames of encoder_proj",
         [&] { buffers::fillEncoderProjStep(*buffer, source(3, 8), 3); }},
        {"Model output encoded holds int32 (131104) elements, not floats",
         [&] { buffers::fillEncoderStep(*buffer, intOutput, 0); }},
        {"Missing model output: encoder_proj",
         [&] { buffers::extractEncoderProjStep(nullptr, 0); }},
        {"decoder_out has the shape [8, 3], not [1, _, _]",
         [&] { buffers::sliceDecoderOutput(rank2); }},
        {"Frame 0 lies outside the 0 frames of decoder_out",
         [&] { buffers::sliceDecoderOutput(noSteps); }},
        {"mel has 3 mel bins, not 2",
         [&] { buffers::prependMelCache(nullptr, source(3, 4), totalFrames, bins, cacheFrames); }},
        {"mel has 3 mel bins, not 2", [&] { buffers::extractMelCache(source(3, 4), bins, 3); }},
        {"mel cache has 1 mel bins, not 2",
         [&] {
             buffers::prependMelCache(source(1, 2), source(2, 4), totalFrames, bins, cacheFrames);
         }},
        {"mel cache has 4 frames, more than the pre-encode cache of 3",
         [&] {
             buffers::prependMelCache(source(2, 4), source(2, 4), totalFrames, bins, cacheFrames);
         }},
        {"A mel input of 2 frames cannot hold a pre-encode cache of 3",
         [&] { buffers::prependMelCache(nullptr, source(2, 4), 2, bins, cacheFrames); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const sonavex::ASRError& error) {
            // The wording is compared in full. detail() comes without the "ASR processing failed:
            // " prefix that what() puts in front.
            EXPECT_EQ(error.detail(), c.message);
        }
    }
    // Every refused call has run by now, so one comparison covers them all. valuesOf follows the
    // strides, so for the padded buffer it compares the eight elements and not the gaps.
    for (auto* target : {buffer.get(), small.get(), padded.get()}) {
        EXPECT_EQ(valuesOf<float>(*target),
                  std::vector<float>(static_cast<std::size_t>(target->count()), -7));
    }
}

}  // namespace
