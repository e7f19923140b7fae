/*
 * Runs each public method's work as one closure inside executor_, which guards streams_, engines_
 * and loadedModels_. Creating a stream looks in streams_, fills loadedModels_ when it is empty,
 * hands the bundle to a new manager, starts it and only then stores it. Creating an engine follows
 * the same pattern with engines_ but does not touch loadedModels_. Lookups hand out shared
 * pointers, so a recognizer outlives its removal or a cleanup for as long as a caller holds it.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrSession.h"

#include <exception>
#include <string>

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"

namespace sonavex {

namespace {

std::string named(AudioSource source) {
    return std::string(toString(source));
}

}  // namespace

// Loads nothing yet; the models come with loadModels or the first createStream.
SlidingWindowAsrSession::SlidingWindowAsrSession() {
    logger_.info("Created new SlidingWindowAsrSession");
}

void SlidingWindowAsrSession::loadModels() {
    executor_.isolated([&] { loadModelsLocked(); });
}

// Must run inside executor_. createStream calls it from its own closure, which is why the body is
// separate from loadModels.
void SlidingWindowAsrSession::loadModelsLocked() {
    if (loadedModels_) {
        logger_.info("Models already loaded, skipping initialization");
        return;
    }
    logger_.info("Loading ASR models for session...");
    // The download and the load below must name the same version and precision, since the folder
    // from one feeds the other. loadedModels_ is assigned only after both succeed, so a throw
    // leaves it empty and the next call tries again.
    const auto folder = AsrModels::download(std::nullopt, false, AsrModelVersion::v3,
                                            ParakeetEncoderPrecision::int8, {});
    loadedModels_ = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3,
                                    ParakeetEncoderPrecision::int8, std::nullopt, {});
    logger_.info("ASR models loaded successfully");
}

bool SlidingWindowAsrSession::modelsLoaded() {
    return executor_.isolated([&] { return loadedModels_.has_value(); });
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::createStream(
    AudioSource source, SlidingWindowAsrConfig config) {
    return executor_.isolated([&] {
        // Looked up before any model work, so a repeated request neither waits for a download nor
        // starts a second manager.
        if (const auto existing = streams_.find(source); existing != streams_.end()) {
            logger_.warning("Stream already exists for source: " + named(source) +
                            ". Returning existing stream.");
            return existing->second;
        }
        if (!loadedModels_) {
            loadModelsLocked();
        }
        if (!loadedModels_) {
            throw SlidingWindowAsrError::modelsNotLoaded();
        }
        logger_.info("Creating new stream for source: " + named(source));
        auto manager = SlidingWindowAsrManager::make(std::move(config));
        // The manager gets its models before it starts, and enters the map last. If either step
        // throws, the map is unchanged and the source can be tried again.
        manager->loadModels(*loadedModels_);
        manager->startStreaming(source);
        streams_.emplace(source, manager);
        return manager;
    });
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::getStream(AudioSource source) {
    return executor_.isolated([&]() -> std::shared_ptr<SlidingWindowAsrManager> {
        const auto found = streams_.find(source);
        return found == streams_.end() ? nullptr : found->second;
    });
}

void SlidingWindowAsrSession::removeStream(AudioSource source) {
    executor_.isolated([&] {
        // An unknown source is no error: erase answers 0 and nothing is logged.
        if (streams_.erase(source) > 0) {
            logger_.info("Removed stream for source: " + named(source));
        }
    });
}

SlidingWindowAsrSession::StreamMap SlidingWindowAsrSession::activeStreams() {
    // The closure returns the map by value, so the caller gets a snapshot that later creations and
    // removals do not change.
    return executor_.isolated([&] { return streams_; });
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::createEngine(
    StreamingModelVariant variant, AudioSource source) {
    return executor_.isolated([&] {
        if (const auto existing = engines_.find(source); existing != engines_.end()) {
            logger_.warning("Engine already exists for source: " + named(source) +
                            ". Returning existing engine.");
            return existing->second;
        }
        logger_.info("Creating " + std::string(displayName(variant)) +
                     " engine for source: " + named(source));
        auto engine = createManager(variant);
        // Runs before the engine is stored, so getEngine cannot find one whose loading failed.
        engine->loadModels();
        engines_.emplace(source, engine);
        return engine;
    });
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::getEngine(AudioSource source) {
    return executor_.isolated([&]() -> std::shared_ptr<StreamingAsrManager> {
        const auto found = engines_.find(source);
        return found == engines_.end() ? nullptr : found->second;
    });
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
    executor_.isolated([&] {
        if (engines_.erase(source) > 0) {
            logger_.info("Removed engine for source: " + named(source));
        }
    });
}

void SlidingWindowAsrSession::cleanup() {
    executor_.isolated([&] {
        logger_.info("Cleaning up SlidingWindowAsrSession...");
        // The streams are cancelled before the maps are cleared, because the map holds the
        // session's only pointers to them.
        for (const auto& [source, stream] : streams_) {
            stream->cancel();
            logger_.info("Cancelled stream for source: " + named(source));
        }
        for (const auto& [source, engine] : engines_) {
            // Caught per engine, so that one failed reset does not keep the engines after it from
            // being reset.
            try {
                engine->reset();
            } catch (const std::exception&) {
                // A failed reset still leaves the engine behind; it is forgotten below.
            }
            logger_.info("Reset engine for source: " + named(source));
        }
        streams_.clear();
        engines_.clear();
        loadedModels_.reset();
        logger_.info("SlidingWindowAsrSession cleanup complete");
    });
}

}  // namespace sonavex
