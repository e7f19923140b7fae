// The LuxTTS manager end to end around stand-in models whose vocoder audio a test scripts pass by
// pass: readiness, one pass and spans that continue each other's voice, redraws of passes that
// pause where the text does not, the trims and crossfades of the join, prompts it cannot use,
// cancellation and clean-up between passes, and text through the installed G2P.

#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Coding/RawDeflate.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Shared/EngineResources.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::failureOf;
using VocoderScript = std::function<void(int call, std::vector<float>& audio)>;

// The values must match the token table the fixture writes. Letters start at 2 and run to 27 for
// z, with the comma right after them.
constexpr std::int64_t luxManagerComma = 28;
constexpr std::int64_t luxManagerSpace = 1;
// A 200 ms silence of the scripted audio: far beyond the 80 ms that make a pause.
constexpr std::size_t luxGap = 9'600;

// Letters of the stand-in vocabulary (ids 2 … 13).
std::vector<std::int64_t> luxLetters(std::size_t count) {
    std::vector<std::int64_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The ids wrap after twelve, so index 12 is id 2 again. They never reach the space or the
        // comma, so a text made here has no place to pause unless a test puts one in.
        ids[i] = 2 + static_cast<std::int64_t>(i % 12);
    }
    return ids;
}

// Audio at `level` with a 200 ms silence at 1 s, 2 s, … for each gap.
void luxSpeechWithGaps(std::vector<float>& audio, float level, int gaps) {
    std::fill(audio.begin(), audio.end(), level);
    // Gaps start at 1 s, so the audio begins with speech and its first sample shows the level. The
    // buffer must hold gaps × 48,000 + 9,600 samples, 153,600 for three gaps, because the fill
    // does not check its end.
    for (int gap = 1; gap <= gaps; ++gap) {
        const auto start = static_cast<std::ptrdiff_t>(gap) * 48'000;
        std::fill_n(audio.begin() + start, luxGap, 0.0f);
    }
}

// The first noise value a pass seeded with `seed` draws.
float luxNoiseHead(std::uint64_t seed) {
    float head = 0.0f;
    // Asking the solver for a single value gives the start of the sequence for that seed.
    // Comparing it with the recorded noise heads shows which seed each pass used, without storing
    // whole noise buffers.
    LuxTtsSolver::initialNoise(seed, std::span<float>(&head, 1));
    return head;
}

// Stand-in models in a cached "gpu" repository under a folder of its own, a manager over it, and
// prompt recordings written on demand. `script` rewrites the audio of each vocoder call.
class LuxTtsManagerTest : public ::testing::Test {
  protected:
    // The serial number gives each fixture its own model name. The repository goes into a "luxtts"
    // subfolder while the manager receives the parent, which is the layout it searches.
    LuxTtsManagerTest()
        : models_("luxtts-manager-" + std::to_string(++serial_), scriptedOptions()),
          manager(folder.path(), "gpu") {
        models_.writeRepository(folder / "luxtts", {"gpu"},
                                testsupport::luxtts::luxTtsTokensText());
    }

    // A 24 kHz WAV of `count` samples alternating ±level.
    std::filesystem::path prompt(std::size_t count, float level = 0.2f) {
        // Alternating signs keep the mean at zero for an even count, and a level of 0 makes a
        // silent recording.
        std::vector<float> samples(count, level);
        for (std::size_t i = 1; i < count; i += 2) {
            samples[i] = -level;
        }
        return promptOf(samples);
    }
    std::filesystem::path promptOf(const std::vector<float>& samples) {
        // A new number for each recording keeps prompts made in the same test from overwriting one
        // another.
        const auto path = folder / ("prompt-" + std::to_string(++prompts_) + ".wav");
        audiotest::writeWAV(path, 24'000, {samples});
        return path;
    }

    testsupport::luxtts::LuxTtsModelInputs inputs() const { return models_.lastInputs(); }

    static inline int serial_ = 0;
    testsupport::TemporaryDirectory folder;
    VocoderScript script;

  private:
    testsupport::luxtts::ScriptedLuxTtsOptions scriptedOptions() {
        testsupport::luxtts::ScriptedLuxTtsOptions options;
        // Captures the fixture and not a copy of the script, which is still empty when the options
        // are built.
        options.onVocoderCall = [this](int call, std::vector<float>& audio) {
            if (script) {
                script(call, audio);
            }
        };
        return options;
    }

    testsupport::luxtts::ScriptedLuxTtsModels models_;
    int prompts_ = 0;

  protected:
    // Declared last, so it is built after the folder and the models and destroyed before them.
    LuxTtsManager manager;
};

TEST_F(LuxTtsManagerTest, SynthesizesOnlyBetweenInitializeAndCleanup) {
    // Must exist before initialize(), or the ready message would be missed.
    platform::log::ScopedLogCapture capture;
    const auto recording = prompt(72'000);
    const auto ids = luxLetters(30);
    const auto promptIds = luxLetters(20);
    // Run both before the first initialize() and after cleanup(), because all three entry points
    // must report the same error in both states.
    const auto speakAll = [&] {
        EXPECT_EQ(
            failureOf<LuxTtsError>([&] { manager.synthesizeTokenIds(ids, recording, promptIds); }),
            LuxTtsError::notInitialized());
        EXPECT_EQ(
            failureOf<LuxTtsError>([&] { manager.synthesizePhonemes("abc", recording, "ab"); }),
            LuxTtsError::notInitialized());
        EXPECT_EQ(failureOf<LuxTtsError>([&] { manager.synthesize("abc", recording, "ab"); }),
                  LuxTtsError::notInitialized());
    };
    EXPECT_FALSE(manager.isAvailable());
    speakAll();

    manager.initialize();
    // The second call does nothing: the ready message is expected once.
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_THAT(capture.messages("LuxTtsManager"), ElementsAre("LuxTTS ready (variant: gpu)"));
    EXPECT_EQ(manager.synthesizeTokenIds(ids, recording, promptIds).generatedFrames, 422);

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    speakAll();
    // A cleaned-up manager can be started again and gives the same length as before.
    manager.initialize();
    EXPECT_EQ(manager.synthesizeTokenIds(ids, recording, promptIds).generatedFrames, 422);
}

TEST_F(LuxTtsManagerTest, AFailedInitializeLeavesTheManagerAsItWas) {
    // Replaces one model of an otherwise complete repository with a folder that names an
    // unregistered model, so loading fails at that model and not because files are absent.
    platform::ml::writeProgrammaticModelFolder(folder / "luxtts/gpu/FmDecoder.mlmodelc",
                                               "luxtts-manager-no-such-model");
    EXPECT_EQ(failureOf<LuxTtsError>([&] { manager.initialize(); }).errorCase(),
              LuxTtsError::Case::corruptedModel);
    EXPECT_FALSE(manager.isAvailable());
}

TEST_F(LuxTtsManagerTest, TextThatFitsOnePassIsThatPass) {
    platform::log::ScopedLogCapture capture;
    manager.initialize();
    // A 20-token prompt of 3 s (281 frames) and 30 tokens: G = ⌈281 ÷ 20 × 30⌉ = 422.
    const auto result =
        manager.synthesizeTokenIds(luxLetters(30), prompt(72'000), luxLetters(20), 1.0f, 7);
    EXPECT_EQ(result.sampleRate, 48'000);
    EXPECT_EQ(result.promptFrames, 281);
    EXPECT_EQ(result.generatedFrames, 422);
    EXPECT_EQ(result.featuresLength, 703);
    // N frames give (N − 1) × 512 samples, here 215,552, or about 4.5 s at 48 kHz. The features
    // length above counts prompt and generated frames together, 281 + 422 = 703.
    EXPECT_EQ(result.samples.size(), 421u * 512u);
    EXPECT_EQ(result.redraws, 0);
    EXPECT_EQ(result.residualPauses, 0);
    const auto inputs = this->inputs();
    EXPECT_EQ(inputs.vocoderCalls, 1);
    EXPECT_THAT(inputs.noiseHeads, ElementsAre(luxNoiseHead(7)));
    // A text of one pass logs nothing about continuation, so the ready message stands alone.
    EXPECT_THAT(capture.messages("LuxTtsManager"), ElementsAre("LuxTTS ready (variant: gpu)"));
}

// 102 ids after a 24-token prompt of 3 s (11.7 frames per token) at speed 1.25: spans of at most
// ⌊1.25 × 468 ÷ 11.7⌋ = 49, cut after the comma at 33 and the space at 67.
std::vector<std::int64_t> luxThreeSpanText() {
    // A cut falls after its mark, so the spans are ids 0–33, 34–67 and 68–101, 34 tokens each.
    // Moving a mark changes the 34s in the expected frame counts below.
    auto ids = luxLetters(102);
    ids[33] = luxManagerComma;
    ids[67] = luxManagerSpace;
    return ids;
}

// Each span speaks from 200 ms to 2.2 s of its audio, span k at level 0.3 + 0.2·k.
constexpr std::size_t luxSpeechStart = 9'600;
constexpr std::size_t luxSpeechEnd = 105'600;
// The script is given the call number from 0, so the levels 0.3, 0.5 and 0.7 tell which span a
// sample of the joined audio came from. The silence at both ends is what the join trims and
// crossfades.
void luxSpeakMiddle(int call, std::vector<float>& audio) {
    std::fill(audio.begin(), audio.end(), 0.0f);
    std::fill(audio.begin() + luxSpeechStart, audio.begin() + luxSpeechEnd,
              0.3f + 0.2f * static_cast<float>(call));
}

TEST_F(LuxTtsManagerTest, LongInputIsSpokenInSpansThatContinueEachOther) {
    platform::log::ScopedLogCapture capture;
    script = luxSpeakMiddle;
    manager.initialize();
    const auto ids = luxThreeSpanText();
    const auto result = manager.synthesizeTokenIds(ids, prompt(72'000), luxLetters(24), 1.25f);

    EXPECT_THAT(capture.messages("LuxTtsManager"),
                ElementsAre("LuxTTS ready (variant: gpu)",
                            "LuxTTS continuation synthesis: 102 target tokens in 3 balanced spans "
                            "(\u2264 49 tokens each)"));
    // Span 0 at the caller's speed; each later span after a prompt of the span before, whose
    // frames it generated, at speed 1.0.
    const auto frames0 =
        static_cast<std::int64_t>(LuxTtsSolver::generatedFrames(281, 24, 34, 1.25));
    // The caller's speed is already in the span that now serves as the prompt; applying 1.25 again
    // would speed up each later span further.
    const auto frames1 =
        static_cast<std::int64_t>(LuxTtsSolver::generatedFrames(frames0, 34, 34, 1.0));
    const auto frames2 =
        static_cast<std::int64_t>(LuxTtsSolver::generatedFrames(frames1, 34, 34, 1.0));
    EXPECT_EQ(result.promptFrames, 281);
    EXPECT_EQ(result.generatedFrames, frames0 + frames1 + frames2);
    EXPECT_EQ(result.featuresLength, 281 + frames0 + frames1 + frames2);
    EXPECT_EQ(result.redraws, 0);
    const auto inputs = this->inputs();
    // No seed is passed, so the default of 42 applies, and spans lie 64 seeds apart. Redraws count
    // up by one from their span's seed, so with fewer than 64 of them a span does not reuse the
    // noise of the next.
    EXPECT_THAT(inputs.noiseHeads,
                ElementsAre(luxNoiseHead(42), luxNoiseHead(42 + 64), luxNoiseHead(42 + 128)));
    // The last pass's prompt ids are the middle span's.
    for (std::size_t slot = 0; slot < 68; ++slot) {
        EXPECT_EQ(inputs.tokens[slot], ids[34 + slot]) << slot;
    }

    // Span 0 ends at its comma and keeps all its audio; span 1 loses all but 30 ms of its
    // leading silence and, mid-clause, keeps 30 ms after its speech; span 2 keeps its end. Each
    // join crossfades over 1440 samples of silence.
    const auto kept0 = static_cast<std::size_t>((frames0 - 1) * 512);
    const auto kept2 = static_cast<std::size_t>((frames2 - 1) * 512);
    // Leading silence is 9,600 samples and 1,440 (30 ms) stay, so 8,160 are cut. Span 1 keeps
    // 105,600 + 1,440 − 8,160 = 98,880 samples, and its join overlaps the audio before it by
    // 1,440, so the total grows by 97,440.
    const std::size_t end1 = kept0 + (luxSpeechEnd + 1'440 - 8'160) - 1'440;
    ASSERT_EQ(result.samples.size(), end1 + (kept2 - 8'160) - 1'440);
    EXPECT_EQ(result.samples[luxSpeechStart - 1], 0.0f);
    EXPECT_FLOAT_EQ(result.samples[luxSpeechStart], 0.3f);
    EXPECT_EQ(result.samples[kept0 - 1], 0.0f);
    // The 1,440 silent samples left before the speech of span 1 lie over the silent end of span 0,
    // so its speech starts exactly where span 0's audio ends, at full level.
    EXPECT_FLOAT_EQ(result.samples[kept0], 0.5f);
    // The 96,000 speech samples of span 1 end here. After them come the 1,440 samples of silence
    // shared with span 2, whose speech begins at end1.
    EXPECT_FLOAT_EQ(result.samples[end1 - 1'441], 0.5f);
    EXPECT_EQ(result.samples[end1 - 1'440], 0.0f);
    EXPECT_EQ(result.samples[end1 - 1], 0.0f);
    EXPECT_FLOAT_EQ(result.samples[end1], 0.7f);
    EXPECT_EQ(result.samples.back(), 0.0f);
}

TEST_F(LuxTtsManagerTest, PassesThatPauseBeyondTheTextAreDrawnAgain) {
    struct Case {
        std::string name;
        // One entry for each pass the case expects. A further pass would read past the end, so the
        // list must be as long as redraws + 1.
        std::vector<int> gapsPerCall;
        int maxRedraws;
        // Commas inside the text, each allowing a pause.
        int commas;
        // A count of −1 stands for a comma as the last token. The search for a clean pass
        // subtracts the pauses allowed inside the text, and a comma at the very end adds none to
        // them.
        int extraPauseAllowance;
        int redraws;
        int residualPauses;
        // The call whose audio is kept.
        int chosen;
    };
    const std::vector<Case> cases = {
        {"the fewest pauses win, the earlier of equals", {2, 1, 1, 2}, 3, 0, 0, 3, 1, 1},
        {"a clean redraw ends the search", {2, 0, 1}, 3, 0, 0, 1, 0, 1},
        {"no redraws allowed", {2}, 0, 0, 0, 0, 2, 0},
        {"exactly the pauses of the punctuation", {1}, 3, 1, 0, 0, 0, 0},
        {"fewer pauses than allowed", {1}, 3, 2, 0, 0, 0, 0},
        {"the caller's allowance", {2}, 3, 0, 2, 0, 0, 0},
        {"a final comma allows nothing", {1, 0}, 3, -1, 0, 1, 0, 1},
    };
    manager.initialize();
    const auto recording = prompt(72'000);
    for (const auto& test : cases) {
        // Counted per case, because the call number given to the script runs on over all calls of
        // the fixture.
        int calls = 0;
        script = [&](int, std::vector<float>& audio) {
            const int pass = calls++;
            // The level rises by 0.1 with each pass, so the first output sample identifies the
            // pass that was kept: 0.3 means pass 1.
            luxSpeechWithGaps(audio, 0.2f + 0.1f * static_cast<float>(pass),
                              test.gapsPerCall[static_cast<std::size_t>(pass)]);
        };
        auto ids = luxLetters(30);
        for (int comma = 0; comma < test.commas; ++comma) {
            ids[static_cast<std::size_t>(10 + comma)] = luxManagerComma;
        }
        if (test.commas < 0) {
            ids.back() = luxManagerComma;
        }
        const auto result = manager.synthesizeTokenIds(ids, recording, luxLetters(20), 1.0f, 42,
                                                       test.maxRedraws, test.extraPauseAllowance);
        EXPECT_EQ(calls, test.redraws + 1) << test.name;
        EXPECT_EQ(result.redraws, test.redraws) << test.name;
        EXPECT_EQ(result.residualPauses, test.residualPauses) << test.name;
        EXPECT_FLOAT_EQ(result.samples.front(), 0.2f + 0.1f * static_cast<float>(test.chosen))
            << test.name;
    }
}

TEST_F(LuxTtsManagerTest, RedrawsTakeTheNextSeedsAndSayWhatRemains) {
    platform::log::ScopedLogCapture capture;
    manager.initialize();
    // The first pass has three gaps and the others two, none of which the text allows. No pass is
    // clean, so all three redraws are used and a pass with two pauses remains.
    script = [](int call, std::vector<float>& audio) {
        luxSpeechWithGaps(audio, 0.5f, call == 0 ? 3 : 2);
    };
    const auto result =
        manager.synthesizeTokenIds(luxLetters(30), prompt(72'000), luxLetters(20), 1.0f, 100, 3);
    EXPECT_EQ(result.redraws, 3);
    EXPECT_EQ(result.residualPauses, 2);
    // Redraws count up from the caller's seed, so the same seed repeats the same search.
    EXPECT_THAT(inputs().noiseHeads, ElementsAre(luxNoiseHead(100), luxNoiseHead(101),
                                                 luxNoiseHead(102), luxNoiseHead(103)));
    const std::string prefix = "LuxTTS span 1/1: ";
    EXPECT_THAT(
        capture.messages("LuxTtsManager"),
        ElementsAre("LuxTTS ready (variant: gpu)",
                    prefix + "3 spurious pause(s) beyond the 0 the text allows; re-drawing "
                             "(attempt 1)",
                    prefix + "2 spurious pause(s) beyond the 0 the text allows; re-drawing "
                             "(attempt 2)",
                    prefix + "2 spurious pause(s) beyond the 0 the text allows; re-drawing "
                             "(attempt 3)",
                    prefix + "2 spurious pause(s) remain after 3 re-draws; keeping the cleanest "
                             "pass"));
}

TEST_F(LuxTtsManagerTest, APromptOrSpeedItCannotUseFailsWithTheReason) {
    manager.initialize();
    const auto ids = luxLetters(30);
    const auto promptIds = luxLetters(20);
    const auto notAudio = folder / "notes.wav";
    platform::files::writeAtomically(notAudio, "not a recording");
    std::vector<float> withNaN(72'000, 0.2f);
    // One bad sample is enough to refuse the whole recording.
    withNaN[10] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::filesystem::path recording;
        float speed;
        std::string description;
    };
    // Just the start of each message is compared, as load errors continue with the loader's own
    // text. Speed 0 and NaN share a message: NaN fails every comparison, so the test has to be
    // that the speed is above 0, not that it is at or below 0. Speed 1e-30 passes that test but
    // asks for about 4 × 10³² frames, more than a 64-bit integer holds. The 14.1 in its message is
    // 281 ÷ 20 = 14.05 frames per token.
    const std::vector<Case> cases = {
        {"no file", folder / "absent.wav", 1.0f,
         "LuxTTS prompt audio invalid: cannot load " + (folder / "absent.wav").string() + ": "},
        {"not audio", notAudio, 1.0f,
         "LuxTTS prompt audio invalid: cannot load " + notAudio.string() + ": "},
        {"empty", promptOf({}), 1.0f, "LuxTTS prompt audio invalid: no samples"},
        {"silent", prompt(72'000, 0.0f), 1.0f,
         "LuxTTS prompt audio invalid: prompt audio is silent"},
        {"not finite", promptOf(withNaN), 1.0f, "LuxTTS prompt audio invalid: prompt audio holds"},
        {"too short", prompt(100), 1.0f,
         "LuxTTS prompt audio invalid: prompt too short for one mel frame"},
        {"speed 0", prompt(72'000), 0.0f,
         "LuxTTS prompt audio invalid: speed must be > 0 (got 0.0)"},
        {"speed not a number", prompt(72'000), std::numeric_limits<float>::quiet_NaN(),
         "LuxTTS prompt audio invalid: speed must be > 0 (got nan)"},
        {"speed 1e-30", prompt(72'000), 1e-30f,
         "LuxTTS input exceeds the fixed CoreML shape bucket: prompt yields 14.1 mel frames"},
    };
    for (const auto& test : cases) {
        const auto error = failureOf<LuxTtsError>(
            [&] { manager.synthesizeTokenIds(ids, test.recording, promptIds, test.speed); });
        EXPECT_THAT(error.what(), StartsWith(test.description)) << test.name;
    }
    EXPECT_EQ(
        failureOf<LuxTtsError>([&] { manager.synthesizeTokenIds({}, prompt(72'000), promptIds); }),
        LuxTtsError::tokenizerFailed("text produced no tokens"));
}

TEST_F(LuxTtsManagerTest, APromptLongerThanFiveSecondsConditionsWithItsStart) {
    manager.initialize();
    // Started after initialize() so that the ready message is not among the entries counted below.
    platform::log::ScopedLogCapture capture;
    const auto result = manager.synthesizeTokenIds(luxLetters(20), prompt(130'000), luxLetters(40));
    // The 130,000 samples last 5.4 s at 24 kHz, and the first 5 s, 120,000 samples, give 469
    // frames.
    EXPECT_EQ(result.promptFrames, 469);
    std::vector<platform::log::LogEntry> warnings;
    for (const auto& entry : capture.entries()) {
        if (entry.category == "LuxTtsManager") {
            warnings.push_back(entry);
        }
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message,
              "LuxTTS prompt is 5.4 s; only the first 5.0 s condition the model while the whole "
              "transcript sets the duration ratio \u2014 trim the clip and transcript to match");
    EXPECT_EQ(warnings[0].type, platform::log::LogType::error);
}

TEST_F(LuxTtsManagerTest, CancellationOrCleanupBetweenPassesEndsTheCall) {
    manager.initialize();
    const auto recording = prompt(72'000);
    const auto promptIds = luxLetters(24);
    const auto ids = luxThreeSpanText();

    std::stop_source stop;
    {
        // The braces end this scope before the second half of the test; with the stopped token
        // still in force, that synthesis would be cancelled as well.
        const platform::concurrency::CancellationScope scope(stop.get_token());
        // The stop is requested while the first span is being vocoded. That call runs to its end,
        // and the stop takes effect before the next span reaches the vocoder.
        script = [&](int, std::vector<float>&) { stop.request_stop(); };
        EXPECT_THROW(manager.synthesizeTokenIds(ids, recording, promptIds, 1.25f),
                     platform::concurrency::CancellationError);
    }
    EXPECT_EQ(inputs().vocoderCalls, 1);

    // Clean-up while the first span's vocoder runs (call 1 of the test): the next span finds no
    // encoder.
    script = [&](int call, std::vector<float>&) {
        if (call == 1) {
            // The clean-up runs inside a vocoder call, so it has to return while a pass is still
            // under way.
            manager.cleanup();
        }
    };
    EXPECT_EQ(failureOf<LuxTtsError>(
                  [&] { manager.synthesizeTokenIds(ids, recording, promptIds, 1.25f); }),
              LuxTtsError::notInitialized());
    // The counters run on from the cancelled synthesis, which made one call to each model. Two of
    // each means that neither synthesis got past its first span.
    EXPECT_EQ(inputs().vocoderCalls, 2);
    EXPECT_EQ(inputs().encoderCalls, 2);
    EXPECT_FALSE(manager.isAvailable());
}

// Pronunciations are plain ASCII letters so that token ids can be turned back into text below.
const std::string luxManagerLexicon = "cat\tkat\ndog\tdog\nsat\tsat\n";
// All four sections are empty but must be present, because the loader refuses a table that lacks
// one such as "letters".
const std::string luxManagerAux =
    R"({"phrases": {}, "homographs": {}, "flag_set": {}, "letters": {}})";

TEST_F(LuxTtsManagerTest, TextIsReadWithTheInstalledG2pAndItsMarksAllowPauses) {
    manager.initialize();
    EngineResources::setLocation(folder.path());
    // The G2P is loaded on first use, after initialize() has succeeded. The failure is not kept,
    // so writing the files is enough for the next call.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { manager.synthesize("cat", prompt(72'000), "dog"); }),
              LuxTtsError::tokenizerFailed("bundled G2P resources missing"));
    platform::files::writeAtomically(folder / "luxtts_en_us_lexicon.tsv.zz",
                                     platform::coding::rawDeflated(luxManagerLexicon));
    platform::files::writeAtomically(folder / "luxtts_en_us_g2p_aux.json", luxManagerAux);

    // The parentheses allow two pauses that no pause token explains.
    script = [](int call, std::vector<float>& audio) { luxSpeechWithGaps(audio, 0.5f, 2 - call); };
    const std::string text = "(cat) sat, dog.";
    const auto result = manager.synthesize(text, prompt(72'000), "dog sat cat");
    // The first vocoder call has two gaps. The comma explains one and the final full stop none, so
    // without the parentheses this pass would be drawn again.
    EXPECT_EQ(result.redraws, 0);
    EXPECT_EQ(result.residualPauses, 0);

    const auto g2p = manager.englishG2p();
    const std::string phonemes = g2p->phonemize(text);
    const std::string promptPhonemes = g2p->phonemize("dog sat cat");
    EXPECT_THAT(phonemes, HasSubstr("kat"));
    // Prompt and text tokens are joined directly, in that order.
    const std::string expected = promptPhonemes + phonemes;
    std::string spoken;
    for (const std::int32_t id : inputs().tokens) {
        // Id 0 fills the slots after the last token, so the text ends there.
        if (id == 0) {
            break;
        }
        // Letter ids are offset by 2 from "a": id 12 gives "k".
        spoken += id == 1 ? ' ' : id == 28 ? ',' : id == 29 ? '.' : static_cast<char>('a' + id - 2);
    }
    EXPECT_EQ(spoken, expected);

    // Phonemes go straight to the tokenizer; the G2P outlives a clean-up.
    const auto spokenPhonemes =
        manager.synthesizePhonemes("kat sat", prompt(72'000), "dog kat sat dog");
    // The call numbers continue: call 1 has one gap, which the space in "kat sat" does not allow,
    // and call 2 has none, so one redraw is enough.
    EXPECT_EQ(spokenPhonemes.redraws, 1);
    manager.cleanup();
    EXPECT_EQ(manager.englishG2p(), g2p);
    // Undoes the shared setting, so that later tests do not look in this fixture's deleted folder.
    EngineResources::setLocation(std::nullopt);
}

}  // namespace
}  // namespace sonavex::tests
