// The conditioning prefill on conditioner stand-ins that record each row's first value at its
// cache position: voice then text on the token and the batched paths, both cache forms, the
// checks that come before any model call, and the adoption of model outputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;
namespace ml = platform::ml;
using sonavex::PocketTtsLayerKeys;
using sonavex::PocketTtsVoiceData;
using ::testing::ElementsAre;

// Rows of 1024 floats whose first values are first, first + 1, ...
std::vector<float> conditioningRowsFrom(float first, std::int64_t rows) {
    // The filler 0.5 equals none of the whole numbers the tests put first in a row, so a read that
    // is off by one float shows up as 0.5.
    std::vector<float> flat(static_cast<std::size_t>(rows) * 1024, 0.5F);
    for (std::int64_t row = 0; row < rows; ++row) {
        flat[row * 1024] = first + static_cast<float>(row);
    }
    return flat;
}

std::vector<std::vector<float>> conditioningTextRows(std::int64_t rows) {
    std::vector<std::vector<float>> text;
    for (std::int64_t row = 0; row < rows; ++row) {
        // One vector per token, numbered from 1000. With the bos row at -7 and voice frames from
        // 1, each source has its own range, so a recorded value tells which row landed at a
        // position.
        text.push_back(conditioningRowsFrom(1000.0F + static_cast<float>(row), 1));
    }
    return text;
}

PocketTtsVoiceData promptVoice(std::int64_t frames) {
    // The stated length matches the rows, and the empty third member means there is no cache
    // snapshot. With 0 frames the prompt is empty.
    return {conditioningRowsFrom(1.0F, frames), frames, std::nullopt};
}

PocketTtsLayerKeys unifiedConditionerKeys(std::int64_t layers) {
    PocketTtsLayerKeys keys;
    for (std::int64_t i = 0; i < layers; ++i) {
        // Cache outputs carry odd numbers while positions count plainly: layer 0 has new_cache_1
        // and new_pos_0, layer 1 has new_cache_3 and new_pos_1. The index in both vectors is the
        // layer.
        keys.cacheKeys.push_back("new_cache_" + std::to_string(2 * i + 1));
        keys.positionKeys.push_back("new_pos_" + std::to_string(i));
    }
    return keys;
}

class PocketTtsConditioningTest : public ::testing::Test {
  protected:
    testsupport::pocket::RecordingConditioner conditioner(bool split) {
        // The counter gives each model its own name, because a test may build several in the one
        // folder. The 2 is the layer count, which the keys passed to the prefill have to match.
        return testsupport::pocket::recordingConditioner(
            folder_.path(), "pocket-conditioning-" + std::to_string(++models_), 2, split);
    }

    static std::string failureOf(const std::function<void()>& action) {
        const auto error = testsupport::failureOf<sonavex::PocketTTSError>(action);
        // Checking the error case here lets the callers compare the message alone.
        EXPECT_EQ(error.errorCase(), sonavex::PocketTTSError::Case::processingFailed);
        return error.message();
    }

    // The first value recorded at each cache position of layer 1, up to `positions`.
    static std::vector<float> recorded(const pocket::KVCacheState& state, std::int64_t positions) {
        std::vector<float> values;
        for (std::int64_t p = 0; p < positions; ++p) {
            // A position holds 1024 floats (16 by 64), so position p starts at p * 1024. Reading
            // layer 1 needs a state of at least two layers.
            values.push_back(static_cast<float>(state.caches[1]->value(p * 1024)));
        }
        return values;
    }

    testsupport::TemporaryDirectory folder_;
    int models_ = 0;
    const std::optional<std::vector<float>> bos_ = conditioningRowsFrom(-7.0F, 1);
};

TEST_F(PocketTtsConditioningTest, VoiceThenTextEndAtTheSamePositionOnBothPaths) {
    std::vector<float> expected = {-7.0F};
    for (int frame = 1; frame <= 125; ++frame) {
        expected.push_back(static_cast<float>(frame));
    }
    for (int token = 0; token < 20; ++token) {
        expected.push_back(1000.0F + static_cast<float>(token));
    }
    // Position 146 is one past the 1 + 125 + 20 rows and has to keep its zero. Any other value
    // there means that a row was written too far.
    expected.push_back(0.0F);

    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "batched" : "token by token");
        const auto model = conditioner(false);
        const PocketTtsLayerKeys keys = unifiedConditionerKeys(2);
        const platform::log::ScopedLogCapture log;
        const pocket::KVCacheState state =
            pocket::prefillKVCache(promptVoice(125), conditioningTextRows(20), bos_, *model.model,
                                   keys, {model.model.get(), &keys, fast});
        EXPECT_EQ(log.messages("PocketTtsSynthesizer"),
                  std::vector<std::string>{"KV cache prefilled to position 146"});
        EXPECT_EQ(pocket::kvCachePosition(state), 146);
        EXPECT_EQ(recorded(state, 147), expected);
        if (fast) {
            // The bos row and the 125 voice frames share the first call, and the text gets a call
            // of its own.
            EXPECT_THAT(*model.calls, ElementsAre(126, 20));
        } else {
            // One row per call, the bos row included.
            EXPECT_EQ(model.calls->size(), 146U);
        }
    }
}

TEST_F(PocketTtsConditioningTest, SplitCachesTakeTheTokenPath) {
    const auto model = conditioner(true);
    const PocketTtsLayerKeys keys =
        PocketTtsLayerKeys::aneKeys(2, PocketTtsLayerKeys::ModelKind::cond);
    // The empty last argument offers no batch model. One bos row, two frames and two tokens end at
    // position 5, and the sixth value read stays zero.
    const pocket::KVCacheState state = pocket::prefillKVCache(
        promptVoice(2), conditioningTextRows(2), bos_, *model.model, keys, {});
    ASSERT_TRUE(state.vCaches.has_value());
    EXPECT_EQ(pocket::kvCachePosition(state), 5);
    EXPECT_EQ(recorded(state, 6), (std::vector<float>{-7.0F, 1.0F, 2.0F, 1000.0F, 1001.0F, 0.0F}));
}

TEST_F(PocketTtsConditioningTest, LongTextIsSentInBatchesOfAtMost256Rows) {
    const auto model = conditioner(false);
    const PocketTtsLayerKeys keys = unifiedConditionerKeys(2);
    // A bos row is passed, but with no voice frames it is not written: the end position is 300
    // rather than 301, and the first call already carries text.
    const pocket::KVCacheState state =
        pocket::prefillKVCache(promptVoice(0), conditioningTextRows(300), bos_, *model.model, keys,
                               {model.model.get(), &keys, true});
    EXPECT_THAT(*model.calls, ElementsAre(256, 44));
    EXPECT_EQ(pocket::kvCachePosition(state), 300);
    // The last token, 1000 + 299, sits at position 299, so the second batch continued where the
    // first one ended.
    EXPECT_EQ(recorded(state, 300).back(), 1299.0F);
}

TEST_F(PocketTtsConditioningTest, VoiceInputsAreCheckedBeforeAnyModelCall) {
    PocketTtsVoiceData overstated = promptVoice(2);
    overstated.promptLength = 3;
    // 2053 floats hold two whole frames (2053 / 1024 = 2), and the 5 left over count for nothing,
    // so the claimed length of 3 is one frame too many.
    overstated.audioPrompt.resize(2 * 1024 + 5);
    struct Case {
        PocketTtsVoiceData voice;
        std::optional<std::vector<float>> bos;
        std::string message;
    };
    const std::vector<Case> cases = {
        {promptVoice(1), std::nullopt,
         "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the "
         "language pack to get constants_bin/bos_before_voice.bin (added in the Sonavex #592 "
         "fix)."},
        {promptVoice(1), std::vector<float>(1023),
         "bos_before_voice has 1023 floats, expected 1024"},
        {overstated, bos_, "voice promptLength 3 exceeds the 2 frames of its audio prompt"},
    };
    for (const Case& c : cases) {
        for (const bool fast : {false, true}) {
            const auto model = conditioner(false);
            const PocketTtsLayerKeys keys = unifiedConditionerKeys(2);
            EXPECT_EQ(failureOf([&] {
                          pocket::prefillKVCache(c.voice, conditioningTextRows(1), c.bos,
                                                 *model.model, keys,
                                                 {model.model.get(), &keys, fast});
                      }),
                      c.message);
            // No call may have been made, since a call would already have filled cache positions
            // for a voice that is then refused.
            EXPECT_TRUE(model.calls->empty());
        }
    }
}

TEST_F(PocketTtsConditioningTest, SnapshotVoicesNeedNoBosAndStartAtTheirOffsets) {
    sonavex::PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = 3;
    for (int layer = 0; layer < 2; ++layer) {
        // A position takes 2048 floats in a snapshot layer, 1024 for each half of the cache. The
        // offset of 3 makes the text begin at position 3, behind the stored values.
        snapshot.layers.push_back({std::vector<float>(3 * 2048, 4.0F), 3});
    }
    const auto model = conditioner(false);
    const PocketTtsLayerKeys keys = unifiedConditionerKeys(2);
    const pocket::KVCacheState state = pocket::prefillKVCache(
        {{}, 0, snapshot}, conditioningTextRows(2), std::nullopt, *model.model, keys, {});
    EXPECT_EQ(pocket::kvCachePosition(state), 5);
    EXPECT_EQ(recorded(state, 6), (std::vector<float>{4.0F, 4.0F, 4.0F, 1000.0F, 1001.0F, 0.0F}));
}

TEST_F(PocketTtsConditioningTest, BatchesThatWouldOverflowTheCacheFailBeforeTheirCall) {
    const auto model = conditioner(false);
    const PocketTtsLayerKeys keys = unifiedConditionerKeys(2);
    EXPECT_EQ(failureOf([&] {
                  // The bos row and the voice fit and are sent. The text is then measured as a
                  // whole: 126 + 400 = 526 exceeds 512, so not even its first batch of 256 goes
                  // out, although 126 + 256 = 382 would fit.
                  pocket::prefillKVCache(promptVoice(125), conditioningTextRows(400), bos_,
                                         *model.model, keys, {model.model.get(), &keys, true});
              }),
              "PocketTTS KV cache capacity exceeded: position 126, requested 400 additional "
              "position(s), capacity 512");
    EXPECT_THAT(*model.calls, ElementsAre(126));

    // Zero rows must work on a state without any position counters, and without a model call.
    pocket::KVCacheState noCounters;
    EXPECT_NO_THROW(pocket::runCondPrefill({}, 0, noCounters, *model.model, keys));
    EXPECT_THAT(*model.calls, ElementsAre(126));
}

TEST_F(PocketTtsConditioningTest, MissingOutputsAreNamedWithTheModelLabel) {
    PocketTtsLayerKeys keys = PocketTtsLayerKeys::aneKeys(1, PocketTtsLayerKeys::ModelKind::cond);
    const auto array = [] {
        return ml::MLFeatureValue::fromMultiArray(
            ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32));
    };
    struct Case {
        ml::MLFeatureDictionary outputs;
        std::string message;
    };
    // The second case also lacks its v-cache, yet the position is named, so positions are checked
    // before v-caches. An integer feature counts as a missing position, because the position has
    // to be a multi-array.
    const std::vector<Case> cases = {
        {{{"new_position0", array()}, {"new_v_cache0", array()}},
         "Missing cond_step cache output: new_k_cache0"},
        {{{"new_k_cache0", array()}, {"new_position0", ml::MLFeatureValue::fromInt64(3)}},
         "Missing cond_step position output: new_position0"},
        {{{"new_k_cache0", array()}, {"new_position0", array()}},
         "Missing cond_step v-cache output: new_v_cache0"},
    };
    for (const Case& c : cases) {
        pocket::KVCacheState state = pocket::emptyKVCacheState(1, true);
        EXPECT_EQ(failureOf([&] {
                      pocket::extractCacheOutputs(ml::MLDictionaryFeatureProvider(c.outputs), state,
                                                  keys, "cond_step");
                  }),
                  c.message);
    }

    pocket::KVCacheState unified = pocket::emptyKVCacheState(1, false);
    // Keeping this one output in a variable lets the state's entry be compared with the very array
    // handed in. The v-cache offered beside it must be ignored, because a unified state has no
    // place for one.
    const ml::MLFeatureValue cache = array();
    pocket::extractCacheOutputs(
        ml::MLDictionaryFeatureProvider(
            {{"new_k_cache0", cache}, {"new_v_cache0", array()}, {"new_position0", array()}}),
        unified, keys, "cond_step");
    EXPECT_EQ(unified.caches[0], cache.multiArrayValue());
    EXPECT_FALSE(unified.vCaches.has_value());
}

}  // namespace
