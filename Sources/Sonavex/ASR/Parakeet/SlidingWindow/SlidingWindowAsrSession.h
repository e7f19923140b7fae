#pragma once

#include <map>
#include <memory>
#include <optional>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioSource.h"

namespace sonavex {

// Serves several audio sources at once: one set of batch models (v3, int8) is loaded once and
// shared by the sliding-window recognizers, at most one per source, each with its own batch
// recognizer over those models; beside them each source may have one streaming engine of any
// variant, which loads its own models. Asking again for a source's stream or engine returns the
// one it has (with a warning) and ignores the new arguments.
//
// An actor: its calls run one at a time, and a creation keeps the session until it has stored
// (or failed to make) its recognizer, so two creations for one source never both build one.
// Failures of downloading, loading or starting pass to the caller and store nothing.
class SlidingWindowAsrSession {
  public:
    using StreamMap = std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>>;
    using EngineMap = std::map<AudioSource, std::shared_ptr<StreamingAsrManager>>;

    SlidingWindowAsrSession();
    SlidingWindowAsrSession(const SlidingWindowAsrSession&) = delete;
    SlidingWindowAsrSession& operator=(const SlidingWindowAsrSession&) = delete;

    // Fetches the batch models into the default model folder when missing and loads them,
    // unless they are loaded already.
    void loadModels();
    bool modelsLoaded();

    // The source's sliding-window recognizer: a new one over the shared models (loaded first
    // when needed), started for the source, or the existing one.
    std::shared_ptr<SlidingWindowAsrManager> createStream(AudioSource source,
                                                          SlidingWindowAsrConfig config = {});
    std::shared_ptr<SlidingWindowAsrManager> getStream(AudioSource source);
    // Forgets the source's recognizer without stopping it.
    void removeStream(AudioSource source);
    StreamMap activeStreams();

    // The source's streaming engine: a new, loaded recognizer of the variant, or the existing
    // one.
    std::shared_ptr<StreamingAsrManager> createEngine(StreamingModelVariant variant,
                                                      AudioSource source);
    std::shared_ptr<StreamingAsrManager> getEngine(AudioSource source);
    // Forgets the source's engine without resetting it.
    void removeEngine(AudioSource source);

    // Cancels every stream, resets every engine (ignoring their errors), forgets both and drops
    // the shared models; a later stream loads them again. Never fails.
    void cleanup();

  private:
    void loadModelsLocked();

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"SlidingWindowSession"};
    std::optional<AsrModels> loadedModels_;
    StreamMap streams_;
    EngineMap engines_;
};

}  // namespace sonavex
