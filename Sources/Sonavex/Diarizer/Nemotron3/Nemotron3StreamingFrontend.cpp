#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingFrontend.h"

#include <algorithm>

namespace sonavex {

namespace {

constexpr std::int64_t hop = 160;
constexpr std::int64_t halfFFT = 256;
constexpr std::int64_t window = 400;
constexpr std::int64_t bands = Nemotron3Config::melFeatures;
constexpr std::int64_t subsampling = Nemotron3Config::subsamplingFactor;

AudioMelSpectrogram::Configuration melSettings() {
    AudioMelSpectrogram::Configuration settings;
    settings.preemph = 0;
    return settings;
}

}  // namespace

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(Nemotron3Config config)
    : config_(std::move(config)), mel_(melSettings()) {}

void Nemotron3StreamingFrontend::reset() {
    position_.audio.clear();
    position_.melCache.clear();
    position_.audioStart = 0;
    position_.samplesReceived = 0;
    position_.melCacheStart = 0;
    position_.melFramesComputed = 0;
    position_.nextCoreMel = 0;
}

void Nemotron3StreamingFrontend::appendAudio(std::span<const float> samples) {
    position_.audio.insert(position_.audio.end(), samples.begin(), samples.end());
    position_.samplesReceived += static_cast<std::int64_t>(samples.size());
}

void Nemotron3StreamingFrontend::computeMel(Position& p, bool final) {
    const std::int64_t n = p.samplesReceived;
    std::int64_t e = 0;
    if (final) {
        e = n >= 1 ? (n + 2 * halfFFT - window) / hop + 1 : 0;
    } else {
        e = n >= halfFFT ? (n - halfFFT) / hop + 1 : 0;
    }
    const std::int64_t f = p.melFramesComputed;
    if (e <= f) {
        return;
    }
    // Frame i spans stream samples 160 i − 256 to 160 i + 255.
    const std::int64_t g = hop * f - halfFFT;
    const std::int64_t l = halfFFT + hop * (e - 1);
    scratch_.assign(static_cast<std::size_t>(l - g), 0.0f);
    const auto sample = [&](std::int64_t t) {
        return p.audio[static_cast<std::size_t>(t - p.audioStart)];
    };
    for (std::int64_t t = std::max<std::int64_t>(g, 0); t < std::min(n, l); ++t) {
        scratch_[static_cast<std::size_t>(t - g)] =
            t == 0 ? sample(0) : sample(t) - preemph * sample(t - 1);
    }
    const auto computed = mel_.computeFlatTransposed(
        scratch_, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded, e - f);
    p.melCache.insert(p.melCache.end(), computed.mel.begin(),
                      computed.mel.begin() + (e - f) * bands);
    p.melFramesComputed = e;

    // Keep one sample before the next frame's span, for its pre-emphasis.
    const std::int64_t k = std::min(n, std::max<std::int64_t>(hop * e - halfFFT - 1, 0));
    if (k > p.audioStart) {
        p.audio.erase(p.audio.begin(), p.audio.begin() + (k - p.audioStart));
        p.audioStart = k;
    }
}

bool Nemotron3StreamingFrontend::hasChunk(Position& position, bool final) {
    computeMel(position, final);
    const std::int64_t h = position.melFramesComputed;
    const std::int64_t s = position.nextCoreMel;
    if (final) {
        return s < h;
    }
    return h >= s + std::int64_t{config_.chunkLen} * subsampling +
                    std::int64_t{config_.chunkRightContext} * subsampling;
}

std::optional<Nemotron3Chunk> Nemotron3StreamingFrontend::nextChunk(Position& p, bool final) {
    if (!hasChunk(p, final)) {
        return std::nullopt;
    }
    const std::int64_t h = p.melFramesComputed;
    const std::int64_t s = p.nextCoreMel;
    const std::int64_t rcMel = std::int64_t{config_.chunkRightContext} * subsampling;
    const std::int64_t lcMel = std::int64_t{config_.chunkLeftContext} * subsampling;
    const std::int64_t end = std::min(s + std::int64_t{config_.chunkLen} * subsampling, h);

    Nemotron3Chunk chunk;
    chunk.rightOffset = std::min(h - end, rcMel);
    chunk.leftOffset = std::min(s, lcMel);
    const std::int64_t first = s - chunk.leftOffset;
    chunk.length = end + chunk.rightOffset - first;
    chunk.features.assign(
        static_cast<std::size_t>(std::max(config_.chunkMelFrames(), chunk.length) * bands), 0.0f);
    const auto from = p.melCache.begin() + (first - p.melCacheStart) * bands;
    std::copy(from, from + chunk.length * bands, chunk.features.begin());

    p.nextCoreMel = end;
    if (end - lcMel > p.melCacheStart) {
        p.melCache.erase(p.melCache.begin(),
                         p.melCache.begin() + (end - lcMel - p.melCacheStart) * bands);
        p.melCacheStart = end - lcMel;
    }
    return chunk;
}

}  // namespace sonavex
