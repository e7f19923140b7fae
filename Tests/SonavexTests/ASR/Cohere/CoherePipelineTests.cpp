// The Cohere pipeline around its scripted encoder and cache-external decoder: loading, one
// pass and long audio in windows, the cached decode with its prompt, step limit, caches,
// masks and rules, outputs outside the contract, and calls from two threads.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/ASR/Cohere/CohereAsrError.h"
#include "Sonavex/ASR/Cohere/CoherePipeline.h"
#include "SonavexTests/ASR/Paraformer/RecognizerFolders.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedCohereModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace fs = std::filesystem;
using namespace sonavex;
using namespace testsupport::cohere;
using Language = CohereAsrConfig::Language;
using Variant = CoherePipeline::DecoderVariant;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

using testsupport::wordMark;

// The 128 bands match what the scripted encoder takes. The loading test below builds a front end
// of 64 to see the mismatch refused.
CohereMelSpectrogram cohereMel() {
    return CohereMelSpectrogram(
        {16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 5.9604645e-8f, 1e-5f});
}

// Scores that pick the ids given, one per step from the last prompt step on, then 3.
std::function<std::vector<float>(std::int64_t, std::span<const int>)> saying(std::vector<int> ids) {
    // The ids are copied into the closure, since the decoder calls it long after this function has
    // returned.
    return [ids](std::int64_t position, std::span<const int>) {
        std::vector<float> scores(64, 0.0f);
        // The prompt holds ten ids at positions 0 to 9, and the step that feeds the last of them
        // makes the first choice. With {20, 21}, position 9 picks 20, position 10 picks 21 and
        // position 11 picks 3, the end token. The earlier prompt steps score 3 too, which the
        // decode must ignore.
        const auto index = position - 9;
        const int id = index >= 0 && index < static_cast<std::int64_t>(ids.size())
                           ? ids[static_cast<std::size_t>(index)]
                           : 3;
        scores[static_cast<std::size_t>(id)] = 1.0f;
        return scores;
    };
}

// Writes scripted models to disk and loads them through the pipeline's own loader, so the tests
// cover file lookup as well as decoding. One log collects the decoder steps of every model set a
// test makes; tests that load or run more than once therefore compare its size before and after,
// or look at its last entry.
class CoherePipelineTest : public ::testing::Test {
  protected:
    CoherePipeline::LoadedModels models(DecoderOptions decoder = {}, EncoderOptions encoder = {},
                                        Variant variant = Variant::v2) {
        // The fixture's log replaces one set in the options, so a test can't accidentally record
        // somewhere that log->calls() doesn't show.
        decoder.log = log;
        // A fresh numbered folder for each call keeps a second model set in the same test from
        // overwriting the first.
        const auto where = folder / std::to_string(loaded++);
        sonavex::tests::writeScriptedModel(where, "cohere_encoder", scriptedCohereEncoder(encoder));
        // The loader finds the decoder by a file name that depends on the variant, so the name
        // written here must agree with the variant passed below.
        sonavex::tests::writeScriptedModel(where,
                                           variant == Variant::v2
                                               ? "cohere_decoder_cache_external_v2"
                                               : "cohere_decoder_cache_external",
                                           scriptedCohereDecoder(std::move(decoder)));
        platform::files::createFile(where / "vocab.json", vocabulary());
        // One folder serves as the encoder's, the decoder's and the vocabulary's.
        return CoherePipeline::loadModels(where, where, where, variant,
                                          platform::ml::MLComputeUnits::cpuOnly);
    }

    // The word mark becomes a space between words. Ids 23 and 24 are single bytes that form the
    // letter é only when joined, and the key "oops" is no number, which loading has to tolerate.
    static std::string vocabulary() {
        return R"({"20": ")" + wordMark + R"(Hel", "21": "lo", "22": ")" + wordMark +
               R"(world", "23": "<0xC3>", "24": "<0xA9>", "25": "<|en|>", "oops": "x"})";
    }

    // Runs a transcription that has to fail with a CohereAsrError and returns its message. The
    // penalty of 1 and the n-gram size of 0 leave the scores untouched, here and in most tests
    // below.
    std::string transcriptionFailure(const CoherePipeline::LoadedModels& loadedModels,
                                     std::span<const float> audio, int maxNewTokens = 20) {
        return testsupport::failureOf<CohereAsrError>([&] {
                   pipeline.transcribe(audio, loadedModels, Language::english, maxNewTokens, 1.0f,
                                       0);
               })
            .what();
    }

    testsupport::TemporaryDirectory folder;
    int loaded = 0;
    const std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
    CoherePipeline pipeline{cohereMel()};
    // One second at 16 kHz makes 16000 / 160 = 100 valid mel frames.
    const std::vector<float> second = std::vector<float>(16000, 0.1f);
};

}  // namespace

// Half precision steps by 8 between 8192 and 16384, so the prompt id 13764 would be rounded there
// and the history read back from the caches would be wrong. That is why the caches are float32
// here.
TEST_F(CoherePipelineTest, OnePassFeedsThePromptThenEachChoice) {
    // Caches of float32 hold the prompt's large ids exactly.
    const auto loadedModels = models({.cacheType = Type::float32, .scores = saying({20, 21, 22})});
    const auto result = pipeline.transcribe(second, loadedModels, Language::german, 20, 1.0f, 0);
    EXPECT_EQ(result.text, "Hello world");
    EXPECT_EQ(result.tokenIds, (std::vector<int>{20, 21, 22}));
    const auto steps = log->calls();
    // Ten prompt steps and one step for each of the three choices. The step that feeds 22 answers
    // 3, which ends the decode without being fed or returned.
    ASSERT_EQ(steps.size(), 13u);
    // The prompt, then the choices, each written into the caches at its position.
    EXPECT_EQ(steps[12].history,
              (std::vector<int>{13764, 7, 4, 16, 76, 76, 5, 9, 11, 13, 20, 21, 22}));
    // 100 valid frames of 3500 make ⌈100 × 438 / 3500⌉ = 13 valid encoder frames of 438.
    EXPECT_EQ(steps[0].hiddenFirst, 100.0f);
    EXPECT_EQ(steps[0].crossMasked, 438 - 13);
    // The self mask has the full cache length of 108 from the start. At step 4 positions 0 to 4
    // are open and the other 103 masked.
    EXPECT_EQ(steps[4].selfMaskShape, (platform::ml::MLShape{1, 1, 1, 108}));
    EXPECT_EQ(steps[4].selfMasked, 108 - 5);
    EXPECT_EQ(steps[0].cacheType, Type::float32);
    // The count scales with the valid mel frames and rounds up, so one frame, 438 / 3500 = 0.125,
    // still leaves one encoder frame open. The last call shows that it stays within the 100 frames
    // the encoder gave.
    EXPECT_EQ(CoherePipeline::encoderValidFrames(3500, 438, 3500, 438), 438);
    EXPECT_EQ(CoherePipeline::encoderValidFrames(1, 438, 3500, 438), 1);
    EXPECT_EQ(CoherePipeline::encoderValidFrames(3500, 100, 3500, 438), 100);
}

TEST_F(CoherePipelineTest, TimesAreThoseTheModelsSpendOnTheClock) {
    using namespace std::chrono_literals;
    const auto clock = std::make_shared<platform::time::ManualClock>();
    // Setting a clock returns the one in force, which is kept so that it can be put back.
    const auto previous = platform::time::setCurrentClock(clock);
    // A pass of the encoder takes 0.5 s and a decoder step 0.25 s; the front end takes none.
    const auto loadedModels =
        models({.scores = saying({20, 21}), .onStep = [clock](auto) { clock->advance(250ms); }},
               {.onEncode = [clock] { clock->advance(500ms); }});
    // Ten prompt steps, 20, 21, then 3: twelve steps per window.
    const auto once = pipeline.transcribe(second, loadedModels, Language::english, 20, 1.0f, 0);
    // One sample more than a pass holds forces a second window, which doubles the encoder and
    // decoder times.
    const auto twice = pipeline.transcribeLong(std::vector<float>(560001, 0.1f), loadedModels,
                                               Language::english, 20, 1.0f, 0);
    // The earlier clock returns before the checks, so that later code doesn't run on time that
    // stands still.
    platform::time::setCurrentClock(previous);
    // Quarters and halves of a second are exact in binary, so the sums can be compared without a
    // tolerance.
    EXPECT_EQ(once.encoderSeconds, 0.5);
    EXPECT_EQ(once.decoderSeconds, 3.0);
    EXPECT_EQ(once.totalSeconds, 3.5);
    EXPECT_EQ(twice.encoderSeconds, 1.0);
    EXPECT_EQ(twice.decoderSeconds, 6.0);
    EXPECT_EQ(twice.totalSeconds, 7.0);
}

// The decode runs 10 + maxNewTokens steps, held between 0 and the cache length of 108. Choices
// count from the tenth step on, so a run of s steps returns s - 9 ids: a limit of 3 gives 13 steps
// and 4 ids, and 200 is cut to 108 steps and 99 ids. A limit of -5 stops inside the prompt after 5
// steps with no ids.
TEST_F(CoherePipelineTest, TheStepLimitCountsThePromptSteps) {
    struct Case {
        int maxNewTokens;
        std::size_t steps;
        std::size_t ids;
    };
    for (const auto& c : std::vector<Case>{
             {0, 10, 1}, {3, 13, 4}, {200, 108, 99}, {-5, 5, 0}, {-10, 0, 0}, {-50, 0, 0}}) {
        SCOPED_TRACE(c.maxNewTokens);
        // The log keeps the steps of the earlier cases, so the difference is what this case ran.
        const auto before = log->calls().size();
        // Always 30 after the prompt: the decode ends only at the limit.
        const auto loadedModels = models({.scores = [](std::int64_t, std::span<const int>) {
            std::vector<float> scores(64, 0.0f);
            scores[30] = 1.0f;
            return scores;
        }});
        const auto result =
            pipeline.transcribe(second, loadedModels, Language::english, c.maxNewTokens, 1.0f, 0);
        EXPECT_EQ(log->calls().size() - before, c.steps);
        EXPECT_EQ(result.tokenIds.size(), c.ids);
    }
}

TEST_F(CoherePipelineTest, EndTokensCountOnlyAfterThePrompt) {
    // 3 at every prompt step is ignored; 3 at the last prompt step ends with nothing.
    auto loadedModels = models({.scores = [](std::int64_t position, std::span<const int>) {
        std::vector<float> scores(64, 0.0f);
        // Position 8 picks 40, which is dropped as well, because the prompt's last id is fed next
        // whatever the scores say. Position 9 makes the first choice that counts, and it is 3.
        scores[position < 8 ? 3 : (position == 8 ? 40 : 3)] = 1.0f;
        return scores;
    }});
    EXPECT_TRUE(
        pipeline.transcribe(second, loadedModels, Language::english, 20, 1.0f, 0).tokenIds.empty());
    // Ten steps show that the whole prompt was fed although 3 had the best score from the first
    // step on.
    EXPECT_EQ(log->calls().size(), 10u);
}

TEST_F(CoherePipelineTest, TheRulesSeeTheTokenFedAtEachStep) {
    // Without rules the decoder would say 40 41 40 41 ...; the bigram rule with the token fed
    // at this step in the history stops "40 41" from coming back.
    const auto loop = [](std::int64_t position, std::span<const int> history) {
        std::vector<float> scores(64, 0.0f);
        const bool after40 = !history.empty() && history.back() == 40;
        // The favourite scores 3 and depends on the id just fed: 41 after 40, otherwise 40. Id 42
        // holds a steady 1 as the runner-up, so it shows when a rule has pushed the favourite
        // down.
        scores[position < 9 ? 50 : (after40 ? 41 : 40)] = 3.0f;
        scores[42] = 1.0f;
        return scores;
    };
    const auto loadedModels = models({.scores = loop});
    // A limit of 5 gives 15 steps and so six ids.
    const auto plain = pipeline.transcribe(second, loadedModels, Language::english, 5, 1.0f, 0);
    EXPECT_EQ(plain.tokenIds, (std::vector<int>{40, 41, 40, 41, 40, 41}));
    // The last argument forbids repeated pairs. When both 41 and 42 are ruled out after 40, the
    // scores left are equal zeros, and the tie goes to the lowest id.
    const auto ruled = pipeline.transcribe(second, loadedModels, Language::english, 5, 1.0f, 2);
    // After 40 fed a second time, 41 would repeat "40 41"; after the third, 42 would repeat
    // "40 42" too, and the best left is id 0.
    EXPECT_EQ(ruled.tokenIds, (std::vector<int>{40, 41, 40, 42, 40, 0}));
    // The penalty sees the id fed at this step: once 40 is fed, its 3 / 4 falls below 42's 1.
    const auto penalised = pipeline.transcribe(second, loadedModels, Language::english, 3, 4.0f, 0);
    // After 41 is fed, 40 falls to 0.75 and 42 wins with 1. Once 42 is fed, its own score drops to
    // 0.25, so 40 is best again at 0.75.
    EXPECT_EQ(penalised.tokenIds, (std::vector<int>{40, 41, 42, 40}));
}

TEST_F(CoherePipelineTest, CacheTypesAndMaskKindsFollowTheDecoder) {
    // The caches take the element type the decoder declares, and float16 when it declares none.
    for (const auto& [declared, expected] :
         std::vector<std::pair<std::optional<Type>, Type>>{{Type::float32, Type::float32},
                                                           {Type::float16, Type::float16},
                                                           {std::nullopt, Type::float16}}) {
        const auto loadedModels = models({.cacheType = declared, .scores = saying({20})});
        EXPECT_EQ(pipeline.transcribe(second, loadedModels, Language::english, 5, 1.0f, 0).text,
                  "Hel");
        EXPECT_EQ(log->calls().back().cacheType, expected);
    }
    // Without a static mask the mask grows with the decode. The ten prompt ids and 21 make eleven
    // steps, so the last mask is 11 wide with nothing masked.
    const auto legacy = models({.staticMask = false, .scores = saying({21})}, {}, Variant::v1);
    EXPECT_EQ(legacy.decoderVariant, Variant::v1);
    EXPECT_EQ(pipeline.transcribe(second, legacy, Language::english, 5, 1.0f, 0).text, "lo");
    EXPECT_EQ(log->calls().back().selfMaskShape, (platform::ml::MLShape{1, 1, 1, 11}));
    EXPECT_EQ(log->calls().back().selfMasked, 0);
}

// A pass holds 560000 samples and the next window starts 480000 after the last, so neighbours
// share 80000 samples, 5 s. The scripted decoder says the same ids in both windows, and joining
// has to drop the repeated run.
TEST_F(CoherePipelineTest, LongAudioRunsInOverlappingWindowsJoinedOnce) {
    // Each window says the same four ids: the second copy is the overlap, said once.
    const auto loadedModels = models({.scores = saying({20, 21, 22, 23, 24})});
    platform::log::ScopedLogCapture capture;
    const std::vector<float> forty(640000, 0.1f);
    // The single pass doesn't fail on audio that is too long: it transcribes the start and logs
    // what it left out.
    const auto one = pipeline.transcribe(forty, loadedModels, Language::english, 20, 1.0f, 0);
    EXPECT_EQ(one.text, "Hello world\xC3\xA9");
    EXPECT_EQ(capture.messages("CoherePipeline").back(),
              "Audio of 640000 samples is longer than one pass of 560000 samples (35 s); only "
              "the first 560000 are transcribed");
    const auto long_ = pipeline.transcribeLong(forty, loadedModels, Language::english, 20, 1.0f, 0);
    EXPECT_EQ(long_.tokenIds, (std::vector<int>{20, 21, 22, 23, 24}));
    // The second window holds the last 160,000 samples: 1000 valid frames, ⌈125.1⌉ = 126.
    EXPECT_EQ(log->calls().back().crossMasked, 438 - 126);
    // Three windows for 1,100,000 samples.
    const auto before = log->calls().size();
    // The windows start at 0, 480000 and 960000. Each takes ten prompt steps and five for the ids,
    // the last of which answers 3, so 15 steps per window.
    pipeline.transcribeLong(std::vector<float>(1100000, 0.1f), loadedModels, Language::english, 20,
                            1.0f, 0);
    EXPECT_EQ(log->calls().size() - before, 3u * 15u);
}

TEST_F(CoherePipelineTest, LoadingAndOutputsOutsideTheContractFail) {
    // This folder gets an encoder and a vocabulary but no decoder, so the decoder is the one piece
    // the loader can miss.
    const auto where = folder / "broken";
    sonavex::tests::writeScriptedModel(where, "cohere_encoder", scriptedCohereEncoder());
    platform::files::createFile(where / "vocab.json", vocabulary());
    try {
        CoherePipeline::loadModels(where, where, where, Variant::v2,
                                   platform::ml::MLComputeUnits::cpuOnly);
        ADD_FAILURE() << "loaded without a decoder";
    } catch (const CohereAsrError& error) {
        EXPECT_EQ(error.errorCase(), CohereAsrError::Case::modelNotFound);
        EXPECT_EQ(std::string(error.what()),
                  "Model not found: Decoder not found at " +
                      (where / "cohere_decoder_cache_external_v2.mlmodelc").string() +
                      " (variant: v2).");
    }
    // A decoder without caches.
    sonavex::tests::writeScriptedModel(where, "cohere_decoder_cache_external",
                                       scriptedCohereEncoder());
    // An encoder stands under the decoder's file name. The file is found and loads, so the failure
    // has to come from the check of the cache inputs.
    try {
        CoherePipeline::loadModels(where, where, where, Variant::v1,
                                   platform::ml::MLComputeUnits::cpuOnly);
        ADD_FAILURE() << "loaded a decoder without caches";
    } catch (const CohereAsrError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Decoding failed: Decoder at " +
                      (where / "cohere_decoder_cache_external.mlmodelc").string() +
                      " is not cache-external (missing k_cache_0).");
    }

    struct Case {
        const char* name;
        DecoderOptions decoder;
        EncoderOptions encoder;
        std::string message;
    };
    // Each case breaks one output and leaves the other model as it should be. The start of the
    // message tells which side failed: encoding for the hidden states, decoding for the logits and
    // caches.
    const std::vector<Case> cases = {
        {"no hidden states",
         {},
         {.output = false},
         "Encoding failed: Encoder output missing 'hidden_states'"},
        {"hidden states of another rank",
         {},
         {.shape = platform::ml::MLShape{438, 1280}},
         "Encoding failed: Encoder output 'hidden_states' has the shape [438, 1280]"},
        {"no logits", {.logits = false}, {}, "Decoding failed: Decoder output missing 'logits'"},
        {"empty logits",
         {.scores = [](std::int64_t, std::span<const int>) { return std::vector<float>{}; }},
         {},
         "Decoding failed: Decoder output 'logits' holds no score"},
        {"a missing cache",
         {.missingCacheLayer = 5},
         {},
         "Decoding failed: Missing updated cache for layer 5"},
        {"a cache of another shape",
         {.cacheOutputShape = platform::ml::MLShape{1, 8, 107, 128}},
         {},
         "Decoding failed: Updated cache 'k_cache_0_out' is float16 [1, 8, 107, 128], not "
         "float16 [1, 8, 108, 128]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These models load without complaint; the faulty output appears when a prediction runs,
        // so the error has to come from transcribe.
        EXPECT_EQ(transcriptionFailure(models(c.decoder, c.encoder), second), c.message);
    }
    const auto fine = models();
    EXPECT_EQ(transcriptionFailure(fine, std::vector<float>{}),
              "Invalid input: Audio too short to extract mel features");
    // 100 samples are less than one hop. The front end still returns a frame, but none is valid,
    // and that counts as too short just as empty audio does.
    EXPECT_EQ(transcriptionFailure(fine, std::vector<float>(100, 0.1f)),
              "Invalid input: Audio too short to extract mel features");
    // A front end of fewer bands than the encoder reads.
    CoherePipeline narrow(
        CohereMelSpectrogram({16000, 400, 160, 64, 0.0f, 8000.0f, 0.97f, 2.0f, 1e-5f, 1e-5f}));
    // The front end and the models come to the pipeline separately, so their band counts first
    // meet in transcribe, which has to compare them before the encoder runs.
    try {
        narrow.transcribe(second, fine, Language::english, 20, 1.0f, 0);
        ADD_FAILURE() << "64 bands reached the encoder";
    } catch (const CohereAsrError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid input: Mel features have 64 bands of 3500 frames; the "
                     "encoder takes 128 of 3500");
    }
}

// Both calls share one pipeline but use different models. A lock held through a whole
// transcription would hang this test, since the first call can't finish before the second has.
TEST_F(CoherePipelineTest, TwoCallsFromTwoThreadsEachGetTheirOwnResult) {
    // The first call's decoder waits at its first step until the second call has finished:
    // the second runs while the first is suspended in a prediction.
    std::mutex mutex;
    std::condition_variable changed;
    bool secondDone = false;
    std::atomic<int> firstCalls{0};
    const auto first = models({.scores = saying({20, 21}), .onStep = [&](std::int64_t position) {
                                   // The counter does two jobs: it tells the main thread that the
                                   // first call is inside its decoder, and it limits the wait to
                                   // the first time position 0 is reached.
                                   if (position == 0 && firstCalls.fetch_add(1) == 0) {
                                       std::unique_lock lock(mutex);
                                       // The predicate covers a notification sent before this
                                       // thread waits, as well as a spurious wake-up.
                                       changed.wait(lock, [&] { return secondDone; });
                                   }
                               }});
    const auto other = models({.scores = saying({22})});
    std::string firstText;
    std::thread firstThread([&] {
        firstText = pipeline.transcribe(second, first, Language::english, 5, 1.0f, 0).text;
    });
    // The second call must not start before the first is held in its step, or the two might run
    // one after the other and prove nothing.
    while (firstCalls.load() == 0) {
        std::this_thread::yield();
    }
    const auto otherText = pipeline.transcribe(second, other, Language::english, 5, 1.0f, 0).text;
    {
        // The flag changes under the mutex, so the change can't slip in between the waiting
        // thread's check and its sleep and be missed.
        std::lock_guard lock(mutex);
        secondDone = true;
    }
    changed.notify_all();
    // The join comes before firstText is read, and before the locals that the thread and the
    // decoder callback hold by reference go out of scope.
    firstThread.join();
    EXPECT_EQ(firstText, "Hello");
    EXPECT_EQ(otherText, "world");
}
