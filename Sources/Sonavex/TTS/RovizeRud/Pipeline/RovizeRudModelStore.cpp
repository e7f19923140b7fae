/*
 * Loads the Kokoro models of one variant, as the v3 pipeline or as seven separate stage models,
 * and hands them out with the vocabulary, the voice packs and the language front ends. The
 * changing state is touched with the executor held. Model loading runs on a shared task's thread,
 * which builds its results in locals and enters the executor to store them. Stage models,
 * vocabulary and voice packs need a finished loadIfNeeded() first and throw modelNotLoaded
 * otherwise. cleanup() returns the store to the unloaded state, from which it can be loaded again.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudModelStore.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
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

// Text beyond 31 characters is cut, still terminated. "%.0f" turns 412.6 into "413".
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A model that did not run has no entry and counts as 0 ms.
double entry(const std::map<std::string, double>& milliseconds, const std::string& key) {
    const auto found = milliseconds.find(key);
    return found == milliseconds.end() ? 0 : found->second;
}

// The map is sorted, so the keys sharing a prefix lie side by side: lower_bound finds the first
// and the loop stops at the first key without it. For "Decoder_", the keys "Albert" 9, "Decoder_a"
// 3, "Decoder_b" 4 and "Noise" 2 give 7.
double sumWithPrefix(const std::map<std::string, double>& milliseconds, std::string_view prefix) {
    double sum = 0;
    for (auto it = milliseconds.lower_bound(std::string(prefix));
         it != milliseconds.end() && it->first.starts_with(prefix); ++it) {
        sum += it->second;
    }
    return sum;
}

}  // namespace

// The front ends take the executor by reference and are built from the members, since the
// `directory` parameter has been moved from by then. Members are initialised in declaration order,
// so frontEnds_ must stay declared after the ones it is given.
RovizeRudModelStore::RovizeRudModelStore(std::optional<fs::path> directory,
                                         RovizeRudComputeUnits computeUnits,
                                         RovizeRudVariant variant, RovizeRudVersion version)
    : logger_("RovizeRudModelStore"),
      version_(version),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      frontEnds_(executor_, logger_, variant_, directory_) {}

RovizeRudModelStore::~RovizeRudModelStore() {
    // The load task writes the fields: it must end before any of them is destroyed.
    const std::shared_ptr<LoadTask> task = executor_.isolated([&] { return loadingTask_; });
    // The wait happens after the executor has been released: a load that is about to store its
    // results needs to enter it, and waiting with it held would deadlock.
    if (task) {
        task->cancel();
        try {
            task->value();
        } catch (...) {
            // Its outcome has no caller left.
        }
    }
}

// The version is compared only on macOS, where 14 is refused and 15 accepted; a host with another
// system name passes.
bool RovizeRudModelStore::operatingSystemSupportsV3() {
    return platform::system::hostFacts().operatingSystemName != "macOS" ||
           rovizeRudOperatingSystemMajorVersion() >= v3MinimumMacOSMajorVersion;
}

// Call with the executor held. The vocabulary is needed in both versions; beyond it v3 needs its
// pipeline, and the legacy chain all seven stage models.
bool RovizeRudModelStore::isLoadedIsolated() const {
    if (!vocab_) {
        return false;
    }
    return version_ == RovizeRudVersion::v3 ? v3Pipeline_ != nullptr
                                            : models_.size() == allRovizeRudStages.size();
}

bool RovizeRudModelStore::isLoaded() {
    return executor_.isolated([&] { return isLoadedIsolated(); });
}

// Call with the executor held. It is given up during the wait so that the load can enter to store
// its results; other calls may enter too, so the caller must look at the fields afresh afterwards.
// The load's error is rethrown here.
void RovizeRudModelStore::waitFor(const LoadTask& task) {
    executor_.suspendIsolation([&] { task.value(); });
}

// Concurrent callers share one load: the first starts it, and those arriving meanwhile wait for
// the same task and get its error if it fails.
void RovizeRudModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        // A load that cleanup() cancelled is not this caller's to fail with: once it has ended,
        // the caller loads afresh.
        std::shared_ptr<LoadTask> cancelledLoad;
        while (!isLoadedIsolated()) {
            // The second test keeps this caller from joining the same cancelled load again:
            // loadingTask_ may still point to it until the caller that started it has run
            // `release`.
            if (loadingTask_ && loadingTask_ != cancelledLoad) {
                const std::shared_ptr<LoadTask> joined = loadingTask_;
                try {
                    waitFor(*joined);
                    return;
                } catch (...) {
                    // A load that failed by itself fails for everyone who joined it; only a
                    // cancelled one sends the joiner round the loop again.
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
            loadingTask_ = started;
            const auto release = [&] {
                // While this caller waited, another may have put a newer load in place, which must
                // not be forgotten here. Clearing after a failure as well lets a later call start
                // a new load.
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
    // The system, variant and compute unit checks come before the assets are fetched, so a refused
    // configuration downloads nothing.
    RovizeRudV3Assets::validateVariant(variant_);
    // The setting is only checked: the pipeline below is built from its three folders and never
    // receives it.
    if (computeUnits_ != RovizeRudComputeUnits::defaultUnits() &&
        computeUnits_ != RovizeRudComputeUnits::aneTailGpu) {
        throw RovizeRudError::inputProcessingFailed(
            "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units");
    }
    const fs::path root = RovizeRudV3Assets::ensure(variant_, directory_);
    RovizeRudVocab vocabulary = RovizeRudVocab::load(root / "vocab.json");
    const std::string voice = defaultVoice(variant_);
    // The default voice is fetched before anything is stored, so its failure leaves no v3 pipeline
    // or vocabulary behind.
    auto pack = std::make_shared<const RovizeRudVoicePack>(
        RovizeRudVoicePack::load(RovizeRudV3Assets::ensureVoice(voice, variant_, root)));
    auto pipeline =
        std::make_unique<RovizeRudV3Pipeline>(root / "base", root / "fast", root / "decoder");
    executor_.isolated([&] {
        // cleanup() cancels with the same executor held. Either its cancellation is seen here and
        // nothing is stored, or cleanup() runs after this block and clears what was stored.
        concurrency::checkCancellation();
        v3Pipeline_ = std::move(pipeline);
        vocab_ = std::move(vocabulary);
        voicePacks_[voice] = std::move(pack);
        repoDirectory_ = root;
    });
}

// Opens the stage models one after another without holding the executor, so other calls can enter
// during this long step. The models are stored together, never a part of them.
void RovizeRudModelStore::loadLegacy() {
    const fs::path repo = RovizeRudResourceDownloader::ensureModels(variant_, directory_);
    logger_.info("Loading 7 RovizeRud CoreML models from " + repo.string() + "...");
    const auto start = platform::time::now();
    std::map<RovizeRudStage, std::shared_ptr<MLModel>> loaded;
    for (const RovizeRudStage stage : allRovizeRudStages) {
        const std::string name = bundleName(stage);
        const fs::path url = repo / name;
        if (!platform::files::fileExists(url)) {
            throw RovizeRudError::modelNotLoaded(name);
        }
        platform::ml::MLModelConfiguration configuration;
        // Compute units are looked up for each stage, so one setting can place the stages on
        // different hardware.
        configuration.computeUnits = computeUnits_.units(stage);
        configuration.allowLowPrecisionAccumulationOnGPU = true;
        const auto opened = platform::time::now();
        loaded[stage] = MLModel::load(url, configuration);
        logger_.info("  loaded " + name + " in " +
                     formatted("%.0f", platform::time::secondsSince(opened) * 1000) + " ms");
    }
    logger_.info("All 7 RovizeRud models loaded in " +
                 formatted("%.2f", platform::time::secondsSince(start)) + "s");
    RovizeRudVocab vocabulary = RovizeRudVocab::load(repo / "vocab.json");
    logger_.info("Loaded vocab (" + std::to_string(vocabulary.map().size()) + " entries)");
    executor_.isolated([&] {
        concurrency::checkCancellation();
        models_ = std::move(loaded);
        vocab_ = std::move(vocabulary);
        // Must be set before the voice pack is requested, which throws modelNotLoaded without a
        // repository folder.
        repoDirectory_ = repo;
        // Its failure fails the load, yet the store stays loaded without that voice.
        voicePackIsolated(defaultVoice(variant_));
    });
}

RovizeRudSynthesisResult RovizeRudModelStore::synthesizeV3(std::span<const std::int32_t> inputIds,
                                                           std::span<const float> styleS,
                                                           std::span<const float> styleTimbre,
                                                           float speed) {
    // The executor is held for the whole synthesis, so cleanup() cannot drop the pipeline midway,
    // and other calls to the store wait until it ends.
    return executor_.isolated([&] {
        if (!v3Pipeline_) {
            throw RovizeRudError::modelNotLoaded("ANE-v3");
        }
        // The pipeline takes one style vector with the timbre half first, the reverse of the
        // parameter order: with 128 values each, timbre fills 0 to 127 and style_s 128 to 255.
        std::vector<float> style;
        style.reserve(styleTimbre.size() + styleS.size());
        style.insert(style.end(), styleTimbre.begin(), styleTimbre.end());
        style.insert(style.end(), styleS.begin(), styleS.end());
        RovizeRudV3Pipeline::Result run = v3Pipeline_->synthesize(inputIds, style, speed);

        RovizeRudSynthesisResult result;
        result.samples = std::move(run.samples);
        result.sampleRate = v3SampleRate;
        result.encoderTokens = static_cast<int>(inputIds.size());
        result.acousticFrames = run.acousticFrames;
        result.inputIds.assign(inputIds.begin(), inputIds.end());
        result.predictedDurations = std::move(run.predictedDurations);
        result.usedFastVocoder = run.usedFastVocoder;
        result.timings = foldV3Timings(run.stageMilliseconds);
        return result;
    });
}

RovizeRudStageTimings RovizeRudModelStore::foldV3Timings(
    const std::map<std::string, double>& milliseconds) {
    RovizeRudStageTimings timings;
    // The underscore keeps the plain "Albert" key out of the prefix sum, so it is not counted
    // twice. "Albert" 2 and "Albert_x" 5 give 7.
    timings.albert = entry(milliseconds, "Albert") + sumWithPrefix(milliseconds, "Albert_");
    timings.postAlbert = entry(milliseconds, "PostAlbert");
    timings.alignment = entry(milliseconds, "Alignment");
    timings.prosody = entry(milliseconds, "Prosody");
    timings.noise = entry(milliseconds, "Noise");
    timings.vocoder = entry(milliseconds, "Vocoder");
    timings.tail = entry(milliseconds, "Tail");
    timings.nativeSource = entry(milliseconds, "NativeSource");
    // Only suffixed decoder keys are counted. Keys that match no line of this function are left
    // out of the timings.
    timings.decoder = sumWithPrefix(milliseconds, "Decoder_");
    timings.generator = entry(milliseconds, "SourceGenerator");
    return timings;
}

// The shared pointer keeps the model alive for a caller in mid-run even if cleanup() clears the
// map. A v3 load leaves this map empty, so there the call throws.
std::shared_ptr<MLModel> RovizeRudModelStore::model(RovizeRudStage stage) {
    return executor_.isolated([&] {
        const auto found = models_.find(stage);
        if (found == models_.end()) {
            throw RovizeRudError::modelNotLoaded(bundleName(stage));
        }
        return found->second;
    });
}

// Returns a copy, which stays usable after cleanup().
RovizeRudVocab RovizeRudModelStore::vocabulary() {
    return executor_.isolated([&] {
        if (!vocab_) {
            throw RovizeRudError::modelNotLoaded("vocab.json");
        }
        return *vocab_;
    });
}

std::shared_ptr<const RovizeRudVoicePack> RovizeRudModelStore::voicePack(const std::string& name) {
    return executor_.isolated([&] { return voicePackIsolated(name); });
}

// Call with the executor held; it is given up while a pack not yet kept is fetched and read.
std::shared_ptr<const RovizeRudVoicePack> RovizeRudModelStore::voicePackIsolated(
    const std::string& name) {
    if (const auto found = voicePacks_.find(name); found != voicePacks_.end()) {
        return found->second;
    }
    if (!repoDirectory_) {
        throw RovizeRudError::modelNotLoaded("voice pack (repo not initialized)");
    }
    // Copied because cleanup() may reset the field while the executor is given up below.
    const fs::path repo = *repoDirectory_;
    auto pack = executor_.suspendIsolation([&] {
        const fs::path file =
            version_ == RovizeRudVersion::v3
                ? RovizeRudV3Assets::ensureVoice(name, variant_, repo)
                : RovizeRudResourceDownloader::ensureVoicePack(name, repo, variant_);
        return std::make_shared<const RovizeRudVoicePack>(RovizeRudVoicePack::load(file));
    });
    // Two first requests for one voice may both load it. The later one replaces the kept pack, and
    // the earlier caller's pack stays valid through its own pointer.
    voicePacks_[name] = pack;
    logger_.info("Loaded voice pack '" + name + "'");
    return pack;
}

MandarinG2P RovizeRudModelStore::mandarinG2PPipeline() {
    return executor_.isolated([&] { return frontEnds_.mandarin(repoDirectory_); });
}

std::shared_ptr<JapaneseG2P> RovizeRudModelStore::japaneseG2PPipeline() {
    return executor_.isolated([&] { return frontEnds_.japanese(repoDirectory_); });
}

std::shared_ptr<FrenchG2P> RovizeRudModelStore::frenchG2PPipeline() {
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
        if (loadingTask_) {
            // Only asks the load to stop, without waiting for it. The field is left set: the
            // caller that started the load clears it once the load has ended.
            loadingTask_->cancel();
        }
        v3Pipeline_.reset();
        vocab_.reset();
        repoDirectory_.reset();
        models_.clear();
        voicePacks_.clear();
        frontEnds_.reset();
    });
}

}  // namespace sonavex
