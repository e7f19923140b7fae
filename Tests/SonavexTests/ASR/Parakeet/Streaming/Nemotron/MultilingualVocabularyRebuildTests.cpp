// The multilingual recognizer's custom vocabulary: when a bias is built and when not, with the
// line and level each outcome logs, the folder's "decoder_joint" loaded once when only the
// arg-max network could decode, and the rebuild of every load from a folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace ml = testsupport::multilingual;
using platform::log::LogType;
using Recognizer = StreamingNemotronMultilingualAsrManager;

// The texts below are compared with what the recognizer logs, so a change of wording there has to
// be repeated here. The table test compares by prefix; the test with the package counts lines
// equal to the whole text.
const std::string argmaxOnly =
    "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
    "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
    "decoder_joint_noencproj or decoder_joint asset to enable it.";
const std::string noUsableTerms = "Custom vocabulary: no usable terms after length/weight guards";
const std::string preferringLogits =
    "Custom vocabulary active: preferring the logits-producing step decoder over the "
    "fused-argmax (decoder_joint_argmax) asset so emissions can be biased";
const std::string loadedForVocabulary =
    "Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes no "
    "logits, so biased decoding uses B1";

// The level word of each line mirrored to standard error while `action` ran, by message:
// the system log has one type for warnings and errors, the mirrored line tells them apart.
std::map<std::string, std::string> mirroredLevels(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    const std::string written = ::testing::internal::GetCapturedStderr();
    std::map<std::string, std::string> levels;
    const std::string category = "] [Sonavex.NemotronMultilingualStreaming] ";
    std::size_t start = 0;
    while (start < written.size()) {
        const std::size_t end = written.find('\n', start);
        // On a last line without a newline `end` is npos. `end - start` is then larger than what
        // is left, and substr cuts it down to the rest of the text.
        const std::string line = written.substr(start, end - start);
        start = end == std::string::npos ? written.size() : end + 1;
        // The level stands between the first "] [" and the category. In "[t] [WARN]
        // [Sonavex.NemotronMultilingualStreaming] text" `word` is 2 and `message` is 9, so the
        // level is the 9 - 2 - 3 = 4 characters from position 5. Lines without the category are
        // skipped.
        const std::size_t word = line.find("] [");
        const std::size_t message = line.find(category);
        if (word != std::string::npos && message != std::string::npos) {
            // The message is the key, so one written twice keeps the level of its last line.
            levels[line.substr(message + category.size())] =
                line.substr(word + 3, message - word - 3);
        }
    }
    return levels;
}

// Members with a default can be left out of a row, which then expects no bias, no log line and an
// intact folder.
struct RebuildCase {
    const char* name;
    std::map<std::string, ml::AssetForm> assets;
    std::vector<CustomVocabularyTerm> terms{};
    bool biased = false;
    // Each line with the word its mirrored copy carries ("" for info, which is not mirrored).
    std::vector<std::pair<std::string, std::string>> lines{};
    // Made in the folder after it is written: a "decoder_joint" that cannot be loaded.
    bool brokenDecoderJoint = false;
};

using MultilingualVocabularyTest = MultilingualRecognizerFixture;

// A new recognizer for each row keeps terms and networks from carrying over. Once the terms are
// set, three things are compared: whether a bias exists, the exact number of lines, and each
// line's text and level in order.
TEST_F(MultilingualVocabularyTest, EachOutcomeOfARebuildLogsItsLineAtItsLevel) {
    // Called without an argument it makes a term with no weight of its own; the rows about weights
    // pass one, infinities and NaN included.
    const auto hello = [](std::optional<float> weight = std::nullopt) {
        return CustomVocabularyTerm("hello", weight);
    };
    std::vector<std::string> manyAliases(5000, "hello there");
    // An empty alias, one of white space and a lone UTF-8 lead byte. The term itself, "\xFF\xFE",
    // is not UTF-8 either, so the bias expected in that row has to come from the "hello there"
    // aliases.
    manyAliases.insert(manyAliases.begin(), {"", " \t ", "\xC3"});
    // In the row on the ceiling 10, 6.5 and infinity are above 6.0, which gives the 3 of the
    // message; 6.0 itself is not above it, and a comparison with NaN is false. In the last row
    // "hi" has no weight, so it falls to the length guard, while 0, -1 and minus infinity fall to
    // the weight guard.
    const RebuildCase cases[] = {
        {.name = "no terms", .assets = compiled({"encoder", "decoder_joint"}), .biased = false},
        {.name = "B1 decodes",
         .assets = compiled({"encoder", "decoder_joint"}),
         .terms = {hello()},
         .biased = true},
        {.name = "only B2, no decoder_joint in the folder",
         .assets = compiled({"encoder", "decoder_joint_argmax"}),
         .terms = {hello()},
         .biased = false,
         .lines = {{argmaxOnly, "ERROR"}}},
        {.name = "a decoder_joint that cannot be loaded",
         .assets = compiled({"encoder", "decoder_joint_argmax"}),
         .terms = {hello()},
         .biased = false,
         .lines = {{"Custom vocabulary: failed to load decoder_joint from ", "WARN"},
                   {argmaxOnly, "ERROR"}},
         .brokenDecoderJoint = true},
        {.name = "B2 beside the bare networks",
         .assets = compiled({"encoder", "decoder", "joint", "decoder_joint_argmax"}),
         .terms = {hello()},
         .biased = true,
         .lines = {{preferringLogits, ""}}},
        {.name = "weights above the ceiling, counted",
         .assets = compiled({"encoder", "decoder_joint"}),
         .terms = {hello(10.0f), CustomVocabularyTerm("bonjour", 6.5f), hello(6.0f),
                   hello(std::numeric_limits<float>::infinity()),
                   hello(std::numeric_limits<float>::quiet_NaN())},
         .biased = true,
         .lines = {{"Custom vocabulary: 3 term(s) with weight > 6.0 use the 4.5 default instead "
                    "(a weight that large is a CTC rescoring value, not a per-token logit bonus)",
                    "WARN"}}},
        {.name = "thousands of aliases, some not UTF-8 or only white space",
         .assets = compiled({"encoder", "decoder_joint"}),
         .terms = {CustomVocabularyTerm("\xFF\xFE", std::nullopt, manyAliases)},
         .biased = true},
        {.name = "every term dropped",
         .assets = compiled({"encoder", "decoder_joint"}),
         .terms = {CustomVocabularyTerm("hi"), hello(0.0f), hello(-1.0f),
                   hello(-std::numeric_limits<float>::infinity())},
         .biased = false,
         .lines = {{noUsableTerms, "WARN"}}},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto variant = writeVariant({.assets = c.assets}, c.name);
        if (c.brokenDecoderJoint) {
            // An empty directory under the compiled model's name exists but cannot be loaded. The
            // rebuild warns about that and then still reports that only the arg-max network is
            // there, hence two lines in this order.
            platform::files::createDirectory(variant / "decoder_joint.mlmodelc");
        }
        Recognizer recognizer;
        recognizer.loadModels(variant);
        // Emptied between the load and the setting of the terms, so that lines logged by the load
        // do not count against the row.
        capture.clear();
        const auto mirrored = mirroredLevels([&] { recognizer.setCustomVocabulary(c.terms); });
        EXPECT_EQ(recognizer.vocabularyBias() != nullptr, c.biased);
        const auto lines = logged();
        // This has to stop the test: the loop below indexes c.lines by positions in `lines` and
        // would run past its end if more had been logged.
        ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& [expected, word] = c.lines[i];
            // A prefix is enough because the row for the failed load gives its line just up to
            // "from ".
            EXPECT_TRUE(lines[i].starts_with(expected)) << lines[i];
            if (word.empty()) {
                EXPECT_EQ(levelOf(lines[i]), LogType::info);
                EXPECT_FALSE(mirrored.contains(lines[i]));
            } else {
                // The lookup takes the complete logged line, not the expected prefix. For a line
                // that was not mirrored `at` throws, which fails the test.
                EXPECT_EQ(mirrored.at(lines[i]), word);
            }
        }
    }
}

TEST_F(MultilingualVocabularyTest, BoostsFollowTheWeightsAndPiecesComeFromTheVocabulary) {
    const auto variant = writeVariant({.assets = compiled({"encoder", "decoder_joint"})});
    Recognizer recognizer;
    recognizer.loadModels(variant);
    // "▁hello" is token 2; the blank's piece lies at vocabSize and takes no part.
    recognizer.setCustomVocabulary(
        {CustomVocabularyTerm("hello", 10.0f), CustomVocabularyTerm("<blank>", 2.0f)});
    auto bias = recognizer.vocabularyBias();
    ASSERT_NE(bias, nullptr);
    // 10 is above the ceiling of 6, so the default 4.5 takes its place. "<blank>" adds no
    // candidate, although its weight of 2 is within the limit.
    EXPECT_EQ(bias->candidates(), (std::vector<NemotronVocabularyBias::Candidate>{{2, 4.5f}}));
    EXPECT_FALSE(bias->pieceById().contains(16));
    // The ceiling belongs to the allowed range: a weight of exactly 6 is kept and not replaced by
    // 4.5.
    recognizer.setCustomVocabulary({CustomVocabularyTerm("hello", 6.0f)});
    EXPECT_EQ(recognizer.vocabularyBias()->candidates(),
              (std::vector<NemotronVocabularyBias::Candidate>{{2, 6.0f}}));
    // A rebuild is a new object with an empty match state.
    EXPECT_NE(recognizer.vocabularyBias(), bias);
    // An empty list removes the bias altogether; no object without candidates is left behind.
    recognizer.setCustomVocabulary({});
    EXPECT_EQ(recognizer.vocabularyBias(), nullptr);
}

TEST_F(MultilingualVocabularyTest, OnlyB2AndADecoderJointPackageCompilesAndLoadsItOnce) {
    const auto variant = writeVariant({.assets = {{"encoder", ml::AssetForm::compiled},
                                                  {"decoder_joint_argmax", ml::AssetForm::compiled},
                                                  {"decoder_joint", ml::AssetForm::package}}});
    // Set up before the recognizer exists, so that the count of 0 after loadModels covers the
    // whole load.
    const testsupport::ModelLoadRecorder recorder;
    // The compute units are given here so that the end of the test can look for them on the
    // network loaded later, during the rebuild.
    Recognizer recognizer(on(platform::ml::MLComputeUnits::cpuOnly));
    recognizer.loadModels(variant);
    // The load prefers B2 and leaves the package alone.
    EXPECT_EQ(recognizer.decodeContext().models.decoderJoint, nullptr);
    // Counts by the complete file name of the compiled form: the package is compiled to that name
    // before it is loaded, and "decoder_joint_argmax" does not match.
    const auto loadsOfDecoderJoint = [&] {
        const auto loads = recorder.loads();
        return std::count_if(loads.begin(), loads.end(), [](const auto& load) {
            return load.path.filename() == "decoder_joint.mlmodelc";
        });
    };
    EXPECT_EQ(loadsOfDecoderJoint(), 0);
    capture.clear();
    recognizer.setCustomVocabulary({CustomVocabularyTerm("hello")});
    // The first setting compiles and loads the network; this one has to find it already there. The
    // compile and load lines therefore appear once, but the line about preferring logits twice, as
    // it belongs to each rebuild.
    recognizer.setCustomVocabulary({CustomVocabularyTerm("bonjour")});
    EXPECT_NE(recognizer.vocabularyBias(), nullptr);
    EXPECT_EQ(loadsOfDecoderJoint(), 1);
    // The compiled model is written beside its package.
    EXPECT_TRUE(platform::files::fileExists(variant / "decoder_joint.mlmodelc"));
    const auto lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Compiling decoder_joint.mlpackage to .mlmodelc (first run only)..."),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loadedForVocabulary), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), preferringLogits), 2);
    // With the recognizer's own configuration, no prediction options of its own.
    const auto context = recognizer.decodeContext();
    ASSERT_NE(context.models.decoderJoint, nullptr);
    EXPECT_EQ(context.models.decoderJoint->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_FALSE(context.options.decoderJoint.has_value());
    // Loading decoder_joint adds to the networks; the arg-max one stays loaded.
    EXPECT_NE(context.models.decoderJointArgmax, nullptr);
}

// The terms are set a single time and outlive three loads, each of which has to make a bias from
// them without another call of setCustomVocabulary.
TEST_F(MultilingualVocabularyTest, TermsSetBeforeALoadTakeEffectWithItAndEachLoadRebuilds) {
    Recognizer recognizer;
    capture.clear();
    recognizer.setCustomVocabulary({CustomVocabularyTerm("hello")});
    // No tokenizer yet: no bias, nothing logged.
    EXPECT_EQ(recognizer.vocabularyBias(), nullptr);
    EXPECT_TRUE(logged().empty());
    recognizer.loadModels(writeVariant({.assets = compiled({"encoder", "decoder_joint"})}, "a"));
    // Kept to show that the second load, from a folder with the same kinds of assets, makes a new
    // bias and does not hand on this one.
    const auto first = recognizer.vocabularyBias();
    ASSERT_NE(first, nullptr);
    recognizer.loadModels(writeVariant({.assets = compiled({"encoder", "decoder_joint"})}, "b"));
    EXPECT_NE(recognizer.vocabularyBias(), nullptr);
    EXPECT_NE(recognizer.vocabularyBias(), first);
    // The load of an arg-max-only folder with its "decoder_joint" loads it during the rebuild.
    recognizer.loadModels(writeVariant(
        {.assets = compiled({"encoder", "decoder_joint_argmax", "decoder_joint"})}, "c"));
    EXPECT_NE(recognizer.decodeContext().models.decoderJoint, nullptr);
    EXPECT_NE(recognizer.vocabularyBias(), nullptr);
}

}  // namespace
}  // namespace sonavex::tests
