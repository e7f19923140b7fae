/*
 * Turns streamed samples into padded feature chunks by way of a cache of mel frames. Appended
 * audio only enters the mel position; frames are computed when a caller asks for a chunk or asks
 * whether one exists. Both questions go through readyWindow, so they agree on the same window.
 * Cutting a chunk then moves the next core forward and drops the cached frames that later windows
 * no longer read.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingFrontend.h"

#include <algorithm>

namespace sonavex {

namespace {

using namespace Nemotron3Shapes;

}  // namespace

// The planner reads config_, not the moved-from parameter, which relies on config_ being declared
// before planner_ in the class.
Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(Nemotron3Config config)
    : config_(std::move(config)),
      planner_(std::int64_t{config_.chunkLen} * subsampling,
               std::int64_t{config_.chunkLeftContext} * subsampling,
               std::int64_t{config_.chunkRightContext} * subsampling),
      mel_({}, StreamingLogMel::Readiness::transformFrame) {
    reset();
}

void Nemotron3StreamingFrontend::reset() {
    mel_.reset(position_.mel);
    position_.melCache.clear();
    position_.melCacheStart = 0;
    position_.nextCoreMel = 0;
}

void Nemotron3StreamingFrontend::appendAudio(std::span<const float> samples) {
    mel_.accept(position_.mel, samples);
}

void Nemotron3StreamingFrontend::computeMel(Position& position, bool final) {
    if (final) {
        // Must come before takeReady so the closing frames are taken too. A final hasChunk
        // followed by a final nextChunk reaches this twice on the same position.
        mel_.finish(position.mel);
    }
    mel_.takeReady(position.mel, position.melCache);
}

std::optional<ContextWindowPlanner::Window> Nemotron3StreamingFrontend::readyWindow(
    Position& position, bool final) {
    computeMel(position, final);
    const auto window = planner_.window(position.nextCoreMel, position.mel.framesTaken);
    if (window &&
        (final || (planner_.hasWholeCore(*window) && planner_.hasWholeRightContext(*window)))) {
        return window;
    }
    return std::nullopt;
}

bool Nemotron3StreamingFrontend::hasChunk(Position& position, bool final) {
    return readyWindow(position, final).has_value();
}

std::optional<Nemotron3Chunk> Nemotron3StreamingFrontend::nextChunk(bool final) {
    Nemotron3Chunk chunk;
    if (!nextChunk(position_, final, chunk)) {
        return std::nullopt;
    }
    return chunk;
}

bool Nemotron3StreamingFrontend::nextChunk(Position& p, bool final, Nemotron3Chunk& chunk) {
    const auto ready = readyWindow(p, final);
    if (!ready) {
        return false;
    }
    const auto& window = *ready;
    chunk.leftOffset = window.leftContext();
    chunk.rightOffset = window.rightContext();
    chunk.length = window.length();
    chunk.features.assign(
        static_cast<std::size_t>(std::max(config_.chunkMelFrames(), chunk.length) * bands), 0.0f);
    // Window positions count from the stream's start, so the cache's own start is subtracted:
    // first 104 with melCacheStart 96 begins 8 rows in.
    const auto from = p.melCache.begin() + (window.first - p.melCacheStart) * bands;
    std::copy(from, from + chunk.length * bands, chunk.features.begin());

    p.nextCoreMel = window.coreEnd;
    const std::int64_t keep = planner_.keepFrom(window.coreEnd);
    if (keep > p.melCacheStart) {
        p.melCache.erase(p.melCache.begin(), p.melCache.begin() + (keep - p.melCacheStart) * bands);
        p.melCacheStart = keep;
    }
    return true;
}

}  // namespace sonavex
