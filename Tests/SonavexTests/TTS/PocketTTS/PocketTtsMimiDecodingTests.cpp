// The Mimi decoder's initial state from a pack's files and its steps on a stand-in whose frames
// carry the latent and a step counter kept in the decoder state, so the state's hand-over from
// step to step shows in the audio.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;
namespace ml = platform::ml;
namespace fs = std::filesystem;
using testsupport::pocket::MimiDecoderStandInOptions;

// Returns the message of the PocketTTSError the action must throw.
std::string mimiFailureOf(const std::function<void()>& action) {
    return testsupport::failureOf<sonavex::PocketTTSError>(action).message();
}

// The contents of a state file with count equal floats, 4 bytes apiece.
std::string mimiFloatBytes(std::size_t count, float value) {
    return testsupport::float32Bytes(std::vector<float>(count, value));
}

// A ramp in steps of 0.25, so each element differs from its neighbours and a shifted or swapped
// latent shows in the audio. Quarters are exact in binary, so the tests can compare with plain
// equality, even after a pass through float16.
pocket::Latent mimiLatentFrom(float first) {
    pocket::Latent latent{};
    for (std::size_t i = 0; i < latent.size(); ++i) {
        latent[i] = first + static_cast<float>(i) * 0.25F;
    }
    return latent;
}

class PocketTtsMimiDecodingTest : public ::testing::Test {
  protected:
    testsupport::pocket::CountingMimiDecoder decoder(MimiDecoderStandInOptions options = {}) {
        return testsupport::pocket::countingMimiDecoder(
            root_.path(), "pocket-mimi-counting-" + std::to_string(++models_), std::move(options));
    }

    // Puts the bytes where loadMimiInitialState looks for a tensor of this name. It is called
    // several times per test, so the folder may already exist.
    void writeInitialState(const std::string& name, const std::string& bytes) {
        const fs::path folder = root_.path() / "constants_bin" / "mimi_init_state";
        platform::files::createDirectory(folder, true);
        platform::files::writeAtomically(folder / (name + ".bin"), bytes);
    }

    testsupport::TemporaryDirectory root_;
    int models_ = 0;
};

TEST_F(PocketTtsMimiDecodingTest, InitialStateIsZeroUnlessAFileHoldsExactlyTheTensor) {
    sonavex::PocketTtsMimiKeys keys;
    // The shapes fix how many bytes each file must have: 24 for exact, 16 for short, 8 for long
    // and none for empty. No file is written for missing.
    keys.stateShapes = {{"exact", {1, 2, 3}},
                        {"short", {2, 2}},
                        {"long", {2}},
                        {"missing", {4}},
                        {"empty", {1, 0, 8}}};
    writeInitialState("exact", mimiFloatBytes(6, 1.5F));
    // 12 bytes where 16 are needed.
    writeInitialState("short", mimiFloatBytes(3, 7.0F));
    // The floats are complete, but one extra byte makes 9 where 8 are expected, so the file as a
    // whole is refused.
    writeInitialState("long", mimiFloatBytes(2, 7.0F) + "x");
    // The tensor has no elements, so the file's contents cannot matter.
    writeInitialState("empty", "not read");

    const pocket::MimiState state = pocket::loadMimiInitialState(root_.path(), keys);
    ASSERT_EQ(state.tensors.size(), 5U);
    EXPECT_EQ(state.tensors.at("exact")->shape(), (ml::MLShape{1, 2, 3}));
    EXPECT_EQ(state.tensors.at("exact")->value(5), 1.5);
    for (const char* zero : {"short", "long", "missing"}) {
        const auto& tensor = *state.tensors.at(zero);
        // Every element is checked because a partial read must not show: the sevens in the short
        // and long files may not reach the tensor.
        for (std::int64_t i = 0; i < tensor.count(); ++i) {
            EXPECT_EQ(tensor.value(i), 0.0) << zero;
        }
    }
    EXPECT_EQ(state.tensors.at("empty")->count(), 0);
    EXPECT_EQ(state.tensors.at("empty")->dataType(), ml::MLMultiArrayDataType::float32);
}

TEST_F(PocketTtsMimiDecodingTest, EachStepRunsFromTheStateThePreviousOneReturned) {
    // The decoder's state outputs may carry the names of the inputs or names of their own, such as
    // var_230 for attn1_offset. The keys pair them up, and the hand-over must work in both cases.
    for (const bool namedLikeInputs : {true, false}) {
        const auto mimi = decoder({.statesNamedLikeInputs = namedLikeInputs});
        pocket::MimiState state = pocket::loadMimiInitialState(root_.path(), mimi.keys);
        // Both steps get the same latent, so a difference between their frames can come only from
        // the state, which the call updates in place.
        const auto first =
            pocket::runMimiDecoder(mimiLatentFrom(1.0F), state, *mimi.model, mimi.keys);
        const auto second =
            pocket::runMimiDecoder(mimiLatentFrom(1.0F), state, *mimi.model, mimi.keys);
        ASSERT_EQ(first.size(), 1920U);
        EXPECT_EQ(first[0], 1.0F);
        EXPECT_EQ(first[31], 1.0F + 31 * 0.25F);
        EXPECT_EQ(first[32], 0.0F);
        // The last sample carries the step counter as the step found it: 1 in the second step. Two
        // steps together leave the counter in the state at 2.
        EXPECT_EQ(second[1919], 1.0F) << "the second step saw the first step's state output";
        EXPECT_EQ(state.tensors.at("attn0_offset")->value(0), 2.0);
    }
}

TEST_F(PocketTtsMimiDecodingTest, Float16AndIntegerAudioIsReadValueByValue) {
    const auto half = decoder({.audioType = ml::MLMultiArrayDataType::float16});
    pocket::MimiState state = pocket::loadMimiInitialState(root_.path(), half.keys);
    const auto samples =
        pocket::runMimiDecoder(mimiLatentFrom(-2.0F), state, *half.model, half.keys);
    EXPECT_EQ(samples[0], -2.0F);
    // −2 + 9 × 0.25 = 0.25.
    EXPECT_EQ(samples[9], 0.25F);
    EXPECT_EQ(samples[1919], 0.0F);

    // Integer audio cannot carry quarters, so the checks below use elements that are whole
    // numbers: 3 at index 0 and 3 + 4 × 0.25 = 4 at index 4.
    const auto integer = decoder({.audioType = ml::MLMultiArrayDataType::int32});
    pocket::MimiState integerState = pocket::loadMimiInitialState(root_.path(), integer.keys);
    // This step's audio is not needed. It runs so that the next one finds the counter at 1, which
    // gives the last sample a value other than 0.
    pocket::runMimiDecoder(mimiLatentFrom(3.0F), integerState, *integer.model, integer.keys);
    const auto counted =
        pocket::runMimiDecoder(mimiLatentFrom(3.0F), integerState, *integer.model, integer.keys);
    EXPECT_EQ(counted[0], 3.0F);
    EXPECT_EQ(counted[4], 4.0F);
    EXPECT_EQ(counted[1919], 1.0F);
}

TEST_F(PocketTtsMimiDecodingTest, FailuresNameWhatIsMissingAndLeaveTheStateAsItWas) {
    const auto complete = decoder();
    pocket::MimiState partial = pocket::loadMimiInitialState(root_.path(), complete.keys);
    // Removes one input tensor, leaving the rest of the state complete.
    partial.tensors.erase("attn1_cache");
    EXPECT_EQ(mimiFailureOf([&] {
                  pocket::runMimiDecoder(mimiLatentFrom(0.0F), partial, *complete.model,
                                         complete.keys);
              }),
              "Mimi state missing tensor 'attn1_cache'");
    EXPECT_EQ(*complete.calls, 0) << "the state is checked before the model runs";

    struct Case {
        MimiDecoderStandInOptions options;
        std::string message;
    };
    // Each row spoils one thing in the model's output: no audio, one sample too few, or a dropped
    // state tensor. The last two rows cover both naming schemes; the message gives the output's
    // name and then the input it was meant for.
    const std::vector<Case> cases = {
        {{.audioOutput = false}, "Missing Mimi audio output"},
        {{.audioValues = 1919}, "Mimi audio output has 1919 values, expected 1920"},
        {{.droppedStateOutput = "conv0_prev"},
         "Missing Mimi state output: conv0_prev (for conv0_prev)"},
        {{.statesNamedLikeInputs = false, .droppedStateOutput = "attn1_offset"},
         "Missing Mimi state output: var_230 (for attn1_offset)"},
    };
    for (const auto& [options, message] : cases) {
        const auto mimi = decoder(options);
        pocket::MimiState state = pocket::loadMimiInitialState(root_.path(), mimi.keys);
        // Copies the map of handles and not the tensors. Equality afterwards means the state still
        // holds the very same arrays, so none was replaced before the missing output was noticed.
        const auto before = state.tensors;
        EXPECT_EQ(mimiFailureOf([&] {
                      pocket::runMimiDecoder(mimiLatentFrom(0.0F), state, *mimi.model, mimi.keys);
                  }),
                  message);
        EXPECT_EQ(state.tensors, before) << message;
    }
}

}  // namespace
