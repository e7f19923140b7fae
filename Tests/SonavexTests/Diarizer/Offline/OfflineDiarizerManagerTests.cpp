// The offline diarizer end to end over scripted models served by a loopback hub: recordings
// the test writes (three voices over a minute, an overlap, a voice heard once) diarized from
// samples, a source and a WAV file and scored against their script; speaker counts and
// options; progress; cancellation and a failing worker; loading, its fallback and the cache it
// must keep; files that are not audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/HostFacts.h"
#include "Sonavex/Diarizer/DiarizationDER.h"
#include "Sonavex/Diarizer/Offline/Core/EmbeddingExport.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerManager.h"
#include "Sonavex/Shared/AudioSourceError.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/ScriptedOfflineDiarizerModels.h"

namespace fs = std::filesystem;
using sonavex::DERSpeakerSegment;
using sonavex::DiarizationDER;
using sonavex::DiarizationResult;
using sonavex::ModelHub;
using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerConfig;
using sonavex::OfflineDiarizerManager;
using sonavex::Repo;
using namespace testsupport::offline;

namespace {

// Turns are given in seconds and turned into samples with this rate, so it has to agree with the
// rate in the configuration. The default step of 32000 samples is then 2 seconds.
constexpr int sampleRate = 16000;

// Voice v (1 to 3) speaks as local speaker v − 1 in every window.
struct Turn {
    int voice;
    // In seconds, with the start included and the end left out: at exactly 8 seconds the second
    // voice speaks and the first no longer does.
    double start;
    double end;
};

// Three voices over a minute: A and B overlap for a second, C is heard once.
const std::vector<Turn> threeVoiceTurns{{1, 0, 8},   {2, 8, 20},  {1, 20, 30}, {2, 29, 34},
                                        {3, 34, 40}, {1, 40, 52}, {2, 52, 60}};

int powersetClass(const std::vector<int>& voices) {
    if (voices.empty()) {
        return 0;
    }
    // Voices are numbered from 1 and class 0 is silence, so a single voice is its own class.
    if (voices.size() == 1) {
        return voices[0];
    }
    // {0, 1} 4, {0, 2} 5, {1, 2} 6.
    return voices[0] + voices[1] + 1 + (voices[0] == 2 ? 1 : 0);
}

// The recording that makes the scripted models hear the turns: every frame of every window
// the segmentation will cut holds who speaks at the frame's time.
std::vector<float> scriptedRecording(const std::vector<Turn>& turns, double seconds,
                                     const OfflineDiarizerConfig& config = {}) {
    const auto total = static_cast<std::int64_t>(seconds * sampleRate);
    std::vector<float> audio(static_cast<std::size_t>(total), 0.0f);
    const double frameDuration = config.segmentation.windowDurationSeconds / segmentationFrames;
    // Windows overlap, so one moment is written again for each window that covers it, at a
    // position counted from that window's start. With ten-second windows every two seconds that is
    // up to five times.
    for (std::int64_t start = 0; start < total; start += config.samplesPerStep()) {
        for (std::int64_t f = 0; f < segmentationFrames; ++f) {
            // The last windows run past the end of the recording. Stopping while there is still
            // room for the frame's first sample and the one after it keeps the writes inside the
            // buffer.
            if (start + f * testsupport::diarizer::samplesPerFrame + 1 >= total) {
                break;
            }
            // The time is absolute, not relative to the window: frame 0 of the window that starts
            // at sample 32000 is at 2.0 seconds. Windows that overlap therefore agree on who
            // speaks.
            const double time = static_cast<double>(start) / sampleRate + f * frameDuration;
            std::vector<int> voices;
            for (const auto& turn : turns) {
                if (time >= turn.start && time < turn.end) {
                    voices.push_back(turn.voice);
                }
            }
            // The class depends on which voice comes first and the frame's second value is the
            // first voice, so the result must not depend on the order of the turns. With voices 1
            // and 2 together, the class is 1 + 2 + 1 = 4 and the second value 1.
            std::sort(voices.begin(), voices.end());
            testsupport::diarizer::setFrame(
                audio, start, f, {powersetClass(voices), voices.empty() ? 0 : voices[0]});
        }
    }
    return audio;
}

// With a collar of a quarter second. Segments are exclusive, so an overlap is heard as one
// speaker: what is left of the overlap after the collar is the only error these models allow.
double errorRate(const std::vector<Turn>& turns, const DiarizationResult& result) {
    std::vector<DERSpeakerSegment> reference;
    for (const auto& turn : turns) {
        // The reference says V1 where the diarizer says S1, so the score depends on how the
        // speakers' times match and not on their names.
        reference.push_back({"V" + std::to_string(turn.voice), turn.start, turn.end});
    }
    std::vector<DERSpeakerSegment> hypothesis;
    for (const auto& segment : result.segments) {
        hypothesis.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
    }
    return DiarizationDER::compute(reference, hypothesis, 0.01, 0.25).der;
}

// Counts speakers that own at least one segment, which can be fewer than a speaker database lists.
std::set<std::string> speakers(const DiarizationResult& result) {
    std::set<std::string> ids;
    for (const auto& segment : result.segments) {
        ids.insert(segment.speakerId);
    }
    return ids;
}

// A scripted model folder is published before each test body runs, so a test that needs nothing
// special can load at once. The log is a member and is therefore ready when the constructor's body
// calls publish().
class OfflineDiarizerManagerTest : public sonavex::tests::ModelHubFixture {
  protected:
    OfflineDiarizerManagerTest() { publish(); }

    // Calling this again replaces the served files with ones built from other options. It has to
    // happen before the manager loads its models to have an effect on them.
    void publish(OfflineModelOptions options = {}) {
        // Whatever log the options bring is replaced, so that the models always report to the
        // fixture's own.
        options.log = log;
        writeOfflineDiarizerFolder(served / std::string(remotePath(Repo::diarizer)), options);
    }

    // This is the local copy, apart from the served folder: damage written here leaves the hub's
    // files whole, so a new download can repair it.
    fs::path repository() const { return cacheFolder(Repo::diarizer); }

    // The decoded copies of audio files that are still in the temporary folder.
    std::vector<fs::path> temporaryAudio() const {
        // Files are recognised by the start of their name. The iterator throws if the tmp folder
        // does not exist, so an empty result means that the folder was really looked through.
        std::vector<fs::path> left;
        for (const auto& item : fs::directory_iterator(home.path() / "tmp")) {
            if (item.path().filename().string().starts_with("sonavex-streaming-")) {
                left.push_back(item.path());
            }
        }
        return left;
    }

    // Only the start is compared, because some lines end in text that a test does not spell out,
    // such as the message of an error.
    bool loggedLine(const std::string& start) const {
        const auto lines = capture.messages("OfflineDiarizer");
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    }

    const std::shared_ptr<OfflineModelLog> log = std::make_shared<OfflineModelLog>();
};

}  // namespace

TEST_F(OfflineDiarizerManagerTest, ThreeVoicesAreFoundFromSamplesASourceAndAFile) {
    const auto audio = scriptedRecording(threeVoiceTurns, 60);
    OfflineDiarizerManager manager;

    const auto fromSamples = manager.process(audio);
    // The overlap is 1 second out of 61 seconds of scripted speech, about 0.016 even before the
    // collar takes its part. A bound of 0.02 therefore allows for the overlap but not for a whole
    // turn given to the wrong voice.
    EXPECT_LT(errorRate(threeVoiceTurns, fromSamples), 0.02);
    EXPECT_EQ(speakers(fromSamples).size(), 3u);
    EXPECT_EQ(fromSamples.speakerDatabase->size(), 3u);
    // Chunk embeddings are left out unless the configuration asks for them with
    // exposeChunkEmbeddings.
    EXPECT_FALSE(fromSamples.chunkEmbeddings.has_value());
    EXPECT_EQ(fromSamples.timings->audioLoadingSeconds(), 0);

    // The second argument is the time the caller spent on loading the audio. It is not measured
    // again but handed on into the timings, while plain samples report 0.
    const auto fromSource =
        manager.process(std::make_shared<sonavex::ArrayAudioSampleSource>(audio), 0.25);
    EXPECT_LT(errorRate(threeVoiceTurns, fromSource), 0.02);
    EXPECT_EQ(fromSource.timings->audioLoadingSeconds(), 0.25);

    const auto wav = home.path() / "three voices.wav";
    const auto bytes = sonavex::AudioWAV::data(audio, sampleRate, false);
    platform::files::writeAtomically(
        wav, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto fromFile = manager.process(wav);
    EXPECT_LT(errorRate(threeVoiceTurns, fromFile), 0.02);
    EXPECT_EQ(speakers(fromFile).size(), 3u);
    // Diarizing a file may leave no decoded copy behind once process() has returned.
    EXPECT_TRUE(temporaryAudio().empty());
}

TEST_F(OfflineDiarizerManagerTest, SpeakerCountsAndOptionsHoldOnAWholeRecording) {
    const auto audio = scriptedRecording(threeVoiceTurns, 60);
    struct Case {
        const char* name;
        std::function<void(OfflineDiarizerConfig&)> set;
        std::size_t speakers;
        bool scored;
    };
    // The two cases limited to two speakers are not scored: one of three voices has to share a
    // speaker with another, so a low error rate is out of reach. A minimum of two leaves the three
    // voices as they are and is scored like a free run.
    const std::vector<Case> cases{
        {"exactly two", [](auto& c) { c.clustering.numSpeakers = 2; }, 2, false},
        {"at most two",
         [](auto& c) {
             c.clustering.minSpeakers = 1;
             c.clustering.maxSpeakers = 2;
         },
         2, false},
        {"at least two", [](auto& c) { c.clustering.minSpeakers = 2; }, 3, true},
        {"unconstrained assignment", [](auto& c) { c.clustering.constrainedAssignment = false; }, 3,
         true},
    };
    for (const auto& c : cases) {
        OfflineDiarizerConfig config;
        c.set(config);
        const auto result = OfflineDiarizerManager(config).process(audio);
        EXPECT_EQ(speakers(result).size(), c.speakers) << c.name;
        if (c.scored) {
            EXPECT_LT(errorRate(threeVoiceTurns, result), 0.02) << c.name;
        }
    }
}

TEST_F(OfflineDiarizerManagerTest, ATurnTooShortToEmbedIsReembeddedWhenAsked) {
    // B's last turn, far from B's first, is shorter than any window needs for an embedding;
    // without a new embedding it would go to A, the first cluster.
    const std::vector<Turn> turns{{1, 0, 20}, {2, 20, 38}, {2, 50, 51.5}};
    const auto audio = scriptedRecording(turns, 60);
    // Gives the speaker of the first segment that holds the time. The tests compare the speakers
    // at two times, so they do not depend on which voice is called S1.
    const auto speakerAt = [](const DiarizationResult& result, double time) {
        for (const auto& segment : result.segments) {
            if (segment.startTimeSeconds <= time && time < segment.endTimeSeconds) {
                return segment.speakerId;
            }
        }
        return std::string("nobody");
    };

    const auto plain = OfflineDiarizerManager().process(audio);
    // 50.75 is the middle of the short turn and 10 the middle of A's only turn, both well away
    // from the boundaries between segments.
    EXPECT_EQ(speakerAt(plain, 50.75), speakerAt(plain, 10));

    OfflineDiarizerConfig config;
    config.zeroVoteReembed.enabled = true;
    const auto reembedded = OfflineDiarizerManager(config).process(audio);
    // 30 seconds lies inside B's long turn from 20 to 38, so the short turn must now have the same
    // speaker as that one.
    EXPECT_EQ(speakerAt(reembedded, 50.75), speakerAt(reembedded, 30));
    EXPECT_LT(errorRate(turns, reembedded), 0.02);
    EXPECT_LT(errorRate(turns, reembedded), errorRate(turns, plain));
}

TEST_F(OfflineDiarizerManagerTest, ChunkEmbeddingsAndTheExportDescribeEveryEmbedding) {
    OfflineDiarizerConfig config;
    config.exposeChunkEmbeddings = true;
    const auto path = home.path() / "embeddings.json";
    // A file already at the path must be replaced; old text left in it would make reading the
    // export below fail.
    platform::files::writeAtomically(path, "an older export");
    config.exportSettings.embeddingsPath = path.string();
    const auto result =
        OfflineDiarizerManager(config).process(scriptedRecording(threeVoiceTurns, 60));

    const auto& chunks = result.chunkEmbeddings.value();
    const auto exported = sonavex::readEmbeddingExport(path.string());
    // Equal sizes are asserted first, since the loop reads both lists with one index.
    ASSERT_EQ(exported.size(), chunks.size());
    ASSERT_FALSE(chunks.empty());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].chunkIndex, exported[i].chunkIndex);
        // The export holds the cluster counted from 0, the result a name counted from 1: cluster 0
        // is S1.
        EXPECT_EQ(chunks[i].speakerId, "S" + std::to_string(exported[i].cluster + 1));
        ids.insert(chunks[i].speakerId);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"S1", "S2", "S3"}));
}

TEST_F(OfflineDiarizerManagerTest, ProgressCountsTheWindowsAndSilenceIsNoSpeech) {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> reported;
    const auto progress = [&](std::int64_t done, std::int64_t expected) {
        // The callback may be called from another thread than the test's, so the list is filled
        // under a lock.
        std::lock_guard lock(mutex);
        reported.emplace_back(done, expected);
    };
    OfflineDiarizerManager manager;
    manager.process(scriptedRecording({{1, 0, 12}, {2, 12, 30}}, 30), progress);
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    // Thirty seconds with a step of 2 seconds give 15 windows. The reports must come one window at
    // a time, in order, with the full total known from the first on.
    for (std::int64_t i = 1; i <= 15; ++i) {
        expected.emplace_back(i, 15);
    }
    EXPECT_EQ(reported, expected);

    for (const auto& audio : {std::vector<float>{}, std::vector<float>(5 * sampleRate, 0.0f)}) {
        try {
            manager.process(audio);
            // Without this, a run that returns normally would pass, as the check of the error case
            // sits in the catch block.
            FAIL() << "diarized " << audio.size() << " samples of silence";
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
        }
    }
}

TEST_F(OfflineDiarizerManagerTest, CancellingTheCallerStopsTheRun) {
    OfflineDiarizerManager manager;
    // Loading beforehand makes sure that the cancellation meets the run and not the download of
    // the models.
    manager.prepareModels();
    std::promise<void> third;
    platform::concurrency::Task<DiarizationResult> run([&] {
        return manager.process(scriptedRecording(threeVoiceTurns, 60), [&](std::int64_t done,
                                                                           std::int64_t) {
            // The comparison is exact because a promise can be fulfilled only once; a second
            // set_value would throw.
            if (done == 3) {
                third.set_value();
                // Holds the segmentation until the run is cancelled.
                std::mutex mutex;
                // The predicate is always false, so only a stop request on the current token ends
                // this wait. If the cancellation did not reach the thread that calls the callback,
                // the test would hang here.
                std::unique_lock lock(mutex);
                std::condition_variable_any().wait(
                    lock, platform::concurrency::currentCancellationToken(), [] { return false; });
            }
        });
    });
    // Cancelling waits for the third report, so the run is known to be under way and cannot have
    // finished.
    third.get_future().wait();
    run.cancel();
    EXPECT_THROW(run.value(), platform::concurrency::CancellationError);
}

TEST_F(OfflineDiarizerManagerTest, AFailingEmbeddingModelCancelsTheSegmentation) {
    // The models also run while they are being loaded. Until this is set, the embedding model does
    // not fail and the predictions are not counted, so prepareModels() gets through. Both
    // variables are atomic because the model callbacks may run on other threads.
    std::atomic<bool> armed = false;
    std::atomic<int> predictions = 0;
    OfflineModelOptions options;
    options.embedding.throwsAt = [&armed](int) { return armed.load(); };
    options.segmentation.onPrediction = [&] {
        // After the warm-up and the first batch, the second batch waits for the cancellation
        // that the embedding model's failure brings.
        if (armed && ++predictions == 3) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any().wait(
                lock, platform::concurrency::currentCancellationToken(), [] { return false; });
        }
    };
    publish(options);
    OfflineDiarizerManager manager;
    manager.prepareModels();
    armed = true;
    // Loading may already have put batches into the log, so the check below starts from this
    // position.
    const auto before = static_cast<std::ptrdiff_t>(log->segmentationBatches().size());

    // 100 windows, four batches; speech in the first window only.
    const auto audio = scriptedRecording({{1, 0, 5}}, 320);
    // The caller must see the embedding model's own error, not the cancellation that this error
    // causes in the segmentation.
    EXPECT_NE(testsupport::messageOf<std::exception>([&] {
                  manager.process(audio);
              }).find("scripted embedding failure"),
              std::string::npos);
    const auto batches = log->segmentationBatches();
    // The single window is the warm-up, followed by two batches of 32. The second is the third
    // prediction, the one that waits for the cancellation; no batch may start after it.
    EXPECT_EQ(std::vector<std::int64_t>(batches.begin() + before, batches.end()),
              (std::vector<std::int64_t>{1, 32, 32}));
}

TEST_F(OfflineDiarizerManagerTest, ASecondLoadIsSkippedAndAForcedOneStartsFromAnEmptyFolder) {
    OfflineDiarizerManager manager;
    manager.prepareModels();
    ASSERT_TRUE(manager.models().has_value());
    EXPECT_TRUE(loggedLine("Offline diarizer models loaded from " + models().string()));
    // The number of files fetched so far. It must stay the same over the skipped load and grow
    // with the forced one.
    const auto fetched = requestPaths("/resolve/").size();

    capture.clear();
    manager.prepareModels();
    EXPECT_EQ(capture.messages("OfflineDiarizer"),
              std::vector<std::string>{"Offline diarizer models already prepared; skipping load"});
    EXPECT_EQ(requestPaths("/resolve/").size(), fetched);

    // This file belongs to no model, so it can vanish only if the whole folder is deleted and not
    // just overwritten by the new download.
    platform::files::writeAtomically(repository() / "stale", "left from before");
    manager.prepareModels(std::nullopt, std::nullopt, true);
    EXPECT_FALSE(fs::exists(repository() / "stale"));
    EXPECT_GT(requestPaths("/resolve/").size(), fetched);

    capture.clear();
    // The path ends in a separator and the folder does not exist yet. A forced load must not
    // report a failed purge for that, and the log names the folder without the separator.
    OfflineDiarizerManager(OfflineDiarizerConfig{})
        .prepareModels(home.path() / "elsewhere" / "", std::nullopt, true);
    EXPECT_FALSE(loggedLine("Failed to purge"));
    EXPECT_TRUE(
        loggedLine("Offline diarizer models loaded from " + (home.path() / "elsewhere").string()));
    EXPECT_TRUE(fs::exists(home.path() / "elsewhere" / "speaker-diarization"));
}

TEST_F(OfflineDiarizerManagerTest, ADamagedCacheIsDeletedAndLoadedOnceMore) {
    OfflineDiarizerManager().prepareModels();
    const auto psi = repository() / "plda-parameters.json";
    // The damaged file keeps its size, so comparing sizes would not find it; the damage shows only
    // when the contents are read.
    platform::files::writeAtomically(psi, std::string(fs::file_size(psi), '!'));

    capture.clear();
    OfflineDiarizerManager manager;
    manager.prepareModels();
    ASSERT_TRUE(manager.models().has_value());
    // The scripted values can only come from a fresh copy, since the cached one held nothing but
    // exclamation marks.
    EXPECT_EQ(manager.models()->pldaPsi, scriptedPsi());
    EXPECT_TRUE(loggedLine("Initial offline diarizer model load failed: "));
    EXPECT_TRUE(loggedLine("Attempting fallback download and compilation"));
    EXPECT_TRUE(
        loggedLine("Fallback download + compile completed in 0.00s at " + models().string()));
}

TEST_F(OfflineDiarizerManagerTest, AFallbackThatFailsTooThrowsItsErrorAndLeavesNoModels) {
    // The hub serves the damage as well, so the fresh copy fails like the cached one.
    const auto served_ = served / std::string(remotePath(Repo::diarizer)) / "plda-parameters.json";
    platform::files::writeAtomically(served_, std::string(fs::file_size(served_), '!'));

    OfflineDiarizerManager manager;
    EXPECT_ANY_THROW(manager.prepareModels());
    EXPECT_FALSE(manager.models().has_value());
    EXPECT_TRUE(loggedLine("Initial offline diarizer model load failed: "));
    EXPECT_TRUE(loggedLine("Attempting fallback download and compilation"));
    EXPECT_TRUE(loggedLine("Fallback offline diarizer model load failed: "));
    EXPECT_FALSE(loggedLine("Fallback download + compile completed"));
    // One request for the first load and one for the fallback: a second failure is not followed by
    // a third attempt.
    EXPECT_EQ(requestPaths("plda-parameters.json").size(), 2u);
}

TEST_F(OfflineDiarizerManagerTest, OfflineModeAndACancelledLoadKeepTheCache) {
    OfflineDiarizerManager().prepareModels();
    const auto psi = repository() / "plda-parameters.json";
    platform::files::writeAtomically(psi, std::string(fs::file_size(psi), '!'));

    OfflineDiarizerManager manager;
    // The mode is static and applies to every manager in the process, so it is switched back right
    // after the load. EXPECT_ANY_THROW catches the error, so that line is reached.
    ModelHub::setOfflineMode(true);
    EXPECT_ANY_THROW(manager.prepareModels());
    ModelHub::setOfflineMode(false);
    EXPECT_FALSE(manager.models().has_value());
    EXPECT_TRUE(loggedLine("Initial offline diarizer model load failed: "));
    EXPECT_FALSE(loggedLine("Attempting fallback"));
    // Offline there is nowhere to fetch a new copy from, so a failed load must not delete the
    // files that are there.
    EXPECT_TRUE(fs::exists(repository() / "Segmentation.mlmodelc"));

    // A file to fetch, and a caller already cancelled.
    fs::remove_all(repository() / "FBank.mlmodelc");
    std::stop_source cancelled;
    cancelled.request_stop();
    {
        // The token counts as the current one while the scope lives; the inner block ends it
        // before the checks that follow.
        const platform::concurrency::CancellationScope scope(cancelled.get_token());
        EXPECT_ANY_THROW(manager.prepareModels());
    }
    EXPECT_FALSE(manager.models().has_value());
    // A cancelled load says nothing about the state of the cache, so it must not set off the
    // deletion and the second download that damaged files do.
    EXPECT_TRUE(fs::exists(repository() / "Segmentation.mlmodelc"));
    EXPECT_FALSE(loggedLine("Attempting fallback"));
}

TEST_F(OfflineDiarizerManagerTest, AnInvalidConfigurationIsRefusedBeforeAnyLoading) {
    OfflineDiarizerConfig config;
    config.embedding.batchSize = 0;
    EXPECT_THROW(OfflineDiarizerManager(config).prepare(std::vector<float>(sampleRate, 0.0f)),
                 OfflineDiarizationError);
    // An untouched hub shows that the configuration is checked before any download, so a wrong
    // setting costs no waiting.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(OfflineDiarizerManagerTest, OnlyOneReleaseOfAnotherSystemIsWarnedAbout) {
    EXPECT_FALSE(OfflineDiarizerManager::hostHasKnownInferenceCrash());
    struct Case {
        const char* system;
        const char* version;
        bool warned;
    };
    // The version 141.0 starts with the same digits as 14 and must not match, so the major number
    // has to be compared as a whole. Linux 14.0 has the right number but the wrong system.
    for (const Case c : {Case{"macOS", "14.6.1", true}, Case{"macOS", "15.0", false},
                         Case{"macOS", "141.0", false}, Case{"Linux", "14.0", false}}) {
        auto facts = platform::system::hostFacts();
        facts.operatingSystemName = c.system;
        facts.operatingSystemVersion = c.version;
        // The override ends with each pass of the loop, so the manager has to be created and
        // initialized within the same pass.
        const platform::system::ScopedHostFactsOverride override(facts);
        capture.clear();
        OfflineDiarizerManager manager;
        // Models are handed over directly here, even an empty set, and count as present
        // afterwards; nothing is loaded.
        manager.initialize({});
        EXPECT_TRUE(manager.models().has_value());
        EXPECT_EQ(loggedLine("macOS 14 has a known Apple BNNS bug"), c.warned) << c.version;
        EXPECT_TRUE(loggedLine("Offline diarizer models initialized"));
    }
}

TEST_F(OfflineDiarizerManagerTest, FilesThatAreNotAudioOrHoldNoSpeechLeaveNoTemporaryFile) {
    const auto silence =
        sonavex::AudioWAV::data(std::vector<float>(sampleRate, 0.0f), sampleRate, false);
    const std::string wav(reinterpret_cast<const char*>(silence.data()), silence.size());
    struct Case {
        const char* name;
        std::string contents;
    };
    // Thirty bytes end inside the usual 44-byte WAV header, so that file starts like audio but has
    // no samples. The others are an empty file and plain text under a WAV name.
    for (const auto& c : {Case{"empty.wav", ""}, Case{"truncated.wav", wav.substr(0, 30)},
                          Case{"notes.wav", "not audio at all, only words"}}) {
        const auto path = home.path() / c.name;
        platform::files::writeAtomically(path, c.contents);
        EXPECT_THROW(OfflineDiarizerManager().process(path), sonavex::AudioSourceError) << c.name;
        EXPECT_TRUE(temporaryAudio().empty()) << c.name;
    }

    // This file decodes properly and fails only later, for want of speech, so the temporary copy
    // must be removed on that path as well as when decoding fails.
    const auto path = home.path() / "silence.wav";
    platform::files::writeAtomically(path, wav);
    try {
        OfflineDiarizerManager().process(path);
        FAIL() << "diarized silence";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
    }
    EXPECT_TRUE(temporaryAudio().empty());
}
