// The streaming diarizer end to end around the scripted models: recordings written with voices
// across chunk boundaries, in one call and in several, silence, overlap, short runs, the
// activity edge, overlapping chunks, debug timings on a manual clock, failures mid-call, and a
// whole clip's embedding.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModelError.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Diarizer/Core/DiarizerManager.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport::diarizer;
using sonavex::DiarizerConfig;
using sonavex::DiarizerError;
using sonavex::DiarizerManager;
using sonavex::DiarizerModels;
using sonavex::TimedSpeakerSegment;
using ::testing::ElementsAre;
using testsupport::failureOf;

namespace {

// Must agree with the frame step the diarizer uses, because the expected times are compared
// exactly.
constexpr double frameStep = 0.016875;

// The parts of a segment that the tests compare, without embedding and quality, which are checked
// separately where they matter.
struct Turn {
    std::string speaker;
    float start;
    float end;

    // Compares the floats exactly, with no tolerance. This works because turn() computes in double
    // and narrows to float once, at the end.
    bool operator==(const Turn&) const = default;
};

// GoogleTest finds this function through the namespace of Turn and uses it to print readable turns
// when a comparison fails.
void PrintTo(const Turn& turn, std::ostream* out) {
    *out << turn.speaker << " " << turn.start << "-" << turn.end;
}

// A turn of frames [from, to) of the chunk starting at `offset` seconds.
Turn turn(std::string speaker, double offset, int from, int to) {
    return {std::move(speaker), static_cast<float>(offset + from * frameStep),
            static_cast<float>(offset + to * frameStep)};
}

std::vector<Turn> turnsOf(const std::vector<TimedSpeakerSegment>& segments) {
    std::vector<Turn> turns;
    for (const auto& segment : segments) {
        turns.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
    }
    return turns;
}

// Writes frames [from, to) of 10 s chunk `chunk` as one local speaker's voice.
void say(std::vector<float>& audio, int chunk, int slot, int voice, int from, int to) {
    // Powerset classes 1 to 3 stand for slots 0 to 2 speaking alone, hence slot + 1. Overlaps have
    // classes of their own (4 is slots 0 and 1, 6 is slots 1 and 2) and are written with setFrames
    // directly. The offset assumes chunks laid end to end, so a plan with an overlap needs
    // setFrames too.
    setFrames(audio, chunk * windowSamples, from, to, {.powersetClass = slot + 1, .voice = voice});
}

// Runs each test on a manual clock with scripted models that read speakers and voices back out of
// the audio. The constructor body runs after the members are built and the destructor body before
// they are destroyed, so the clock exists for as long as it is installed.
class DiarizerManagerTest : public ::testing::Test {
  protected:
    DiarizerManagerTest() { platform::time::setCurrentClock(clock); }
    ~DiarizerManagerTest() override { platform::time::setCurrentClock(nullptr); }

    // A manager around freshly written scripted models.
    std::unique_ptr<DiarizerManager> manager(DiarizerConfig config = {},
                                             SegmentationOptions segmentation = {},
                                             EmbeddingOptions embedding = {}) {
        // Every manager of a test shares these two logs, so call counts add up across managers,
        // and an empty log proves that none of them ran a model.
        segmentation.log = segmentationLog;
        embedding.log = embeddingLog;
        // Each manager gets its own numbered folder, starting at 0, so a later one never
        // overwrites the models of an earlier one. Tests may load from such a folder again.
        const auto models = folder / std::to_string(managers++);
        writeDiarizerModelFolder(models, std::move(segmentation), std::move(embedding));
        auto diarizer = std::make_unique<DiarizerManager>(config);
        diarizer->initialize(DiarizerModels::load(models / "pyannote_segmentation.mlmodelc",
                                                  models / "wespeaker_v2.mlmodelc"));
        return diarizer;
    }

    // 25 s: voices 1 and 2 in chunk 0, again in chunk 1 under other local slots (voice 1 up to
    // the chunk's last frame), and voice 1 in the 5 s of chunk 2.
    static std::vector<float> twoVoices() {
        // 25 s at 16 kHz: two full chunks of 160000 samples and a last one of 80000.
        std::vector<float> audio(400000, 0.0f);
        say(audio, 0, 0, 1, 0, 200);
        say(audio, 0, 1, 2, 250, 500);
        say(audio, 1, 0, 2, 0, 300);
        say(audio, 1, 2, 1, 350, 589);
        say(audio, 2, 1, 1, 10, 100);
        return audio;
    }
    // Ids are given in order of first appearance. Voice 1 speaks first and in the lower slot, so
    // here the ids happen to equal the voice numbers.
    static std::vector<Turn> twoVoicesTurns() {
        return {turn("1", 0, 0, 200), turn("2", 0, 250, 500), turn("2", 10, 0, 300),
                turn("1", 10, 350, 589), turn("1", 20, 10, 100)};
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory folder;
    int managers = 0;
    const std::shared_ptr<SegmentationLog> segmentationLog = std::make_shared<SegmentationLog>();
    const std::shared_ptr<EmbeddingLog> embeddingLog = std::make_shared<EmbeddingLog>();
};

}  // namespace

TEST_F(DiarizerManagerTest, VoicesKeepTheirIdsAcrossChunksWhateverTheirLocalSlot) {
    auto diarizer = manager();
    std::vector<double> progress;

    const auto result = diarizer->performCompleteDiarization(
        twoVoices(), 16000, 0, [&](double fraction) { progress.push_back(fraction); });

    EXPECT_EQ(turnsOf(result.segments), twoVoicesTurns());
    // One report for each of the three chunks, 160000, 320000 and then all of the 400000 samples,
    // followed by a closing 1.0 when the call ends.
    EXPECT_THAT(progress, ElementsAre(0.4, 0.8, 1.0, 1.0));
    for (const auto& segment : result.segments) {
        // Each local speaker has a single run in its chunk, so activity and run length cancel out,
        // and the scripted embeddings are long enough not to lower the quality.
        EXPECT_FLOAT_EQ(segment.qualityScore, 1.0f);
    }
    // The scripted embedding counts the masked frames of voice v in element v, so the 200 frames
    // of voice 1 show up unnormalised in element 1.
    EXPECT_EQ(result.segments[0].embedding[1], 200.0f);
    EXPECT_FALSE(result.speakerDatabase);
    EXPECT_FALSE(result.timings);
    EXPECT_FALSE(result.chunkEmbeddings);

    const auto& database = diarizer->speakerManager();
    EXPECT_EQ(database.speakerIds(), (std::vector<std::string>{"1", "2"}));
    // The duration adds up the voice's frames from all three chunks: 200, then 589 - 350 = 239,
    // then 100 - 10 = 90, together 529 frames or about 8.93 s. Each chunk counts as one update.
    EXPECT_FLOAT_EQ(database.getSpeaker("1")->duration, (200 + 239 + 90) * 0.016875f);
    EXPECT_EQ(database.getSpeaker("1")->updateCount, 3);
    // The last chunk is padded: 5 s of audio, then zeros.
    const auto lastChunk = segmentationLog->calls().back();
    EXPECT_EQ(std::count(lastChunk.begin() + 80000, lastChunk.end(), 0.0f), 80000);
}

TEST_F(DiarizerManagerTest, SuccessiveCallsWithRisingOffsetsGiveTheSameTurns) {
    // One manager serves all three calls, since its speaker database is what carries the ids from
    // one call to the next.
    auto diarizer = manager();
    const auto audio = twoVoices();
    std::vector<Turn> turns;
    for (int call = 0; call < 3; ++call) {
        // The pieces match the chunk borders of the single call, and the last is only 80000
        // samples long. The offset of call * 10 s puts the turns back where the whole recording
        // would have them.
        const auto piece = std::span(audio).subspan(static_cast<std::size_t>(call) * 160000,
                                                    call == 2 ? 80000 : 160000);
        const auto result = diarizer->performCompleteDiarization(piece, 16000, call * 10.0);
        const auto callTurns = turnsOf(result.segments);
        turns.insert(turns.end(), callTurns.begin(), callTurns.end());
    }
    EXPECT_EQ(turns, twoVoicesTurns());

    // An offset shifts every turn.
    auto shifted = manager();
    const auto result = shifted->performCompleteDiarization(twoVoices(), 16000, 100);
    EXPECT_EQ(result.segments.front().startTimeSeconds, 100.0f);
    // The last turn lies in the third chunk, which starts at 20 s, so it begins at 100 + 20 s plus
    // 10 frames.
    EXPECT_EQ(result.segments.back().startTimeSeconds, static_cast<float>(120 + 10 * frameStep));
}

TEST_F(DiarizerManagerTest, SilenceOverlapAndShortRunsYieldOnlyTheTurnsThatQualify) {
    auto diarizer = manager();
    std::vector<float> silence(160000, 0.0f);
    std::vector<double> progress;
    EXPECT_TRUE(diarizer
                    ->performCompleteDiarization(silence, 16000, 0,
                                                 [&](double f) { progress.push_back(f); })
                    .segments.empty());
    EXPECT_EQ(diarizer->speakerManager().speakerCount(), 0u);
    EXPECT_TRUE(
        diarizer->performCompleteDiarization({}, 16000, 0, [&](double f) { progress.push_back(f); })
            .segments.empty());
    // The silent recording gives two reports, one for its chunk and the closing one. The empty
    // recording has no chunk and gives only the closing 1.0.
    EXPECT_THAT(progress, ElementsAre(1.0, 1.0, 1.0));

    std::vector<float> audio(160000, 0.0f);
    // Voice 1 in slot 0, overlapping voice 2 in slot 1 over frames 300 to 399.
    say(audio, 0, 0, 1, 0, 300);
    // Class 4 makes slots 0 and 1 active together. Voice 9 is used nowhere else, so any overlapped
    // frame that slipped into a mask would show up in element 9 of an embedding.
    setFrames(audio, 0, 300, 400, {.powersetClass = 4, .voice = 9});
    say(audio, 0, 1, 2, 400, 500);
    // Slot 2: runs of 59 and 19 frames.
    say(audio, 0, 2, 3, 500, 559);
    say(audio, 0, 2, 3, 570, 589);
    const auto result = diarizer->performCompleteDiarization(audio, 16000, 0);

    // Shared frames count for both speakers, so the turns run over frames 0 to 400 and 300 to 500
    // although the masks hold only the frames each speaker has alone.
    EXPECT_EQ(turnsOf(result.segments),
              (std::vector<Turn>{turn("1", 0, 0, 400), turn("2", 0, 300, 500)}));
    EXPECT_FLOAT_EQ(result.segments[0].qualityScore, 1.0f);
    // Slot 1's embedding was made of its 100 frames alone.
    EXPECT_EQ(result.segments[1].embedding[2], 100.0f);
    EXPECT_EQ(result.segments[1].embedding[9], 0.0f);
    // Slot 2's two runs (59 and 19 frames) are each shorter than a second, though it was assigned.
    EXPECT_EQ(diarizer->speakerManager().speakerIds(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(DiarizerManagerTest, ASpeakerNeedsMoreThanTheMinimumActivity) {
    DiarizerConfig config;
    // Low enough that 10 frames (about 0.17 s) would pass as a turn, so the activity limit alone
    // decides.
    config.minSpeechDuration = 0.1f;
    auto diarizer = manager(config);
    std::vector<float> audio(320000, 0.0f);
    // Chunk 0: exactly the minimum of 10 frames, and 11 frames.
    say(audio, 0, 0, 1, 0, 10);
    say(audio, 0, 1, 2, 100, 111);
    // Chunk 1: slot 2 mostly overlapped by slot 1 (class 6), 6 frames alone: too little mask
    // mass for either to be embedded.
    say(audio, 1, 2, 3, 200, 206);
    // Slots 1 and 2 are active for 54 and 60 frames, well above the limit of 10, but their masks
    // hold only 0 and 6 frames.
    setFrames(audio, windowSamples, 206, 260, {.powersetClass = 6, .voice = 3});

    const auto result = diarizer->performCompleteDiarization(audio, 16000, 0);

    // Voice 2 gets the id 1: the slot with exactly 10 frames is never assigned and uses up no id.
    EXPECT_EQ(turnsOf(result.segments), (std::vector<Turn>{turn("1", 0, 100, 111)}));
    EXPECT_EQ(diarizer->speakerManager().speakerIds(), (std::vector<std::string>{"1"}));
    // Both calls come from chunk 0. A mask of exactly 10 frames is still embedded, and only the
    // assignment asks for more than 10.
    EXPECT_EQ(embeddingLog->calls().size(), 2u);
}

TEST_F(DiarizerManagerTest, OverlappingChunksEachGiveTheirTurns) {
    DiarizerConfig config;
    // Rounds to a whole second, which makes the step 144000 samples.
    config.chunkOverlap = 0.5f;
    auto diarizer = manager(config);
    std::vector<float> audio(320000, 0.0f);
    // A second of overlap: chunks start at 0, 9 and 18 s.
    say(audio, 0, 0, 1, 100, 200);
    // Placed relative to the second chunk's start. The first half second or so of this voice also
    // falls into the end of chunk 0, but that is too short to become a turn there, so it is
    // reported once.
    setFrames(audio, 144000, 30, 100, {.powersetClass = 1, .voice = 1});
    std::vector<double> progress;

    const auto result = diarizer->performCompleteDiarization(
        audio, 16000, 0, [&](double f) { progress.push_back(f); });

    // Progress follows the step and not the chunk length: 144000 / 320000 = 0.45, then 0.9, then
    // 432000 capped at 1, and the closing report.
    EXPECT_THAT(progress, ElementsAre(0.45, 0.9, 1.0, 1.0));
    ASSERT_EQ(segmentationLog->calls().size(), 3u);
    EXPECT_TRUE(std::equal(audio.begin() + 144000, audio.begin() + 304000,
                           segmentationLog->calls()[1].begin()));
    EXPECT_EQ(turnsOf(result.segments),
              (std::vector<Turn>{turn("1", 0, 100, 200), turn("1", 9, 30, 100)}));

    // An overlap of 0.4 s is none.
    config.chunkOverlap = 0.4f;
    auto rounded = manager(config);
    progress.clear();
    rounded->performCompleteDiarization(audio, 16000, 0, [&](double f) { progress.push_back(f); });
    // Without an overlap the 320000 samples split into exactly two chunks.
    EXPECT_THAT(progress, ElementsAre(0.5, 1.0, 1.0));
}

TEST_F(DiarizerManagerTest, DebugModeAddsTheDatabaseAndTimingsFromTheClock) {
    DiarizerConfig config;
    config.debugMode = true;
    // The clock moves only inside the models, 1 s for each segmentation and 2 s for each
    // embedding. Every stage's time is therefore an exact number, and a stage that runs no model
    // must show 0.
    auto diarizer =
        manager(config, {.onPrediction = [&] { clock->advance(std::chrono::seconds(1)); }},
                {.onPrediction = [&] { clock->advance(std::chrono::seconds(2)); }});

    const auto result = diarizer->performCompleteDiarization(twoVoices(), 16000, 0);

    ASSERT_TRUE(result.speakerDatabase);
    EXPECT_EQ(result.speakerDatabase->size(), 2u);
    EXPECT_EQ(result.speakerDatabase->at("2"),
              diarizer->speakerManager().getSpeaker("2")->currentEmbedding);
    ASSERT_TRUE(result.timings);
    EXPECT_EQ(result.timings->modelCompilationSeconds(), 0);
    EXPECT_EQ(result.timings->audioLoadingSeconds(), 0);
    // Three chunks at 1 s each.
    EXPECT_EQ(result.timings->segmentationSeconds(), 3);
    // Two local speakers in each of the first chunks, one in the last.
    EXPECT_EQ(result.timings->embeddingExtractionSeconds(), 2 * 5);
    EXPECT_EQ(result.timings->speakerClusteringSeconds(), 0);
    EXPECT_EQ(result.timings->postProcessingSeconds(), 0);
    // Debug mode does not bring the chunk embeddings along.
    EXPECT_FALSE(result.chunkEmbeddings);
}

TEST_F(DiarizerManagerTest, AFailureMidCallKeepsTheEarlierAssignmentsAndProgress) {
    // Calls are counted from 0, one for each embedded speaker. Chunks 0 and 1 use calls 0 to 3, so
    // call 4 is the only speaker of the last chunk.
    auto diarizer = manager({}, {}, {.throwsAt = [](int call) { return call == 4; }});
    std::vector<double> progress;
    EXPECT_THROW(diarizer->performCompleteDiarization(twoVoices(), 16000, 0,
                                                      [&](double f) { progress.push_back(f); }),
                 platform::ml::MLModelError);
    // The failing chunk reports nothing, and the closing 1.0 is missing as well.
    EXPECT_THAT(progress, ElementsAre(0.4, 0.8));
    EXPECT_EQ(diarizer->speakerManager().speakerIds(), (std::vector<std::string>{"1", "2"}));
    // Voice 1 was updated in chunks 0 and 1. Those updates are not rolled back when the third
    // chunk fails.
    EXPECT_EQ(diarizer->speakerManager().getSpeaker("1")->updateCount, 2);
}

TEST_F(DiarizerManagerTest, PlansThatCannotWorkAndMissingPartsFailBeforeAnyChunk) {
    const std::vector<float> audio(200000, std::nanf(""));
    struct Case {
        float duration;
        float overlap;
        std::int64_t rate;
    };
    // The 12 s chunk would fit the 200000 samples of audio, so it is refused for exceeding the
    // model's window and not for lack of input.
    for (const auto& c : {Case{10, 0, 0}, Case{10, 0, -1}, Case{std::nanf(""), 0, 16000},
                          Case{10, INFINITY, 16000}, Case{10, 10, 16000}, Case{12, 0, 16000}}) {
        DiarizerConfig config;
        config.chunkDuration = c.duration;
        config.chunkOverlap = c.overlap;
        auto diarizer = manager(config);
        std::vector<double> progress;
        const auto error = failureOf<DiarizerError>([&] {
            diarizer->performCompleteDiarization(audio, c.rate, 0,
                                                 [&](double f) { progress.push_back(f); });
        });
        EXPECT_EQ(error.errorCase(), DiarizerError::Case::processingFailed);
        EXPECT_TRUE(progress.empty());
    }
    // The log is shared by all managers of the loop, so this covers every refused plan at once.
    EXPECT_TRUE(segmentationLog->calls().empty());

    DiarizerManager bare;
    EXPECT_FALSE(bare.isAvailable());
    EXPECT_EQ(failureOf<DiarizerError>([&] { bare.performCompleteDiarization(audio); }).errorCase(),
              DiarizerError::Case::notInitialized);

    auto diarizer = manager();
    EXPECT_TRUE(diarizer->isAvailable());
    diarizer->speakerManager().upsertSpeaker(sonavex::Speaker("5", std::nullopt, {}, 1.0f));
    const auto extractor = diarizer->embeddingExtractor();
    // Takes away the segmentation model, and with it the availability, but keeps the extractor and
    // the speaker database. Speakers known so far thus survive until the manager is initialized
    // again.
    diarizer->cleanup();
    EXPECT_FALSE(diarizer->isAvailable());
    EXPECT_FALSE(diarizer->segmentationModel());
    EXPECT_EQ(diarizer->embeddingExtractor(), extractor);
    EXPECT_TRUE(diarizer->speakerManager().hasSpeaker("5"));
    EXPECT_EQ(std::string(failureOf<DiarizerError>([&] {
                              diarizer->performCompleteDiarization(audio);
                          }).what()),
              "Diarization system not initialized. Call initialize() first.");
    // Initializing again builds a new extractor.
    diarizer->initialize(DiarizerModels::load(folder / "0" / "pyannote_segmentation.mlmodelc",
                                              folder / "0" / "wespeaker_v2.mlmodelc"));
    EXPECT_TRUE(diarizer->isAvailable());
    EXPECT_NE(diarizer->embeddingExtractor(), extractor);

    // Without an extractor the first chunk is segmented, then the call fails. NaN samples reach
    // the model as they are.
    auto withoutExtractor = manager();
    withoutExtractor->setEmbeddingExtractor(nullptr);
    EXPECT_EQ(failureOf<DiarizerError>([&] {
                  withoutExtractor->performCompleteDiarization(audio);
              }).errorCase(),
              DiarizerError::Case::notInitialized);
    // Exactly one call, although the audio is longer than one chunk: the extractor is asked for
    // only after segmentation, and its absence ends the call there.
    ASSERT_EQ(segmentationLog->calls().size(), 1u);
    EXPECT_TRUE(std::isnan(segmentationLog->calls()[0][5]));
}

TEST_F(DiarizerManagerTest, AWholeClipIsEmbeddedLoopedToTheWindow) {
    auto diarizer = manager();
    // 160 frames of voice 3: the loops line up with the frame grid.
    std::vector<float> clip(160 * samplesPerFrame, 0.0f);
    setFrames(clip, 0, 0, 160, {.powersetClass = 1, .voice = 3});

    const auto embedding = diarizer->extractSpeakerEmbedding(clip);

    // All 589 frames carry voice 3: the 160 frames repeat three times, which gives 480, and
    // another 109 fill the rest. If the loops did not meet on a frame border, the seams would not
    // count cleanly.
    EXPECT_EQ(embedding[3], 589.0f);
    const auto call = embeddingLog->calls().at(0);
    // The clip is taken as one speaker's voice, so every frame is in the mask.
    EXPECT_EQ(std::count(call.maskRow(0).begin(), call.maskRow(0).end(), 1.0f), 589);

    // The frame count is read from the output shape. A flat shape of 589 * 7 values does not tell
    // frames from classes, so the call is refused.
    auto rankOne = manager({}, {.shape = MLShape{589 * 7}});
    EXPECT_EQ(std::string(
                  failureOf<DiarizerError>([&] { rankOne->extractSpeakerEmbedding(clip); }).what()),
              "Processing failed: Cannot determine segmentation frame count from model output "
              "shape");
    DiarizerManager bare;
    EXPECT_EQ(failureOf<DiarizerError>([&] { bare.extractSpeakerEmbedding(clip); }).errorCase(),
              DiarizerError::Case::notInitialized);
}

TEST_F(DiarizerManagerTest, KnownSpeakersSeedTheDatabaseKeepingWhatItHolds) {
    auto diarizer = manager();
    std::vector<float> voiceOne(256, 0.0f);
    // A unit vector along voice 1, while the scripted embeddings have lengths in the hundreds.
    // They must still match, so only the direction can matter.
    voiceOne[1] = 1.0f;
    sonavex::Speaker known("1", "Ada", voiceOne, 5.0f);
    known.isPermanent = true;
    diarizer->initializeKnownSpeakers({known});
    // The id is already taken, so this entry is dropped: the checks below find the first name and
    // the permanent flag unchanged.
    diarizer->initializeKnownSpeakers({sonavex::Speaker("1", "Other", voiceOne, 1.0f)});

    const auto result = diarizer->performCompleteDiarization(twoVoices(), 16000, 0);

    // Voice 1 must be recognised as the seeded speaker. Were it taken for a new one, it would get
    // another id and the turns would differ. Voice 2 still receives the next free id.
    EXPECT_EQ(turnsOf(result.segments), twoVoicesTurns());
    EXPECT_EQ(diarizer->speakerManager().getSpeaker("1")->name, "Ada");
    EXPECT_TRUE(diarizer->speakerManager().getSpeaker("1")->isPermanent);
    const sonavex::SpeakerManager& database = diarizer->speakerManager();
    // Both thresholds come from one base value of 0.7: 0.84 for the speaker threshold and 0.56 for
    // the embedding threshold. The same product is written out here, so that float rounding is
    // identical on both sides.
    EXPECT_EQ(database.speakerThreshold, 0.7f * 1.2f);
    EXPECT_EQ(database.embeddingThreshold, 0.7f * 0.8f);
}
