#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"

#include <algorithm>

#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Shared/AudioConverterError.h"

namespace sonavex {

namespace {

const LSEENDMetadata& usable(const LSEENDMetadata& metadata) {
    metadata.validate();
    return metadata;
}

AudioMelSpectrogram::Configuration melConfiguration(const LSEENDMetadata& metadata) {
    AudioMelSpectrogram::Configuration configuration;
    configuration.sampleRate = metadata.sampleRate;
    configuration.nMels = metadata.nMels;
    configuration.nFFT = metadata.nFFT();
    configuration.hopLength = metadata.hopLength;
    configuration.winLength = metadata.winLength;
    configuration.preemph = 0;
    configuration.padTo = 1;
    configuration.logFloor = 1e-10f;
    configuration.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    configuration.windowPeriodic = true;
    return configuration;
}

AudioConverter converterTo(std::int64_t sampleRate) {
    try {
        return AudioConverter(static_cast<double>(sampleRate));
    } catch (const AudioConverterError& error) {
        throw LSEENDError::initializationFailed("The model's sample rate of " +
                                                std::to_string(sampleRate) +
                                                " Hz makes no audio format: " + error.what());
    }
}

// Samples: the chunk's audio, with half a transform of zeros before the stream and the rest of
// the last frame's transform after the chunk.
StreamingChunkQueue audioQueueFor(const LSEENDMetadata& metadata) {
    const std::int64_t fft = metadata.nFFT();
    return {metadata.chunkSize * metadata.subsampling * metadata.hopLength, fft / 2,
            fft / 2 - metadata.hopLength, 1};
}

// Mel frames: one model input per window, with the context on both sides.
StreamingChunkQueue melQueueFor(const LSEENDMetadata& metadata) {
    return {metadata.chunkSize * metadata.subsampling, metadata.contextSize,
            metadata.contextSize - metadata.subsampling + 1, metadata.nMels};
}

}  // namespace

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& metadata,
                                             std::optional<Snapshot> restoringFrom)
    : metadata_(usable(metadata)),
      melSpectrogram_(melConfiguration(metadata)),
      converter_(converterTo(metadata.sampleRate)),
      chunkFrames_(metadata.chunkSize),
      nMels_(metadata.nMels) {
    decoderMaskValues_.assign(static_cast<std::size_t>(metadata.convDelay), 0.0f);
    decoderMaskValues_.insert(decoderMaskValues_.end(), static_cast<std::size_t>(chunkFrames_),
                              1.0f);
    flushSampleCount_ =
        metadata.hopLength * (metadata.contextSize + metadata.convDelay * metadata.subsampling) +
        metadata.nFFT() / 2;
    if (restoringFrom) {
        input_ = std::make_unique<LSEENDInput>(metadata, restoringFrom->state);
        melQueue_ = std::move(restoringFrom->melQueue);
        audioQueue_ = std::move(restoringFrom->audioQueue);
        cmnMean_ = std::move(restoringFrom->cmnMean);
        cmnCount_ = restoringFrom->cmnCount;
        decoderMaskEnd_ = restoringFrom->decoderMaskEnd;
    } else {
        input_ = std::make_unique<LSEENDInput>(metadata);
        melQueue_ = melQueueFor(metadata);
        audioQueue_ = audioQueueFor(metadata);
        cmnMean_.assign(static_cast<std::size_t>(nMels_), 0.0f);
    }
}

std::int64_t LSEENDFeatureProvider::readyChunks() const {
    std::lock_guard guard(lock_);
    return melQueue_.readyChunks();
}

std::optional<std::vector<float>> LSEENDFeatureProvider::resampled(
    std::span<const float> samples, std::optional<double> sourceSampleRate) const {
    if (!sourceSampleRate || samples.empty() ||
        *sourceSampleRate == static_cast<double>(metadata_.sampleRate)) {
        return std::nullopt;
    }
    return converter_.resample(samples, *sourceSampleRate);
}

std::vector<float> LSEENDFeatureProvider::readAudioFile(const std::filesystem::path& path) const {
    return converter_.resampleAudioFile(path);
}

void LSEENDFeatureProvider::enqueueAudio(std::span<const float> samples,
                                         std::optional<double> sourceSampleRate,
                                         bool eagerPreprocessing) {
    // Resampled before the lock: the converter keeps no state.
    const auto converted = resampled(samples, sourceSampleRate);
    if (converted) {
        samples = *converted;
    }
    std::lock_guard guard(lock_);
    audioQueue_.append(samples);
    if (eagerPreprocessing) {
        processAudioQueue();
    }
}

void LSEENDFeatureProvider::reserveForSamples(std::int64_t samples) {
    std::lock_guard guard(lock_);
    // The end-of-stream silence and its padding to a whole chunk may follow.
    const std::int64_t frames =
        (audioQueue_.unreadFloats() + samples + flushSampleCount_ + audioQueue_.chunkFloats) /
            metadata_.hopLength +
        1;
    melQueue_.reserve(frames * nMels_);
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& path) {
    const auto samples = readAudioFile(path);
    std::lock_guard guard(lock_);
    audioQueue_.append(samples);
    processAudioQueue();
    return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
    std::lock_guard guard(lock_);
    audioQueue_.append(flushSampleCount_, 0.0f);
    const std::int64_t chunk = audioQueue_.chunkFloats;
    const std::int64_t partial =
        std::max<std::int64_t>(0, audioQueue_.unreadFloats() - audioQueue_.contextFloats) % chunk;
    audioQueue_.append((chunk - partial) % chunk, 0.0f);
    if (flush) {
        processAudioQueue();
    }
}

void LSEENDFeatureProvider::processAudioQueue() {
    const auto window = audioQueue_.popAllChunks();
    if (!window) {
        return;
    }
    auto features = melSpectrogram_.computeFlatTransposed(
        *window, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded);
    const auto bands = static_cast<std::size_t>(nMels_);
    const auto values = static_cast<std::size_t>(features.melLength) * bands;
    float* mean = cmnMean_.data();
    for (std::size_t frame = 0; frame < values; frame += bands) {
        float* value = features.mel.data() + frame;
        ++cmnCount_;
        const float weight = 1.0f / static_cast<float>(cmnCount_);
        for (std::size_t band = 0; band < bands; ++band) {
            const float scaled = value[band] * log10Scale;
            mean[band] += weight * (scaled - mean[band]);
            value[band] = scaled - mean[band];
        }
    }
    melQueue_.append(std::span<const float>(features.mel.data(), values));
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
    std::lock_guard guard(lock_);
    processAudioQueue();
    const auto window = melQueue_.popNextChunk();
    if (!window) {
        return nullptr;
    }
    const auto maskCount = static_cast<std::int64_t>(decoderMaskValues_.size());
    const std::int64_t end = std::min(maskCount, decoderMaskEnd_ + chunkFrames_);
    decoderMaskEnd_ = end;
    LSEENDInput::copyInto(std::span<const float>(decoderMaskValues_)
                              .subspan(static_cast<std::size_t>(end - chunkFrames_),
                                       static_cast<std::size_t>(chunkFrames_)),
                          *input_->decoderMask());
    LSEENDInput::copyInto(*window, *input_->melFeatures());
    input_->setWarmupFrames(std::min(chunkFrames_, maskCount - end));
    return input_.get();
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
    std::lock_guard guard(lock_);
    return {input_->state().copy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::rollback(const Snapshot& snapshot, bool keepingState) {
    std::lock_guard guard(lock_);
    if (!keepingState) {
        snapshot.state.copy(input_->state());
    }
    melQueue_ = snapshot.melQueue;
    audioQueue_ = snapshot.audioQueue;
    cmnMean_ = snapshot.cmnMean;
    cmnCount_ = snapshot.cmnCount;
    decoderMaskEnd_ = snapshot.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
    std::lock_guard guard(lock_);
    std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
    cmnCount_ = 0;
    decoderMaskEnd_ = 0;
    melQueue_.reset();
    audioQueue_.reset();
    input_->resetState();
}

StreamingChunkQueue LSEENDFeatureProvider::audioQueue() const {
    std::lock_guard guard(lock_);
    return audioQueue_;
}

StreamingChunkQueue LSEENDFeatureProvider::melQueue() const {
    std::lock_guard guard(lock_);
    return melQueue_;
}

}  // namespace sonavex
