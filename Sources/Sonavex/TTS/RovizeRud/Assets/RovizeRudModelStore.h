#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudFrontEnds.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageModels.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudComputeUnits.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pipeline.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudVersion.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// Everything one Kokoro synthesizer of one variant loads from disk: the seven legacy stage
// models (each on its stage's compute units) or the v3 pipeline, the phoneme vocabulary and the
// voice packs asked for so far. It fetches through the resource downloader (legacy: its model
// bundle, loaded through the hub's recovery, so a stage bundle in place whose content no runtime
// reads has the folder fetched again once) or the v3 asset fetcher and never writes a file
// itself.
//
// An actor: calls run one at a time and give the store up while they download or wait for the
// load. Concurrent loads share one load task; a failed load is not remembered.
class RovizeRudModelStore : public RovizeRudStageModels {
  public:
    // No file access. Without `directory` the default models folder is used.
    RovizeRudModelStore(std::optional<std::filesystem::path> directory,
                        RovizeRudComputeUnits computeUnits, RovizeRudVariant variant,
                        RovizeRudVersion version);
    // Cancels a load in flight and waits for it to end.
    ~RovizeRudModelStore() override;
    RovizeRudModelStore(const RovizeRudModelStore&) = delete;
    RovizeRudModelStore& operator=(const RovizeRudModelStore&) = delete;

    RovizeRudVersion version() const { return version_; }
    RovizeRudVariant variant() const { return variant_; }
    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    // Returns at once when loaded; joins the load in flight; otherwise starts one and waits.
    // Legacy: the repository from the downloader, each stage bundle tested for existence
    // (modelNotLoaded with its bundle name) and opened, "vocab.json", then the default voice,
    // whose failure is thrown but leaves the store loaded. v3: the operating system (15 on),
    // the variant, compute units equal to defaultUnits() or aneTailGpu (inputProcessingFailed),
    // the assets, "vocab.json", the default voice and the pipeline, nothing stored unless all
    // succeed. A load cancelled by cleanup() stores nothing and fails its starter with
    // CancellationError; a caller that joined it starts a fresh load instead.
    void loadIfNeeded();

    bool isLoaded();

    // One chunk through the v3 pipeline: the style is the timbre half followed by the style
    // half; the stage times are folded into the result's timings. modelNotLoaded("ANE-v3")
    // without a pipeline; the pipeline's errors unchanged. Holds the store while it runs.
    RovizeRudSynthesisResult synthesizeV3(std::span<const std::int32_t> inputIds,
                                          std::span<const float> styleS,
                                          std::span<const float> styleTimbre, float speed);

    // The loaded stage model; modelNotLoaded with its bundle name otherwise.
    std::shared_ptr<platform::ml::MLModel> model(RovizeRudStage stage) override;
    // The vocabulary; modelNotLoaded("vocab.json") before a load.
    RovizeRudVocab vocabulary();
    // The pack of a voice, fetched and kept on first request (two first requests may both
    // fetch; the later one is kept). modelNotLoaded("voice pack (repo not initialized)")
    // before a load; the fetcher's and the pack's errors unchanged.
    std::shared_ptr<const RovizeRudVoicePack> voicePack(const std::string& name);

    // The language front ends, built on first request and kept until cleanup()
    // (RovizeRudFrontEnds.h says what each needs and throws). The Mandarin one needs a load to
    // have run; the Japanese one derives its folder without loading; the French and Spanish
    // lexicons come from the default models folder, whatever folder the store was given.
    MandarinG2P mandarinG2PPipeline();
    std::shared_ptr<JapaneseG2P> japaneseG2PPipeline();
    std::shared_ptr<FrenchG2P> frenchG2PPipeline();
    std::shared_ptr<const RovizeRudLexicon> spanishLexicon();
    // The user's Mandarin readings: applied to the kept Mandarin front end at once and to every
    // one built later; cleanup() keeps them.
    void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);

    // Cancels a load in flight and drops everything loaded, the front ends and the Spanish
    // lexicon's back-off included (not the user's Mandarin lexicon); the next loadIfNeeded()
    // loads again.
    void cleanup();

    // Whether the running operating system can run the v3 pipeline: macOS 15 on, and every
    // release of any other system.
    static bool operatingSystemSupportsV3();

    // The v3 stage-time map (milliseconds by model key) as the result's timings: "Albert" and
    // every "Albert_…" into albert, every "Decoder_…" into decoder, "SourceGenerator" into
    // generator, the other fields by their own key; absent keys give 0.
    static RovizeRudStageTimings foldV3Timings(const std::map<std::string, double>& milliseconds);

  private:
    using LoadTask = platform::concurrency::Task<void>;

    bool isLoadedIsolated() const;
    void loadModels();
    void loadV3();
    void loadLegacy();
    std::shared_ptr<const RovizeRudVoicePack> voicePackIsolated(const std::string& name);
    // Waits for `task` with the store given up.
    void waitFor(const LoadTask& task);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    const RovizeRudVersion version_;
    std::shared_ptr<LoadTask> loadingTask_;
    // Named as their absence is reported: the stage bundles and "vocab.json" (legacy), or
    // "ANE-v3" and "vocab.json"; the voice packs kept by name; the folder they came from.
    ModelStoreSlots<std::string, std::string, std::shared_ptr<const RovizeRudVoicePack>> slots_;
    const std::optional<std::filesystem::path> directory_;
    const RovizeRudComputeUnits computeUnits_;
    const RovizeRudVariant variant_;
    RovizeRudFrontEnds frontEnds_;
};

}  // namespace sonavex
