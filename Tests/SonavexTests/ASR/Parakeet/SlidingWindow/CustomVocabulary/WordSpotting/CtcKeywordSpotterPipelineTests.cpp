// The spotter's log-probability pipeline over the scripted CTC models, published on the
// loopback hub and reached through CtcModels.download and load: every variation of the models'
// inputs and outputs, padding and trimming, overlapping windows, and spotting end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"
#include "TestSupport/Ramps.h"

using namespace testsupport::ctc;
using sonavex::ASRError;
using sonavex::CtcKeywordSpotter;
using sonavex::CtcLogProbs;
using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;

namespace {

constexpr int classes = defaultClasses;
// This must equal the vocabulary size that spotter() passes as the blank id. Otherwise the scripts
// that put their certainty on this column would be feeding an ordinary token, and the frames meant
// to be silent would no longer count as blanks.
constexpr int blank = classes - 1;
// 240000 / 188 is about 1276.6 samples a frame, and at 16 kHz that is about 0.07979 s. It is close
// to 0.08 but not equal, so tests that compare times exactly tell the two apart.
constexpr double fullWindowFrameDuration = 240000.0 / 188 / 16000;

// A ramp of distinct samples, so that what the front end was given can be compared.
std::vector<float> sawtoothAudio(std::size_t samples) {
    return testsupport::sawtooth(samples, 1000, 0.25f, 0.5f);
}

// Recovers a raw value of the seen-values row: the log-softmax keeps differences of logits,
// and class 3 holds 0.
float seen(const std::vector<float>& row, int column) {
    // Log-softmax subtracts one and the same term L from all classes of a row, so L cancels here:
    // raw values 12 and 0 become 12 - L and -L, and their difference is 12 again. This holds at a
    // temperature of one, since another would scale the difference. The subtraction leaves
    // rounding behind, so callers allow a tolerance.
    return row[static_cast<std::size_t>(column)] - row[3];
}

// Small whole logits that half precision holds exactly.
std::vector<float> patternRow(const EncoderQuery& query) {
    std::vector<float> row(classes);
    for (int v = 0; v < classes; ++v) {
        // The values run from -5 to 5. Frame 2, class 4 gives (14 + 12) % 11 - 5 = -1. Neither 7
        // nor 3 is a multiple of 11, so neighbouring frames and neighbouring classes differ, and a
        // reader that mixed up the two axes would give other rows.
        row[static_cast<std::size_t>(v)] = static_cast<float>((query.frame * 7 + v * 3) % 11 - 5);
    }
    return row;
}

// Gives each test spotters that went through publishing, download and loading, with one log behind
// both scripted models. The log grows over the spotters made and the recordings run within a test,
// so tests look at its last entry or remember its size beforehand.
class CtcKeywordSpotterPipelineTest : public sonavex::tests::CtcHubFixture {
  protected:
    // Publishes the scripted pair with the options, then downloads and loads it as dictation
    // does, with the blank after the last vocabulary entry.
    CtcKeywordSpotter spotter(CtcModelFolderOptions options = {}) {
        // Both models get the fixture's log before they are published, and a log the caller had
        // put in the options is replaced. The publishing has to come before the download, which
        // reads from the hub what was put there.
        options.mel.log = log;
        options.encoder.log = log;
        publish(CtcModelVariant::ctc110m, options);
        const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, true);
        const auto models = CtcModels::load(folder, CtcModelVariant::ctc110m);
        return CtcKeywordSpotter(models, static_cast<int>(models.vocabulary.size()));
    }

    // The caller gives only the text after the common prefix. ADD_FAILURE records the failure
    // without throwing, so the catch below cannot hide it. An exception of another type is not
    // caught here and fails the test by leaving it.
    void expectFailure(const CtcKeywordSpotter& subject, const std::vector<float>& audio,
                       const std::string& message) {
        try {
            subject.computeLogProbs(audio);
            ADD_FAILURE() << "expected: " << message;
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + message);
        }
    }

    // The pointer is const, so the spotters of one test cannot end up with different logs.
    // GoogleTest builds a new fixture for each test, which is why a test may rely on the log being
    // empty at its start.
    const std::shared_ptr<CtcModelLog> log = std::make_shared<CtcModelLog>();
};

}  // namespace

TEST_F(CtcKeywordSpotterPipelineTest, TheAudioArrayFollowsTheFrontEndsDescription) {
    // The input and type are what the front end's model declares; the expected shape and type are
    // what the spotter must hand it. They differ only in the last case, where the float16 setting
    // has no declared input to act through and the spotter falls back to a flat float32 array.
    struct Case {
        const char* name;
        AudioInput input;
        platform::ml::MLMultiArrayDataType type;
        platform::ml::MLShape expectedShape;
        platform::ml::MLMultiArrayDataType expectedType;
    };
    using platform::ml::MLMultiArrayDataType;
    const std::vector<Case> cases = {
        {"one dimension, float32",
         AudioInput::vector,
         MLMultiArrayDataType::float32,
         {240000},
         MLMultiArrayDataType::float32},
        {"two dimensions, float32",
         AudioInput::row,
         MLMultiArrayDataType::float32,
         {1, 240000},
         MLMultiArrayDataType::float32},
        {"one dimension, float16",
         AudioInput::vector,
         MLMultiArrayDataType::float16,
         {240000},
         MLMultiArrayDataType::float16},
        {"two dimensions, float16",
         AudioInput::row,
         MLMultiArrayDataType::float16,
         {1, 240000},
         MLMultiArrayDataType::float16},
        {"no \"audio\" input declared",
         AudioInput::undeclared,
         MLMultiArrayDataType::float16,
         {240000},
         MLMultiArrayDataType::float32},
    };
    // One second fills 16000 of the 240000 places, so each case also covers 224000 places of
    // padding.
    const auto audio = sawtoothAudio(16000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto subject = spotter({.mel = {.audioInput = c.input, .audioType = c.type}});

        const auto result = subject.computeLogProbs(audio);

        const auto calls = log->melCalls();
        ASSERT_FALSE(calls.empty());
        // The earlier cases' calls are still in the log, so only the last one belongs to this
        // spotter.
        const auto& call = calls.back();
        EXPECT_EQ(call.audioShape, c.expectedShape);
        EXPECT_EQ(call.audioType, c.expectedType);
        // The length passed along is that of the real audio, not of the padded array.
        EXPECT_EQ(call.audioLength, 16000);
        EXPECT_TRUE(call.paddingIsSilent);
        // A sample is compared at 0, 997, 1994 and so on up to 15952, 17 in all, which keeps the
        // loop short while reaching across the whole second.
        for (std::size_t i = 0; i < audio.size(); i += 997) {
            // Half precision cannot hold all float values, so the expected sample takes the same
            // way to float16 and back. That allows an exact comparison instead of a tolerance.
            const float expected =
                c.expectedType == MLMultiArrayDataType::float16
                    ? platform::dsp::halfToFloat(platform::dsp::floatToHalf(audio[i]))
                    : audio[i];
            ASSERT_EQ(call.samples[i], expected) << i;
        }
        // One second keeps ceil(16000 / (240000 / 188)) = 13 frames of 1 / 13 s.
        EXPECT_EQ(result.totalFrames, 13);
        EXPECT_EQ(result.audioSamplesUsed, 16000);
        // The duration is the real audio shared out over the frames kept, 1 / 13 = 0.0769 s, and
        // not the 0.0798 s that a frame lasts in a full window.
        EXPECT_DOUBLE_EQ(result.frameDuration, 16000.0 / 13 / 16000);
    }
}

TEST_F(CtcKeywordSpotterPipelineTest, TheEncoderIsGivenTheMelFeaturesAndTheirLength) {
    // Pairs a variation of the front end's outputs with the length the encoder must be told. 101
    // is the scripted front end's own figure for one second of audio, while 1501 is the size of
    // the features over the padded window.
    struct Case {
        const char* name;
        MelModelOptions mel;
        std::int64_t expectedMelLength;
    };
    // The length is taken from mel_length when that holds a value, and otherwise from the shape.
    // An array of shape {0} exists but has no element to read, so it counts as missing. With four
    // dimensions the 7 must be ignored, or the encoder would be told 7 and not 1501.
    const std::vector<Case> cases = {
        {"the front end's mel_length", {}, 101},
        {"no mel_length: the last dimension", {.melLength = false}, 1501},
        {"an empty mel_length: the last dimension", {.melLengthShape = {0}}, 1501},
        {"four dimensions: dimension 2 whatever mel_length says",
         {.layout = MelLayout::fourDimensional, .melLengthValue = 7},
         1501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto subject = spotter({.mel = c.mel});

        const auto result = subject.computeLogProbs(sawtoothAudio(16000));

        const auto call = log->encoderCalls().back();
        EXPECT_EQ(call.melLength, c.expectedMelLength);
        EXPECT_TRUE(call.sameArrayAsFrontEnd);
        EXPECT_EQ(call.input1, 1.0);
        EXPECT_EQ(call.input1Shape, (platform::ml::MLShape{1, 1, 1, 1}));
        EXPECT_EQ(call.input1Type, platform::ml::MLMultiArrayDataType::float16);
        // What the encoder made of it shows in its frames: the frame and the valid frames.
        ASSERT_EQ(result.totalFrames, 13);
        // Column 0 must count from 0 to 12, which shows that the frames kept are the first ones
        // and in order. Column 1 follows the mel length and so is the same in all 13 rows. The
        // number of rows stays 13 in each case, because trimming goes by the samples and not by
        // the mel length.
        for (int t = 0; t < 13; ++t) {
            EXPECT_NEAR(seen(result.logProbs[static_cast<std::size_t>(t)], 0), t, 1e-3);
            EXPECT_NEAR(seen(result.logProbs[static_cast<std::size_t>(t)], 1),
                        encoderFrames(c.expectedMelLength), 1e-3);
        }
        // The loudness of the audio shows, and the padding's silence after it.
        EXPECT_GT(seen(result.logProbs[0], 2), 100.0f);
    }
}

// Zero and a negative length are both refused with an error instead of being replaced by the
// features' size. That fallback is for a mel_length that is missing or empty, not for one that
// holds a bad value.
TEST_F(CtcKeywordSpotterPipelineTest, AMelLengthBelowOneFailsTheWindow) {
    for (const std::int64_t length : {0, -5}) {
        SCOPED_TRACE(length);
        expectFailure(spotter({.mel = {.melLengthValue = length}}), sawtoothAudio(16000),
                      "Invalid mel_length for CTC encoder input");
    }
}

// The reference comes from the default layout and type, and the other combinations must equal it
// bit for bit. That is possible only because patternRow keeps to whole numbers that survive
// float16; logits such as 0.1 would differ in the last places.
TEST_F(CtcKeywordSpotterPipelineTest, BothOutputLayoutsAndElementTypesGiveTheSameRows) {
    struct Case {
        const char* name;
        CtcOutputLayout layout;
        platform::ml::MLMultiArrayDataType type;
    };
    using platform::ml::MLMultiArrayDataType;
    const std::vector<Case> cases = {
        {"[1, 1025, 1, 188]", CtcOutputLayout::classesThenTime, MLMultiArrayDataType::float32},
        {"[1, 188, 1025] in float16", CtcOutputLayout::timeThenClasses,
         MLMultiArrayDataType::float16},
        {"[1, 1025, 1, 188] in float16", CtcOutputLayout::classesThenTime,
         MLMultiArrayDataType::float16},
    };
    // A full window keeps all 188 frames, so the comparison covers the whole output and nothing is
    // trimmed from it.
    const auto audio = sawtoothAudio(240000);
    const auto reference = spotter({.encoder = {.script = patternRow}}).computeLogProbs(audio);
    ASSERT_EQ(reference.totalFrames, 188);
    ASSERT_EQ(reference.logProbs[0].size(), static_cast<std::size_t>(classes));
    EXPECT_DOUBLE_EQ(reference.frameDuration, fullWindowFrameDuration);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            spotter({.encoder = {.script = patternRow, .layout = c.layout, .outputType = c.type}})
                .computeLogProbs(audio);
        EXPECT_EQ(result.logProbs, reference.logProbs);
    }
    // Each row is a distribution.
    for (const auto& row : reference.logProbs) {
        // Summing over a thousand small exponentials in double keeps the test's own rounding low;
        // the tolerance is for the float rows.
        double sum = 0;
        for (const float value : row) {
            sum += std::exp(static_cast<double>(value));
        }
        ASSERT_NEAR(sum, 1.0, 1e-4);
    }
}

// Reading the head output alone, or having both outputs present, must give exactly the rows of the
// raw output. Then the encoder's outputs and the front end's features are taken away in turn, and
// each must fail with a message that names what is missing rather than pass as a recording without
// frames.
TEST_F(CtcKeywordSpotterPipelineTest, TheRawOutputIsReadFirstThenTheHeadOutput) {
    const auto audio = sawtoothAudio(240000);
    const auto raw = spotter({.encoder = {.script = patternRow}}).computeLogProbs(audio);
    const auto head = spotter({.encoder = {.script = patternRow, .outputs = CtcOutputs::head}})
                          .computeLogProbs(audio);
    const auto both = spotter({.encoder = {.script = patternRow, .outputs = CtcOutputs::both}})
                          .computeLogProbs(audio);

    EXPECT_EQ(head.logProbs, raw.logProbs);
    EXPECT_EQ(both.logProbs, raw.logProbs);
    expectFailure(spotter({.encoder = {.outputs = CtcOutputs::none}}), audio,
                  "Missing CTC head output from encoder model (expected ctc_head_raw_output or "
                  "ctc_head_output)");
    expectFailure(spotter({.mel = {.features = false}}), audio,
                  "Missing melspectrogram_features from CTC MelSpectrogram model");
}

TEST_F(CtcKeywordSpotterPipelineTest, OutputsOfAnotherRankFailAndEmptyOnesGiveNoFrames) {
    // Separates two outcomes: a rank other than three or four is an error that quotes the shape,
    // while a zero dimension within an accepted rank is a valid output with nothing in it.
    struct Case {
        platform::ml::MLShape shape;
        const char* message;  // none: no frames
    };
    // The zero is tried in the batch, time and class places of the three-dimensional layout. In
    // four dimensions it is tried in the first three places, so a reader that looked only at the
    // frame count would still meet empty rows.
    const std::vector<Case> cases = {
        {{188, 1025}, "Unexpected CTC output rank: [188, 1025]"},
        {{1, 1, 1, 188, 1025}, "Unexpected CTC output rank: [1, 1, 1, 188, 1025]"},
        {{188}, "Unexpected CTC output rank: [188]"},
        {{1, 0, 1025}, nullptr},
        {{1, 188, 0}, nullptr},
        {{0, 188, 1025}, nullptr},
        {{1, 1025, 0, 188}, nullptr},
        {{1, 0, 1, 188}, nullptr},
        {{0, 1025, 1, 188}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ml::formatShape(c.shape));
        const auto subject = spotter({.encoder = {.outputShape = c.shape}});
        if (c.message != nullptr) {
            expectFailure(subject, sawtoothAudio(16000), c.message);
            continue;
        }
        // Runs the full spotting call, not just computeLogProbs, so that the search also meets a
        // table without frames. The term is long enough and has a token id, so it is not left out
        // for a reason of its own.
        const auto result = subject.spotKeywordsWithLogProbs(
            sawtoothAudio(16000),
            CustomVocabularyContext{{CustomVocabularyTerm("term", std::nullopt, std::nullopt,
                                                          std::nullopt, std::vector<int>{3})}});
        EXPECT_TRUE(result.logProbs.empty());
        EXPECT_TRUE(result.detections.empty());
        EXPECT_EQ(result.totalFrames, 0);
        EXPECT_EQ(result.frameDuration, 0.0);
    }
}

TEST_F(CtcKeywordSpotterPipelineTest, TheRecordingsLengthChoosesTheWindowsAndTheFramesKept) {
    // Holds the recording's size, the audio length that each window must report to the front end,
    // in order, and the joined result's frames and duration. An empty list of windows means that
    // no model is run.
    struct Case {
        std::size_t samples;
        std::vector<std::int64_t> windowLengths;
        int frames;
        double frameDuration;
    };
    // Windows hold 240000 samples and start 208000 apart, so neighbours share 32000. A single
    // sample still earns one frame, lasting 1 / 16000 s. At 240001 samples the totals are 188 + 26
    // - 25 = 189 frames, and the duration stays that of a full window.
    const std::vector<Case> cases = {
        {0, {}, 0, 0.0},
        {1, {1}, 1, 1.0 / 16000},
        {16000, {16000}, 13, 1.0 / 13},
        {240000, {240000}, 188, fullWindowFrameDuration},
        // The second window, [208000, 240001), keeps ceil(32001 / (240000 / 188)) = 26 frames,
        // 25 of which overlap the first window's last ones.
        {240001, {240000, 32001}, 189, fullWindowFrameDuration},
    };
    const auto subject = spotter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        // One spotter serves all the cases, so the log keeps growing; entries from this index on
        // belong to the current recording.
        const auto before = log->melCalls().size();
        const auto audio = sawtoothAudio(c.samples);

        const auto result = subject.computeLogProbs(audio);

        const auto calls = log->melCalls();
        std::vector<std::int64_t> lengths;
        for (std::size_t i = before; i < calls.size(); ++i) {
            lengths.push_back(calls[i].audioLength);
        }
        EXPECT_EQ(lengths, c.windowLengths);
        EXPECT_EQ(result.totalFrames, c.frames);
        EXPECT_EQ(static_cast<int>(result.logProbs.size()), c.frames);
        EXPECT_DOUBLE_EQ(result.frameDuration, c.frameDuration);
        EXPECT_EQ(result.audioSamplesUsed, static_cast<std::int64_t>(c.samples));
        if (c.windowLengths.size() == 2) {
            // The second window starts at sample 208000, so the recording's last sample, 240000,
            // lands at 240000 - 208000 = 32000. Everything after it in the array is padding.
            EXPECT_EQ(calls.back().samples[0], audio[208000]);
            EXPECT_EQ(calls.back().samples[32000], audio[240000]);
            EXPECT_TRUE(calls.back().paddingIsSilent);
        }
    }
}

TEST_F(CtcKeywordSpotterPipelineTest, OverlappingWindowsAreJoinedByTheLogOfTheMeanProbability) {
    // Each window's rows are their own: the window number and the frame shape the logits; class
    // 5 is impossible in both.
    const auto script = [](const EncoderQuery& query) {
        std::vector<float> row(classes, 0.0f);
        // Class 0 gets 1 in the first window and 4 in the second, and class 2 gets 2 and then -2,
        // so a row taken from the wrong window is noticed. The frame % 5 below does the same for a
        // row shifted by one frame.
        row[0] = static_cast<float>(query.window * 3 + 1);
        row[1] = static_cast<float>(query.frame % 5);
        row[2] = query.window == 0 ? 2.0f : -2.0f;
        // Both windows give this class a probability of zero, and the mean must stay at minus
        // infinity. A join that subtracted one logarithm from the other would meet infinity minus
        // infinity and produce NaN.
        row[5] = -std::numeric_limits<float>::infinity();
        return row;
    };
    const auto subject = spotter({.encoder = {.script = script}});
    // Builds the expected row by running the same script through the same log-softmax, at
    // temperature one and without a blank bias. Frames seen by one window only can therefore be
    // compared exactly.
    const auto rowOf = [&](int window, int frame) {
        const auto raw = script({.frame = frame, .window = window});
        return CtcKeywordSpotter::applyLogSoftmax({raw}, blank, 1.0f, 0.0f).front();
    };

    // 20 s of audio make two windows, [0, 240000) and [208000, 320000). The second holds 112000
    // samples, and ceil(112000 / 1276.6) = 88 frames are kept of it.
    const auto result = subject.computeLogProbs(sawtoothAudio(320000));

    // 188 frames of the first window, then the second window's 88 (of 112,000 samples) of which
    // the first 25 overlap: 2 s of frames of 0.0798 s.
    ASSERT_EQ(result.totalFrames, 188 + 88 - 25);
    EXPECT_DOUBLE_EQ(result.frameDuration, fullWindowFrameDuration);
    EXPECT_EQ(result.audioSamplesUsed, 320000);
    for (int t = 0; t < result.totalFrames; ++t) {
        SCOPED_TRACE(t);
        const auto& row = result.logProbs[static_cast<std::size_t>(t)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(classes));
        // The second window's frame 0 falls on joined frame 188 - 25 = 163, so the frames before
        // that come from the first window unchanged.
        if (t < 163) {
            ASSERT_EQ(row, rowOf(0, t));
        } else if (t < 188) {
            const auto first = rowOf(0, t);
            // Joined frame 163 is frame 0 of the second window and 187 is its frame 24, hence the
            // shift by 163.
            const auto second = rowOf(1, t - 163);
            for (std::size_t v = 0; v < row.size(); ++v) {
                // Class 5 is checked by equality, because the difference of two infinities is NaN
                // and no tolerance would accept it.
                if (v == 5) {
                    ASSERT_EQ(row[v], -std::numeric_limits<float>::infinity());
                    continue;
                }
                // The probabilities are averaged, not their logarithms. Probabilities 0.2 and 0.4
                // must give log(0.3); the mean of the logarithms would correspond to about 0.283.
                const double mean = std::log(0.5 * (std::exp(static_cast<double>(first[v])) +
                                                    std::exp(static_cast<double>(second[v]))));
                ASSERT_NEAR(row[v], mean, 1e-5) << v;
            }
        } else {
            // Joined frames 188 to 250 are the second window's frames 25 to 87, again unchanged.
            ASSERT_EQ(row, rowOf(1, t - 163));
        }
    }
}

TEST_F(CtcKeywordSpotterPipelineTest, AFailingLaterWindowFailsTheWholeRecording) {
    const auto subject =
        spotter({.encoder = {.script = [](const EncoderQuery& query) {
                     // The first window succeeds, so there would be 188 good frames to return. The
                     // error must come through with its own text all the same, rather than a
                     // transcript that silently stops after 15 s.
                     if (query.window == 1) {
                         throw std::runtime_error("the encoder gave up on the second window");
                     }
                     return seenValuesRow(query);
                 }}});
    try {
        // The vocabulary is empty, so the failure can only come from computing the
        // log-probabilities and not from the search.
        subject.spotKeywordsWithLogProbs(sawtoothAudio(320000), {});
        ADD_FAILURE() << "a failed window was passed over";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the encoder gave up on the second window");
    }
}

TEST_F(CtcKeywordSpotterPipelineTest, ATermSpokenInTheAudioIsSpottedAtTheSpottersFrameTimes) {
    // Token 30 is certain at frames 40 to 42, the blank everywhere else.
    const auto subject = spotter({.encoder = {.script = [](const EncoderQuery& query) {
                                      std::vector<float> row(classes, 0.0f);
                                      // A logit of 30 against zeros leaves the other 1024 classes
                                      // about 1e-10 of the probability together. The favoured
                                      // class thus has a log-probability of practically 0, which
                                      // is why the score is expected to be 0 within 1e-5.
                                      row[query.frame >= 40 && query.frame <= 42 ? 30 : blank] =
                                          30.0f;
                                      return row;
                                  }}});
    const CustomVocabularyTerm nvidia("Nvidia", std::nullopt, std::nullopt, std::nullopt,
                                      std::vector<int>{30});

    const auto result =
        subject.spotKeywordsWithLogProbs(sawtoothAudio(240000), CustomVocabularyContext{{nvidia}});

    // The token holds for three frames in a row, and that is one occurrence, not three.
    ASSERT_EQ(result.detections.size(), 1u);
    const auto& detection = result.detections.front();
    EXPECT_EQ(detection.term, nvidia);
    EXPECT_EQ(detection.startFrame, 40);
    // The end is exclusive: the last frame with the token is 42. The end time below is therefore
    // 43 frames, about 3.43 s.
    EXPECT_EQ(detection.endFrame, 43);
    EXPECT_EQ(detection.totalFrames, 188);
    EXPECT_NEAR(detection.score, 0.0f, 1e-5);
    EXPECT_DOUBLE_EQ(detection.startTime, 40 * fullWindowFrameDuration);
    EXPECT_DOUBLE_EQ(detection.endTime, 43 * fullWindowFrameDuration);
    // With a rounded frame duration the start would be 3.2 s; with the real one it is about 3.191
    // s. The gap grows with the frame number, so later terms would drift further.
    EXPECT_NE(detection.startTime, 40 * 0.08);
    EXPECT_EQ(result.totalFrames, 188);
    EXPECT_DOUBLE_EQ(result.frameDuration, fullWindowFrameDuration);
}

TEST_F(CtcKeywordSpotterPipelineTest, AnEmptyRecordingRunsNoModel) {
    const auto subject = spotter();
    const auto result = subject.spotKeywordsWithLogProbs(
        {}, CustomVocabularyContext{{CustomVocabularyTerm("term", std::nullopt, std::nullopt,
                                                          std::nullopt, std::vector<int>{3})}});
    // The log has been empty since the fixture was built, so this also shows that loading the
    // models makes no prediction.
    EXPECT_TRUE(log->melCalls().empty());
    EXPECT_TRUE(log->encoderCalls().empty());
    EXPECT_TRUE(result.detections.empty());
    EXPECT_EQ(result.totalFrames, 0);
    EXPECT_EQ(result.frameDuration, 0.0);
}

TEST(CtcKeywordSpotterLogSoftmaxTest, TemperatureDividesAndTheBlankBiasMovesOnlyTheBlank) {
    // The empty middle row must come back as an empty row, so that the rows keep their frame
    // numbers.
    const CtcLogProbs logits = {{1.0f, 2.0f, 3.0f, 4.0f}, {}, {-1.0f, 0.5f, 0.0f, 2.0f}};

    const auto plain = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 1.0f, 0.0f);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_TRUE(plain[1].empty());
    for (const auto& row : {plain[0], plain[2]}) {
        double sum = 0;
        for (const float value : row) {
            sum += std::exp(static_cast<double>(value));
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    // Log-softmax keeps differences, so 4 - 1 must still be 3 after it.
    EXPECT_NEAR(plain[0][3] - plain[0][0], 3.0f, 1e-5);

    // A temperature of 2 must equal halving the logits by hand. Halving is exact in binary
    // floating point for these values, so the rows can be compared without a tolerance.
    const auto warmer = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 2.0f, 0.0f);
    const auto halved = CtcKeywordSpotter::applyLogSoftmax(
        {{0.5f, 1.0f, 1.5f, 2.0f}, {}, {-0.5f, 0.25f, 0.0f, 1.0f}}, 2, 1.0f, 0.0f);
    EXPECT_EQ(warmer, halved);

    const auto biased = CtcKeywordSpotter::applyLogSoftmax(logits, 2, 1.0f, 0.5f);
    // The bias is subtracted after the normalising, so column 2 drops by exactly 0.5 and the
    // others stay put; applied before it, all columns would move. Row 1 is skipped because it has
    // no columns.
    for (const std::size_t r : {0u, 2u}) {
        for (std::size_t v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(biased[r][v], v == 2 ? plain[r][v] - 0.5f : plain[r][v]);
        }
    }
    // A blank beyond the row, or none at all, leaves the rows as the log-softmax made them.
    EXPECT_EQ(CtcKeywordSpotter::applyLogSoftmax(logits, 9, 1.0f, 0.5f), plain);
    EXPECT_EQ(CtcKeywordSpotter::applyLogSoftmax(logits, -1, 1.0f, 0.5f), plain);
}

TEST(CtcKeywordSpotterLogSoftmaxTest, TrimmingKeepsTheFramesThatCoverTheAudio) {
    struct Case {
        std::size_t frames;
        std::int64_t samples;
        std::size_t kept;
    };
    // With 188 frames, 239999 samples come to 187.999 frames and round up to 188. With 10 frames
    // each covers 24000 samples, so 24000 keep one and 24001 keep two. No samples still keep one
    // frame, but a table without rows stays empty.
    for (const auto& c :
         {Case{188, 16000, 13}, Case{188, 1, 1}, Case{188, 0, 1}, Case{188, 240000, 188},
          Case{188, 239999, 188}, Case{0, 16000, 0}, Case{10, 24000, 1}, Case{10, 24001, 2}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.samples));
        const CtcLogProbs rows(c.frames, std::vector<float>{0.0f});
        EXPECT_EQ(CtcKeywordSpotter::trimLogProbs(rows, c.samples).size(), c.kept);
    }
}
