/*
 * Loads the speech models, vocabulary and voice packs of one variant and hands them out, along
 * with the language front ends, keeping its changing state inside the executor's isolation. The
 * first caller starts a load task that others join; the task fetches and opens files outside the
 * isolation and enters it to store the results. The version decides whether one model per stage or
 * a single pipeline is loaded. Models and vocabulary need a finished load, while further voices
 * are fetched on demand into the folder that load has set. Cleanup cancels a running load and
 * empties the store, after which loading can start afresh.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/System/HostFacts.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Assets.h"

namespace sonavex {

namespace fs = std::filesystem;
namespace concurrency = platform::concurrency;
using platform::ml::MLModel;

namespace {

constexpr int v3MinimumMacOSMajorVersion = 15;
constexpr int v3SampleRate = 24000;

std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double entry(const std::map<std::string, double>& milliseconds, const std::string& key) {
    const auto found = milliseconds.find(key);
    return found == milliseconds.end() ? 0 : found->second;
}

// A load stores and the getters look up under these names, so both sides must use the same
// constant.
constexpr std::string_view vocabularySlot = "vocab.json";
constexpr std::string_view v3PipelineSlot = "ANE-v3";

// The stage bundles and the vocabulary (legacy), or the v3 pipeline and the vocabulary.
std::vector<std::string> declaredSlots(RovizeRudVersion version) {
    std::vector<std::string> slots;
    if (version == RovizeRudVersion::v3) {
        slots.emplace_back(v3PipelineSlot);
    } else {
        for (const RovizeRudStage stage : allRovizeRudStages) {
            slots.push_back(bundleName(stage));
        }
    }
    slots.emplace_back(vocabularySlot);
    return slots;
}

// Keys that share a prefix lie side by side in the sorted map, so the walk starts at the first
// candidate and stops at the first key without it. With "Decoder_a" at 3 and "Decoder_b" at 4, the
// prefix "Decoder_" gives 7.
double sumWithPrefix(const std::map<std::string, double>& milliseconds, std::string_view prefix) {
    double sum = 0;
    for (auto it = milliseconds.lower_bound(std::string(prefix));
         it != milliseconds.end() && it->first.starts_with(prefix); ++it) {
        sum += it->second;
    }
    return sum;
}

}  // namespace

RovizeRudModelStore::RovizeRudModelStore(std::optional<fs::path> directory,
                                         RovizeRudComputeUnits computeUnits,
                                         RovizeRudVariant variant, RovizeRudVersion version)
    : logger_("RovizeRudModelStore"),
      version_(version),
      slots_(declaredSlots(version)),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      frontEnds_(executor_, logger_, variant_, directory_) {}

RovizeRudModelStore::~RovizeRudModelStore() {
    // The load task writes the fields: it must end before any of them is destroyed.
    const std::shared_ptr<LoadTask> task = executor_.isolated([&] { return loadingTask_; });
    // The wait happens outside the isolation, because the task has to enter it to store its
    // results.
    if (task) {
        task->cancel();
        try {
            task->value();
        } catch (...) {
            // Its outcome has no caller left.
        }
    }
}

bool RovizeRudModelStore::operatingSystemSupportsV3() {
    // The version is compared on macOS only; another system passes without it being read.
    return platform::system::hostFacts().operatingSystemName != "macOS" ||
           rovizeRudOperatingSystemMajorVersion() >= v3MinimumMacOSMajorVersion;
}

bool RovizeRudModelStore::isLoadedIsolated() const {
    return slots_.ready();
}

bool RovizeRudModelStore::isLoaded() {
    return executor_.isolated([&] { return isLoadedIsolated(); });
}

void RovizeRudModelStore::waitFor(const LoadTask& task) {
    // Gives up the isolation while waiting, since the load must enter it to finish. Other calls
    // may run meanwhile, so state read before this can be stale afterwards. The load's error comes
    // out here.
    executor_.suspendIsolation([&] { task.value(); });
}

void RovizeRudModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        // A load that cleanup() cancelled is not this caller's to fail with: once it has ended,
        // the caller loads afresh.
        std::shared_ptr<LoadTask> cancelledLoad;
        while (!isLoadedIsolated()) {
            // A cancelled load can still sit in loadingTask_ until its starter runs release();
            // without the second test this loop would keep joining the same ended task.
            if (loadingTask_ && loadingTask_ != cancelledLoad) {
                const std::shared_ptr<LoadTask> joined = loadingTask_;
                try {
                    waitFor(*joined);
                    return;
                } catch (...) {
                    // The error of a load that was not cancelled goes to those who joined it as
                    // well as to its starter.
                    if (!joined->isCancelled()) {
                        throw;
                    }
                    cancelledLoad = joined;
                    continue;
                }
            }
            std::shared_ptr<LoadTask> started;
            {
                // The load belongs to the store, not to the caller's task: only cleanup()
                // cancels it.
                const concurrency::CancellationScope detached{std::stop_token()};
                started = std::make_shared<LoadTask>([this] { loadModels(); });
            }
            // Published before the wait gives up the isolation, so callers arriving meanwhile join
            // this load and do not start a second one.
            loadingTask_ = started;
            // By the time the starter is back, a caller that saw this load cancelled may have
            // published a newer one, which must not be cleared.
            const auto release = [&] {
                if (loadingTask_ == started) {
                    loadingTask_.reset();
                }
            };
            try {
                waitFor(*started);
            } catch (...) {
                release();
                throw;
            }
            release();
            return;
        }
    });
}

void RovizeRudModelStore::loadModels() {
    if (version_ == RovizeRudVersion::v3) {
        loadV3();
    } else {
        loadLegacy();
    }
}

void RovizeRudModelStore::loadV3() {
    // Runs on the load task's thread; reads only the fields that never change until it stores.
    if (!operatingSystemSupportsV3()) {
        throw RovizeRudError::inputProcessingFailed("ANE-v3 requires macOS 15 / iOS 18 or newer");
    }
    // The variant and compute units are checked before the download, so a refused combination
    // costs no fetch.
    RovizeRudV3Assets::validateVariant(variant_);
    if (computeUnits_ != RovizeRudComputeUnits::defaultUnits() &&
        computeUnits_ != RovizeRudComputeUnits::aneTailGpu) {
        throw RovizeRudError::inputProcessingFailed(
            "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units");
    }
    const fs::path root = RovizeRudV3Assets::ensure(variant_, directory_);
    RovizeRudVocab vocabulary = RovizeRudVocab::load(root / "vocab.json");
    const std::string voice = defaultVoice(variant_);
    // The default voice is loaded before anything is stored, so its failure leaves the slots
    // unfilled; the legacy load stores its models first.
    auto pack = std::make_shared<const RovizeRudVoicePack>(
        RovizeRudVoicePack::load(RovizeRudV3Assets::ensureVoice(voice, variant_, root)));
    auto pipeline =
        std::make_shared<RovizeRudV3Pipeline>(root / "base", root / "fast", root / "decoder");
    executor_.isolated([&] {
        // Checked inside the isolation: cleanup() cancels and empties in one isolated step, so
        // this load either stores first and is then emptied, or sees the cancellation here and
        // stores nothing.
        concurrency::checkCancellation();
        slots_.keep(std::string(v3PipelineSlot), std::move(pipeline));
        slots_.keep(std::string(vocabularySlot),
                    std::make_shared<const RovizeRudVocab>(std::move(vocabulary)));
        slots_.keepBucket(voice, std::move(pack));
        slots_.setFolder(root);
    });
}

void RovizeRudModelStore::loadLegacy() {
    const ModelBundle bundle = RovizeRudResourceDownloader::bundle(variant_, directory_);
    decltype(slots_)::Parts parts;
    const fs::path repo = bundle.loadWithRecovery(
        ModelBundle::Recovery{.runFetch =
                                  [&](const auto& fetch) {
                                      // The repair goes first, and an error from it keeps fetch()
                                      // from running.
                                      RovizeRudResourceDownloader::repairCache(variant_,
                                                                               directory_);
                                      fetch();
                                  }},
        [&](const fs::path& folder) {
            logger_.info("Loading 7 RovizeRud CoreML models from " + folder.string() + "...");
            const auto start = platform::time::now();
            // Filled locally and moved to the outer parts only once the stages and the vocabulary
            // are all there, so an attempt that fails halfway leaves nothing in them.
            decltype(slots_)::Parts loaded;
            for (const RovizeRudStage stage : allRovizeRudStages) {
                const std::string name = bundleName(stage);
                platform::ml::MLModelConfiguration configuration;
                configuration.computeUnits = computeUnits_.units(stage);
                configuration.allowLowPrecisionAccumulationOnGPU = true;
                const auto opened = platform::time::now();
                loaded.put(name, bundle.loadModelFile(name, folder, configuration));
                logger_.info("  loaded " + name + " in " +
                             formatted("%.0f", platform::time::secondsSince(opened) * 1000) +
                             " ms");
            }
            logger_.info("All 7 RovizeRud models loaded in " +
                         formatted("%.2f", platform::time::secondsSince(start)) + "s");
            auto vocabulary =
                std::make_shared<const RovizeRudVocab>(RovizeRudVocab::load(folder / "vocab.json"));
            logger_.info("Loaded vocab (" + std::to_string(vocabulary->map().size()) + " entries)");
            loaded.put(std::string(vocabularySlot), std::move(vocabulary));
            parts = std::move(loaded);
            return folder;
        });
    executor_.isolated([&] {
        concurrency::checkCancellation();
        slots_.keepAll(std::move(parts));
        // Must precede the voice pack call, which throws when no folder is set and the voice is
        // not held yet.
        slots_.setFolder(repo);
        // Its failure fails the load, yet the store stays loaded without that voice.
        voicePackIsolated(defaultVoice(variant_));
    });
}

RovizeRudSynthesisResult RovizeRudModelStore::synthesizeV3(std::span<const std::int32_t> inputIds,
                                                           std::span<const float> styleS,
                                                           std::span<const float> styleTimbre,
                                                           float speed) {
    return executor_.isolated([&] {
        const auto pipeline = slots_.require<RovizeRudV3Pipeline>(std::string(v3PipelineSlot), [] {
            return RovizeRudError::modelNotLoaded(std::string(v3PipelineSlot));
        });
        // The pipeline takes one vector with the timbre part first: two timbre values and three
        // style values make five, with the style part starting at index 2.
        std::vector<float> style;
        style.reserve(styleTimbre.size() + styleS.size());
        style.insert(style.end(), styleTimbre.begin(), styleTimbre.end());
        style.insert(style.end(), styleS.begin(), styleS.end());
        // Runs without giving up the isolation, so the store's other isolated calls wait until the
        // synthesis is done.
        RovizeRudV3Pipeline::Result run = pipeline->synthesize(inputIds, style, speed);

        RovizeRudSynthesisResult result;
        result.samples = std::move(run.samples);
        result.sampleRate = v3SampleRate;
        result.encoderTokens = static_cast<int>(inputIds.size());
        result.acousticFrames = run.acousticFrames;
        // Copied, because the span does not own the ids and the result may outlive the caller's
        // buffer.
        result.inputIds.assign(inputIds.begin(), inputIds.end());
        result.predictedDurations = std::move(run.predictedDurations);
        result.usedFastVocoder = run.usedFastVocoder;
        result.timings = foldV3Timings(run.stageMilliseconds);
        return result;
    });
}

// Maps the pipeline's stage names onto the fixed timing fields; a name missing from the map reads
// as 0.
RovizeRudStageTimings RovizeRudModelStore::foldV3Timings(
    const std::map<std::string, double>& milliseconds) {
    RovizeRudStageTimings timings;
    // Adds the plain entry to its suffixed parts: "Albert" at 5 and "Albert_x" at 2 give 7.
    // "PostAlbert" does not start with the prefix and stays out.
    timings.albert = entry(milliseconds, "Albert") + sumWithPrefix(milliseconds, "Albert_");
    timings.postAlbert = entry(milliseconds, "PostAlbert");
    timings.alignment = entry(milliseconds, "Alignment");
    timings.prosody = entry(milliseconds, "Prosody");
    timings.noise = entry(milliseconds, "Noise");
    timings.vocoder = entry(milliseconds, "Vocoder");
    timings.tail = entry(milliseconds, "Tail");
    timings.nativeSource = entry(milliseconds, "NativeSource");
    timings.decoder = sumWithPrefix(milliseconds, "Decoder_");
    timings.generator = entry(milliseconds, "SourceGenerator");
    return timings;
}

std::shared_ptr<MLModel> RovizeRudModelStore::model(RovizeRudStage stage) {
    return executor_.isolated([&] {
        const std::string name = bundleName(stage);
        // A v3 load fills no stage slot, so stage models come from a legacy store only.
        return slots_.require<MLModel>(name, [&] { return RovizeRudError::modelNotLoaded(name); });
    });
}

RovizeRudVocab RovizeRudModelStore::vocabulary() {
    return executor_.isolated([&] {
        // Returned as a copy, so a later cleanup() does not take the vocabulary away from the
        // caller.
        return *slots_.require<const RovizeRudVocab>(std::string(vocabularySlot), [] {
            return RovizeRudError::modelNotLoaded(std::string(vocabularySlot));
        });
    });
}

std::shared_ptr<const RovizeRudVoicePack> RovizeRudModelStore::voicePack(const std::string& name) {
    return executor_.isolated([&] { return voicePackIsolated(name); });
}

// Must be called inside the isolation, which it gives up while the file is fetched and parsed.
std::shared_ptr<const RovizeRudVoicePack> RovizeRudModelStore::voicePackIsolated(
    const std::string& name) {
    if (auto found = slots_.findBucket(name)) {
        return *std::move(found);
    }
    if (!slots_.folder()) {
        throw RovizeRudError::modelNotLoaded("voice pack (repo not initialized)");
    }
    // A copy, because cleanup() may forget the stored folder while the isolation is given up
    // below.
    const fs::path repo = *slots_.folder();
    // Two callers asking for the same missing voice at once can both get here and load it; each
    // returns the pack it loaded itself.
    auto pack = executor_.suspendIsolation([&] {
        const fs::path file =
            version_ == RovizeRudVersion::v3
                ? RovizeRudV3Assets::ensureVoice(name, variant_, repo)
                : RovizeRudResourceDownloader::ensureVoicePack(name, repo, variant_);
        return std::make_shared<const RovizeRudVoicePack>(RovizeRudVoicePack::load(file));
    });
    // Reached only after a successful load, so a voice that failed is tried again on the next
    // request.
    slots_.keepBucket(name, pack);
    logger_.info("Loaded voice pack '" + name + "'");
    return pack;
}

MandarinG2P RovizeRudModelStore::mandarinG2PPipeline() {
    return executor_.isolated([&] { return frontEnds_.mandarin(slots_.folder()); });
}

std::shared_ptr<JapaneseG2P> RovizeRudModelStore::japaneseG2PPipeline() {
    return executor_.isolated([&] { return frontEnds_.japanese(slots_.folder()); });
}

std::shared_ptr<FrenchG2P> RovizeRudModelStore::frenchG2PPipeline() {
    // This call and the Spanish one pass no repository folder, unlike the Mandarin and Japanese
    // ones.
    return executor_.isolated([&] { return frontEnds_.french(); });
}

std::shared_ptr<const RovizeRudLexicon> RovizeRudModelStore::spanishLexicon() {
    return executor_.isolated([&] { return frontEnds_.spanishLexicon(); });
}

void RovizeRudModelStore::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
    executor_.isolated([&] { frontEnds_.setMandarinCustomLexicon(std::move(lexicon)); });
}

void RovizeRudModelStore::cleanup() {
    executor_.isolated([&] {
        // Only asks the load to stop and does not wait for it; the task stays in loadingTask_
        // until its starter clears it, which loadIfNeeded allows for.
        if (loadingTask_) {
            loadingTask_->cancel();
        }
        // Callers that already hold a model or voice keep it through their own shared pointer.
        slots_.unload();
        slots_.forgetFolder();
        frontEnds_.reset();
    });
}

}  // namespace sonavex
