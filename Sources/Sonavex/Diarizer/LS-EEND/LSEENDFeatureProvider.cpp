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

// Mel frames: one model input per window, with the context on both sides.
StreamingChunkQueue melQueueFor(const LSEENDMetadata& metadata) {
    return {metadata.chunkSize * metadata.subsampling, metadata.contextSize,
            metadata.contextSize - metadata.subsampling + 1, metadata.nMels};
}

}  // namespace

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& metadata,
                                             std::optional<Snapshot> restoringFrom)
    : metadata_(usable(metadata)),
      melStream_(melConfiguration(metadata), StreamingLogMel::Readiness::transformFrame),
      converter_(converterTo(metadata.sampleRate)),
      chunkFrames_(metadata.chunkSize),
      framesPerChunk_(metadata.chunkSize * metadata.subsampling),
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
        audio_ = std::move(restoringFrom->audio);
        cmnMean_ = std::move(restoringFrom->cmnMean);
        cmnCount_ = restoringFrom->cmnCount;
        decoderMaskEnd_ = restoringFrom->decoderMaskEnd;
    } else {
        input_ = std::make_unique<LSEENDInput>(metadata);
        melQueue_ = melQueueFor(metadata);
        audio_ = melStream_.start();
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
    melStream_.accept(audio_, samples);
    if (eagerPreprocessing) {
        processAudio();
    }
}

void LSEENDFeatureProvider::reserveForSamples(std::int64_t samples) {
    std::lock_guard guard(lock_);
    // The end-of-stream silence and its padding to a whole chunk may follow.
    const std::int64_t unread =
        metadata_.nFFT() / 2 + audio_.samplesReceived - audio_.framesTaken * metadata_.hopLength;
    const std::int64_t frames =
        (unread + samples + flushSampleCount_ + framesPerChunk_ * metadata_.hopLength) /
            metadata_.hopLength +
        1;
    melQueue_.reserve(frames * nMels_);
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& path) {
    const auto samples = readAudioFile(path);
    std::lock_guard guard(lock_);
    melStream_.accept(audio_, samples);
    processAudio();
    return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
    std::lock_guard guard(lock_);
    const std::int64_t chunk = framesPerChunk_ * metadata_.hopLength;
    const std::int64_t partial =
        std::max<std::int64_t>(0, samplesBeyondTakenFrames() + flushSampleCount_) % chunk;
    melStream_.accept(
        audio_, std::vector<float>(
                    static_cast<std::size_t>(flushSampleCount_ + (chunk - partial) % chunk), 0.0f));
    if (flush) {
        processAudio();
    }
}

std::int64_t LSEENDFeatureProvider::samplesBeyondTakenFrames() const {
    // Frame t is ready once sample tH + P - 1 has arrived, so every H samples counted from
    // there make one more frame ready.
    return audio_.samplesReceived + metadata_.hopLength - metadata_.nFFT() / 2 -
           audio_.framesTaken * metadata_.hopLength;
}

void LSEENDFeatureProvider::processAudio() {
    const std::int64_t waiting = melStream_.framesReady(audio_) - audio_.framesTaken;
    const std::int64_t whole = waiting / framesPerChunk_ * framesPerChunk_;
    if (whole <= 0) {
        return;
    }
    frames_.clear();
    melStream_.take(audio_, whole, frames_);
    const auto bands = static_cast<std::size_t>(nMels_);
    float* mean = cmnMean_.data();
    for (std::size_t frame = 0; frame < frames_.size(); frame += bands) {
        float* value = frames_.data() + frame;
        ++cmnCount_;
        const float weight = 1.0f / static_cast<float>(cmnCount_);
        for (std::size_t band = 0; band < bands; ++band) {
            const float scaled = value[band] * log10Scale;
            mean[band] += weight * (scaled - mean[band]);
            value[band] = scaled - mean[band];
        }
    }
    melQueue_.append(frames_);
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
    std::lock_guard guard(lock_);
    processAudio();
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
    return {input_->state().copy(), melQueue_, audio_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::rollback(const Snapshot& snapshot, bool keepingState) {
    std::lock_guard guard(lock_);
    if (!keepingState) {
        snapshot.state.copy(input_->state());
    }
    melQueue_ = snapshot.melQueue;
    audio_ = snapshot.audio;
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
    melStream_.reset(audio_);
    input_->resetState();
}

StreamingLogMel::Position LSEENDFeatureProvider::audio() const {
    std::lock_guard guard(lock_);
    return audio_;
}

std::int64_t LSEENDFeatureProvider::melFramesReady() const {
    std::lock_guard guard(lock_);
    return melStream_.framesReady(audio_);
}

StreamingChunkQueue LSEENDFeatureProvider::melQueue() const {
    std::lock_guard guard(lock_);
    return melQueue_;
}

}  // namespace sonavex
