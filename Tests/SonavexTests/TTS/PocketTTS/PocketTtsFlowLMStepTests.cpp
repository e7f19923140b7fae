// One flow-LM step on a scripted step model in both cache forms, its capacity and key checks,
// the token-embedding lookup and the small step inputs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;
using sonavex::PocketTtsLayerKeys;

// Checks the error's case as well as returning its message, so every failure test that uses this
// also requires processingFailed.
std::string flowStepFailureOf(const std::function<void()>& action) {
    const auto error = testsupport::failureOf<sonavex::PocketTTSError>(action);
    EXPECT_EQ(error.errorCase(), sonavex::PocketTTSError::Case::processingFailed);
    return error.message();
}

// The split form uses the generated Neural Engine names, while the unified form spells out its
// own: new_cache_1 and new_cache_3 with new_pos_0 and new_pos_1. They have to agree with the
// outputs of the scripted model, or the step cannot find its results.
PocketTtsLayerKeys flowStepKeys(bool split) {
    if (split) {
        return PocketTtsLayerKeys::aneKeys(2, PocketTtsLayerKeys::ModelKind::flowlm);
    }
    PocketTtsLayerKeys keys;
    for (int i = 0; i < 2; ++i) {
        keys.cacheKeys.push_back("new_cache_" + std::to_string(2 * i + 1));
        keys.positionKeys.push_back("new_pos_" + std::to_string(i));
    }
    keys.transformerOut = "var_hidden";
    keys.eosLogit = "var_eos";
    return keys;
}

// Values rise by one from the first, so a latent starting at 7 ends at 38 and any element shows
// where it came from.
std::vector<float> flowStepLatent(float first) {
    return testsupport::ramp(32, first);
}

class PocketTtsFlowLMStepTest : public ::testing::Test {
  protected:
    // The end-of-speech values are scripted one per step in order, which lets a test tell the
    // first step's result from the second's.
    testsupport::pocket::ScriptedFlowLMStep stepModel(bool split, std::vector<float> eos) {
        return testsupport::pocket::scriptedFlowLMStep(
            folder_.path(), "pocket-flow-step-" + std::to_string(++models_), 2, split,
            std::move(eos));
    }

    testsupport::TemporaryDirectory folder_;
    int models_ = 0;
};

TEST_F(PocketTtsFlowLMStepTest, StepsAdvanceTheCacheAndSendBosOnlyToUnifiedModels) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "unified");
        const auto model = stepModel(split, {-5.0F, 2.5F});
        const PocketTtsLayerKeys keys = flowStepKeys(split);
        // One state serves both steps and is updated in place, so the second step continues from
        // the position the first one left.
        pocket::KVCacheState state = pocket::emptyKVCacheState(2, split);
        const auto bos = pocket::createBosEmbedding(flowStepLatent(0.0F));

        const auto first =
            pocket::runFlowLMStep(pocket::createNaNSequence(), bos, state, *model.model, keys);
        EXPECT_EQ(first.eosLogit, -5.0F);
        // The scripted model repeats its sequence input at the start of the output, so a NaN here
        // shows that the start marker arrived unchanged.
        EXPECT_TRUE(std::isnan(first.transformerOut->value(0)));
        // Element 33 reflects the BOS embedding, which only the unified model receives. It reads 0
        // in the split form although the caller passes the same embedding both times.
        EXPECT_EQ(first.transformerOut->value(33), split ? 0.0 : 1.0);

        const auto second = pocket::runFlowLMStep(
            pocket::createSequenceFromLatent(flowStepLatent(7.0F)), bos, state, *model.model, keys);
        EXPECT_EQ(second.eosLogit, 2.5F);
        // The last latent value, 7 + 31, has come through the sequence input.
        EXPECT_EQ(second.transformerOut->value(31), 38.0);
        EXPECT_EQ(second.transformerOut->value(32), 1.0);
        // Each step takes one position, so two steps end at 2 in either cache form.
        EXPECT_EQ(pocket::kvCachePosition(state), 2);
    }
}

TEST_F(PocketTtsFlowLMStepTest, AFullCacheOrMissingKeysFailBeforeTheModelRuns) {
    const auto model = stepModel(false, {});
    const auto bos = pocket::createBosEmbedding(flowStepLatent(0.0F));
    pocket::KVCacheState full = pocket::emptyKVCacheState(2, false);
    // Positions are counted per layer, so every counter is moved to the end. At 512 of 512 a
    // single further step no longer fits.
    for (const auto& counter : full.positions) {
        counter->setValue(0, 512.0);
    }
    EXPECT_EQ(flowStepFailureOf([&] {
                  pocket::runFlowLMStep(pocket::createNaNSequence(), bos, full, *model.model,
                                        flowStepKeys(false));
              }),
              "PocketTTS KV cache capacity exceeded: position 512, requested 1 additional "
              "position(s), capacity 512");

    PocketTtsLayerKeys keys = flowStepKeys(false);
    keys.eosLogit.reset();
    pocket::KVCacheState state = pocket::emptyKVCacheState(2, false);
    EXPECT_EQ(flowStepFailureOf([&] {
                  pocket::runFlowLMStep(pocket::createNaNSequence(), bos, state, *model.model,
                                        keys);
              }),
              "flowlm_step layer keys missing transformer/eos outputs");
    // Covers both failures above: the capacity and key checks come before prediction, so neither
    // attempt reached the model.
    EXPECT_EQ(*model.calls, 0);
}

// The keys are set but name outputs the model does not produce, which is found only after it has
// run. This differs from an unset key, which is refused beforehand.
TEST_F(PocketTtsFlowLMStepTest, MissingStepOutputsAreNamed) {
    const auto model = stepModel(false, {});
    const auto bos = pocket::createBosEmbedding(flowStepLatent(0.0F));
    struct Case {
        std::string transformer;
        std::string eos;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"renamed_hidden", "var_eos", "Missing flowlm_step transformer output"},
        {"var_hidden", "renamed_eos", "Missing flowlm_step EOS logit"},
    };
    for (const Case& c : cases) {
        PocketTtsLayerKeys keys = flowStepKeys(false);
        keys.transformerOut = c.transformer;
        keys.eosLogit = c.eos;
        // A new state for each case keeps a failed step from affecting the next one.
        pocket::KVCacheState state = pocket::emptyKVCacheState(2, false);
        EXPECT_EQ(flowStepFailureOf([&] {
                      pocket::runFlowLMStep(pocket::createNaNSequence(), bos, state, *model.model,
                                            keys);
                  }),
                  c.message);
    }
}

TEST(PocketTtsFlowLMStepInputs, TokenIdsOutsideTheTableAreClampedToItsEnds) {
    std::vector<float> table(4001 * 1024, 0.0F);
    // Stores each row's index in its first column, so the first value of a result tells which row
    // was copied.
    for (std::size_t row = 0; row < 4001; ++row) {
        table[row * 1024] = static_cast<float>(row);
    }
    const std::vector<int> ids = {-3, 5000, 17};
    // Must exist before the lookup so that its messages are captured.
    const platform::log::ScopedLogCapture log;
    const auto rows = pocket::embedTokens(ids, table);
    // One message appears for each clamped id, in input order, and none for 17, which is in range.
    // -3 goes to row 0 and 5000 to the last row, 4000.
    EXPECT_EQ(log.messages("PocketTtsSynthesizer"),
              (std::vector<std::string>{"Token ID -3 out of range [0, 4001), clamping",
                                        "Token ID 5000 out of range [0, 4001), clamping"}));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0][0], 0.0F);
    EXPECT_EQ(rows[1][0], 4000.0F);
    EXPECT_EQ(rows[2][0], 17.0F);
    EXPECT_EQ(rows[2].size(), 1024U);
    EXPECT_TRUE(pocket::embedTokens({}, table).empty());
}

TEST(PocketTtsFlowLMStepInputs, StepInputsHaveTheirShapesAndRefuseOtherLengths) {
    const auto nan = pocket::createNaNSequence();
    ASSERT_EQ(nan->shape(), (platform::ml::MLShape{1, 1, 32}));
    for (std::int64_t i = 0; i < 32; ++i) {
        const float value = nan->data<float>()[i];
        // NaN is the only value unequal to itself. The next check also fixes the bit pattern, the
        // standard quiet NaN, since other NaN encodings would pass this one.
        EXPECT_NE(value, value);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x7FC00000U);
    }
    // The BOS embedding is a flat array of 32, while a sequence has the shape [1, 1, 32], so the
    // two are not interchangeable as inputs.
    EXPECT_EQ(pocket::createBosEmbedding(flowStepLatent(1.0F))->shape(), platform::ml::MLShape{32});
    // A latent one value short is refused rather than padded.
    EXPECT_EQ(flowStepFailureOf([] { pocket::createSequenceFromLatent(std::vector<float>(31)); }),
              "latent has 31 values, expected 32");
}

}  // namespace
