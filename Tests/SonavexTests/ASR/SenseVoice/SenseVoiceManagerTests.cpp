// The SenseVoice recognizer around its scripted encoder: buckets, the frame limit and the
// positions decoded, the query ids, tags and language, outputs outside the contract, other
// element types and layouts, and files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "SonavexTests/ASR/Paraformer/RecognizerFolders.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport;
using sensevoice::PositionView;
using sonavex::ASRError;
using sonavex::SenseVoiceEncoderPrecision;
using sonavex::SenseVoiceManager;
using sonavex::SenseVoiceModels;
using sonavex::SenseVoiceTranscription;
using sonavex::tests::SenseVoiceScript;

namespace {

using Type = platform::ml::MLMultiArrayDataType;

// Speaks "<|en|><|HAPPY|>▁hello▁world!" over the query positions and the frames' samples: the
// language tag first when the language query is 0, the emotion first otherwise; from the
// frames on, each frame's first sample (times 1000) is its token.
int script(const PositionView& view) {
    // Positions 0 to 3 answer the four queries and the frames begin at position 4. Id 0 is the
    // blank, so position 2 adds nothing to the text, and position 3 adds a tag only when the text
    // query is not 15.
    switch (view.position) {
        case 0:
            return view.language == 0 ? 10 : 12;
        case 1:
            return view.language == 0 ? 12 : 10;
        case 2:
            return 0;
        case 3:
            return view.textNorm == 15 ? 0 : 13;
        default:
            // Undoes the two scalings of the sample: token 8 is stored as 0.008, arrives here as
            // about 262.144, and 262.144 / 32768 * 1000 gives 8 again. Rounding is needed because
            // float error can leave a value just under the integer, which a plain cast would turn
            // into the token below.
            return static_cast<int>(std::lround(view.frameValue / 32768.0f * 1000.0f));
    }
}

// Frames whose first samples name the tokens (id / 1000).
std::vector<float> audioOfTokens(const std::vector<int>& tokens) {
    std::vector<float> values;
    for (const int token : tokens) {
        values.push_back(static_cast<float>(token) / 1000.0f);
    }
    return features::audioWithFrameValues(values);
}

// Loads real managers from model folders written for the test. All managers of one test share one
// log, so log->calls().back() is the latest call of whichever manager ran last.
class SenseVoiceManagerTest : public ::testing::Test {
  protected:
    std::unique_ptr<SenseVoiceManager> manager(SenseVoiceScript script = {},
                                               std::int32_t language = 0,
                                               std::int32_t textNorm = 15) {
        // The log has to be attached before the script is moved into the folder, and it replaces
        // one set by the caller.
        script.encoder.log = log;
        // A test that scripts its own tokens keeps them. The default needs the leading :: because
        // the parameter of the same name hides the function.
        if (!script.encoder.token) {
            script.encoder.token = ::script;
        }
        // The counter gives every manager a folder of its own, so a second manager in the same
        // test does not overwrite the models of the first.
        const auto models = folder / std::to_string(managers++);
        sonavex::tests::writeSenseVoiceFolder(models, std::move(script));
        return std::make_unique<SenseVoiceManager>(
            SenseVoiceModels::load(models, SenseVoiceEncoderPrecision::fp16), language, textNorm);
    }

    TemporaryDirectory folder;
    int managers = 0;
    const std::shared_ptr<sensevoice::SenseVoiceModelLog> log =
        std::make_shared<sensevoice::SenseVoiceModelLog>();
};

}  // namespace

TEST_F(SenseVoiceManagerTest, TextTagsAndLanguageComeFromTheQueriesAndFrames) {
    // ▁hello ▁hello (a blank between) ▁world ▁world (adjacent) !
    const auto audio = audioOfTokens({8, 0, 8, 9, 9, 15});
    // The decoded ids are 10, 12, 0, 0 for the queries and 8, 0, 8, 9, 9, 15 for the frames.
    // Collapsing leaves 10, 12, 8, 8, 9, 15: the blank keeps both hellos, while the adjacent 9s
    // become one "world". The manager is a temporary that ends with this statement; the log
    // outlives it because the fixture shares its ownership.
    const auto english = manager()->transcribeDetailed(audio);
    EXPECT_EQ(english, (SenseVoiceTranscription{"hello hello world!", "en", {"en", "HAPPY"}}));
    EXPECT_EQ(log->calls().back().language, 0);
    EXPECT_EQ(log->calls().back().textNorm, 15);
    // Six frames go into the smallest bucket, 128, while the speech length stays at the real count
    // of 6.
    EXPECT_EQ(log->calls().back().bucket, 128);
    EXPECT_EQ(log->calls().back().speechLength, 6);

    // The ids go to the model unchanged.
    auto other = manager({}, 3, 14);
    // With language query 3 the emotion tag comes first, yet the language is still "en": it is not
    // simply the first tag. Text query 14 makes position 3 speak, which adds "withitn" to the tags
    // but not to the text.
    EXPECT_EQ(other->transcribeDetailed(audio),
              (SenseVoiceTranscription{"hello hello world!", "en", {"HAPPY", "en", "withitn"}}));
    EXPECT_EQ(log->calls().back().language, 3);
    EXPECT_EQ(log->calls().back().textNorm, 14);
    EXPECT_EQ(other->transcribe(audio), "hello hello world!");
}

TEST_F(SenseVoiceManagerTest, OnlyTheFrames1800AndTheirQueriesAreDecoded) {
    struct Case {
        std::int64_t frames;
        std::int64_t bucket;
        std::int64_t valid;
    };
    for (const auto& c : std::vector<Case>{{100, 128, 100}, {2000, 1800, 1800}}) {
        SCOPED_TRACE(c.frames);
        platform::log::ScopedLogCapture capture;
        // The scripted preprocessor reports this count whatever audio it is given, so a single
        // token of audio can stand for 2000 frames. The lambdas capture by value because they are
        // stored in the script.
        const std::int64_t frames = c.frames;
        // The last position decoded says "hello", the one after it "world".
        const std::int64_t last = c.valid + 3;
        // Four query positions come before the frames, so F valid frames mean positions 0 to F + 3
        // are decoded. For 100 frames the last is 103 and "world" at 104 must stay out of the
        // text; for 2000 frames, cut to 1800, the last is 1803.
        auto recognizer =
            manager({.preprocessor = {.frames = [frames](std::int64_t) { return frames; }},
                     .encoder = {.token = [last](const PositionView& view) {
                         return view.position == last ? 8 : (view.position == last + 1 ? 9 : 0);
                     }}});
        EXPECT_EQ(recognizer->transcribe(audioOfTokens({1})), "hello");
        EXPECT_EQ(log->calls().back().bucket, c.bucket);
        EXPECT_EQ(log->calls().back().speechLength, c.valid);
        // The capture is created anew for each case, so the warning of the long case cannot be
        // counted against the short one.
        const auto warnings = capture.messages("SenseVoiceManager");
        if (c.frames > 1800) {
            EXPECT_EQ(warnings,
                      std::vector<std::string>{
                          "Audio exceeds max length; truncating 2000 \u2192 1800 frames"});
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    // Fewer positions than F + 4: only those there are read.
    auto shorter = manager({.encoder = {.shape = platform::ml::MLShape{1, 2, 32}}});
    EXPECT_EQ(shorter->transcribeDetailed(audioOfTokens({8, 9})), SenseVoiceTranscription{});
}

TEST_F(SenseVoiceManagerTest, EmptyAudioRunsNoModelAndBadOutputsAreRefused) {
    auto recognizer = manager();
    EXPECT_EQ(recognizer->transcribeDetailed(std::vector<float>{}), SenseVoiceTranscription{});
    EXPECT_EQ(recognizer->transcribe(std::vector<float>{}), "");
    // The log belongs to the scripted encoder, so its being empty shows that both calls returned
    // before the encoder was run.
    EXPECT_TRUE(log->calls().empty());

    struct Case {
        const char* name;
        SenseVoiceScript script;
        std::string message;
    };
    // Each case departs from the contract in one point and leaves the rest of the script at its
    // defaults. The minimum shape [1, 0, 1] in two of the messages means that zero positions are
    // acceptable but zero classes are not.
    const std::vector<Case> cases = {
        {"no features",
         {.preprocessor = {.features = false}},
         "SenseVoice preprocessor produced no `features`"},
        {"frames of 80 features",
         {.preprocessor = {.width = 80}},
         "SenseVoice preprocessor `features` has the shape [1, 2, 80], not frames of 560 "
         "features"},
        {"no ctc_logits",
         {.encoder = {.output = false}},
         "SenseVoice encoder produced no `ctc_logits`"},
        {"logits of another rank",
         {.encoder = {.shape = platform::ml::MLShape{132, 32}}},
         "SenseVoice encoder `ctc_logits` has the shape [132, 32], not at least [1, 0, 1]"},
        {"logits without classes",
         {.encoder = {.shape = platform::ml::MLShape{1, 132, 0}}},
         "SenseVoice encoder `ctc_logits` has the shape [1, 132, 0], not at least [1, 0, 1]"},
        {"integer logits",
         {.encoder = {.outputType = Type::int32}},
         "SenseVoice encoder `ctc_logits` holds int32 (131104), not float32 or float16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading stays outside the try block: the models must load without complaint, and only
        // the transcription may raise the expected error.
        auto bad = manager(c.script);
        try {
            bad->transcribeDetailed(audioOfTokens({8, 9}));
            // Without this line a call that returned normally would let the case pass.
            ADD_FAILURE() << "no failure";
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            // The cases hold only the specific part of the message; the prefix belongs to the
            // processingFailed case.
            EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + c.message);
        }
    }
}

// The type and the padding are changed at both ends, in the features the encoder receives and in
// the logits the manager reads. Token ids survive the coarser float16: 15 becomes 491.52 as a
// feature, float16 holds 491.5, and that still rounds to 15.
TEST_F(SenseVoiceManagerTest, OtherElementTypesAndPaddedLayoutsReadTheSame) {
    const auto audio = audioOfTokens({8, 0, 9, 15});
    const SenseVoiceTranscription expected{"hello world!", "en", {"en", "HAPPY"}};
    for (const auto& [type, padded] : std::vector<std::pair<Type, bool>>{{Type::float32, false},
                                                                         {Type::float16, false},
                                                                         {Type::float32, true},
                                                                         {Type::float16, true}}) {
        SCOPED_TRACE(std::string(toString(type)) + (padded ? ", padded" : ""));
        auto recognizer = manager({.preprocessor = {.featureType = type, .padded = padded},
                                   .encoder = {.outputType = type, .padded = padded}});
        EXPECT_EQ(recognizer->transcribeDetailed(audio), expected);
    }
}

TEST_F(SenseVoiceManagerTest, FilesAreConvertedFirst) {
    // The script answers by position alone, so the text does not depend on the exact resampled
    // values. Id 3 at position 5, the second frame, is the one that shows in the text.
    auto recognizer = manager({.encoder = {.token = [](const PositionView& view) {
                                   return view.position == 0 ? 11 : (view.position == 5 ? 3 : 0);
                               }}});
    TemporaryDirectory files;
    const auto tone = audiotest::sine(440, 44100, 44100);
    audiotest::writeWAV(files / "speech.wav", 44100, {tone, tone});
    // The name ends in .wav but the content is plain text, so the refusal has to come from reading
    // the file. It reaches the caller as an AudioFileError and is not turned into an ASRError.
    files.write("text.wav", "no audio here");

    const auto converted = sonavex::AudioConverter().resampleAudioFile(files / "speech.wav");
    EXPECT_EQ(recognizer->transcribe(files / "speech.wav"), "你");
    EXPECT_EQ(recognizer->transcribe(converted), "你");
    EXPECT_THROW(recognizer->transcribe(files / "text.wav"), platform::audio::AudioFileError);
}
