// Loading the Chatterbox embedding tables and a voice from safetensors files, and the checks
// that decide whether they fit the models.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ChatterboxError;
using sonavex::ChatterboxTables;
using testsupport::float32Bytes;
using testsupport::int32Bytes;
using testsupport::SafetensorsTensor;
using Table = ChatterboxTables::Table;

namespace {

// Turns a throw or a clean return into one string, so a single EXPECT_EQ can check both refusal
// and acceptance. A ChatterboxError gives its message; any other exception type passes through and
// fails the test.
std::string malformedMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ChatterboxError& error) {
        // A wrong error case is a non-fatal failure, so the message is still returned and compared
        // by the caller.
        EXPECT_EQ(error.errorCase(), ChatterboxError::Case::malformedAsset);
        return error.message();
    }
    // Reached when the call returned normally. An empty expected message therefore means that the
    // call must not throw a ChatterboxError.
    return "";
}

// Fills the tensor with as many ramp values as its shape holds, so data and shape agree. Shape {5,
// 2} gives ten values, 0 to 9, which lets a test recognise an element by its position. An empty
// shape counts as one value.
SafetensorsTensor tensor(const std::string& name, std::vector<std::int64_t> shape) {
    std::int64_t count = 1;
    for (const auto dimension : shape)
        count *= dimension;
    return {name, "F32", std::move(shape),
            float32Bytes(testsupport::ramp(static_cast<std::size_t>(count)))};
}

// Dimensions only: validation reads rows and cols, never the values.
Table sized(std::int64_t rows, std::int64_t cols) {
    return {rows, cols, {}};
}

// The row counts are the smallest that validation accepts: the cases below take one row from each
// and expect a refusal, while 9000 speech rows pass. The width of 1024 has no such slack.
ChatterboxTables fittingTables() {
    return {sized(2454, 1024), sized(8194, 1024), sized(256, 1024), sized(1024, 1024)};
}

// The parts depend on each other: 3 prompt tokens need 2 * 3 = 6 prompt frames, so a case that
// resizes one has to resize the other to stay valid. The 34 conditioning rows are free to change.
ChatterboxTables::Voice fittingVoice() {
    return {sized(34, 1024), std::vector<std::int32_t>(3), sized(6, 80), std::vector<float>(192)};
}

TEST(ChatterboxTablesLoadingTests, ReadsTheFourTablesInOrder) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "tables.safetensors";
    // The file order differs from the field order and the row counts are all different, so tensors
    // matched by position, or two swapped fields, would show up in the checks below.
    testsupport::writeSafetensors(path,
                                  {tensor("speech_pos_emb", {4, 2}), tensor("text_emb", {3, 2}),
                                   tensor("speech_emb", {5, 2}), tensor("text_pos_emb", {2, 2})});
    const auto tables = ChatterboxTables::load(path);
    EXPECT_EQ(tables.textEmb.rows, 3);
    EXPECT_EQ(tables.speechEmb.rows, 5);
    EXPECT_EQ(tables.textPos.rows, 2);
    EXPECT_EQ(tables.speechPos.rows, 4);
    // The last of the 5 * 2 ramp values is 9, which shows that the data was read through to its
    // end.
    EXPECT_EQ(tables.speechEmb.values.back(), 9.0f);

    // Replaces the file with one that lacks three tables. The message names the speech embedding,
    // so that is the first of the three to be looked up.
    testsupport::writeSafetensors(path, {tensor("text_emb", {3, 2})});
    EXPECT_EQ(malformedMessage([&] { ChatterboxTables::load(path); }),
              "missing tensor 'speech_emb'");
}

TEST(ChatterboxTablesLoadingTests, ReadsAVoiceAndKeepsOnlyTheEmbeddingsValues) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "voice-default.safetensors";
    // These shapes carry a leading dimension of 1 that the loaded tables don't keep: {1, 2, 1024}
    // is read as 2 rows and {1, 4, 80} as 4 rows of 80.
    testsupport::writeSafetensors(path, {tensor("t3_cond_emb", {1, 2, 1024}),
                                         tensor("prompt_feat", {1, 4, 80}),
                                         {"prompt_token", "I32", {1, 2}, int32Bytes({12, 6560})},
                                         tensor("embedding", {1, 192})});
    const auto voice = ChatterboxTables::loadVoice(path);
    EXPECT_EQ(voice.condEmb.rows, 2);
    EXPECT_EQ(voice.promptFeat.rows, 4);
    EXPECT_EQ(voice.promptFeat.cols, 80);
    EXPECT_EQ(voice.promptTokens, (std::vector<std::int32_t>{12, 6560}));
    // Fatal on purpose: the next line indexes element 191, which must not be touched if the vector
    // is shorter.
    ASSERT_EQ(voice.embedding.size(), 192u);
    EXPECT_EQ(voice.embedding[191], 191.0f);
    // Ties loading to validation: 4 frames for 2 tokens, 192 embedding values and a conditioning
    // width of 1024 pass as loaded.
    EXPECT_NO_THROW(ChatterboxTables::validate(fittingTables(), voice));
}

TEST(ChatterboxTablesLoadingTests, ReadsTheVoicesTensorsInOrder) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "voice.safetensors";
    // Two things are wrong here: prompt_feat is absent and prompt_token has the wrong type. The
    // error must be about prompt_feat, which is read earlier.
    testsupport::writeSafetensors(path, {tensor("t3_cond_emb", {1, 1024}),
                                         tensor("prompt_token", {2}), tensor("embedding", {7})});
    EXPECT_EQ(malformedMessage([&] { ChatterboxTables::loadVoice(path); }),
              "missing tensor 'prompt_feat'");
    // Now prompt_token has the wrong type and embedding is absent. The type error must win, which
    // puts prompt_token before embedding.
    testsupport::writeSafetensors(path,
                                  {tensor("t3_cond_emb", {1, 1024}), tensor("prompt_feat", {2, 80}),
                                   tensor("prompt_token", {1})});
    EXPECT_EQ(malformedMessage([&] { ChatterboxTables::loadVoice(path); }),
              "tensor 'prompt_token': expected I32, got F32");
}

// One edit to a fitting pair of tables and voice, with the message validation must then give. An
// empty message means the edited pair is still accepted.
struct ValidationCase {
    const char* name;
    std::function<void(ChatterboxTables&, ChatterboxTables::Voice&)> change;
    std::string message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ValidationCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class ChatterboxTablesValidationTests : public ::testing::TestWithParam<ValidationCase> {};

// Each case starts from a fresh fitting pair, so a refusal can only come from that case's own
// change. The suite also holds cases that must pass.
TEST_P(ChatterboxTablesValidationTests, RefuseEachBound) {
    auto tables = fittingTables();
    auto voice = fittingVoice();
    GetParam().change(tables, voice);
    EXPECT_EQ(malformedMessage([&] { ChatterboxTables::validate(tables, voice); }),
              GetParam().message);
}

using Voice = ChatterboxTables::Voice;
// The messages don't say which dimension is at fault, so nearly all refused cases break a single
// rule; otherwise a missing check could hide behind another one.
const std::string tablesMismatch = "tables dimensions mismatch";
const std::string voiceMismatch = "voice dimensions mismatch";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatterboxTablesValidationTests,
    ::testing::Values(
        ValidationCase{"Fitting", [](ChatterboxTables&, Voice&) {}, ""},
        ValidationCase{"LargerTables",
                       [](ChatterboxTables& tables, Voice&) { tables.speechEmb.rows = 9000; }, ""},
        ValidationCase{"TextWidth",
                       [](ChatterboxTables& tables, Voice&) { tables.textEmb.cols = 1023; },
                       tablesMismatch},
        ValidationCase{"SpeechWidth",
                       [](ChatterboxTables& tables, Voice&) { tables.speechEmb.cols = 1025; },
                       tablesMismatch},
        ValidationCase{"TextPositionWidth",
                       [](ChatterboxTables& tables, Voice&) { tables.textPos.cols = 512; },
                       tablesMismatch},
        ValidationCase{"SpeechPositionWidth",
                       [](ChatterboxTables& tables, Voice&) { tables.speechPos.cols = 1; },
                       tablesMismatch},
        ValidationCase{"TextRows",
                       [](ChatterboxTables& tables, Voice&) { tables.textEmb.rows = 2453; },
                       tablesMismatch},
        ValidationCase{"SpeechRows",
                       [](ChatterboxTables& tables, Voice&) { tables.speechEmb.rows = 8193; },
                       tablesMismatch},
        ValidationCase{"TextPositionRows",
                       [](ChatterboxTables& tables, Voice&) { tables.textPos.rows = 255; },
                       tablesMismatch},
        ValidationCase{"SpeechPositionRows",
                       [](ChatterboxTables& tables, Voice&) { tables.speechPos.rows = 1023; },
                       tablesMismatch},
        ValidationCase{"TablesBeforeVoice",
                       [](ChatterboxTables& tables, Voice& v) {
                           // Breaks both arguments at once. Getting the tables message shows that
                           // the tables are checked before the voice.
                           tables.textEmb.rows = 0;
                           v.embedding.clear();
                       },
                       tablesMismatch},
        ValidationCase{"ConditioningWidth",
                       [](ChatterboxTables&, Voice& v) { v.condEmb.cols = 80; }, voiceMismatch},
        ValidationCase{"AnyConditioningRows",
                       [](ChatterboxTables&, Voice& v) { v.condEmb.rows = 500; }, ""},
        ValidationCase{"PromptBins", [](ChatterboxTables&, Voice& v) { v.promptFeat.cols = 81; },
                       voiceMismatch},
        ValidationCase{"PromptFramesNotTwicePromptTokens",
                       [](ChatterboxTables&, Voice& v) { v.promptFeat.rows = 7; }, voiceMismatch},
        ValidationCase{"PromptOfAThousandFrames",
                       [](ChatterboxTables&, Voice& v) {
                           // 500 tokens need 2 * 500 = 1000 frames, the longest prompt accepted.
                           // Both sizes change together to keep the two-to-one rule.
                           v.promptTokens.resize(500);
                           v.promptFeat.rows = 1000;
                       },
                       ""},
        ValidationCase{"PromptBeyondAThousandFrames",
                       [](ChatterboxTables&, Voice& v) {
                           // 1002 frames are still twice 501 tokens, so the refusal can only come
                           // from the length limit and not from the ratio.
                           v.promptTokens.resize(501);
                           v.promptFeat.rows = 1002;
                       },
                       voiceMismatch},
        ValidationCase{"ShortEmbedding",
                       [](ChatterboxTables&, Voice& v) { v.embedding.resize(191); }, voiceMismatch},
        ValidationCase{"LongEmbedding",
                       [](ChatterboxTables&, Voice& v) { v.embedding.resize(193); },
                       voiceMismatch}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
