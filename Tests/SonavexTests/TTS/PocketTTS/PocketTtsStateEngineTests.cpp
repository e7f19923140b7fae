// The stateful-model engine over the two-function stand-in: prefill batches and positions, the
// capacity rule before any call, frames and their missing or short answers, snapshots in and
// out, state tensors of another type or size, and a stored voice's cache as a snapshot.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsStateStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace ml = platform::ml;
using platform::dsp::HalfBits;
using StateError = PocketTtsStateEngine::StateError;
using testsupport::pocket::StateStandInOptions;

// One layer's key or value cache: 512 positions of 16 × 64 = 1,024 values, 524,288 in all. The
// `{1, 256, 16, 64}` shape used further down therefore holds exactly half.
constexpr std::int64_t engineCacheValues = 524288;

// `rows` rows of 1,024 floats whose first value is 1 + the row's index.
std::vector<float> engineRows(std::int64_t rows) {
    // The 0.5 filler is no whole number, so a batch cut at a wrong float would show 0.5 among the
    // recorded row starts instead of 1, 2, 3.
    std::vector<float> flat(static_cast<std::size_t>(rows) * 1024, 0.5F);
    for (std::int64_t row = 0; row < rows; ++row) {
        flat[row * 1024] = static_cast<float>(row + 1);
    }
    return flat;
}

// The 32 values all differ, so a shifted or cut copy shows: a start of 9 gives 9, 9.25 and so on
// up to 16.75.
std::vector<float> engineLatent(float start) {
    return testsupport::ramp(32, start, 0.25F);
}

// Returns `message()`, which lacks the "Processing failed: " prefix that `what()` carries, so
// expected texts here start at the reason. The case is checked with EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::string engineProcessingFailure(const auto& action) {
    const auto error = testsupport::failureOf<PocketTTSError>(action);
    EXPECT_EQ(error.errorCase(), PocketTTSError::Case::processingFailed);
    return error.message();
}

// Layer i's buffers: keys 3i + 1 + the index mod 5, values the same negated, in half precision.
PocketTtsStateEngine::Fp16Snapshot engineSnapshot(std::int64_t layers, float position) {
    PocketTtsStateEngine::Fp16Snapshot snapshot;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        std::vector<HalfBits> keys(engineCacheValues);
        std::vector<HalfBits> values(engineCacheValues);
        for (std::int64_t i = 0; i < engineCacheValues; ++i) {
            // For six layers the values are whole numbers from 1 to 20, which half precision holds
            // exactly, so snapshots can be compared bit for bit. None is zero, which sets them
            // apart from a zeroed state, and neighbouring layers differ by 3 at the same index, so
            // swapped layers would show.
            const auto value = static_cast<float>(3 * layer + 1 + i % 5);
            keys[i] = platform::dsp::floatToHalf(value);
            values[i] = platform::dsp::floatToHalf(-value);
        }
        snapshot.kBuffers.push_back(std::move(keys));
        snapshot.vBuffers.push_back(std::move(values));
    }
    snapshot.position = position;
    return snapshot;
}

// Value-initialised `HalfBits` are the bits of 0.0. The position keeps its default, which has to
// match an engine at position 0 for the comparisons below to hold.
PocketTtsStateEngine::Fp16Snapshot engineZeroSnapshot(std::int64_t layers) {
    PocketTtsStateEngine::Fp16Snapshot zero;
    zero.kBuffers.assign(layers, std::vector<HalfBits>(engineCacheValues));
    zero.vBuffers.assign(layers, std::vector<HalfBits>(engineCacheValues));
    return zero;
}

class PocketTtsStateEngineTest : public ::testing::Test {
  protected:
    testsupport::pocket::StateStandIn standIn(StateStandInOptions options = {}) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return testsupport::pocket::stateStandIn(
            folder.path(),
            std::string("pocket-state-engine-") + test->name() + "-" + std::to_string(++standIns),
            std::move(options));
    }

    testsupport::TemporaryDirectory folder;
    int standIns = 0;
};

// 300 rows split into 256 and 44. With an answered position and a bias of 1, the second batch
// starts at 0 + 256 + 1 = 257 and the end is 257 + 44 + 1 = 302, which only an engine that
// believes the answer reaches. Without an answer it has to add the row counts itself: 256, then
// 300.
TEST_F(PocketTtsStateEngineTest, PrefillGoesIn256RowBatchesTakingTheAnsweredPosition) {
    struct Case {
        const char* label;
        bool newPosition;
        float bias;
        float secondPosition;
        float finalPosition;
    };
    for (const Case& test : {Case{"answered", true, 1.0F, 257.0F, 302.0F},
                             Case{"not answered", false, 0.0F, 256.0F, 300.0F}}) {
        SCOPED_TRACE(test.label);
        const auto model = standIn({.newPosition = test.newPosition, .newPositionBias = test.bias});
        PocketTtsStateEngine engine(model.models, 6);
        engine.resetToZero();
        engine.prefill(engineRows(300), 300);
        const auto calls = model.prefillCalls->calls();
        ASSERT_EQ(calls.size(), 2U);
        EXPECT_EQ(calls[0].validLength, 256.0F);
        EXPECT_EQ(calls[0].position, 0.0F);
        EXPECT_EQ(calls[0].rowStarts.back(), 256.0F);
        EXPECT_EQ(calls[1].validLength, 44.0F);
        EXPECT_EQ(calls[1].position, test.secondPosition);
        EXPECT_EQ(calls[1].rowStarts.front(), 257.0F) << "the second batch starts at row 256";
        EXPECT_EQ(engine.position(), test.finalPosition);
    }
}

// A row count of zero or below is a no-op even when rows are passed along. A positive count is
// believed over the length of the list: the position moves by the count, and what the list lacks
// is sent as zeros.
TEST_F(PocketTtsStateEngineTest, PrefillOfNoRowsCallsNothingAndShortListsLeaveRowsZero) {
    const auto model = standIn();
    PocketTtsStateEngine engine(model.models, 6);
    engine.resetToZero();
    engine.prefill({}, 0);
    engine.prefill(engineRows(3), -2);
    EXPECT_TRUE(model.prefillCalls->calls().empty());
    EXPECT_EQ(engine.position(), 0.0F);

    auto partial = engineRows(3);
    // 1,034 floats are row 0 whole and the first 10 values of row 1. Row 1 keeps its leading 2,
    // while row 2 has nothing and starts with 0.
    partial.resize(1024 + 10);
    engine.prefill(partial, 3);
    const auto calls = model.prefillCalls->calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].rowStarts, (std::vector<float>{1.0F, 2.0F, 0.0F}))
        << "row 1 is cut after 10 values, row 2 never came";
    EXPECT_EQ(engine.position(), 3.0F);
}

// 511 + 2 passes 512, so the request is refused whole, although one of its rows would still fit. A
// single frame does fit and takes the last position; from 512 on, both prefill and frames are
// refused.
TEST_F(PocketTtsStateEngineTest, CapacityIsCheckedForTheWholeRequestBeforeAnyCall) {
    const auto model = standIn();
    PocketTtsStateEngine engine(model.models, 6);
    engine.resetToZero();
    // Leaves exactly one free position, after two calls of 256 and 255 rows.
    engine.prefill(engineRows(511), 511);
    EXPECT_EQ(engineProcessingFailure([&] { engine.prefill(engineRows(2), 2); }),
              "PocketTTS KV cache capacity exceeded: position 511, requested 2 additional "
              "position(s), capacity 512");
    EXPECT_EQ(model.prefillCalls->calls().size(), 2U) << "the refused request made no call";

    const auto frame = engine.generateFrame(engineLatent(0.0F), engineLatent(1.0F));
    EXPECT_EQ(engine.position(), 512.0F);
    EXPECT_EQ(frame.latent[0], 1.0F + model.generateCalls->calls()[0].checksum);
    EXPECT_EQ(engineProcessingFailure([&] { engine.prefill(engineRows(1), 1); }),
              "PocketTTS KV cache capacity exceeded: position 512, requested 1 additional "
              "position(s), capacity 512");
    // Frames go through the same capacity rule as prefill, and the count below shows that the
    // model was not reached.
    EXPECT_THROW(engine.generateFrame(engineLatent(0.0F), engineLatent(1.0F)), PocketTTSError);
    EXPECT_EQ(model.generateCalls->calls().size(), 1U);
}

// The latent shows what the model could see: each value is its noise plus the first values of the
// rows below the frame's position, here 1 + 2 + 3 + 4 = 10.
TEST_F(PocketTtsStateEngineTest, AFrameSeesTheRowsBelowItsPositionAndTakesThirtyTwoValues) {
    const auto model = standIn({.eosScript = {-7.5F}});
    PocketTtsStateEngine engine(model.models, 6);
    engine.resetToZero();
    engine.prefill(engineRows(4), 4);
    const auto noise = engineLatent(0.5F);
    auto longSequence = engineLatent(9.0F);
    // The eight extra values lie past the 32 the model takes. Value 31 is still the ramp's 16.75,
    // so a 100 there would mean that the wrong end was cut.
    longSequence.resize(40, 100.0F);
    const auto frame = engine.generateFrame(longSequence, noise);
    EXPECT_EQ(frame.eosLogit, -7.5F);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(frame.latent[i], noise[i] + 10.0F) << "rows 1 + 2 + 3 + 4";
    }
    const auto call = model.generateCalls->calls().back();
    EXPECT_EQ(call.position, 4.0F);
    EXPECT_EQ(call.sequence[31], longSequence[31]);

    // Short and empty inputs are padded, not refused. The checksum becomes 10 + 9 = 19 because the
    // first frame's sequence, which starts with 9, now counts as a row of the cache.
    engine.generateFrame(std::vector<float>{2.0F}, {});
    const auto shortCall = model.generateCalls->calls().back();
    EXPECT_EQ(shortCall.sequence[0], 2.0F);
    EXPECT_EQ(shortCall.sequence[1], 0.0F) << "missing values are zero";
    EXPECT_EQ(shortCall.checksum, 19.0F) << "the first frame's sequence sits at position 4";
    EXPECT_EQ(engine.position(), 6.0F);
}

TEST_F(PocketTtsStateEngineTest, AFloat16LatentIsWidened) {
    const auto model = standIn({.latentType = ml::MLMultiArrayDataType::float16});
    PocketTtsStateEngine engine(model.models, 6);
    engine.resetToZero();
    // Most values of this ramp, 0.1 among them, have no exact half, so the expected latent is the
    // noise after a trip through half precision. The zeroed cache adds nothing to it.
    const auto noise = engineLatent(0.1F);
    const auto frame = engine.generateFrame(engineLatent(0.0F), noise);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(frame.latent[i],
                  platform::dsp::halfToFloat(platform::dsp::floatToHalf(noise[i])));
    }
}

// The position moves only once the answer has proved usable: after two prefilled rows it still
// reads 2 when the frame fails. Messages are compared through `std::exception` because the cases
// throw different error types.
TEST_F(PocketTtsStateEngineTest, UnusableGenerateAnswersFailWithoutMovingThePosition) {
    struct Case {
        const char* label;
        StateStandInOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {"no latent", {.latentOutput = false}, StateError::missingOutput("latent_final").what()},
        {"no logit", {.eosOutput = false}, StateError::missingOutput("is_eos").what()},
        {"short latent",
         {.latentValues = 16},
         "Processing failed: PocketTTS generate latent_final output has 16 values, expected 32"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto model = standIn(test.options);
        PocketTtsStateEngine engine(model.models, 6);
        engine.resetToZero();
        engine.prefill(engineRows(2), 2);
        EXPECT_EQ(testsupport::messageOf<std::exception>(
                      [&] { engine.generateFrame(engineLatent(0.0F), engineLatent(0.0F)); }),
                  test.expected);
        EXPECT_EQ(engine.position(), 2.0F);
    }
    // Compares the error itself, as the loop above only looks at its text.
    const auto noLogit = standIn({.eosOutput = false});
    PocketTtsStateEngine engine(noLogit.models, 6);
    EXPECT_EQ(testsupport::failureOf<StateError>(
                  [&] { engine.generateFrame(engineLatent(0.0F), engineLatent(0.0F)); }),
              StateError::missingOutput("is_eos"));
}

// Going in and out copies the half-precision bits without conversion loss, and zeroing afterwards
// clears both the caches and the position that the snapshot had set.
TEST_F(PocketTtsStateEngineTest, ASnapshotComesBackAsItWentInWithItsPosition) {
    const auto model = standIn();
    PocketTtsStateEngine engine(model.models, 6);
    const auto snapshot = engineSnapshot(6, 37.0F);
    engine.reset(snapshot);
    EXPECT_EQ(engine.position(), 37.0F);
    EXPECT_EQ(engine.captureSnapshot(), snapshot);

    engine.resetToZero();
    EXPECT_EQ(engine.captureSnapshot(), engineZeroSnapshot(6));
}

// Two kinds of misfit end differently. A missing buffer is found before any write and leaves the
// state as it was, while a buffer of the wrong length is found only when its layer's turn comes,
// after the layers before it have been written.
TEST_F(PocketTtsStateEngineTest, AShortSnapshotWritesNothingAndAMisfitStopsAtItsLayer) {
    const auto model = standIn();
    PocketTtsStateEngine engine(model.models, 6);
    engine.resetToZero();

    auto fewerLayers = engineSnapshot(6, 9.0F);
    // Five value buffers for six layers: the missing one is reported as `v_cache5` with 0 values.
    fewerLayers.vBuffers.pop_back();
    EXPECT_EQ(testsupport::failureOf<StateError>([&] { engine.reset(fewerLayers); }),
              StateError::stateBufferMismatch("v_cache5", 0, engineCacheValues));
    EXPECT_EQ(engine.captureSnapshot(), engineZeroSnapshot(6)) << "nothing was written";

    auto misfit = engineSnapshot(6, 9.0F);
    misfit.kBuffers[2].pop_back();
    EXPECT_EQ(
        testsupport::failureOf<StateError>([&] { engine.reset(misfit); }),
        StateError::stateBufferMismatch("k_cache2", engineCacheValues - 1, engineCacheValues));
    // A position of 9 here would make the model read a cache that is only partly filled. After
    // such a failure the state has to be reset again before use.
    EXPECT_EQ(engine.position(), 0.0F) << "the position waits for the last layer";
    const auto written = engine.captureSnapshot();
    EXPECT_EQ(written.kBuffers[1], misfit.kBuffers[1]) << "earlier layers stay written";
    EXPECT_EQ(written.vBuffers[1], misfit.vBuffers[1]);
    EXPECT_EQ(written.kBuffers[2], std::vector<HalfBits>(engineCacheValues));
}

// Zeroing and writing a snapshot check the tensors in the same way and fail on the first cache,
// `k_cache0`. For the halved shape the error gives the 524,288 values wanted, then the 262,144
// that 1 × 256 × 16 × 64 holds.
TEST_F(PocketTtsStateEngineTest, StateTensorsOfAnotherTypeOrSizeAreRefused) {
    struct Case {
        const char* label;
        StateStandInOptions options;
        StateError expected;
    };
    const Case cases[] = {
        {"float32 caches",
         {.stateType = ml::MLMultiArrayDataType::float32},
         StateError::unsupportedStateLayout("k_cache0")},
        {"half the positions",
         {.stateShape = {1, 256, 16, 64}},
         StateError::stateBufferMismatch("k_cache0", engineCacheValues, engineCacheValues / 2)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto model = standIn(test.options);
        PocketTtsStateEngine engine(model.models, 6);
        EXPECT_EQ(testsupport::failureOf<StateError>([&] { engine.resetToZero(); }), test.expected);
        EXPECT_EQ(testsupport::failureOf<StateError>([&] { engine.reset(engineSnapshot(6, 1)); }),
                  test.expected);
        EXPECT_EQ(engine.position(), 0.0F);
    }
    const auto float32 = standIn({.stateType = ml::MLMultiArrayDataType::float32});
    PocketTtsStateEngine engine(float32.models, 6);
    // Reading checks the type too; float32 contents are not converted on the way out.
    EXPECT_EQ(testsupport::failureOf<StateError>([&] { engine.captureSnapshot(); }),
              StateError::unsupportedStateLayout("k_cache0"));
}

// A layer is stored as all its keys followed by all its values, 1,024 floats per position each.
// Two positions give 2 × 2 × 1,024 = 4,096 floats, so the keys are floats 0 to 2047 and the values
// start at 2048.
TEST_F(PocketTtsStateEngineTest, AStoredVoiceBecomesHalfPrecisionBuffersAtItsFirstOffset) {
    PocketTtsVoiceCacheSnapshot stored;
    stored.cacheSeqLen = 2;
    for (std::int64_t layer = 0; layer < 6; ++layer) {
        PocketTtsVoiceCacheSnapshot::LayerCache cache;
        for (std::int64_t i = 0; i < 4096; ++i) {
            cache.cache.push_back((i < 2048 ? 1.0F : -1.0F) / 3.0F + static_cast<float>(layer));
        }
        // The offsets run from 2 to 7, so a snapshot that took any layer's but the first would not
        // report 2.
        cache.offset = 2 + layer;
        stored.layers.push_back(std::move(cache));
    }
    const auto snapshot = PocketTtsStateEngine::fp16Snapshot(stored, 6);
    EXPECT_EQ(snapshot.position, 2.0F) << "the first layer's offset";
    ASSERT_EQ(snapshot.kBuffers.size(), 6U);
    for (std::size_t layer = 0; layer < 6; ++layer) {
        const auto& keys = snapshot.kBuffers[layer];
        const auto& values = snapshot.vBuffers[layer];
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(engineCacheValues));
        ASSERT_EQ(values.size(), static_cast<std::size_t>(engineCacheValues));
        EXPECT_EQ(keys[0], platform::dsp::floatToHalf(stored.layers[layer].cache[0]));
        EXPECT_EQ(keys[2047], platform::dsp::floatToHalf(stored.layers[layer].cache[2047]));
        EXPECT_EQ(values[0], platform::dsp::floatToHalf(stored.layers[layer].cache[2048]));
        // Position 2 starts at value 2048. From there the buffer, which spans the full 512
        // positions, has to be zero.
        EXPECT_EQ(keys[2048], 0U);
        EXPECT_EQ(values[2048], 0U);
    }
    // In binary 1/3 is 1.0101… × 2^-2. The part beyond ten fraction bits is about a third of a
    // unit, so it rounds down to 0x3555.
    EXPECT_EQ(snapshot.kBuffers[0][0], 0x3555U) << "1/3 rounds to nearest";
}

// Each stored voice breaks one rule: the layer count, the length, or one layer's size. For the
// last, 3 positions need 3 × 2,048 = 6,144 floats, and layer 4 is one short.
TEST_F(PocketTtsStateEngineTest, StoredVoicesThatDoNotFitTheModelAreRefused) {
    const auto storedVoice = [](std::int64_t layers, std::int64_t length) {
        PocketTtsVoiceCacheSnapshot stored;
        stored.cacheSeqLen = length;
        for (std::int64_t layer = 0; layer < layers; ++layer) {
            stored.layers.push_back({std::vector<float>(length * 2048, 1.0F), length});
        }
        return stored;
    };
    auto shortLayer = storedVoice(6, 3);
    shortLayer.layers[4].cache.pop_back();
    struct Case {
        PocketTtsVoiceCacheSnapshot stored;
        std::string message;
    };
    const Case cases[] = {
        {storedVoice(24, 1), "voice snapshot layer count 24 != model layer count 6"},
        {storedVoice(6, 513), "voice snapshot seqLen 513 exceeds capacity 512"},
        {shortLayer, "voice snapshot layer 4 has 6143 floats, expected 6144"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(
            engineProcessingFailure([&] { PocketTtsStateEngine::fp16Snapshot(test.stored, 6); }),
            test.message);
    }
}

// The fraction is cut towards zero, so -0.5 becomes 0. Not-a-number and large negative values
// become -1, and large ones stop at 2^31. Limiting comes first because converting a float that the
// integer type cannot hold is undefined in C++, and the bounded result leaves room to add a
// request in 64 bits.
TEST_F(PocketTtsStateEngineTest, WholePositionsNeverLeaveTheCheckableRange) {
    EXPECT_EQ(PocketTtsStateEngine::wholePositions(12.9F), 12);
    EXPECT_EQ(PocketTtsStateEngine::wholePositions(-0.5F), 0);
    EXPECT_EQ(PocketTtsStateEngine::wholePositions(std::nanf("")), -1);
    EXPECT_EQ(PocketTtsStateEngine::wholePositions(-1e30F), -1);
    EXPECT_EQ(PocketTtsStateEngine::wholePositions(1e30F), 2147483648);
}

}  // namespace
}  // namespace sonavex::tests
