/*
 * Checks the memory behind a model's state: buffers start zeroed, are aligned and contiguous, do
 * not overlap, and stay usable while an array for them is held. A state is built from a map of
 * descriptions, and multiArray looks up a buffer by name and gives access to the state's own
 * memory. The tests write and compare raw bytes instead of elements, so an overlap of a single
 * byte shows.
 */
#include "Platform/ML/MLState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::MLState;

namespace {

// Compares raw bytes, so one check works for every element type. A count of zero passes.
bool allBytesAre(const void* data, std::size_t count, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + count, [value](unsigned char byte) { return byte == value; });
}

}  // namespace

// A state's buffers, whether a few bytes in all or megabytes of caches that share one stretch
// of memory: each zero-filled, of its own shape and type, and none reaching into another.
TEST(MLStateTest, EachBufferIsZeroFilledAndKeepsToItsOwnStorage) {
    struct BufferCase {
        const char* name;
        MLMultiArrayDataType type;
        MLShape shape;
    };
    // The second state mixes buffers of 4 and 28 bytes with others of 384384 and 640320 bytes, so
    // laying them end to end without gaps would break the 16-byte alignment checked below.
    const std::vector<std::vector<BufferCase>> states = {
        {{"calls", MLMultiArrayDataType::float32, {1}},
         {"keys", MLMultiArrayDataType::float16, {2, 3, 5}}},
        {{"kv_k_0", MLMultiArrayDataType::float16, {1, 3, 1001, 64}},
         {"calls", MLMultiArrayDataType::float32, {1}},
         {"kv_v_0", MLMultiArrayDataType::float16, {1, 3, 1001, 64}},
         {"offsets", MLMultiArrayDataType::int32, {7}},
         {"mel", MLMultiArrayDataType::float32, {80, 2001}}},
    };
    for (const auto& buffers : states) {
        std::map<std::string, MLFeatureDescription> descriptions;
        for (const auto& buffer : buffers) {
            descriptions.emplace(
                buffer.name, MLFeatureDescription::state(buffer.name, buffer.type, buffer.shape));
        }
        const auto state = std::make_unique<MLState>(descriptions);
        SCOPED_TRACE(std::to_string(buffers.size()) + " buffers");
        unsigned char mark = 0;
        for (const auto& buffer : buffers) {
            const auto array = state->multiArray(buffer.name);
            EXPECT_EQ(array->shape(), buffer.shape) << buffer.name;
            EXPECT_EQ(array->dataType(), buffer.type) << buffer.name;
            EXPECT_TRUE(array->isContiguous()) << buffer.name;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 16, 0u)
                << buffer.name;
            // Earlier buffers already carry non-zero marks at this point, so this also catches a
            // buffer that overlaps one before it.
            EXPECT_TRUE(allBytesAre(array->dataPointer(), array->storageByteCount(), 0))
                << buffer.name;
            // Incrementing first makes the marks 1, 2, 3 and so on, distinct from each other and
            // from the zero fill.
            std::memset(array->dataPointer(), ++mark, array->storageByteCount());
        }
        // Every buffer still holds what was written to it last, after those written later.
        mark = 0;
        for (const auto& buffer : buffers) {
            const auto array = state->multiArray(buffer.name);
            EXPECT_TRUE(allBytesAre(array->dataPointer(), array->storageByteCount(), ++mark))
                << buffer.name;
        }
    }
}

TEST(MLStateTest, ABufferOutlivesTheStateThatMadeIt) {
    const std::map<std::string, MLFeatureDescription> descriptions = {
        {"kv_k_0",
         MLFeatureDescription::state("kv_k_0", MLMultiArrayDataType::float16, {1, 12, 1536, 64})},
        {"kv_v_0",
         MLFeatureDescription::state("kv_v_0", MLMultiArrayDataType::float16, {1, 12, 1536, 64})},
    };
    auto state = std::make_unique<MLState>(descriptions);
    // Taken before the state goes away; afterwards this pointer is the test's only hold on the
    // memory.
    const auto keys = state->multiArray("kv_k_0");
    state.reset();
    // Touches all 2359296 bytes, 12 * 1536 * 64 elements of 2 bytes, so the whole buffer must
    // still be there and not just its start.
    std::memset(keys->dataPointer(), 7, keys->storageByteCount());
    EXPECT_TRUE(allBytesAre(keys->dataPointer(), keys->storageByteCount(), 7));
}
