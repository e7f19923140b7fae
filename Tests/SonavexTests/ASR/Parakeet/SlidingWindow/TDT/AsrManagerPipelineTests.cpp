// The single model pass: what the front end is told under each length policy, the recovery
// from an empty decode, the checks on the models' outputs and the pure helpers around them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "Decoder/ProcessingFailure.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Log/UnifiedLog.h"
#include "RecognizerHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/EmptyDecodeRecovery.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLArrayCache.h"

using namespace recognizertest;
using decodertest::failureOf;
using sonavex::ASRError;
using sonavex::AsrManager;
using sonavex::InferenceLengthPolicy;
using sonavex::TdtDecoderState;
using sonavex::TdtHypothesis;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Scripts for the ultra version answer with this id to emit nothing, and it is also the token a
// fresh decoder is expected to be primed with.
constexpr int ultraBlank = 8192;
const std::string mark = "\xE2\x96\x81";

// `audible` samples of tone, then zeros up to a whole window.
std::vector<float> paddedWindow(std::size_t audible, std::size_t window = 240000) {
    auto samples = tone(audible);
    // A resize also shortens, so `audible` must not exceed `window` or part of the tone would be
    // cut off.
    samples.resize(window, 0.0f);
    return samples;
}

std::vector<std::int64_t> audioLengths(const std::vector<FrontEndPass>& passes) {
    std::vector<std::int64_t> lengths;
    for (const auto& pass : passes) {
        lengths.push_back(pass.audioLength);
    }
    return lengths;
}

// The frames the joint model read, one list per pass (a pass starts reading at frame 0).
std::vector<std::vector<int>> framesPerPass(const ScriptedModelLog& log) {
    std::vector<std::vector<int>> passes;
    for (const int frame : log.jointFrames()) {
        // The check for an empty list keeps back() valid if the log does not start at frame 0. The
        // split relies on each pass reading frame 0 exactly once: a pass that read no frame would
        // leave no list, and one that read frame 0 twice would leave two.
        if (frame == 0 || passes.empty()) {
            passes.emplace_back();
        }
        passes.back().push_back(frame);
    }
    return passes;
}

// The last frame is included: 2 gives 0, 1, 2. A limit of n frames is therefore written as
// framesUpTo(n - 1).
std::vector<int> framesUpTo(int last) {
    std::vector<int> frames;
    for (int frame = 0; frame <= last; ++frame) {
        frames.push_back(frame);
    }
    return frames;
}

// Counts the arrays lying in the shared cache with the shape of one window of this many samples. A
// count that goes from 0 to 1 over a pass shows that the pass handed its input array back.
std::size_t cachedWindows(std::int64_t samples) {
    return sonavex::sharedMLArrayCache().cachedArrayCount({1, samples},
                                                          MLMultiArrayDataType::float32);
}

// An encoder whose outputs are whatever `outputs` makes of its input.
ProgrammaticModel encoderAnswering(std::vector<MLFeatureDescription> inputs,
                                   std::vector<MLFeatureDescription> outputs,
                                   platform::ml::MLModelFunction function) {
    // The description and the function are independent, so a test can declare one set of outputs
    // and answer with another, or ask for an input that nothing provides.
    return {MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
            std::move(function)};
}

}  // namespace

TEST(InferenceLengthPolicyTest, DescribesItsMembersInAFixedOrder) {
    // Built in the reverse of the order expected in the text, so a description that followed the
    // order of construction would fail.
    const InferenceLengthPolicy all = {InferenceLengthPolicy::trimmedTail,
                                       InferenceLengthPolicy::encoderFull,
                                       InferenceLengthPolicy::preprocessorFull};
    // The raw value 8 sets none of the named bits, so it reads as "actual", just like the empty
    // set.
    const std::pair<InferenceLengthPolicy, std::string> cases[] = {
        {{}, "actual"},
        {InferenceLengthPolicy(std::int64_t{8}), "actual"},
        {InferenceLengthPolicy::encoderFull, "encoderFull"},
        {InferenceLengthPolicy::preprocessorFull, "preprocessorFull"},
        {InferenceLengthPolicy::trimmedTail, "trimmedTail"},
        {{InferenceLengthPolicy::trimmedTail, InferenceLengthPolicy::encoderFull},
         "encoderFull+trimmedTail"},
        {all, "encoderFull+preprocessorFull+trimmedTail"},
    };
    for (const auto& [policy, text] : cases) {
        EXPECT_EQ(policy.description(), text);
    }
}

TEST(InferenceLengthPolicyTest, IsASetOfBits) {
    const auto encoder = InferenceLengthPolicy::encoderFull;
    const auto tail = InferenceLengthPolicy::trimmedTail;
    const InferenceLengthPolicy both = {encoder, tail};

    // The two members are disjoint bits, 1 and 4 between them, which add up to 5. A change to the
    // bit values shows up here.
    EXPECT_EQ(both.rawValue, 5);
    EXPECT_EQ(encoder | tail, both);
    EXPECT_EQ(both & tail, tail);
    EXPECT_EQ(both ^ tail, encoder);
    EXPECT_TRUE(encoder.isSubset(both));
    EXPECT_FALSE(both.isSubset(encoder));
    EXPECT_TRUE(encoder.isDisjoint(tail));
    EXPECT_FALSE(both.isDisjoint(tail));
    EXPECT_TRUE(InferenceLengthPolicy().isEmpty());
    // insert and remove work in place, so they run on a copy that is not const.
    auto changed = encoder;
    changed.insert(tail);
    EXPECT_EQ(changed, both);
    changed.remove(encoder);
    EXPECT_EQ(changed, tail);
    EXPECT_FALSE(changed.contains(encoder));
}

TEST(InferenceLengthPolicyTest, RecoveryTriesFivePoliciesInOrder) {
    using P = InferenceLengthPolicy;
    // Order matters because the first credible retry ends the search. The single policies come
    // before the pairs, and the empty policy is absent because the first pass has already run with
    // it.
    EXPECT_THAT(
        sonavex::EmptyDecodeRecovery::emptyDecodeRecoveryPolicies(),
        ElementsAre(P::encoderFull, P::preprocessorFull, P::trimmedTail,
                    P{P::encoderFull, P::trimmedTail}, P{P::preprocessorFull, P::trimmedTail}));
}

TEST(AsrManagerPipelineTest, RecoveryNeedsTwoSecondsOfAudibleActualAudio) {
    // The level is averaged over the actual audio. 40,000 samples at 0.0031 pass on their own, but
    // with 240,000 declared as actual the same sound is spread over six times the length and falls
    // below the threshold.
    auto quietThenSilent = tone(40000, 0.0031f);
    quietThenSilent.resize(240000, 0.0f);
    struct Case {
        std::vector<float> samples;
        std::int64_t actualLength;
        bool recovers;
    };
    // Audio runs at 16,000 samples a second, so 32,000 is exactly two seconds and still counts,
    // while one sample fewer does not. The levels 0.0031 and 0.0029 lie on either side of the
    // loudness threshold.
    const Case cases[] = {
        {tone(32000), 32000, true},
        {tone(31999), 31999, false},
        {tone(240000), 20000, false},  // only the actual audio counts
        {tone(32000), 240000, true},   // nor more than the samples there are
        {tone(40000, 0.0031f), 40000, true},
        {tone(40000, 0.0029f), 40000, false},
        {quietThenSilent, 40000, true},    // appended zeros do not count
        {quietThenSilent, 240000, false},  // unless the caller says they are audio
        {std::vector<float>(40000, 0.0f), 40000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::EmptyDecodeRecovery::shouldRecoverEmptyDecode(c.samples, c.actualLength),
                  c.recovers)
            << c.samples.size() << " samples, actual " << c.actualLength;
    }
}

TEST(AsrManagerPipelineTest, ARetryIsCredibleWithMoreThanOneConfidentToken) {
    const auto hypothesis = [](std::vector<int> tokens, std::vector<float> confidences) {
        TdtHypothesis result;
        result.ySequence = std::move(tokens);
        result.tokenConfidences = std::move(confidences);
        return result;
    };
    EXPECT_FALSE(sonavex::EmptyDecodeRecovery::recoveryIsCredible(hypothesis({}, {})));
    EXPECT_FALSE(sonavex::EmptyDecodeRecovery::recoveryIsCredible(hypothesis({5}, {1.0f})));
    // Exactly 0.7 is enough. Confidences are judged together rather than one by one: 0.69 and 0.7
    // average 0.695 and fail, while 0.5, 0.8 and 0.9 average about 0.73 and pass in spite of the
    // 0.5.
    EXPECT_TRUE(sonavex::EmptyDecodeRecovery::recoveryIsCredible(hypothesis({5, 6}, {0.7f, 0.7f})));
    EXPECT_FALSE(
        sonavex::EmptyDecodeRecovery::recoveryIsCredible(hypothesis({5, 6}, {0.69f, 0.7f})));
    EXPECT_TRUE(sonavex::EmptyDecodeRecovery::recoveryIsCredible(
        hypothesis({5, 6, 7}, {0.5f, 0.8f, 0.9f})));
    // Tokens without confidences give nothing to judge by, so the retry is not believed.
    EXPECT_FALSE(sonavex::EmptyDecodeRecovery::recoveryIsCredible(hypothesis({5, 6}, {})));
}

TEST(AsrManagerPipelineTest, FrameAlignmentPadsToWholeFramesWithinOneWindow) {
    struct Case {
        std::size_t count;
        bool allowed;
        std::int64_t aligned;
    };
    // A frame is 1,280 samples. 16,000 is 12.5 frames and grows to 13, or 16,640. 239,360 is
    // exactly 187 frames and stays. One sample more would need 188 frames, or 240,640, which is
    // over the window of 240,000, so the audio is left at its own length.
    const Case cases[] = {
        {16000, true, 16640},   {1, true, 1280}, {239360, true, 239360}, {239361, true, 239361},
        {240000, true, 240000}, {0, true, 0},    {16000, false, 16000},
    };
    for (const auto& c : cases) {
        const auto samples = tone(c.count);
        const auto aligned = sonavex::ModelPassInputs::frameAlignedAudio(samples, c.allowed);
        EXPECT_EQ(aligned.frameAlignedLength, c.aligned) << c.count;
        // Has to stop the test on failure, because the comparison below reads as many aligned
        // samples as there are original ones and would run past the end of a shorter result.
        ASSERT_EQ(static_cast<std::int64_t>(aligned.samples.size()), c.aligned);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), aligned.samples.begin()));
        EXPECT_TRUE(std::all_of(aligned.samples.begin() + static_cast<long>(c.count),
                                aligned.samples.end(), [](float s) { return s == 0.0f; }));
    }
}

// The whole ladder for an empty decode: six passes whose front end is measured as each
// policy says, the decoder limited by the trimmed length, and the first pass's result and
// state kept when no retry is credible.
TEST(AsrManagerPipelineTest, AnEmptyDecodeOfAudibleSpeechTriesEveryPolicyInOrder) {
    struct Case {
        std::int64_t actual;
        std::int64_t trimmed;
        int frameLimit;
        int trimmedFrameLimit;
    };
    // At 1,280 samples a frame, 40,000 samples touch 32 frames and hold 31 whole ones; the trimmed
    // 35,840 is 28 frames, three fewer. The same cut would take 33,000 down to 28,160, but the
    // expected length is 32,000, the two seconds that recovery asks for.
    for (const Case c : {Case{40000, 35840, 32, 28}, Case{33000, 32000, 26, 25}}) {
        SCOPED_TRACE(c.actual);
        testsupport::TemporaryDirectory folder;
        const BundleOptions options;
        const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::ultra, options));
        const auto window = paddedWindow(static_cast<std::size_t>(c.actual));
        // Kept to show at the end that the trimmed passes zero the tail in a copy and not in the
        // caller's samples.
        const auto original = window;
        TdtDecoderState state(2);

        const auto result =
            manager->executeMLInferenceWithTimings(window, state, {.originalLength = c.actual});

        EXPECT_TRUE(result.hypothesis.ySequence.empty());
        const auto melFrames = [](std::int64_t samples) { return samples / 160 + 1; };
        const auto passes = options.frontEnd->passes();
        // Stops the test on any other count, since the loop below indexes a list of six expected
        // lengths.
        ASSERT_EQ(passes.size(), 6u);
        // The order is the first pass, then the five recovery policies. encoderFull leaves the
        // front end's audio length alone, while preprocessorFull declares the whole window of
        // 240,000 samples, even when it is combined with the trimmed tail.
        EXPECT_THAT(audioLengths(passes),
                    ElementsAre(c.actual, c.actual, 240000, c.trimmed, c.trimmed, 240000));
        // One mel frame for every 160 samples plus one: 240,000 / 160 + 1 = 1,501.
        const std::int64_t everyMelFrame = 1501;
        // Both full policies bring the encoder to 1,501, by different routes: preprocessorFull
        // makes the front end count a whole window, while encoderFull replaces the length between
        // the front end and the encoder.
        const std::vector<std::int64_t> expectedMelLengths = {
            melFrames(c.actual),  everyMelFrame, everyMelFrame,
            melFrames(c.trimmed), everyMelFrame, everyMelFrame};
        for (std::size_t i = 0; i < passes.size(); ++i) {
            EXPECT_EQ(passes[i].encoderMelLength, expectedMelLengths[i]) << "pass " << i;
            EXPECT_EQ(passes[i].windowSamples, 240000);
            // The trimmed passes zero the tail they cut off.
            EXPECT_EQ(passes[i].audibleSamples, i < 3 ? c.actual : c.trimmed) << "pass " << i;
        }
        const auto frames = framesPerPass(*options.log);
        ASSERT_EQ(frames.size(), 6u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Blanks move one frame at a time, so each pass reads every frame up to its limit.
            const int limit = i < 3 ? c.frameLimit : c.trimmedFrameLimit;
            // The limit comes from the audio and not from the encoder. A pass that declares the
            // full length gets 188 encoder frames, yet the decoder still stops after 32, or after
            // 28 once the tail is trimmed.
            EXPECT_EQ(frames[i], framesUpTo(limit - 1)) << "pass " << i;
        }
        EXPECT_EQ(window, original);
        // The caller's state is the first pass's: primed with the blank, nothing emitted.
        EXPECT_FALSE(state.lastToken);
        // The scripted decoder's hidden value goes up by one with each run and its cell value
        // holds the last token fed in, so 1 and the blank mean a single priming run and no trace
        // of the retries.
        EXPECT_EQ(state.hiddenState->value(0), 1);
        EXPECT_EQ(state.cellState->value(0), ultraBlank);
    }
}

TEST(AsrManagerPipelineTest, TheFirstCredibleRetryWinsWithItsDecoderState) {
    testsupport::TemporaryDirectory folder;
    // Only the trimmed pass (36 valid frames for 48,640 samples trimmed to 44,800) decodes.
    const BundleOptions options{.script = [](const JointQuery& q) {
        // The trimmed length gives 44,800 / 160 + 1 = 281 mel frames, and at eight to an encoder
        // frame that is 36. The untrimmed pass gets 39 and the passes with a full length 188, so
        // this condition singles out one pass.
        if (q.validFrames == 36 && q.frame == 3 && q.lastToken == ultraBlank) {
            return token(5, 1, 0.9f);
        }
        // Requiring 5 as the last token means that 6 appears only if the decoder was really fed
        // its own first token. The duration of 1 is what brings it from frame 3 to frame 4.
        if (q.validFrames == 36 && q.frame == 4 && q.lastToken == 5) {
            return token(6, 1, 0.8f);
        }
        return token(ultraBlank);
    }};
    const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::ultra, options));
    const platform::log::ScopedLogCapture capture;
    TdtDecoderState state(2);

    const auto result = manager->executeMLInferenceWithTimings(
        paddedWindow(48640), state, {.originalLength = 48640, .isLastChunk = true});

    // Two tokens with confidences of 0.9 and 0.8 average 0.85, which makes the retry credible and
    // ends the search.
    EXPECT_THAT(result.hypothesis.ySequence, ElementsAre(5, 6));
    EXPECT_THAT(result.hypothesis.timestamps, ElementsAre(3, 4));
    EXPECT_EQ(options.frontEnd->passes().size(), 4u);  // the last two policies never run
    EXPECT_THAT(capture.messages("ASR"),
                ::testing::Contains("Empty decode of 3.0 s of speech recovered with the "
                                    "trimmedTail length policy (#909): 2 tokens"));
    // The winning retry's state must reach the caller, not the first pass's, or the next window
    // would carry on from a decoder that never saw these tokens.
    EXPECT_EQ(state.lastToken, 6);
    EXPECT_EQ(state.cellState->value(0), 6);
    EXPECT_EQ(state.hiddenState->value(0), 3);  // primed, then two tokens
}

TEST(AsrManagerPipelineTest, OnlyAnAudibleEmptyDecodeOfTheV3FamilyIsRetried) {
    struct Case {
        AsrModelVersion version;
        std::int64_t actual;
        std::optional<std::int64_t> emitAfter;
        std::size_t passes;
    };
    // The versions above the first v2 row get all six passes when nothing is decoded. The ultra
    // row with 20,000 samples belongs to the same family but has less than the two seconds that
    // recovery needs.
    const Case cases[] = {
        {AsrModelVersion::v3, 40000, std::nullopt, 6},
        {AsrModelVersion::vellix, 40000, std::nullopt, 6},
        {AsrModelVersion::quorin2, 40000, std::nullopt, 6},
        {AsrModelVersion::v2, 40000, std::nullopt, 1},
        {AsrModelVersion::tdtCtc110m, 40000, std::nullopt, 1},
        {AsrModelVersion::tdtJa, 40000, std::nullopt, 1},
        {AsrModelVersion::ultra, 20000, std::nullopt, 1},
        // Tokens the emit threshold suppressed were decoded all the same.
        {AsrModelVersion::ultra, 40000, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sonavex::toString(c.version)) + " " + std::to_string(c.actual));
        testsupport::TemporaryDirectory folder;
        // The blank id differs between versions, and the script has to answer with the right one,
        // or its blanks would be decoded as tokens and the result would not be empty.
        const int blank = sonavex::blankId(c.version);
        const BundleOptions options{
            .script = c.emitAfter
                          ? answersByFrameAndLastToken({{{3, blank}, token(5)}}, token(blank))
                          : answersByFrame({}, token(blank))};
        const auto manager = recognizer(scriptedBundle(folder, c.version, options));
        TdtDecoderState state(sonavex::decoderLayers(c.version));

        const auto result = manager->executeMLInferenceWithTimings(
            paddedWindow(static_cast<std::size_t>(c.actual)), state,
            {.originalLength = c.actual, .emitTokensAfterGlobalFrame = c.emitAfter});

        EXPECT_EQ(options.frontEnd->passes().size(), c.passes);
        EXPECT_TRUE(result.hypothesis.ySequence.empty());
        // With a threshold of 100, the token at frame 3 is withheld from the sequence but kept
        // among the suppressed ones. That is how an empty sequence can be told from an empty
        // decode, and why no retry runs.
        EXPECT_EQ(result.hypothesis.suppressedTokens.size(), c.emitAfter ? 1u : 0u);
    }
}

TEST(AsrManagerPipelineTest, AFailingRetryEndsTheWholeOperation) {
    testsupport::TemporaryDirectory folder;
    const BundleOptions options{.script = [](const JointQuery& q) {
        // The first pass sees 32 valid frames, so it completes. Only a pass that declares the full
        // length reaches 188, from 1,501 mel frames at eight to a frame, rounded up.
        if (q.validFrames == 188) {  // the encoderFull retry
            throw std::runtime_error("joint failed");
        }
        return token(ultraBlank);
    }};
    const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::ultra, options));
    TdtDecoderState state(2);

    EXPECT_THROW(manager->executeMLInferenceWithTimings(paddedWindow(40000), state,
                                                        {.originalLength = 40000}),
                 std::exception);
    // Two passes mean that the error neither moved on to the next policy nor fell back to the
    // first pass's empty result.
    EXPECT_EQ(options.frontEnd->passes().size(), 2u);
}

TEST(AsrManagerPipelineTest, TheDecoderMayConsumeTheFramesTheActualAudioCovers) {
    struct Case {
        std::int64_t actual;
        std::optional<std::int64_t> actualAudioFrames;
        int lastFrameRead;
    };
    // The audio is counted in frames of 1,280 samples, rounded up: 16,640 is exactly 13, so the
    // last index is 12, and one more sample opens a fourteenth. An explicit actualAudioFrames
    // takes the place of that count, so 5 ends the reading at frame 4.
    const Case cases[] = {
        {16640, std::nullopt, 12},  // 13 frames
        {16641, std::nullopt, 13},  // 14 frames
        {16640, 5, 4},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryDirectory folder;
        const BundleOptions options;
        // An empty decode is not retried for v2, so the log holds the frames of a single pass and
        // can be compared whole.
        const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::v2, options));
        TdtDecoderState state(2);

        manager->executeMLInferenceWithTimings(
            paddedWindow(static_cast<std::size_t>(c.actual)), state,
            {.originalLength = c.actual, .actualAudioFrames = c.actualAudioFrames});

        EXPECT_THAT(options.log->jointFrames(),
                    ::testing::ElementsAreArray(framesUpTo(c.lastFrameRead)))
            << c.actual;
    }
}

TEST(AsrManagerPipelineTest, AFusedFrontEndEncodesInThePreprocessor) {
    testsupport::TemporaryDirectory folder;
    const BundleOptions options;
    const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::tdtCtc110m, options));
    // This version's decoder has one layer, where the others built with a literal count in these
    // tests have two.
    TdtDecoderState state(1);

    const auto result = manager->executeMLInferenceWithTimings(paddedWindow(16000), state,
                                                               {.originalLength = 16640});

    // The declared 16,640 samples give 105 mel frames, and at eight to an encoder frame, rounded
    // up, that is 14. The 16,000 audible samples alone would give 101 and so 13.
    EXPECT_EQ(result.encoderSequenceLength, 14);
    const auto passes = options.frontEnd->passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].audioLength, 16640);
    EXPECT_EQ(passes[0].encoderMelLength, -1);  // no separate encoder
}

TEST(AsrManagerPipelineTest, TheDecoderGetsTheLanguageOnlyWhereTheJointModelCanFilter) {
    // One Latin and one Cyrillic piece, so that the script of the decoded token shows whether the
    // language was applied.
    const sonavex::TokenVocabulary pieces = {{5, mark + "hello"},
                                             {6, mark + "\xD0\xBC\xD0\xB8\xD1\x80"}};  // мир
    struct Case {
        AsrModelVersion version;
        int decoded;
        std::string debugLine;
    };
    const Case cases[] = {
        {AsrModelVersion::ultra, 5, ""},
        {AsrModelVersion::tdtJa, 6,
         "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports "
         "Latin/Cyrillic only; Japanese output is always kept."},
        {AsrModelVersion::v2, 6,
         "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded "
         "model is v2."},
        {AsrModelVersion::tdtCtc110m, 6,
         "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded "
         "model is tdtCtc110m."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sonavex::toString(c.version)));
        testsupport::TemporaryDirectory folder;
        const int blank = sonavex::blankId(c.version);
        // The Cyrillic piece has the higher logit and the Latin one comes second. A decoder that
        // filters for English passes over 6 and takes 5; one that does not filter keeps 6.
        JointAnswer cyrillic = token(6, 1, 0.9f);
        cyrillic.topKIds = {6, 5};
        cyrillic.topKLogits = {2.0f, 1.0f};
        const BundleOptions options{
            .script = answersByFrameAndLastToken({{{2, blank}, cyrillic}}, token(blank)),
            .vocabulary = pieces};
        const auto manager = recognizer(scriptedBundle(folder, c.version, options));
        // The run without a language is the control: every version must then decode the top piece,
        // 6, and log nothing.
        for (const auto language : std::vector<std::optional<sonavex::Language>>{
                 sonavex::Language::english, std::nullopt}) {
            // Opened anew for each run, so that a line logged with the language set is not counted
            // against the run without one.
            const platform::log::ScopedLogCapture capture;
            TdtDecoderState state(sonavex::decoderLayers(c.version));

            const auto result = manager->executeMLInferenceWithTimings(
                paddedWindow(16000), state, {.originalLength = 16640, .language = language});

            EXPECT_THAT(result.hypothesis.ySequence, ElementsAre(language ? c.decoded : 6));
            const auto lines = capture.messages("ASR");
            if (language && !c.debugLine.empty()) {
                EXPECT_THAT(lines, ElementsAre(c.debugLine));
            } else {
                EXPECT_THAT(lines, ::testing::IsEmpty());
            }
        }
    }
}

TEST(AsrManagerPipelineTest, MalformedEncoderOutputsFailThePassAndTheWindowGoesBackToTheCache) {
    const auto lengthOf = [](double value, MLMultiArrayDataType type = MLMultiArrayDataType::int32,
                             MLShape shape = {1}) {
        auto array = MLMultiArray::make(std::move(shape), type);
        // An array of shape {0} has no element to write to, and that is the case one of the rows
        // below needs.
        if (array->count() > 0) {
            array->setValue(0, value);
        }
        return MLFeatureValue::fromMultiArray(array);
    };
    const auto frames = MLFeatureValue::fromMultiArray(scriptedEncoderOutput(1024, 188, 14));
    // Both names are produced by the scripted front end, so encoders that declare just these get
    // past the input check and fail on their outputs.
    const auto melInputs =
        std::vector<MLFeatureDescription>{floatArray("mel"), intArray("mel_length", {1})};
    struct Case {
        std::string name;
        ProgrammaticModel encoder;
        std::string detail;
    };
    std::vector<Case> cases;
    cases.push_back({"no encoder_length",
                     encoderAnswering(melInputs, {floatArray("encoder")},
                                      [=](const MLFeatureProvider&, platform::ml::MLState*) {
                                          return MLFeatureDictionary{{"encoder", frames}};
                                      }),
                     "Invalid encoder output length"});
    cases.push_back(
        {"no encoder",
         encoderAnswering(melInputs, {intArray("encoder_length", {1})},
                          [=](const MLFeatureProvider&, platform::ml::MLState*) {
                              return MLFeatureDictionary{{"encoder_length", lengthOf(14)}};
                          }),
         "Invalid encoder output"});
    // The output is there under the right name but holds a string, and it is reported in the same
    // words as a missing one.
    cases.push_back(
        {"encoder of another type",
         encoderAnswering(
             melInputs,
             {MLFeatureDescription::scalar("encoder", platform::ml::MLFeatureType::string),
              intArray("encoder_length", {1})},
             [=](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{{"encoder", MLFeatureValue::fromString("frames")},
                                            {"encoder_length", lengthOf(14)}};
             }),
         "Invalid encoder output"});
    struct BadLength {
        std::string name;
        double value;
        MLMultiArrayDataType type;
        MLShape shape;
    };
    // The length has to be checked before it is turned into an integer: there may be no element to
    // read, and in C++ converting NaN or 1e30 to an integer type is undefined.
    for (const auto& bad : {
             BadLength{"an empty length", 0, MLMultiArrayDataType::int32, {0}},
             BadLength{"a length that is no number",
                       std::numeric_limits<double>::quiet_NaN(),
                       MLMultiArrayDataType::float32,
                       {1}},
             BadLength{"a length beyond any frame count", 1e30, MLMultiArrayDataType::float32, {1}},
         }) {
        const auto length = lengthOf(bad.value, bad.type, bad.shape);
        cases.push_back(
            {bad.name,
             encoderAnswering(
                 melInputs,
                 {floatArray("encoder"),
                  MLFeatureDescription::multiArray("encoder_length", bad.type, {})},
                 [=](const MLFeatureProvider&, platform::ml::MLState*) {
                     return MLFeatureDictionary{{"encoder", frames}, {"encoder_length", length}};
                 }),
             "Invalid encoder output length"});
    }
    // This encoder would answer correctly if it were called, so the failure can only come from
    // gathering its inputs. The message lists the front end's outputs first, then the preprocessor
    // inputs that serve as a fallback.
    cases.push_back(
        {"an undeclared input",
         encoderAnswering(
             {floatArray("mel"), intArray("mel_length", {1}), floatArray("speaker")},
             {floatArray("encoder"), intArray("encoder_length", {1})},
             [=](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{{"encoder", frames}, {"encoder_length", lengthOf(14)}};
             }),
         "Missing required encoder input: speaker. Available inputs: mel, "
         "mel_length, fallback inputs: audio_length, audio_signal"});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Not const, because the encoder is moved out of the row into the loaded model. Each row
        // can be used only once.
        auto& c = cases[i];
        SCOPED_TRACE(c.name);
        testsupport::TemporaryDirectory folder;
        auto bundle = scriptedBundle(folder, AsrModelVersion::v2, {});
        bundle.encoder =
            loadProgrammaticModel(folder.path(), "broken-encoder", std::move(c.encoder));
        const auto manager = recognizer(bundle);
        // A window of a size of its own, whose array no earlier pass has put in the cache.
        const auto windowSize = static_cast<std::int64_t>(16000 + i);
        ASSERT_EQ(cachedWindows(windowSize), 0u);
        TdtDecoderState state(2);

        EXPECT_EQ(failureOf([&] {
                      manager->executeMLInferenceWithTimings(
                          tone(static_cast<std::size_t>(windowSize)), state, {});
                  }),
                  c.detail);
        // The input array must go back to the cache even when the pass throws. If the error
        // skipped that step, the count would still be 0.
        EXPECT_EQ(cachedWindows(windowSize), 1u);
    }
}

TEST(AsrManagerPipelineTest, AFusedFrontEndWithoutALengthFailsToo) {
    testsupport::TemporaryDirectory folder;
    auto bundle = scriptedBundle(folder, AsrModelVersion::tdtCtc110m, {});
    // In a fused model the front end itself answers with the encoder frames, so the missing length
    // has to be noticed in its output. The message is the same as for a separate encoder.
    bundle.preprocessor = loadProgrammaticModel(
        folder.path(), "lengthless-front-end",
        encoderAnswering(
            {audioSignalInput(), intArray("audio_length", {1})}, {floatArray("encoder")},
            [](const MLFeatureProvider&, platform::ml::MLState*) {
                return MLFeatureDictionary{{"encoder", MLFeatureValue::fromMultiArray(
                                                           scriptedEncoderOutput(512, 188, 14))}};
            }));
    const auto manager = recognizer(bundle);
    TdtDecoderState state(1);

    EXPECT_EQ(
        failureOf([&] { manager->executeMLInferenceWithTimings(paddedWindow(16000), state, {}); }),
        "Invalid encoder output length");
}

TEST(AsrManagerPipelineTest, AnEncoderInputTheFrontEndLacksComesFromThePreprocessorInput) {
    testsupport::TemporaryDirectory folder;
    auto bundle = scriptedBundle(folder, AsrModelVersion::v2, {});
    // Shared with the model's function, which holds its own reference. The start value of -1
    // cannot be mistaken for a length, so the check at the end also proves that the encoder ran.
    auto seenLength = std::make_shared<std::int64_t>(-1);
    bundle.encoder = loadProgrammaticModel(
        folder.path(), "length-reading-encoder",
        encoderAnswering(
            {floatArray("mel"), intArray("audio_length", {1})},
            {floatArray("encoder"), intArray("encoder_length", {1})},
            [seenLength](const MLFeatureProvider& input, platform::ml::MLState*) {
                *seenLength =
                    static_cast<std::int64_t>(inputArray(input, "audio_length")->value(0));
                return MLFeatureDictionary{
                    {"encoder",
                     MLFeatureValue::fromMultiArray(scriptedEncoderOutput(1024, 188, 14))},
                    {"encoder_length", MLFeatureValue::fromMultiArray(scalarInt32(14))}};
            }));
    const auto manager = recognizer(bundle);
    TdtDecoderState state(2);

    const auto result = manager->executeMLInferenceWithTimings(paddedWindow(16000), state,
                                                               {.originalLength = 16640});

    EXPECT_EQ(result.encoderSequenceLength, 14);
    // The encoder sees the length the preprocessor was given, 16,640, and not the 16,000 audible
    // samples.
    EXPECT_EQ(*seenLength, 16640);
}

TEST(AsrManagerPipelineTest, DeclaringTheFullMelLengthCountsEveryMelFrame) {
    // The last dimension, 50, is the number of mel frames, and it differs from the declared 10 so
    // that the replacement can be seen.
    const auto mel = MLMultiArray::make({1, 128, 50}, MLMultiArrayDataType::float32);
    const auto melLength = scalarInt32(10);
    const auto other = MLMultiArray::make({2}, MLMultiArrayDataType::float32);

    const auto declared = sonavex::ModelPassInputs::declaringFullMelLength(
        sonavex::ModelPassInputs::createFeatureProvider(
            {{"mel", mel}, {"mel_length", melLength}, {"x", other}}));

    EXPECT_THAT(declared->featureNames(), ElementsAre("mel", "mel_length", "x"));
    // The other features are expected to be the very arrays passed in. Only the length gets a new
    // array, which is why the original can keep its 10.
    EXPECT_EQ(declared->featureValue("mel")->multiArrayValue(), mel);
    EXPECT_EQ(declared->featureValue("x")->multiArrayValue(), other);
    const auto length = declared->featureValue("mel_length")->multiArrayValue();
    EXPECT_EQ(length->value(0), 50);
    EXPECT_EQ(length->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(melLength->value(0), 10);  // the original is left alone

    // With two dimensions this mel is not in the layout the full length is read from. Like a
    // provider lacking either the mel or its length, it must come back as the same provider,
    // unchanged.
    const auto flatMel = MLMultiArray::make({128, 50}, MLMultiArrayDataType::float32);
    for (const auto& provider :
         {sonavex::ModelPassInputs::createFeatureProvider({{"mel", mel}}),
          sonavex::ModelPassInputs::createFeatureProvider({{"mel_length", melLength}}),
          sonavex::ModelPassInputs::createFeatureProvider(
              {{"mel", flatMel}, {"mel_length", melLength}})}) {
        EXPECT_EQ(sonavex::ModelPassInputs::declaringFullMelLength(provider), provider);
    }
}

TEST(AsrManagerPipelineTest, APassStopsAtCancellationAndWithoutModels) {
    testsupport::TemporaryDirectory folder;
    const auto manager = recognizer(scriptedBundle(folder, AsrModelVersion::v2, {}));
    TdtDecoderState state(2);
    {
        // The inner block confines the cancellation. Once its scope has ended, the second half of
        // the test can fail for want of models and not because it was cancelled.
        platform::concurrency::ChildCancellation cancellation;
        cancellation.cancel();
        const platform::concurrency::CancellationScope scope(cancellation.token());
        ASSERT_EQ(cachedWindows(16001), 0u);
        EXPECT_THROW(manager->executeMLInferenceWithTimings(tone(16001), state, {}),
                     platform::concurrency::CancellationError);
        // The window's array had already been taken when the pass noticed the cancellation, so
        // this way out has to return it as well.
        EXPECT_EQ(cachedWindows(16001), 1u);
    }

    manager->cleanup();
    // Written as try and catch because the error's case is checked and not only its type. An
    // exception of another type leaves the test body, which GoogleTest also reports as a failure.
    try {
        manager->executeMLInferenceWithTimings(tone(16000), state, {});
        ADD_FAILURE() << "expected notInitialized";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::notInitialized);
    }
}
