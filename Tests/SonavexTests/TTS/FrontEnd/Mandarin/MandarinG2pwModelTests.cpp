// The g2pW polyphone model over a scripted stand-in that honours its tensors: one encoding per
// call, one prediction per target inside the encoded characters, the choice among candidates,
// logits of every element type or too few, and the failures that end a call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2pwModel.h"
#include "SonavexTestSupport/ScriptedG2pwModel.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLMultiArrayDataType;
using sonavex::MandarinBertTokenizer;
using sonavex::MandarinG2pwModel;
using sonavex::MandarinPolyphoneCatalog;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using testsupport::g2pw::ScriptedG2pwOptions;

// Labels by class: 0 ㄏㄤˊ, 1 ㄒㄧㄥˊ, 2 ㄓㄤˇ, 3 ㄔㄤˊ; 行 has [1, 0], 长 [3, 2].
constexpr const char* kG2pwCatalog = "行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n长 ㄔㄤˊ\n长 ㄓㄤˇ\n";
// Ids are line indices: [PAD] 0, [UNK] 1, [CLS] 2, [SEP] 3, then 行, 长, 银.
constexpr const char* kG2pwVocabulary = "[PAD]\n[UNK]\n[CLS]\n[SEP]\n行\n长\n银\n";
// These ids follow the line order of the vocabulary above. Moving a line there changes the ids the
// encoder produces, and both the script and the expected input ids would stop matching.
constexpr std::int32_t kHangId = 4;
constexpr std::int32_t kZhangId = 5;
constexpr std::int32_t kYinId = 6;

// 行 peaks at ㄏㄤˊ (class 0), 长 at ㄓㄤˇ (class 2), anything else nowhere.
std::optional<std::int64_t> readingOfG2pwId(std::int32_t id, std::int32_t) {
    // The returned number is a class, not a position in the catalog's list. 行 lists class 1 first
    // and 长 lists class 3 first, so peaks at 0 and 2 make the second candidate win and show that
    // the logits decide.
    if (id == kHangId) {
        return 0;
    }
    if (id == kZhangId) {
        return 2;
    }
    // Without a peak no class stands out from the others.
    return std::nullopt;
}

struct G2pwFixture {
    explicit G2pwFixture(ScriptedG2pwOptions options = {.script = readingOfG2pwId}) {
        // Set here for every caller, because the width has to cover the four distinct labels of
        // the catalog.
        options.labelCount = 4;
        log = options.log;
        model = std::make_unique<MandarinG2pwModel>(
            testsupport::g2pw::loadScriptedG2pwModel(folder / "g2pw.mlmodelc", options),
            MandarinBertTokenizer::load(folder.write("vocab.txt", kG2pwVocabulary)),
            MandarinPolyphoneCatalog(kG2pwCatalog), 512);
    }
    // Declared before the model so that it exists when the constructor writes the files, and is
    // destroyed only after the model.
    testsupport::TemporaryDirectory folder;
    std::shared_ptr<testsupport::g2pw::G2pwCallLog> log;
    std::unique_ptr<MandarinG2pwModel> model;
};

TEST(MandarinG2pwModelTests, OneEncodingPerCallAndOnePredictionPerTarget) {
    G2pwFixture fixture;
    const std::vector<std::string> chars = {"银", "行", "长"};
    // Given out of text order on purpose: the predictions run in the order of the targets, while
    // the results are keyed by character index.
    const std::vector<int> targets = {2, 1};
    EXPECT_THAT(fixture.model->disambiguate(chars, targets),
                UnorderedElementsAre(Pair(1, "ㄏㄤˊ"), Pair(2, "ㄓㄤˇ")));

    const auto calls = fixture.log->calls();
    ASSERT_EQ(calls.size(), 2u);
    // The target position is the character index plus one, because [CLS] takes slot 0: index 2
    // becomes 3 and index 1 becomes 2.
    EXPECT_EQ(calls[0].targetPosition, 3);
    EXPECT_EQ(calls[1].targetPosition, 2);
    // Both predictions read the same input buffer, which shows that the text was encoded once and
    // not again for each target.
    EXPECT_EQ(calls[0].inputIdsStorage, calls[1].inputIdsStorage);
    for (const auto& call : calls) {
        ASSERT_EQ(call.inputIds.size(), 512u);
        // The layout is [CLS], the three characters, [SEP], then [PAD] up to 512.
        EXPECT_THAT(std::vector(call.inputIds.begin(), call.inputIds.begin() + 6),
                    ElementsAre(2, kYinId, kHangId, kZhangId, 3, 0));
        // Three characters and the two markers around them make five attended slots. Slot 4 is
        // [SEP], so it is attended too and the padding begins after it.
        EXPECT_EQ(std::count(call.attentionMask.begin(), call.attentionMask.end(), 1), 5);
        EXPECT_EQ(call.attentionMask[4], 1);
        EXPECT_EQ(call.tokenTypeIds, std::vector<std::int32_t>(512, 0));
    }
}

TEST(MandarinG2pwModelTests, TargetsOutsideTheEncodedCharactersOrWithoutCandidatesAreSkipped) {
    G2pwFixture fixture;
    const std::vector<std::string> chars = {"银", "行"};
    // In turn: no target, 银 which has no catalog line, an index before the text, the index just
    // past its end, and one far beyond.
    const std::vector<std::vector<int>> skippedTargets = {{}, {0}, {-1}, {2}, {7}};
    for (const auto& targets : skippedTargets) {
        EXPECT_TRUE(fixture.model->disambiguate(chars, targets).empty());
    }
    // Skipping happens before the model is called, so such targets cost no prediction.
    EXPECT_TRUE(fixture.log->calls().empty());

    // With 512 tokens the encoder keeps 510 characters: positions 0 to 509.
    const std::vector<std::string> longText(600, "行");
    // 509 is the last index that is encoded and 510 the first that is not, so the pair pins the
    // limit from both sides.
    const std::vector<int> targets = {510, 509, 599};
    EXPECT_THAT(fixture.model->disambiguate(longText, targets),
                UnorderedElementsAre(Pair(509, "ㄏㄤˊ")));
    const auto calls = fixture.log->calls();
    ASSERT_EQ(calls.size(), 1u);
    // Index 509 plus one for [CLS] gives 510, and [SEP] fills the last slot, 511.
    EXPECT_EQ(calls[0].targetPosition, 510);
    EXPECT_EQ(calls[0].inputIds[511], 3);
}

TEST(MandarinG2pwModelTests, EqualLogitsKeepTheCandidateListedFirst) {
    // No peak: every logit is 0, and 行's first line names class 1 before class 0.
    G2pwFixture fixture(ScriptedG2pwOptions{});
    const std::vector<std::string> chars = {"行", "长"};
    const std::vector<int> targets = {0, 1};
    // A later candidate has to score strictly higher to replace the one before it. On a tie the
    // catalog's order therefore decides, not the lower class: 长 keeps class 3 although class 2
    // ties with it.
    EXPECT_THAT(fixture.model->disambiguate(chars, targets),
                UnorderedElementsAre(Pair(0, "ㄒㄧㄥˊ"), Pair(1, "ㄔㄤˊ")));
}

TEST(MandarinG2pwModelTests, LogitsOfEveryElementTypeReadByValue) {
    // The same peaks must win for each type. Reading the buffer with a fixed element size would
    // mix up neighbouring values and could choose the wrong class.
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32,
                            MLMultiArrayDataType::float64, MLMultiArrayDataType::int32}) {
        SCOPED_TRACE(platform::ml::toString(type));
        G2pwFixture fixture({.script = readingOfG2pwId, .logitsType = type});
        const std::vector<std::string> chars = {"长", "行"};
        const std::vector<int> targets = {0, 1};
        EXPECT_THAT(fixture.model->disambiguate(chars, targets),
                    UnorderedElementsAre(Pair(0, "ㄓㄤˇ"), Pair(1, "ㄏㄤˊ")));
    }
}

TEST(MandarinG2pwModelTests, CandidatesPastTheLogitsAreIgnored) {
    // One logit: 行's class 0 can still win; neither of 长's classes 3 and 2 is scored.
    G2pwFixture fixture({.script = readingOfG2pwId, .logitsWidth = 1});
    const std::vector<std::string> chars = {"行", "长"};
    const std::vector<int> targets = {0, 1};
    // A target whose candidates all lie past the logits still gets a result, its first listed
    // reading. That is why 长 gives ㄔㄤˊ here and not the ㄓㄤˇ its script asks for.
    EXPECT_THAT(fixture.model->disambiguate(chars, targets),
                UnorderedElementsAre(Pair(0, "ㄏㄤˊ"), Pair(1, "ㄔㄤˊ")));
}

TEST(MandarinG2pwModelTests, AFailedPredictionEndsTheCallWithoutAResult) {
    G2pwFixture missing({.script = readingOfG2pwId, .omitsLogits = true});
    const std::vector<std::string> chars = {"行", "长"};
    const std::vector<int> targets = {0, 1};
    // Caught by hand so that both the error case and the text can be checked. The failure after
    // the call is needed, as the test would otherwise pass when nothing is thrown.
    try {
        missing.model->disambiguate(chars, targets);
        ADD_FAILURE() << "no error";
    } catch (const MandarinG2pwModel::InferenceError& error) {
        EXPECT_EQ(error.errorCase(), MandarinG2pwModel::InferenceError::Case::missingOutput);
        EXPECT_STREQ(error.what(), "g2pW model output 'logits' is missing");
    }
    // Two targets but one call: the first failure leaves the second target untried.
    EXPECT_EQ(missing.log->calls().size(), 1u);

    G2pwFixture failing({.script = readingOfG2pwId, .fails = true});
    // Here the prediction itself fails, and the test asks only that some standard exception
    // reaches the caller.
    EXPECT_THROW(failing.model->disambiguate(chars, targets), std::exception);
}

TEST(MandarinG2pwModelTests, TensorConversions) {
    const std::vector<std::int32_t> values = {4, 5, 6};
    try {
        // The element count must equal the product of the shape: 1 times 2 is 2, but three values
        // are given. With [1, 3] below the counts agree and the values keep their order.
        MandarinG2pwModel::makeInt32Array(values, {1, 2});
        ADD_FAILURE() << "no error";
    } catch (const MandarinG2pwModel::InferenceError& error) {
        EXPECT_EQ(error.errorCase(), MandarinG2pwModel::InferenceError::Case::shapeMismatch);
        EXPECT_STREQ(error.what(),
                     "g2pW shape mismatch: expected 2 elements for shape [1, 2], got 3");
    }
    const auto array = MandarinG2pwModel::makeInt32Array(values, {1, 3});
    EXPECT_EQ(array->dataType(), MLMultiArrayDataType::int32);
    EXPECT_THAT(testsupport::valuesOf(*array), ElementsAre(4, 5, 6));
}

}  // namespace
