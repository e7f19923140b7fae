// A multilingual stream end to end through process and finish, on scripted models and audio
// made of loud and quiet 80 ms windows: chunking and look-ahead, the next chunk computed ahead
// while the current one decodes, the loudness gate, both kinds of encoder, the partial text,
// finishing, resetting, a failed chunk undone whole, and two recognizers on one shared set.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/PredictionGate.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace sonavex::tests {
namespace {

namespace ml = testsupport::multilingual;
using Recognizer = StreamingNemotronMultilingualAsrManager;

constexpr int multilingualBlank = 16;
constexpr std::size_t window = 1280;
constexpr std::size_t chunk = 14 * window;
// A frame whose audio is a tone has log-mel values far above this; silence lies near -16.6.
constexpr float loudLevel = -5.0f;

// 80 ms windows: 'L' a tone, '.' silence.
std::vector<float> audio(const std::string& windows) {
    std::vector<float> samples;
    for (const char kind : windows) {
        for (std::size_t i = 0; i < window; ++i) {
            samples.push_back(kind == 'L' ? 0.5f * static_cast<float>(std::sin(
                                                       2 * std::numbers::pi * 440.0 *
                                                       static_cast<double>(samples.size()) / 16000))
                                          : 0.0f);
        }
    }
    return samples;
}

std::string chunks(const std::string& kinds) {
    std::string windows;
    for (const char kind : kinds) {
        windows += std::string(14, kind);
    }
    return windows;
}

// One word per chunk whose first frame is loud, by the encoder window (chunks since the caches
// were zeroed): "bonjour", "hello", "s", and so on.
int wordOf(int encoderWindow) {
    constexpr int words[] = {ml::bonjourToken, ml::helloToken, 3};
    return words[encoderWindow % 3];
}

ml::JointScript wordPerLoudChunk() {
    return [](const ml::JointQuery& query) {
        const int word = wordOf(query.window);
        const bool emits = query.frame == 0 && query.level > loudLevel && query.lastToken != word;
        return ml::JointAnswer{.token = emits ? word : multilingualBlank};
    };
}

// Installs an uptime source for its lifetime.
class ScopedUptimeSource {
  public:
    explicit ScopedUptimeSource(platform::time::UptimeSource source)
        : previous_(platform::time::setUptimeSource(std::move(source))) {}
    ~ScopedUptimeSource() { platform::time::setUptimeSource(std::move(previous_)); }
    ScopedUptimeSource(const ScopedUptimeSource&) = delete;
    ScopedUptimeSource& operator=(const ScopedUptimeSource&) = delete;

  private:
    platform::time::UptimeSource previous_;
};

class MultilingualStreamTest : public MultilingualRecognizerFixture {
  protected:
    ml::MultilingualVariantOptions variant(ml::EncoderOptions encoder = {}) {
        encoder.log = encoderLog;
        return {.assets = compiled({"encoder", "decoder", "joint"}),
                .encoder = std::move(encoder),
                .decode = {.script = wordPerLoudChunk(), .log = decodeLog}};
    }

    void load(Recognizer& recognizer, const ml::MultilingualVariantOptions& options) {
        recognizer.loadModels(writeVariant(options));
        callsOfLoad = encoderLog->calls().size();
    }

    // Encoder calls after the load and its warm-up.
    std::vector<ml::EncoderCall> encoderCalls() const {
        auto calls = encoderLog->calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(callsOfLoad));
        return calls;
    }

    std::size_t callsOfLoad = 0;

    std::shared_ptr<ml::EncoderLog> encoderLog = std::make_shared<ml::EncoderLog>();
    std::shared_ptr<ml::DecodeLog> decodeLog = std::make_shared<ml::DecodeLog>();
};

TEST_F(MultilingualStreamTest, CompleteChunksAreDecodedWithTheNextOneComputedAhead) {
    Recognizer recognizer;
    load(recognizer, variant());
    std::vector<std::string> partials;
    recognizer.setPartialCallback([&](const std::string& text) { partials.push_back(text); });

    // Less than a chunk decodes nothing.
    EXPECT_EQ(recognizer.process(std::vector<float>(chunk - 1, 0.5f)), "");
    EXPECT_TRUE(encoderCalls().empty());
    recognizer.reset();

    // Two and a half chunks: the first with the second as look-ahead, computed ahead of it;
    // the second without look-ahead takes that output; half a chunk stays.
    const auto samples = audio(chunks("LLL").substr(0, 35));
    EXPECT_EQ(recognizer.process(samples), "");
    auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].window, static_cast<int>(i));
        EXPECT_EQ(calls[i].melShape, (platform::ml::MLShape{1, 128, 121}));
        EXPECT_EQ(calls[i].melLength, 121);
        EXPECT_TRUE(calls[i].cachesFed);
        EXPECT_EQ(calls[i].prompt, 101);
    }
    EXPECT_EQ(partials, (std::vector<std::string>{"bonjour", "bonjour hello"}));
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hello");
    const auto timings = recognizer.getTokenTimings();
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_DOUBLE_EQ(timings[1].startTime, 14 * 0.08);

    // finish decodes the half chunk padded with zeros, without look-ahead.
    recognizer.setAppendTerminalPunctuation(true);
    EXPECT_EQ(recognizer.finish(), "Bonjour hellos.");
    EXPECT_EQ(encoderCalls().size(), 3u);
    EXPECT_EQ(recognizer.lastDecodeStats().tokenCount, 3);
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 3);
    // A second finish has nothing left; the context stays.
    EXPECT_EQ(recognizer.finish(), "");
    EXPECT_EQ(recognizer.lastDecodeStats().tokenCount, 0);
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 3);
}

TEST_F(MultilingualStreamTest, AChunksMelFollowsTheLastNineFramesOfThePreviousChunksMel) {
    Recognizer recognizer;
    load(recognizer, variant());
    // Noise, so that every mel frame differs from its neighbours.
    std::vector<float> samples(2 * chunk);
    std::uint32_t seed = 12345;
    for (auto& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    recognizer.process(samples);
    const auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 2u);

    // A full chunk of 17,920 samples gives 113 frames: the first chunk's "mel" is 9 zero
    // columns and its frames 0 to 111; the next chunk's starts with its frames 104 to 112.
    NemotronMelExtractor extractor;
    const auto first = extractor.melSpectrogram(std::span(samples).first(chunk));
    ASSERT_EQ(first->shape(), (platform::ml::MLShape{1, 128, 113}));
    const auto fed = [](const ml::EncoderCall& call, std::int64_t band, std::int64_t column) {
        return call.mel[static_cast<std::size_t>(band * 121 + column)];
    };
    const auto frame = [&](std::int64_t band, std::int64_t column) {
        return static_cast<float>(first->value(platform::ml::MLShape{0, band, column}));
    };
    for (std::int64_t band = 0; band < 128; ++band) {
        for (std::int64_t column = 0; column < 9; ++column) {
            ASSERT_EQ(fed(calls[0], band, column), 0.0f) << band << ", " << column;
            ASSERT_EQ(fed(calls[1], band, column), frame(band, 104 + column))
                << band << ", " << column;
        }
        for (std::int64_t column = 0; column < 112; ++column) {
            ASSERT_EQ(fed(calls[0], band, 9 + column), frame(band, column))
                << band << ", " << column;
        }
    }
}

TEST_F(MultilingualStreamTest, FinishDecodesEveryChunkLeftInTheBuffer) {
    Recognizer recognizer;
    load(recognizer, variant());
    // Audio appended and never processed: three whole chunks and a part of one.
    const auto samples = audio(chunks("LLLL").substr(0, 45));
    recognizer.appendAudio(audiotest::floatBuffer(16000, {samples}));
    EXPECT_TRUE(encoderCalls().empty());
    EXPECT_EQ(recognizer.finish(), "bonjour hellos bonjour");
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 4);
}

TEST_F(MultilingualStreamTest, AStatefulEncoderRunsEveryChunkItselfOnItsState) {
    Recognizer recognizer;
    load(recognizer, variant({.stateful = true}));
    recognizer.process(audio(chunks("LLL")));
    const auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].window, static_cast<int>(i));
        EXPECT_FALSE(calls[i].cachesFed);
        EXPECT_TRUE(calls[i].withState);
        EXPECT_EQ(calls[i].timeCache, static_cast<double>(i));
    }
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hellos");
}

TEST_F(MultilingualStreamTest, NoChunkIsComputedAheadWhenTripleStageIsDisabled) {
    const testsupport::ScopedEnvironmentVariable disabled{"SONAVEX_DISABLE_TRIPLE_STAGE", "0"};
    Recognizer recognizer;
    load(recognizer, variant());
    recognizer.process(audio(chunks("LLL")));
    EXPECT_EQ(encoderCalls().size(), 3u);
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hellos");
}

TEST_F(MultilingualStreamTest, TheGateSkipsQuietChunksAfterItsHangover) {
    const testsupport::ScopedEnvironmentVariable threshold{"SONAVEX_VAD_RMS_THRESHOLD", "0.01"};
    Recognizer recognizer;
    load(recognizer, variant());
    recognizer.process(audio(chunks("L...L")));
    const auto counters = recognizer.performanceCounters();
    EXPECT_EQ(counters.chunkCount, 5);
    EXPECT_EQ(counters.vadSkipCount, 2);
    // The quiet chunk after the loud one is decoded; the two after it are not, nor computed
    // ahead (a quiet next chunk never is).
    const auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].window, 2);
    // The last chunk's word is timed after the skipped chunks' frames too.
    const auto timings = recognizer.getTokenTimings();
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_DOUBLE_EQ(timings[1].startTime, 4 * 14 * 0.08);
}

TEST_F(MultilingualStreamTest, ThePrefetchRunsWhileTheChunkDecodes) {
    auto gate = std::make_shared<testsupport::PredictionGate>();
    std::atomic<bool> arrivedDuringDecode = false;
    auto options = variant({.gate = gate, .gatedWindow = 1});
    // The decode of the first chunk's last frame waits for the next chunk's encoder to reach
    // its gate, then opens it: only a prefetch running alongside the decode gets there.
    options.decode.script = [&, words = wordPerLoudChunk()](const ml::JointQuery& query) {
        if (query.window == 0 && query.frame == 13) {
            arrivedDuringDecode = arrivedDuringDecode || gate->waitForArrivals(1);
            gate->open();
        }
        return words(query);
    };
    Recognizer recognizer;
    load(recognizer, options);
    recognizer.process(audio(chunks("LL")));
    EXPECT_TRUE(arrivedDuringDecode);
    EXPECT_EQ(encoderCalls().size(), 2u);
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hello");
}

TEST_F(MultilingualStreamTest, AFailedPrefetchLeavesTheChunkToComputeItself) {
    Recognizer recognizer;
    load(recognizer, variant({.failsOnceAtWindow = 1}));
    recognizer.process(audio(chunks("LL")));
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hello");
    // The next chunk ran as its own chunk, on the caches of the first (the failed run logged
    // nothing).
    const auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].window, 1);
    EXPECT_TRUE(wasLogged(
        "Next-chunk prefetch failed; the chunk will be encoded when it arrives: scripted model "
        "failure"));
}

// A decode that fails part-way through the second chunk, once, after emitting its word.
struct FailedChunkCase {
    const char* name;
    bool stateful;
};

void PrintTo(const FailedChunkCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FailedChunkTest : public MultilingualStreamTest,
                        public ::testing::WithParamInterface<FailedChunkCase> {};

TEST_P(FailedChunkTest, AChunkThatThrowsIsUndoneWholeAndDecodedAgainOnce) {
    auto options = variant({.stateful = GetParam().stateful});
    auto failed = std::make_shared<std::atomic<bool>>(false);
    options.decode.script = [failed, words = wordPerLoudChunk()](const ml::JointQuery& query) {
        if (query.window == 1 && query.frame == 5 && !failed->exchange(true)) {
            throw std::runtime_error("decode failure");
        }
        return words(query);
    };
    Recognizer recognizer;
    load(recognizer, options);
    std::vector<std::string> partials;
    recognizer.setPartialCallback([&](const std::string& text) { partials.push_back(text); });

    EXPECT_THROW(recognizer.process(audio(chunks("LLL"))), std::runtime_error);
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour");
    EXPECT_EQ(recognizer.getTokenTimings().size(), 1u);

    // The retry decodes the same chunk on the same caches (or encoder state), taking the
    // output computed ahead for it as it was before the failure.
    recognizer.process({});
    EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour hellos");
    EXPECT_EQ(partials, (std::vector<std::string>{"bonjour", "bonjour hello", "bonjour hellos"}));
    const auto calls = encoderCalls();
    if (GetParam().stateful) {
        std::vector<std::pair<int, double>> runs;
        for (const auto& call : calls) {
            runs.emplace_back(call.window, call.timeCache);
        }
        EXPECT_EQ(runs, (std::vector<std::pair<int, double>>{{0, 0}, {1, 1}, {1, 1}, {2, 2}}));
    } else {
        EXPECT_EQ(std::ranges::count(calls, 1, &ml::EncoderCall::window), 1);
        EXPECT_EQ(calls.back().window, 2);
    }
    recognizer.finish();
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 3);
    EXPECT_EQ(recognizer.lastDecodeStats().tokenCount, 3);
}

INSTANTIATE_TEST_SUITE_P(EncoderKinds, FailedChunkTest,
                         ::testing::Values(FailedChunkCase{"stateless", false},
                                           FailedChunkCase{"stateful", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MultilingualStreamTest, ResetStartsANewStreamAndCleanupNeedsALoadAgain) {
    Recognizer recognizer;
    EXPECT_THROW(recognizer.process(audio("L")), ASRError);
    EXPECT_EQ(recognizer.getPartialTranscript(), "");
    load(recognizer, variant());
    recognizer.process(audio(chunks("L") + "LLL"));
    recognizer.reset();
    EXPECT_EQ(recognizer.getPartialTranscript(), "");
    EXPECT_EQ(recognizer.finish(), "");
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 0);
    // The caches start again from zero: the first chunk is window 0 once more.
    recognizer.process(audio(chunks("L")));
    EXPECT_EQ(encoderCalls().back().window, 0);
    recognizer.cleanup();
    EXPECT_TRUE(wasLogged("StreamingNemotronMultilingualAsrManager resources cleaned up"));
    EXPECT_THROW(recognizer.process(audio(chunks("L"))), ASRError);
    EXPECT_THROW(recognizer.finish(), ASRError);
}

TEST_F(MultilingualStreamTest, RecognizersOnOneSharedSetKeepTheirOwnStreams) {
    const auto shared = SharedNemotronMultilingualModels::preloadShared(writeVariant(variant()));
    Recognizer first;
    Recognizer second;
    first.loadFromShared(shared);
    second.loadFromShared(shared);
    first.process(audio(chunks("L")));
    second.process(audio(chunks(".L")));
    first.process(audio(chunks("L")));
    EXPECT_EQ(first.finish(), "bonjour hello");
    EXPECT_EQ(second.finish(), "hello");
}

// A word only a decode from fresh caches finds: loud frames of the encoder's first window. With
// `failOnce`, the chunk after the one that found it fails once.
ml::JointScript wordOnlyFromFreshCaches(std::shared_ptr<std::atomic<bool>> failOnce = nullptr) {
    return [failOnce](const ml::JointQuery& query) {
        const bool loud = query.level > loudLevel;
        if (failOnce && query.window == 1 && query.lastToken == ml::bonjourToken &&
            !failOnce->exchange(true)) {
            throw std::runtime_error("second decode failure");
        }
        const bool emits = query.window == 0 && loud && query.lastToken != ml::bonjourToken;
        return ml::JointAnswer{.token = emits ? ml::bonjourToken : multilingualBlank};
    };
}

// A quiet chunk, then one whose loud stretch of four windows decodes to nothing.
const std::string blankSpan = chunks(".") + "..." + "LLLL" + std::string(7, '.');

TEST_F(MultilingualStreamTest, ALoudSpanThatDecodedToNothingIsDecodedAgainAndMerged) {
    auto options = variant();
    options.decode.script = wordOnlyFromFreshCaches();
    Recognizer recognizer;
    load(recognizer, options);
    std::vector<std::string> partials;
    recognizer.setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    recognizer.process(audio(blankSpan));

    EXPECT_EQ(recognizer.detectedBlankSpanCount(), 1);
    EXPECT_EQ(recognizer.blankRescueCount(), 1);
    EXPECT_EQ(partials, std::vector<std::string>{"bonjour"});
    const auto timings = recognizer.getTokenTimings();
    ASSERT_EQ(timings.size(), 1u);
    // Three windows of pre-roll before the span's first loud window, frame 17.
    EXPECT_DOUBLE_EQ(timings[0].startTime, 17 * 0.08);
    EXPECT_TRUE(wasLogged("Blank-span rescue recovered 1 token(s) from a 0.72s span at frame 14"));
    // The second decode ran on fresh caches without look-ahead, and the stream goes on from its
    // own caches.
    auto windows = encoderCalls();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[2].window, 0);
    EXPECT_EQ(windows[3].window, 1);
    recognizer.process(audio(chunks(".")));
    EXPECT_EQ(encoderCalls().back().window, 2);
    EXPECT_EQ(recognizer.finish(), "bonjour");
}

TEST_F(MultilingualStreamTest, AFailedSecondDecodeLeavesTheStreamAsItWasWithItsChunkConsumed) {
    auto options = variant();
    options.decode.script = wordOnlyFromFreshCaches(std::make_shared<std::atomic<bool>>(false));
    Recognizer recognizer;
    load(recognizer, options);
    EXPECT_THROW(recognizer.process(audio(blankSpan)), std::runtime_error);
    EXPECT_EQ(recognizer.getPartialTranscript(), "");
    EXPECT_TRUE(recognizer.getTokenTimings().empty());
    EXPECT_EQ(recognizer.detectedBlankSpanCount(), 1);
    EXPECT_EQ(recognizer.blankRescueCount(), 0);
    // The chunk that closed the span is not decoded again; the stream's caches are its own.
    const auto calls = encoderCalls().size();
    recognizer.process({});
    EXPECT_EQ(encoderCalls().size(), calls);
    recognizer.process(audio(chunks(".")));
    EXPECT_EQ(encoderCalls().back().window, 2);
}

TEST(MultilingualPipelineSwitchesTest, SpeculativeDecodingIsOffOnlyForZeroFalseOrNo) {
    for (const char* off : {"0", "false", "FALSE", "No", "no"}) {
        EXPECT_FALSE(smartSpeculativeEnabled(std::string(off))) << off;
    }
    for (const char* on : {"1", "off", "disabled", "", " no", "yes"}) {
        EXPECT_TRUE(smartSpeculativeEnabled(std::string(on))) << on;
    }
    EXPECT_TRUE(smartSpeculativeEnabled(std::nullopt));
    // Any value at all disables the prefetch.
    EXPECT_FALSE(tripleStageEnabled(std::string("")));
    EXPECT_FALSE(tripleStageEnabled(std::string("0")));
    EXPECT_TRUE(tripleStageEnabled(std::nullopt));
}

TEST_F(MultilingualStreamTest, TheBatchedJointDecodesTheSameTokensInWindowsUnlessTurnedOff) {
    auto options = variant({.projected = true});
    options.assets = compiled({"encoder", "decoder", "joint", "joint_noencproj_batched"});
    const auto samples = audio(chunks("L.LL."));
    struct Run {
        std::string text;
        std::vector<double> starts;
        Recognizer::PerformanceCounters counters;
    };
    const auto run = [&](std::optional<std::string> speculativeSwitch) {
        const testsupport::ScopedEnvironmentVariable speculative("SONAVEX_ENABLE_SMART_SPECULATIVE",
                                                                 std::move(speculativeSwitch));
        Recognizer recognizer;
        load(recognizer, options);
        recognizer.process(samples);
        Run result;
        result.text = recognizer.finish();
        for (const auto& timing : recognizer.getTokenTimings()) {
            result.starts.push_back(timing.startTime);
        }
        result.counters = recognizer.performanceCounters();
        return result;
    };

    const Run windows = run(std::nullopt);
    const Run frames = run("no");
    // Words by encoder window: "bonjour", then "s" (no word boundary) and "bonjour" again.
    EXPECT_EQ(windows.text, "bonjours bonjour");
    EXPECT_EQ(windows.text, frames.text);
    EXPECT_EQ(windows.starts, frames.starts);
    // Each loud chunk emits in its first window of 8 frames; every other window is all blank.
    EXPECT_EQ(windows.counters.specWindowsHitNonBlank, 3);
    EXPECT_GE(windows.counters.specWindowsAllBlank, 5);
    EXPECT_EQ(windows.counters.specWindowsTotal,
              windows.counters.specWindowsAllBlank + windows.counters.specWindowsHitNonBlank);
    EXPECT_EQ(frames.counters.specWindowsTotal, 0);
}

TEST_F(MultilingualStreamTest, TheRecognizerTakesOtherCallsWhileADecodeModelRuns) {
    for (const bool speculative : {false, true}) {
        SCOPED_TRACE(speculative ? "speculative" : "per frame");
        Recognizer recognizer;
        std::atomic<bool> armed = false;
        std::future<Recognizer::PerformanceCounters> otherCall;
        bool answeredMeanwhile = false;
        auto options = variant();
        options.decode.script = [&](const ml::JointQuery&) {
            // The first decode prediction of the chunk asks the recognizer from another thread
            // and waits, time-limited, for the answer that only a given-up actor lets through.
            if (armed.exchange(false)) {
                otherCall = std::async(std::launch::async,
                                       [&] { return recognizer.performanceCounters(); });
                answeredMeanwhile =
                    otherCall.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            }
            return ml::JointAnswer{.token = multilingualBlank};
        };
        if (speculative) {
            options.encoder.projected = true;
            options.assets.emplace("joint_noencproj_batched", ml::AssetForm::compiled);
        }
        load(recognizer, options);
        armed = true;
        recognizer.process(audio(chunks("L")));
        EXPECT_TRUE(answeredMeanwhile);
        if (otherCall.valid()) {
            otherCall.get();
        }
    }
}

TEST_F(MultilingualStreamTest, AChunkComputedAheadKeepsThePromptOfItsSnapshot) {
    Recognizer recognizer;
    std::atomic<bool> armed = false;
    std::future<void> promptChange;
    auto options = variant();
    options.decode.script = [&](const ml::JointQuery&) {
        // While the first chunk decodes (the second already being computed ahead), the
        // language's prompt changes.
        if (armed.exchange(false)) {
            promptChange = std::async(std::launch::async, [&] { recognizer.setPromptId(9); });
            EXPECT_EQ(promptChange.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
        return ml::JointAnswer{.token = multilingualBlank};
    };
    load(recognizer, options);
    armed = true;
    recognizer.process(audio(chunks("LLL")));
    if (promptChange.valid()) {
        promptChange.get();
    }
    const auto calls = encoderCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].prompt, 101);
    EXPECT_EQ(calls[1].prompt, 101);
    EXPECT_EQ(calls[2].prompt, 9);
}

TEST_F(MultilingualStreamTest, AudioOfAnyShapeNeitherCrashesNorHangs) {
    Recognizer recognizer;
    load(recognizer, variant());
    std::vector<float> odd = audio(chunks("LL"));
    odd[5] = std::numeric_limits<float>::quiet_NaN();
    odd[chunk + 7] = std::numeric_limits<float>::infinity();
    odd[chunk + 8] = -std::numeric_limits<float>::infinity();
    EXPECT_NO_THROW(recognizer.process(odd));
    EXPECT_NO_THROW(recognizer.process({}));
    EXPECT_NO_THROW(recognizer.process(std::vector<float>(1, 0.5f)));
    EXPECT_NO_THROW(recognizer.finish());
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 3);
    // A long stream is compacted as it goes and keeps its frame count.
    recognizer.process(audio(chunks(std::string(20, '.'))));
    EXPECT_EQ(recognizer.finish(), "");
    EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 23);
}

TEST_F(MultilingualStreamTest, EncodingTimeGrowsOnlyForAChunkThatRunsItsOwnEncoder) {
    // Uptime moves only when the encoder runs, by 7 ms a run.
    constexpr std::uint64_t encoderRun = 7'000'000;
    auto uptime = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    const ScopedUptimeSource source([uptime] { return uptime->load(); });
    ml::EncoderOptions encoder;
    encoder.onPrediction = [uptime] { *uptime += encoderRun; };
    Recognizer recognizer;
    load(recognizer, variant(std::move(encoder)));
    const auto afterLoad = recognizer.performanceCounters();
    std::vector<Recognizer::PerformanceCounters> afterChunks;
    recognizer.setPartialCallback(
        [&](const std::string&) { afterChunks.push_back(recognizer.performanceCounters()); });
    recognizer.process(audio(chunks("LL")));
    ASSERT_EQ(afterChunks.size(), 2u);
    // The first chunk ran its own encoder; the second was computed ahead while the first
    // decoded, so its encoder time is counted nowhere.
    EXPECT_EQ(afterChunks[0].encNanos - afterLoad.encNanos, encoderRun);
    EXPECT_EQ(afterChunks[1].encNanos, afterChunks[0].encNanos);
    EXPECT_EQ(afterChunks[1].prepNanos, afterLoad.prepNanos);
    EXPECT_EQ(afterChunks[1].chunkCount, 2);
}

TEST_F(MultilingualStreamTest, EncoderOutputsAreInstalledOneByOneAndEncodedIsRequired) {
    {
        // Without "cache_len_out" the length stays while the other caches advance; the chunk
        // computed ahead lacks an output, so it is computed again as its own chunk.
        Recognizer recognizer;
        load(recognizer, variant({.omittedOutputs = {"cache_len_out"}}));
        recognizer.process(audio(chunks("LL")));
        const auto calls = encoderCalls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[2].window, 0);
        EXPECT_EQ(calls[2].timeCache, 1);
        EXPECT_EQ(recognizer.getPartialTranscript(), "bonjour");
    }
    {
        Recognizer recognizer;
        load(recognizer, variant({.omittedOutputs = {"encoded"}}));
        try {
            recognizer.process(audio(chunks("L")));
            ADD_FAILURE() << "no error";
        } catch (const ASRError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "ASR processing failed: Encoder failed to produce output");
        }
        // Undone whole: the caches the run gave were taken back.
        EXPECT_THROW(recognizer.process({}), ASRError);
        const auto calls = encoderCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].window, 0);
        EXPECT_EQ(recognizer.performanceCounters().chunkCount, 2);
    }
}

}  // namespace
}  // namespace sonavex::tests
