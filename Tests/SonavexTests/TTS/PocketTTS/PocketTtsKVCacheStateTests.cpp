// The flow-LM key-value cache record: empty and snapshot states in both forms, deep copies,
// the shared position and the capacity rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "TestSupport/Failures.h"

namespace pocket = sonavex::PocketTtsSynthesizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::PocketTtsVoiceCacheSnapshot;

namespace {

// Floats in one half of a unified cache: 512 positions of 16 × 64 = 1024 floats, 524288 in all.
// The keys fill the first half, so this is also the flat index at which the values begin.
constexpr std::int64_t kvStateSlabFloats = 512 * 1024;

// Runs the action, which must fail with a PocketTTSError of the processingFailed case, and hands
// back the message so that a test can compare the exact text.
std::string processingFailureOf(const auto& action) {
    const auto error = testsupport::failureOf<sonavex::PocketTTSError>(action);
    EXPECT_EQ(error.errorCase(), sonavex::PocketTTSError::Case::processingFailed);
    return error.message();
}

// Layer i stores keys 1000·i + p and values −(1000·i + p) for float p of the layer's cache.
PocketTtsVoiceCacheSnapshot kvStateSnapshot(std::int64_t layers, std::int64_t seqLen) {
    // The floats lie packed: all keys of the layer's seqLen positions, then all values, with no
    // padding up to the model's 512 positions. A seqLen of 0 gives layers with empty caches.
    PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = seqLen;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        PocketTtsVoiceCacheSnapshot::LayerCache stored;
        const std::int64_t slab = seqLen * 1024;
        for (std::int64_t i = 0; i < slab; ++i) {
            // The pattern repeats after 997 floats while a position holds 1024, so each position
            // starts 27 further along: position 0 begins with 0, position 1 with 27. A copy that
            // slips by a whole position therefore shows. The numbers stay small enough for a float
            // to hold them exactly.
            stored.cache.push_back(static_cast<float>(1000 * layer + i % 997));
        }
        for (std::int64_t i = 0; i < slab; ++i) {
            stored.cache.push_back(-static_cast<float>(1000 * layer + i % 997));
        }
        // Each layer gets its own offset, 126 and 125 for two layers of 126, so a test can tell
        // which layer a counter came from. Such counters disagree, so these states are read
        // counter by counter and not through kvCachePosition.
        stored.offset = seqLen - layer;
        snapshot.layers.push_back(std::move(stored));
    }
    return snapshot;
}

// One position counter as the model keeps it, a float32 array of shape {1}. It takes a double so
// that tests can put fractions, NaN and infinity into it.
pocket::KVCacheState::Array kvStateCounter(double value) {
    auto counter = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    counter->setValue(0, value);
    return counter;
}

}  // namespace

TEST(PocketTtsKVCacheState, EmptyStatesHaveZeroedCachesOfTheirFormAndCountersAtZero) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "unified");
        const pocket::KVCacheState state = pocket::emptyKVCacheState(3, split);
        ASSERT_EQ(state.caches.size(), 3U);
        ASSERT_EQ(state.positions.size(), 3U);
        ASSERT_EQ(state.vCaches.has_value(), split);
        // The unified form has a leading axis of 2 for keys and values. The split form drops that
        // axis and keeps the values in vCaches, in arrays of the same shape as the keys.
        const MLShape expected = split ? MLShape{1, 512, 16, 64} : MLShape{2, 1, 512, 16, 64};
        for (std::size_t layer = 0; layer < 3; ++layer) {
            EXPECT_EQ(state.caches[layer]->shape(), expected);
            EXPECT_EQ(state.caches[layer]->dataType(), MLMultiArrayDataType::float32);
            // In the unified form the last element lies in the values half, at index 1048575, and
            // in the split form it is the last key float, at index 524287.
            EXPECT_EQ(state.caches[layer]->value(state.caches[layer]->count() - 1), 0.0);
            EXPECT_EQ(state.positions[layer]->shape(), MLShape{1});
            if (split) {
                EXPECT_EQ((*state.vCaches)[layer]->shape(), expected);
            }
        }
        EXPECT_EQ(pocket::kvCachePosition(state), 0);
    }
}

TEST(PocketTtsKVCacheState, SnapshotPutsKeysInSlabZeroValuesInSlabOneAndOffsetsInCounters) {
    const PocketTtsVoiceCacheSnapshot snapshot = kvStateSnapshot(2, 126);
    // 2 halves × 126 positions × 1024 floats = 258048.
    ASSERT_EQ(snapshot.layers[0].cache.size(), 258048U);

    const pocket::KVCacheState unified = pocket::kvCacheStateFromSnapshot(snapshot, 2, false);
    const MLMultiArray& cache1 = *unified.caches[1];
    EXPECT_EQ(cache1.value(0), 1000.0);
    // The last key float of the snapshot, index 129023, holds 1000 + 129023 % 997 = 1410.
    EXPECT_EQ(cache1.value(126 * 1024 - 1), 1000.0 + (126 * 1024 - 1) % 997);
    // Index 129024 is the first float past the 126 filled positions. The snapshot has its first
    // value there, so a flat copy of the whole buffer would fail here and at the start of the
    // second slab.
    EXPECT_EQ(cache1.value(126 * 1024), 0.0);
    EXPECT_EQ(cache1.value(kvStateSlabFloats), -1000.0);
    EXPECT_EQ(cache1.value(kvStateSlabFloats + 126 * 1024), 0.0);
    // The counters take each layer's own offset, 126 − 0 and 126 − 1, and not the snapshot's
    // cacheSeqLen.
    EXPECT_EQ(unified.positions[0]->value(0), 126.0);
    EXPECT_EQ(unified.positions[1]->value(0), 125.0);

    const pocket::KVCacheState split = pocket::kvCacheStateFromSnapshot(snapshot, 2, true);
    // In the split form both arrays start at index 0, so the same index gives a key in one and its
    // negated value in the other.
    EXPECT_EQ(split.caches[1]->value(5), 1005.0);
    EXPECT_EQ((*split.vCaches)[1]->value(5), -1005.0);
    EXPECT_EQ((*split.vCaches)[1]->value(126 * 1024), 0.0);
}

TEST(PocketTtsKVCacheState, SnapshotsThatDoNotFitTheModelFailWithTheirMessages) {
    PocketTtsVoiceCacheSnapshot longer = kvStateSnapshot(2, 126);
    // One float too many and, below, one too few: the size must match exactly in both directions.
    // Layer 1 is changed and layer 0 left whole, so the message has to name the right layer.
    longer.layers[1].cache.push_back(0.0F);
    PocketTtsVoiceCacheSnapshot shorter = kvStateSnapshot(2, 126);
    shorter.layers[1].cache.pop_back();
    // The layers are empty although the snapshot claims 513 positions, so their float counts are
    // wrong as well. Expecting the capacity message fixes the order of the checks: length first,
    // then the layers.
    PocketTtsVoiceCacheSnapshot tooLong = kvStateSnapshot(2, 0);
    tooLong.cacheSeqLen = 513;
    struct Case {
        // Points to the snapshots declared around the table, which must outlive it. This avoids
        // copying two layers of 258048 floats for each row.
        const PocketTtsVoiceCacheSnapshot* snapshot;
        std::int64_t layers;
        std::string message;
    };
    const PocketTtsVoiceCacheSnapshot fitting = kvStateSnapshot(2, 126);
    const std::vector<Case> cases = {
        {&fitting, 3, "voice snapshot layer count 2 != model layer count 3"},
        {&tooLong, 2, "voice snapshot seqLen 513 exceeds model capacity 512"},
        {&longer, 2, "voice snapshot layer 1 has 258049 floats, expected 258048"},
        {&shorter, 2, "voice snapshot layer 1 has 258047 floats, expected 258048"},
    };
    for (const Case& c : cases) {
        for (const bool split : {false, true}) {
            EXPECT_EQ(processingFailureOf(
                          [&] { pocket::kvCacheStateFromSnapshot(*c.snapshot, c.layers, split); }),
                      c.message);
        }
    }
}

TEST(PocketTtsKVCacheState, RecordCopiesShareArraysWhileClonesCopyEveryElementType) {
    pocket::KVCacheState state = pocket::emptyKVCacheState(2, true);
    // Layer 0 gets float16 keys beside float32 arrays elsewhere, to show that a clone keeps each
    // array's own element type. The value 1.5 is exact in both types.
    state.caches[0] = MLMultiArray::make({1, 512, 16, 64}, MLMultiArrayDataType::float16);
    state.caches[0]->setValue(7, 1.5);
    (*state.vCaches)[1]->setValue(9, -2.0);
    // Both counters must be set alike, because kvCachePosition refuses layers that disagree and is
    // asked for the clone's position below.
    state.positions[0]->setValue(0, 4.0);
    state.positions[1]->setValue(0, 4.0);

    const pocket::KVCacheState shared = state;
    // Compares the handles and not the contents: copying the record leaves both records on the
    // same arrays, so a write through one shows in the other.
    EXPECT_EQ(shared.caches[0], state.caches[0]);

    const pocket::KVCacheState clone = pocket::cloneKVCacheState(state);
    EXPECT_NE(clone.caches[0], state.caches[0]);
    EXPECT_EQ(clone.caches[0]->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(clone.caches[0]->value(7), 1.5);
    EXPECT_EQ((*clone.vCaches)[1]->value(9), -2.0);
    EXPECT_EQ(pocket::kvCachePosition(clone), 4);

    // These writes go to the source after cloning. The clone must still show 1.5 and 4, which
    // holds only if caches and counters both have storage of their own.
    state.caches[0]->setValue(7, 3.0);
    state.positions[0]->setValue(0, 5.0);
    EXPECT_EQ(clone.caches[0]->value(7), 1.5);
    EXPECT_EQ(clone.positions[0]->value(0), 4.0);
}

TEST(PocketTtsKVCacheState, CopiesIntoAStateReuseItsArraysWhereTheyFitAndReplaceTheRest) {
    pocket::KVCacheState voice = pocket::emptyKVCacheState(2, true);
    voice.caches[1]->setValue(11, 0.5);
    // Starts without any arrays, so the first copy has to create them all.
    pocket::KVCacheState copy;
    pocket::copyKVCacheState(voice, copy);
    // Keeps hold of the array so that the second copy can be shown to write into this very one.
    const auto firstKeys = copy.caches[1];
    EXPECT_NE(firstKeys, voice.caches[1]);
    EXPECT_EQ(firstKeys->value(11), 0.5);

    // What a chunk wrote into the copy goes; the copy keeps its arrays and the voice is untouched.
    copy.caches[1]->setValue(11, 9.0);
    (*copy.vCaches)[0]->setValue(3, 9.0);
    // Only the first counter moves to 40. The position read after the next copy is 0 only if this
    // counter is written back too; otherwise the layers would disagree and the read would fail.
    copy.positions[0]->setValue(0, 40.0);
    pocket::copyKVCacheState(voice, copy);
    EXPECT_EQ(copy.caches[1], firstKeys);
    EXPECT_EQ(copy.caches[1]->value(11), 0.5);
    EXPECT_EQ((*copy.vCaches)[0]->value(3), 0.0);
    EXPECT_EQ(pocket::kvCachePosition(copy), 0);
    EXPECT_EQ(voice.caches[1]->value(11), 0.5);

    // Another form or element type gets arrays of its own.
    pocket::KVCacheState unified = pocket::emptyKVCacheState(3, false);
    // The source now differs from the copy in form, layer count and, for layer 0, element type.
    // The copy must drop vCaches, grow from 2 to 3 layers in caches and positions, and replace
    // arrays that no longer fit.
    unified.caches[0] = MLMultiArray::make({2, 1, 512, 16, 64}, MLMultiArrayDataType::float16);
    unified.caches[0]->setValue(5, 2.0);
    pocket::copyKVCacheState(unified, copy);
    EXPECT_FALSE(copy.vCaches);
    ASSERT_EQ(copy.caches.size(), 3U);
    EXPECT_EQ(copy.caches[0]->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(copy.caches[0]->shape(), (MLShape{2, 1, 512, 16, 64}));
    EXPECT_EQ(copy.caches[0]->value(5), 2.0);
    EXPECT_EQ(copy.positions.size(), 3U);
}

TEST(PocketTtsKVCacheState, PositionNeedsCountersThatAgree) {
    pocket::KVCacheState state;
    // A state without counters is an error and is not taken for position 0, which would look like
    // an empty cache.
    EXPECT_EQ(processingFailureOf([&] { pocket::kvCachePosition(state); }),
              "PocketTTS KV cache state has no position counters");

    // Both counters are cut to whole numbers before they are compared, so 10.7 and 10.2 agree on
    // 10. Rounding would give 11 and 10 and a failure.
    state.positions = {kvStateCounter(10.7), kvStateCounter(10.2)};
    EXPECT_EQ(pocket::kvCachePosition(state), 10);

    state.positions = {kvStateCounter(10), kvStateCounter(11)};
    EXPECT_EQ(processingFailureOf([&] { pocket::kvCachePosition(state); }),
              "PocketTTS KV cache layer positions are inconsistent");
}

TEST(PocketTtsKVCacheState, CountersThatAreNotNumbersNeverPassTheCapacityCheck) {
    pocket::KVCacheState state;
    // NaN and infinity have no integer counterpart. Reading the position does not throw for them;
    // it must yield a number outside 0 to 512, so that the capacity check refuses it even when no
    // further position is asked for.
    state.positions = {kvStateCounter(std::numeric_limits<double>::quiet_NaN())};
    const std::int64_t position = pocket::kvCachePosition(state);
    EXPECT_FALSE(
        processingFailureOf([&] { pocket::validateKVCacheCapacity(position, 0); }).empty());

    state.positions = {kvStateCounter(std::numeric_limits<double>::infinity())};
    const std::int64_t infinite = pocket::kvCachePosition(state);
    EXPECT_FALSE(
        processingFailureOf([&] { pocket::validateKVCacheCapacity(infinite, 0); }).empty());
}

TEST(PocketTtsKVCacheState, CapacityAllowsUpToFiveHundredTwelvePositions) {
    EXPECT_NO_THROW(pocket::validateKVCacheCapacity(0, 512));
    // A full cache is valid as long as nothing more is requested.
    EXPECT_NO_THROW(pocket::validateKVCacheCapacity(512, 0));
    struct Case {
        std::int64_t position;
        std::int64_t additional;
    };
    // The rows step just over each bound: a sum of 513 reached in three ways, a negative position
    // and a negative request. In the last row a plain sum of position and request would overflow a
    // signed 64-bit integer, which is undefined, yet the refusal must still report both numbers
    // unchanged.
    const std::vector<Case> refused = {{0, 513}, {512, 1},
                                       {513, 0}, {-1, 0},
                                       {0, -1},  {1, std::numeric_limits<std::int64_t>::max()}};
    for (const Case& c : refused) {
        EXPECT_EQ(
            processingFailureOf([&] { pocket::validateKVCacheCapacity(c.position, c.additional); }),
            "PocketTTS KV cache capacity exceeded: position " + std::to_string(c.position) +
                ", requested " + std::to_string(c.additional) +
                " additional position(s), capacity 512");
    }
}
