// The NeuTTS prompt: text normalisation, the layout for each emotion, the window's bound, the
// speech tokens' way back to codes, the speaker reference files and the errors' texts.

#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fixture = testsupport::neutts;
using Ids = std::vector<std::int32_t>;
using NeuTtsPrompt::PromptError;
using NeuTtsPrompt::SpeakerReference;
using testsupport::failureOf;

class NeuTtsPromptTest : public ::testing::Test {
  protected:
    NeuTtsBpeTokenizer tokenizerOf(const std::string& json) const {
        return NeuTtsBpeTokenizer(folder.write("tokenizer.json", json));
    }

    // Must stay declared before the tokenizer, whose initialiser already writes into this folder.
    testsupport::TemporaryDirectory folder;
    const NeuTtsBpeTokenizer tokenizer = tokenizerOf(fixture::tokenizerJson());
};

TEST(NeuTtsPromptTextTest, QuotesAreStraightenedThenCompatibilityComposedAndNothingElse) {
    // The fullwidth letter and digit become ASCII and the ligature becomes two letters, which is
    // compatibility composition; the curly quotes need the separate step, as that composition
    // leaves them alone.
    EXPECT_EQ(NeuTtsPrompt::normalizedText("\u2018a\u2019 \u201Cb\u201D \uFF21\uFF11 \uFB01"),
              "'a' \"b\" A1 fi");
    // Leading, doubled and trailing white space and capitals all survive, so they reach the
    // tokenizer as typed.
    EXPECT_EQ(NeuTtsPrompt::normalizedText("  Two  Spaces\n"), "  Two  Spaces\n");
    EXPECT_EQ(NeuTtsPrompt::normalizedText("e\u0301"), "\u00E9");
}

TEST_F(NeuTtsPromptTest, EachEmotionHasItsLayout) {
    // Includes 65535, the highest code, so the top of the speech range is covered in the layouts
    // too.
    const SpeakerReference reference{{1, 2, 65535}, "Hi"};
    const Ids speech{fixture::speechToken(1), fixture::speechToken(2), fixture::speechToken(65535)};
    // The frame shared by all emotions: start, text part, end, speech start, then the reference
    // codes. Only the text part is passed in.
    const auto layout = [&](Ids text) {
        Ids ids{fixture::textPromptStart};
        ids.insert(ids.end(), text.begin(), text.end());
        ids.push_back(fixture::textPromptEnd);
        ids.push_back(fixture::speechGenerationStart);
        ids.insert(ids.end(), speech.begin(), speech.end());
        return ids;
    };
    // "neutral" encodes "Hi hello" as one text: "Hi", " hello" (Ġ hell o).
    EXPECT_EQ(NeuTtsPrompt::buildIds(tokenizer, "hello", reference, "neutral"),
              layout({'H', 'i', 32, 259, 'o'}));
    // The others put their tag first and encode "Hi" and "hello" apart.
    const std::vector<std::string> tagged{"angry", "disgusted", "fearful",
                                          "happy", "sad",       "surprised"};
    // The tag ids are consecutive in this alphabetical order, without "neutral": "angry" is
    // angryTag + 0 and "happy" is angryTag + 3.
    for (std::size_t i = 0; i < tagged.size(); ++i) {
        // There is no 32 between 'i' and 259, unlike in the neutral layout: encoding the two texts
        // apart leaves no space between them.
        EXPECT_EQ(NeuTtsPrompt::buildIds(tokenizer, "hello", reference, tagged[i]),
                  layout({fixture::angryTag + static_cast<std::int32_t>(i), 'H', 'i', 259, 'o'}))
            << tagged[i];
    }
    // Empty text still has the space after the transcript; no codes end at the speech start.
    const Ids empty = NeuTtsPrompt::buildIds(tokenizer, "", {{}, "Hi"}, "neutral");
    EXPECT_EQ(empty, (Ids{fixture::textPromptStart, 'H', 'i', 32, fixture::textPromptEnd,
                          fixture::speechGenerationStart}));
    // Curly quotes reach the tokenizer straight.
    EXPECT_EQ(NeuTtsPrompt::buildIds(tokenizer, "\u2019", {{}, ""}, "happy"),
              (Ids{fixture::textPromptStart, fixture::angryTag + 3, '\'', fixture::textPromptEnd,
                   fixture::speechGenerationStart}));
}

TEST_F(NeuTtsPromptTest, TheWindowTakes768IdsAndNoMore) {
    // Six ids around "Hi " leave 762 for codes.
    const auto reference = [](std::size_t codes) {
        // Which code fills the reference does not matter, only how many there are.
        return SpeakerReference{std::vector<std::int32_t>(codes, 7), "Hi"};
    };
    // The six are the start, 'H', 'i', the space, the end and the speech start: 6 + 762 = 768,
    // which still fits.
    EXPECT_EQ(NeuTtsPrompt::buildIds(tokenizer, "", reference(762), "neutral").size(), 768u);
    // One code more gives 6 + 763 = 769. The error reports the full length it would have had, not
    // the length at which building stopped.
    const PromptError error = failureOf<PromptError>(
        [&] { NeuTtsPrompt::buildIds(tokenizer, "", reference(763), "neutral"); });
    EXPECT_EQ(error.errorCase(), PromptError::Case::promptTooLong);
    EXPECT_EQ(error.count(), 769);
    EXPECT_EQ(error.limit(), 768);
    EXPECT_STREQ(error.what(), "Prompt is 769 tokens; prefill window is 768. Use shorter text.");

    // Here the text alone overflows the window, with no codes at all. Only the kind of error is
    // checked, not the count.
    const std::string megabyte(1'000'000, 'a');
    EXPECT_EQ(failureOf<PromptError>([&] {
                  NeuTtsPrompt::buildIds(tokenizer, megabyte, reference(0), "neutral");
              }).errorCase(),
              PromptError::Case::promptTooLong);
    // Ill-formed UTF-8 and emoji are encoded, not refused: the emoji's four bytes close the text.
    const Ids ids = NeuTtsPrompt::buildIds(tokenizer, "\xFF\U0001F600", reference(0), "neutral");
    // Guards the step back by six below, which would leave the vector if it were shorter.
    ASSERT_GE(ids.size(), 6u);
    EXPECT_EQ(Ids(ids.end() - 6, ids.end()), (Ids{0xF0, 0x9F, 0x98, 0x80, fixture::textPromptEnd,
                                                  fixture::speechGenerationStart}));
}

TEST_F(NeuTtsPromptTest, UnknownEmotionsAndMissingTokensFailWithTheirTexts) {
    const SpeakerReference reference{{1}, "Hi"};
    // Names match exactly: other capitals are refused, and an empty name does not fall back to
    // "neutral".
    for (const char* emotion : {"Neutral", "HAPPY", "", "calm"}) {
        const PromptError error = failureOf<PromptError>(
            [&] { NeuTtsPrompt::buildIds(tokenizer, "x", reference, emotion); });
        EXPECT_EQ(error.errorCase(), PromptError::Case::unknownEmotion);
        EXPECT_EQ(std::string(error.what()),
                  std::string("Unknown emotion '") + emotion +
                      "'. Available: angry, disgusted, fearful, happy, neutral, sad, surprised");
    }
    EXPECT_STREQ(PromptError::unknownSpeaker("bob").what(),
                 "Unknown speaker 'bob'. Available: emily, paul, sophie, steven");

    // Holds the start, end and speech zero tokens but no speech start and no emotion tags, so the
    // first absent token depends on the emotion.
    const auto bare = tokenizerOf(
        R"({"model": {"vocab": {"<|TEXT_PROMPT_START|>": 1, "<|TEXT_PROMPT_END|>": 2}, "merges": []},
            "added_tokens": [{"content": "<|speech_0|>", "id": 2147418112}]})");
    const PromptError missing =
        failureOf<PromptError>([&] { NeuTtsPrompt::buildIds(bare, "x", reference, "neutral"); });
    EXPECT_EQ(missing.subject(), "<|SPEECH_GENERATION_START|>");
    EXPECT_STREQ(missing.what(),
                 "Special token <|SPEECH_GENERATION_START|> missing from tokenizer vocabulary");
    // The speech start is absent here too, but the tag is the one reported.
    EXPECT_EQ(failureOf<PromptError>([&] {
                  NeuTtsPrompt::buildIds(bare, "x", reference, "sad");
              }).subject(),
              "<|SAD|>");
}

TEST_F(NeuTtsPromptTest, ASpeechZeroIdWithoutRoomForEveryCodeIsRefused) {
    const std::string special =
        R"("added_tokens": [{"content": "<|TEXT_PROMPT_START|>", "id": 1},
            {"content": "<|TEXT_PROMPT_END|>", "id": 2},
            {"content": "<|SPEECH_GENERATION_START|>", "id": 3}, )";
    // Codes are added to the id of code 0, so that id has to leave room for 65535 more within 32
    // signed bits.
    const auto withSpeechZero = [&](std::int64_t id) {
        return tokenizerOf(R"({"model": {"vocab": {}, "merges": []}, )" + special +
                           R"({"content": "<|speech_0|>", "id": )" + std::to_string(id) + "}]}");
    };
    const SpeakerReference reference{{65535}, ""};
    // 2147418112 + 65535 = 2147483647, the largest 32-bit signed value, so this id is the last
    // that fits.
    const Ids fits = NeuTtsPrompt::buildIds(withSpeechZero(2147418112), "", reference, "neutral");
    EXPECT_EQ(fits.back(), 2147483647);
    // One higher, code 65535 would need 2147483648 and overflow; the error names the token whose
    // id is too high.
    EXPECT_EQ(failureOf<PromptError>([&] {
                  NeuTtsPrompt::buildIds(withSpeechZero(2147418113), "", reference, "neutral");
              }).subject(),
              "<|speech_0|>");
    // The range of codes is checked here as well as when decoding a file, since a reference can
    // also be built directly.
    EXPECT_THROW(NeuTtsPrompt::buildIds(tokenizer, "", {{65536}, ""}, "neutral"),
                 NeuTtsPrompt::SpeakerReferenceError);
}

TEST_F(NeuTtsPromptTest, OnlySpeechTokensBecomeCodes) {
    const std::int32_t base = fixture::speechZero;
    // The ids just below and just above the range, the stop token and a text token are dropped; 0,
    // 65535 and 7 stay in their order.
    EXPECT_EQ(
        NeuTtsPrompt::extractCodes(tokenizer, Ids{base - 1, base, base + 65535, base + 65536,
                                                  fixture::speechGenerationEnd, 'a', base + 7}),
        (Ids{0, 65535, 7}));
    EXPECT_EQ(NeuTtsPrompt::extractCodes(tokenizer, Ids{}), Ids{});
    const auto bare = tokenizerOf(R"({"model": {"vocab": {}, "merges": []}})");
    // Without the id of code 0 no id can be told apart as speech, so this is an error and not an
    // empty result.
    EXPECT_EQ(failureOf<PromptError>([&] { NeuTtsPrompt::extractCodes(bare, Ids{1}); }).subject(),
              "<|speech_0|>");
}

TEST(NeuTtsSpeakerReferenceTest, DecodesBothKeysAndRefusesAnythingElseNamingTheFile) {
    // Both ends of the code range are accepted, and a key that is not known is ignored.
    EXPECT_EQ(NeuTtsPrompt::decodeSpeakerReference(R"({"codes": [0, 65535], "text": "Hi", "x": 1})",
                                                   "emily.json"),
              (SpeakerReference{{0, 65535}, "Hi"}));
    // 4294967297 is 2^32 + 1 and would turn into a valid 1 if cut to 32 bits, so the range has to
    // be checked before narrowing. Likewise 1.5 must not be rounded to a code.
    const char* invalid[] = {
        "<html>not found</html>",
        "[]",
        R"({"text": "Hi"})",
        R"({"codes": [1]})",
        R"({"codes": "1", "text": "Hi"})",
        R"({"codes": [1], "text": 2})",
        R"({"codes": [65536], "text": "Hi"})",
        R"({"codes": [-1], "text": "Hi"})",
        R"({"codes": [1.5], "text": "Hi"})",
        R"({"codes": [4294967297], "text": "Hi"})",
        R"({"codes": [null], "text": "Hi"})",
    };
    for (const char* json : invalid) {
        try {
            // Another type of exception would pass the handler below and fail the test, so a
            // parser's own error has to be wrapped.
            NeuTtsPrompt::decodeSpeakerReference(json, "samples/paul.json");
            ADD_FAILURE() << json;
        } catch (const NeuTtsPrompt::SpeakerReferenceError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("Speaker reference samples/paul.json is invalid: "))
                << error.what();
        }
    }
}

}  // namespace
}  // namespace sonavex::tests
