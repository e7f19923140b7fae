// The Paraformer recognizer around its scripted models: frames, buckets and the frame limit,
// the embeddings the decoder receives, the text, outputs outside the contract, other element
// types and layouts, files, and timestamps through the whole pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Paraformer/ParaformerManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "SonavexTests/ASR/Paraformer/RecognizerFolders.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using namespace testsupport;
using sonavex::ASRError;
using sonavex::ParaformerManager;
using sonavex::ParaformerModels;
using sonavex::ParaformerPrecision;
using sonavex::TimestampedSegment;
using sonavex::tests::ParaformerScript;

namespace {

using paraformer::ParaformerModelLog;
using Type = platform::ml::MLMultiArrayDataType;

// Alpha i of row i: the weights given, 0 beyond them.
std::function<float(std::int64_t, std::span<const float>)> alphasOfRows(std::vector<float> alphas) {
    // The weights are captured by value, since the scripted model calls this long after the
    // argument is gone. Rows past the end exist because the models work on a padded bucket.
    return [alphas](std::int64_t row, std::span<const float>) {
        return row < static_cast<std::int64_t>(alphas.size())
                   ? alphas[static_cast<std::size_t>(row)]
                   : 0.0f;
    };
}

class ParaformerManagerTest : public ::testing::Test {
  protected:
    // Writes a folder of scripted models and loads the recognizer from it. Both logs in the script
    // are replaced by the fixture's, so a test reads what the encoder and decoder received through
    // the one log.
    std::unique_ptr<ParaformerManager> manager(ParaformerScript script = {}) {
        script.encoder.log = log;
        script.decoder.log = log;
        // The counter gives each manager its own folder, so a test can build several without
        // overwriting the models of an earlier one.
        const auto models = folder / std::to_string(managers++);
        sonavex::tests::writeParaformerFolder(models, std::move(script));
        return std::make_unique<ParaformerManager>(
            ParaformerModels::load(models, ParaformerPrecision::fp16));
    }

    std::string transcriptionFailure(ParaformerManager& recognizer,
                                     const std::vector<float>& audio) {
        // Expects the call to throw an ASRError, checks that it is the processing case and hands
        // back its text for the caller to compare.
        const auto error = testsupport::failureOf<ASRError>([&] { recognizer.transcribe(audio); });
        EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
        return error.what();
    }

    TemporaryDirectory folder;
    int managers = 0;
    // One log serves the managers of a test and keeps growing, so tests that build more than one
    // must look at the newest entries or remember the earlier count.
    const std::shared_ptr<ParaformerModelLog> log = std::make_shared<ParaformerModelLog>();
};

// Audio of `frames` frames of 60 ms, silent.
std::vector<float> silence(std::size_t frames) {
    return std::vector<float>(frames * features::samplesPerFrame, 0.0f);
}

}  // namespace

TEST_F(ParaformerManagerTest, FramesPickTheirBucketAndOnlyTheFirst512AreRecognized) {
    struct Case {
        std::int64_t frames;
        std::int64_t bucket;
        std::int64_t valid;
    };
    for (const auto& c :
         std::vector<Case>{{100, 128, 100}, {129, 256, 129}, {512, 512, 512}, {600, 512, 512}}) {
        SCOPED_TRACE(c.frames);
        platform::log::ScopedLogCapture capture;
        const std::int64_t frames = c.frames;
        // The scripted preprocessor reports the wanted number of frames whatever the audio, so one
        // silent frame is enough input below. The constant weight of 0.5 makes a token of every
        // two frames.
        auto recognizer = manager(
            {.preprocessor = {.frames = [frames](std::int64_t) { return frames; }},
             .alphas = {.alpha = [](std::int64_t, std::span<const float>) { return 0.5f; }}});
        // The log still holds the calls of the earlier cases, so this count is the index of the
        // call about to be made.
        const auto before = log->encoderCalls().size();
        recognizer->transcribe(silence(1));
        const auto encoded = log->encoderCalls().at(before);
        // The bucket is the smallest that holds the frames: 100 fits 128, 129 needs 256. The true
        // length travels beside it, because the padded shape alone does not tell it.
        EXPECT_EQ(encoded.bucket, c.bucket);
        EXPECT_EQ(encoded.speechLength, c.valid);
        const auto decoded = log->decoderCalls().back();
        EXPECT_EQ(decoded.elen, c.valid);
        // Two frames make a token: at most 128 reach the decoder.
        EXPECT_EQ(decoded.tn, std::min<std::int64_t>(c.valid / 2, 128));
        // Row i of "enc" is the encoder's row i, for the valid frames only.
        EXPECT_EQ(decoded.encFirstValues[static_cast<std::size_t>(c.valid - 1)], c.valid - 1);
        // The first row after the valid ones must be zero padding. At 512 frames, the limit, there
        // is no such row to read.
        if (c.valid < 512) {
            EXPECT_EQ(decoded.encFirstValues[static_cast<std::size_t>(c.valid)], 0.0f);
        }
        const auto warnings = capture.messages("ParaformerManager");
        if (c.frames > 512) {
            // The warning names the length before the cut, and shorter audio must not log one.
            EXPECT_EQ(warnings,
                      std::vector<std::string>{"audio too long (600 frames); truncating to 512"});
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST_F(ParaformerManagerTest, TheDecoderReceivesEachTokensMixOfRows) {
    // Alphas 0.75, 0.75, 0.5 written into the audio: the second frame completes a token of
    // 0.75 × row 0 and 0.25 × row 1, the third one of 0.5 × row 1 and 0.5 × row 2.
    const auto audio = features::audioWithFrameValues(std::vector<float>{0.75f, 0.75f, 0.5f});
    // The scripted decoder turns the embedding it receives back into a token id, so the text
    // itself proves the mix. Token 0 has 0.25 × 1 = 0.25, giving 3 + 1 = 4; token 1 has 0.5 × 1 +
    // 0.5 × 2 = 1.5, giving 3 + 6 = 9. A wrong token count yields id 0 and so a different text.
    auto recognizer = manager(
        {.decoder = {.token = [](std::int64_t, std::int64_t tn, std::span<const float> embedding) {
             // Token k from its weighted row index (0.25 and 1.5), and 2 tokens in all.
             return tn == 2 ? 3 + static_cast<int>(std::lround(embedding[0] * 4)) : 0;
         }}});
    // Tokens 4 ("好") and 9 ("▁world").
    EXPECT_EQ(recognizer->transcribe(audio), "好 world");
    const auto decoded = log->decoderCalls().back();
    EXPECT_EQ(decoded.tn, 2);
    EXPECT_EQ(decoded.elen, 3);
    // Each embedding carries its weights' sum times the valid length, and the weighted
    // samples the frames began with.
    EXPECT_NEAR(decoded.embeddingHeads[0][1], 3.0f, 1e-5);
    EXPECT_NEAR(decoded.embeddingHeads[0][2], (0.75f * 0.75f + 0.25f * 0.75f) * 32768, 1e-2);
    EXPECT_NEAR(decoded.embeddingHeads[1][2], (0.5f * 0.75f + 0.5f * 0.5f) * 32768, 1e-2);
    // Slots after the last token must be zero, since the decoder's embedding input is longer than
    // the token count.
    EXPECT_EQ(decoded.embeddingHeads[2], (std::vector<float>{0, 0, 0}));
}

TEST_F(ParaformerManagerTest, NoTokenAndNoAudioGiveTheEmptyText) {
    auto recognizer = manager();
    // Empty audio returns before any model runs, which the empty encoder log confirms.
    EXPECT_EQ(recognizer->transcribe(std::vector<float>{}), "");
    EXPECT_TRUE(recognizer->transcribeWithTimestamps(std::vector<float>{}).empty());
    EXPECT_TRUE(log->encoderCalls().empty());

    // 0.3 and 0.2: the tail leaves 0.95, no token, and the decoder never runs.
    EXPECT_EQ(
        recognizer->transcribe(features::audioWithFrameValues(std::vector<float>{0.3f, 0.2f})), "");
    // The encoder ran for this audio alone; the two empty calls before it added nothing.
    EXPECT_EQ(log->encoderCalls().size(), 1u);
    EXPECT_TRUE(log->decoderCalls().empty());

    // Samples that are not numbers reach the models; the weights they make there are refused.
    EXPECT_THROW(recognizer->transcribe(std::vector<float>(2000, std::nanf(""))), ASRError);
}

TEST_F(ParaformerManagerTest, OutputsOutsideTheContractAreRefused) {
    // Three frames that make two tokens. These counts return in the expected messages as the least
    // shapes, [1, 3, 512] for the encoder and [1, 2, 1] for the logits.
    const auto audio = features::audioWithFrameValues(std::vector<float>{0.75f, 0.75f, 0.5f});
    const auto alphas = [](float value) {
        // Only row 1 carries the bad weight, so the message must name frame 1 and not merely the
        // first row it meets.
        return
            [value](std::int64_t row, std::span<const float>) { return row == 1 ? value : 0.6f; };
    };
    struct Case {
        const char* name;
        ParaformerScript script;
        std::string message;
    };
    // Each script departs from the working one in a single point, so the message shows which check
    // stopped it. Shapes larger than needed pass, as outputs are padded to the bucket; too few
    // rows or columns, or another rank, do not. The logits need at least one class, because a best
    // one has to be picked. The decoder cases get through the weight checks first, as their alphas
    // are the good ones from the audio.
    const std::vector<Case> cases = {
        {"no features",
         {.preprocessor = {.features = false}},
         "Paraformer preprocessor produced no `features`"},
        {"frames of 559 features",
         {.preprocessor = {.width = 559}},
         "Paraformer preprocessor `features` has the shape [1, 3, 559], not frames of 560 "
         "features"},
        {"no enc_out", {.encoder = {.output = false}}, "Paraformer encoder produced no `enc_out`"},
        {"narrower rows",
         {.encoder = {.shape = platform::ml::MLShape{1, 128, 511}}},
         "Paraformer encoder `enc_out` has the shape [1, 128, 511], not at least [1, 3, 512]"},
        {"fewer rows",
         {.encoder = {.shape = platform::ml::MLShape{1, 2, 512}}},
         "Paraformer encoder `enc_out` has the shape [1, 2, 512], not at least [1, 3, 512]"},
        {"rows of another rank",
         {.encoder = {.shape = platform::ml::MLShape{128, 512}}},
         "Paraformer encoder `enc_out` has the shape [128, 512], not at least [1, 3, 512]"},
        {"no alphas", {.alphas = {.output = false}}, "Paraformer CifAlphas produced no `alphas`"},
        {"fewer alphas",
         {.alphas = {.shape = platform::ml::MLShape{1, 2}}},
         "Paraformer CifAlphas `alphas` has the shape [1, 2], fewer than 3 alphas"},
        {"a NaN alpha",
         {.alphas = {.alpha = alphas(std::nanf(""))}},
         "Paraformer CifAlphas `alphas` holds nan at frame 1, not a finite weight of at least 0"},
        {"an infinite alpha",
         {.alphas = {.alpha = alphas(std::numeric_limits<float>::infinity())}},
         "Paraformer CifAlphas `alphas` holds inf at frame 1, not a finite weight of at least 0"},
        {"a negative alpha",
         {.alphas = {.alpha = alphas(-0.5f)}},
         "Paraformer CifAlphas `alphas` holds -0.500000 at frame 1, not a finite weight of at "
         "least 0"},
        {"no logits", {.decoder = {.output = false}}, "Paraformer decoder produced no `logits`"},
        {"logits for fewer tokens",
         {.decoder = {.shape = platform::ml::MLShape{1, 1, 64}}},
         "Paraformer decoder `logits` has the shape [1, 1, 64], not at least [1, 2, 1]"},
        {"logits without classes",
         {.decoder = {.shape = platform::ml::MLShape{1, 128, 0}}},
         "Paraformer decoder `logits` has the shape [1, 128, 0], not at least [1, 2, 1]"},
        {"integer logits",
         {.decoder = {.outputType = Type::int32}},
         "Paraformer decoder `logits` holds int32 (131104), not float32 or float16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is copied here, as the fixture takes it by value and sets its logs; the table
        // stays as written.
        auto recognizer = manager(c.script);
        EXPECT_EQ(transcriptionFailure(*recognizer, audio), "ASR processing failed: " + c.message);
    }
}

TEST_F(ParaformerManagerTest, OtherElementTypesAndPaddedLayoutsReadTheSame) {
    const auto audio =
        features::audioWithFrameValues(std::vector<float>{0.75f, 0.75f, 0.5f, 0.25f, 0.5f});
    const auto expected = manager()->transcribe(audio);
    // If the reference were empty, the comparisons below could pass with a recognizer that
    // produces nothing.
    ASSERT_FALSE(expected.empty());
    struct Case {
        Type type;
        bool padded;
    };
    // Padded layouts leave gaps between rows, so a reader that took the buffer as contiguous would
    // pick up the wrong values. Type and padding are varied apart and together.
    for (const auto& c : std::vector<Case>{{Type::float16, false},
                                           {Type::float32, true},
                                           {Type::float16, true},
                                           {Type::float64, true}}) {
        SCOPED_TRACE(std::string(toString(c.type)) + (c.padded ? ", padded" : ""));
        // Logits may only be float32 or float16, so the float64 case keeps its decoder at float32
        // while the other models use float64.
        const Type scores = c.type == Type::float64 ? Type::float32 : c.type;
        auto recognizer =
            manager({.preprocessor = {.featureType = c.type, .padded = c.padded},
                     .encoder = {.outputType = c.type, .padded = c.padded},
                     .alphas = {.inputType = c.type, .outputType = c.type, .padded = c.padded},
                     .decoder = {.outputType = scores, .padded = c.padded}});
        EXPECT_EQ(recognizer->transcribe(audio), expected);
    }
}

TEST_F(ParaformerManagerTest, FilesAreConvertedFirst) {
    // A constant weight makes tokens whatever the samples hold, so the text is not empty even for
    // a plain tone.
    auto recognizer =
        manager({.alphas = {.alpha = [](std::int64_t, std::span<const float>) { return 0.5f; }}});
    TemporaryDirectory files;
    const auto tone = audiotest::sine(440, 44100, 44100);
    // One second in stereo at 44.1 kHz, so reading it needs both a mix to one channel and a change
    // of rate.
    audiotest::writeWAV(files / "speech.wav", 44100, {tone, tone});
    files.write("text.wav", "no audio here");

    // Converting the file separately gives the samples to compare with: a path and its converted
    // audio must lead to the same text and the same segments.
    const auto converted = sonavex::AudioConverter().resampleAudioFile(files / "speech.wav");
    const auto text = recognizer->transcribe(files / "speech.wav");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, recognizer->transcribe(converted));
    EXPECT_EQ(recognizer->transcribeWithTimestamps(files / "speech.wav"),
              recognizer->transcribeWithTimestamps(converted));
    // A file that cannot be read as audio keeps its own error type and is not wrapped in an
    // ASRError.
    EXPECT_THROW(recognizer->transcribe(files / "text.wav"), platform::audio::AudioFileError);
    EXPECT_THROW(recognizer->transcribeWithTimestamps(files / "text.wav"),
                 platform::audio::AudioFileError);
}

TEST_F(ParaformerManagerTest, TimestampsFollowTheToneBurstsOfEveryFrameGiven) {
    // The tokens fire at frames 3 and 10 (0.18 s and 0.6 s); tones sound from 0.2 to 0.3 s
    // and from 0.6 to 0.7 s.
    auto recognizer = manager({.alphas = {.alpha = alphasOfRows([] {
                                              std::vector<float> alphas(11, 0.0f);
                                              // A weight of 1 fills a token by itself, so each
                                              // fires on its own row and nothing is carried to the
                                              // next.
                                              alphas[3] = alphas[10] = 1.0f;
                                              return alphas;
                                          }())}});
    auto audio = silence(20);
    const auto burst = audiotest::sine(440, 16000, 1600);
    // At 16 kHz sample 3200 is 0.2 s and sample 9600 is 0.6 s; a burst of 1600 samples lasts 0.1
    // s. The 20 silent frames make 1.2 s, which leaves silence after both bursts.
    std::copy(burst.begin(), burst.end(), audio.begin() + 3200);
    std::copy(burst.begin(), burst.end(), audio.begin() + 9600);
    const auto segments = recognizer->transcribeWithTimestamps(audio);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].text, "你");
    // The times come from the sound and not from the firing frame alone: the token fires at 0.18
    // s, but its segment begins 10 ms before the tone at 0.2 s and ends with it at 0.3 s.
    EXPECT_NEAR(segments[0].startTime, 0.19, 1e-9);
    EXPECT_NEAR(segments[0].endTime, 0.30, 1e-9);
    EXPECT_EQ(segments[1].text, "好");
    // The second token follows the same rule: 0.6 s less 10 ms at the start, and the end of its
    // tone at 0.7 s.
    EXPECT_NEAR(segments[1].startTime, 0.59, 1e-9);
    EXPECT_NEAR(segments[1].endTime, 0.70, 1e-9);
}
