// NeuTTS synthesis over the stand-ins: the prefill's inputs, the seeded decode state, the token
// loop's positions, exclusion of the stop token and its end, the context limit, the codec's cap,
// output types, and every missing or malformed tensor failing before anything is read past it.

#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsSynthesizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fixture = testsupport::neutts;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int32_t>;

// "Hi hello" with the reference codes 1, 2, 3: 11 prompt ids.
constexpr std::int32_t promptLength = 11;

// The decoder of a script that counts codes up from the prompt: the token fed at position p is
// followed by the code p − P + 1 while seeded, until `codes` codes were given, then by the stop
// token; unseeded, by the text token "a".
fixture::StandInOptions::NextToken countingTo(std::int32_t codes) {
    // Captured by value, as the function is called long after countingTo has returned. With 60
    // codes, position 11 gives code 1, position 69 gives code 59 and position 70 the stop token.
    // Code 0 is the first token, from the prefill, so a run yields 60 codes and 61 tokens.
    return [codes](std::int32_t, std::int32_t position, bool seeded) {
        // A decode that starts without the prefill's caches gets text tokens instead of codes, so
        // forgetting to seed the state shows up as wrong output.
        if (!seeded)
            return std::int32_t{'a'};
        const std::int32_t code = position - promptLength + 1;
        return code < codes ? fixture::speechToken(code) : fixture::speechGenerationEnd;
    };
}

class NeuTtsSynthesizerTest : public ::testing::Test {
  protected:
    NeuTtsSynthesizer::Result run(fixture::StandInOptions options, float temperature = 0,
                                  std::uint64_t seed = 0, std::string_view speaker = "emily",
                                  std::string_view emotion = "neutral") {
        standIns.emplace(std::move(options));
        fixture::NeuTtsStandIns::writeRepository(root.path() / "neutts-2e");
        const NeuTtsSynthesizer synthesizer(NeuTtsModels::load(root.path()));
        return synthesizer.synthesize("hello", speaker, emotion, temperature, 2, seed, isolation);
    }
    // Needs a preceding run or emplace; before that the optional is empty.
    fixture::StandInLog& log() { return *standIns->log(); }

    testsupport::TemporaryDirectory root;
    platform::concurrency::ActorExecutor isolation;
    std::optional<fixture::NeuTtsStandIns> standIns;
};

TEST_F(NeuTtsSynthesizerTest, RunsToTheContextLimitAndDecodesAtMost2000Codes) {
    fixture::StandInOptions options;
    // Starting at code 10 keeps codes and indices apart: step i must carry code 10 + i, which a
    // loop that mixed them up would not give.
    options.firstToken = fixture::speechToken(10);
    const auto result = run(options);

    const Ids prompt{fixture::textPromptStart,
                     'H',
                     'i',
                     32,
                     259,
                     'o',
                     fixture::textPromptEnd,
                     fixture::speechGenerationStart,
                     fixture::speechToken(1),
                     fixture::speechToken(2),
                     fixture::speechToken(3)};
    Ids window = prompt;
    // The ids are padded with zeros to the fixed window, so the model needs the true length, 11,
    // as an input of its own.
    window.resize(768, 0);
    EXPECT_EQ(log().prefillIds, window);
    EXPECT_EQ(log().prefillLength, promptLength);

    // Tokens go in at positions P … 2046: 2047 − P of them, each the next code of a seeded
    // state, and no stop token.
    const int tokens = 2047 - promptLength;
    // With 11 prompt ids this is 2036. Every token is also fed to the decoder here, so the number
    // of decode steps is the same.
    EXPECT_EQ(result.generatedTokenCount, tokens);
    ASSERT_EQ(log().decodeSteps.size(), static_cast<std::size_t>(tokens));
    for (int i = 0; i < tokens; ++i) {
        EXPECT_EQ(log().decodeSteps[i],
                  std::make_pair(fixture::speechToken(10 + i), promptLength + i))
            << i;
    }
    // The count covers all 2036 codes, although the codec gets just the first 2000 and the audio
    // ends with them.
    EXPECT_EQ(result.codeCount, tokens);
    ASSERT_EQ(log().codecCodes.size(), 2000u);
    EXPECT_EQ(log().codecCodes.back(), 10 + 1999);
    ASSERT_EQ(result.samples.size(), 2000u * 480u);
    // Checks both ends of the first code's 480 samples and one sample of the last: 480 * 1999 + 7
    // belongs to index 1999, code 2009, at offset 7.
    for (const std::size_t sample : {std::size_t{0}, std::size_t{479}, std::size_t{480 * 1999 + 7}})
        EXPECT_EQ(result.samples[sample], fixture::codecSample(10 + sample / 480, sample % 480));
}

TEST_F(NeuTtsSynthesizerTest, TheStopTokenWaitsFor50TokensThenEndsTheLoopAndIsCounted) {
    fixture::StandInOptions options;
    // The model asks to stop from the first token on, so it is the loop alone that keeps the run
    // going.
    options.firstToken = fixture::speechGenerationEnd;
    options.nextToken = [](std::int32_t, std::int32_t, bool) {
        return fixture::speechGenerationEnd;
    };
    const auto result = run(options);
    // The first 50 draws take the runner-up, code 65535; the 51st is the stop token.
    EXPECT_EQ(result.generatedTokenCount, 51);
    // The first token comes from the prefill and the other 50 from one decode step each. The stop
    // token is counted but not fed back, hence 50 steps for 51 tokens.
    EXPECT_EQ(log().decodeSteps.size(), 50u);
    EXPECT_EQ(log().codecCodes, std::vector<std::int32_t>(50, 65535));
    EXPECT_EQ(result.codeCount, 50);
    EXPECT_EQ(result.samples.size(), 50u * 480u);
}

TEST_F(NeuTtsSynthesizerTest, Float16OutputsAreWidened) {
    fixture::StandInOptions options;
    options.nextToken = countingTo(60);
    // Logits and audio are read in different places, so both are switched to half precision.
    options.logitsType = MLMultiArrayDataType::float16;
    options.audioType = MLMultiArrayDataType::float16;
    const auto result = run(options);
    EXPECT_EQ(result.generatedTokenCount, 61);
    ASSERT_EQ(result.codeCount, 60);
    ASSERT_EQ(result.samples.size(), 60u * 480u);
    // A step of 997 moves 37 samples further within a code's 480 on each pass, so different codes
    // and offsets are checked without comparing all 28,800 samples.
    for (std::size_t sample = 0; sample < result.samples.size(); sample += 997) {
        const float expected = fixture::codecSample(static_cast<std::int32_t>(sample / 480),
                                                    static_cast<int>(sample % 480));
        // The expected value takes the same trip through half precision, which allows an exact
        // comparison.
        EXPECT_EQ(result.samples[sample],
                  platform::dsp::halfToFloat(platform::dsp::floatToHalf(expected)));
    }
}

TEST_F(NeuTtsSynthesizerTest, TextTokensAloneAreNoSpeech) {
    fixture::StandInOptions options;
    options.firstToken = 'a';
    options.nextToken = [](std::int32_t, std::int32_t position, bool) {
        // The prefill gives one text token and positions 11 to 59 give 49 more. Position 60 then
        // gives the stop token as the 51st, the first draw at which it is allowed, so the loop
        // ends normally with no code.
        return position < promptLength + 49 ? std::int32_t{'a'} : fixture::speechGenerationEnd;
    };
    try {
        run(options);
        ADD_FAILURE() << "no error";
    } catch (const NeuTtsSynthesisError& error) {
        EXPECT_EQ(error.errorCase(), NeuTtsSynthesisError::Case::noSpeechGenerated);
        EXPECT_STREQ(error.what(), "The language model produced no speech tokens");
    }
    // The codec must not be run on an empty list of codes.
    EXPECT_TRUE(log().codecCodes.empty());
}

TEST_F(NeuTtsSynthesizerTest, EqualSeedsGiveEqualTokens) {
    fixture::StandInOptions options;
    // At temperature 0 the other tests get the scripted token; 40 makes the draw depend on the
    // seed.
    options.nextToken = countingTo(80);
    const auto codesOf = [&](std::uint64_t seed) {
        run(options, 40.0F, seed);
        return log().codecCodes;
    };
    const auto first = codesOf(5);
    EXPECT_EQ(codesOf(5), first);
    EXPECT_NE(codesOf(6), first);
}

TEST_F(NeuTtsSynthesizerTest, UnknownSpeakersAndEmotionsFailBeforeAnyModelRuns) {
    using NeuTtsPrompt::PromptError;
    for (const auto& [speaker, emotion] :
         {std::pair{"Emily", "neutral"}, std::pair{"bob", "neutral"}, std::pair{"", "neutral"},
          std::pair{"emily", "Neutral"}, std::pair{"paul", "joyful"}}) {
        EXPECT_THROW(run({}, 0, 0, speaker, emotion), PromptError) << speaker << " " << emotion;
        // -1 is what a new log holds until a prefill runs. Each pass has a new log, so one case
        // cannot hide another.
        EXPECT_EQ(log().prefillLength, -1);
    }
}

TEST_F(NeuTtsSynthesizerTest, AnInvalidSpeakerFileFailsNamingIt) {
    // Set up by hand instead of through run, because the file has to change after the models have
    // loaded. This shows that synthesize reads the speaker file itself, on each call.
    standIns.emplace();
    fixture::NeuTtsStandIns::writeRepository(root.path() / "neutts-2e");
    const auto paul = root.path() / "neutts-2e" / "samples" / "paul.json";
    const NeuTtsSynthesizer synthesizer(NeuTtsModels::load(root.path()));
    for (const char* contents :
         {"<html></html>", R"({"codes": [70000], "text": "x"})", R"({"codes": [1]})"}) {
        platform::files::writeAtomically(paul, contents);
        try {
            synthesizer.synthesize("x", "paul", "neutral", 1, 50, 0, isolation);
            ADD_FAILURE() << contents;
        } catch (const NeuTtsPrompt::SpeakerReferenceError& error) {
            // The message has to carry the full path, not just the speaker's name.
            EXPECT_NE(std::string(error.what()).find(paul.string()), std::string::npos);
        }
    }
    EXPECT_EQ(log().prefillLength, -1);
}

TEST_F(NeuTtsSynthesizerTest, MissingAndMalformedTensorsAreMissingOutputs) {
    struct Case {
        const char* name;
        fixture::StandInOptions options;
        const char* detail;
    };
    // Starts from a script that would finish normally, with enough codes to reach the codec, and
    // applies a single change, so the failure can only come from that change.
    const auto with = [](auto change) {
        fixture::StandInOptions options;
        options.nextToken = countingTo(60);
        change(options);
        return options;
    };
    // The prefill's three outputs are checked together, so the loss of one names all three. An
    // unsupported element type is reported by its raw value, and a bad state by its name with the
    // layer number.
    const Case cases[] = {
        {"no logits_last", with([](auto& o) { o.missingOutputs = {"logits_last"}; }),
         "logits_last/kv_k/kv_v"},
        {"no kv_v", with([](auto& o) { o.missingOutputs = {"kv_v"}; }), "logits_last/kv_k/kv_v"},
        {"no logits", with([](auto& o) { o.missingOutputs = {"logits"}; }), "logits"},
        {"no audio", with([](auto& o) { o.missingOutputs = {"audio"}; }), "audio"},
        {"int32 logits", with([](auto& o) { o.logitsType = MLMultiArrayDataType::int32; }),
         "unexpected dataType 131104"},
        {"int32 audio", with([](auto& o) { o.audioType = MLMultiArrayDataType::int32; }),
         "unexpected dataType 131104"},
        {"float16 caches", with([](auto& o) { o.cacheType = MLMultiArrayDataType::float16; }),
         "kv_k"},
        {"short caches", with([](auto& o) { o.cacheRows = 8191; }), "kv_k"},
        {"float32 state", with([](auto& o) {
             o.stateType = MLMultiArrayDataType::float32;
             o.stateShape = {1024};
         }),
         "kv_k_0"},
        {"short state", with([](auto& o) {
             // Type and rank are left as they were, so it is the size that has to be checked
             // before the caches are copied in.
             o.stateShape = {4, 2048, 127};
         }),
         "kv_k_0"},
        {"27 layers of state", with([](auto& o) { o.stateLayers = 27; }), "kv_k_27"},
    };
    for (const Case& c : cases) {
        try {
            run(c.options);
            ADD_FAILURE() << c.name;
        } catch (const NeuTtsSynthesisError& error) {
            EXPECT_EQ(error.errorCase(), NeuTtsSynthesisError::Case::missingOutput) << c.name;
            EXPECT_EQ(error.detail(), c.detail) << c.name;
        }
    }
}

TEST_F(NeuTtsSynthesizerTest, AFailedSeedingRunsNoDecodeStep) {
    fixture::StandInOptions options;
    // Layers count from 0, so kv_k_0 to kv_k_26 exist and seeding fails at layer 27, after the
    // prefill has done its work.
    options.stateLayers = 27;
    EXPECT_THROW(run(options), NeuTtsSynthesisError);
    EXPECT_EQ(log().prefillLength, promptLength);
    // A state that is only partly seeded must not be decoded from.
    EXPECT_TRUE(log().decodeSteps.empty());
}

}  // namespace
}  // namespace sonavex::tests
