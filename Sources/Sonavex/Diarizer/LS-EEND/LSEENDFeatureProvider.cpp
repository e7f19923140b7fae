/*
 * Turns streamed audio into model inputs: samples are resampled where needed, made into mel
 * frames, normalised by a running mean, queued, and emitted chunk by chunk with a decoder mask.
 * The stream consists of a position and a recurrent state. A Call works on a copy of the position,
 * reached through current_, and on a second state buffer; commit() swaps in what the call changed,
 * while an abandoned Call leaves the originals as they were. One input object is reused for every
 * chunk, so the model has to run on a chunk before the next is emitted.
 */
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

// A rate the converter rejects surfaces as an LSEENDError, so construction reports it in the front
// end's own error type.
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
    // The mask is convDelay zeros followed by one chunk of ones; emitNextChunk() slides a
    // chunk-long view along it and then stays on the ones.
    decoderMaskValues_.assign(static_cast<std::size_t>(metadata.convDelay), 0.0f);
    decoderMaskValues_.insert(decoderMaskValues_.end(), static_cast<std::size_t>(chunkFrames_),
                              1.0f);
    // Enough silence to fill the right context, push out the convDelay delayed rows and cover the
    // half window of the last frame. With hop 80, context 7, delay 9, subsampling 10 and an FFT of
    // 256 it is 80 × (7 + 90) + 128 = 7888 samples.
    flushSampleCount_ =
        metadata.hopLength * (metadata.contextSize + metadata.convDelay * metadata.subsampling) +
        metadata.nFFT() / 2;
    if (restoringFrom) {
        input_ = std::make_unique<LSEENDInput>(metadata, restoringFrom->state);
        position_ = {std::move(restoringFrom->melQueue), std::move(restoringFrom->audio),
                     std::move(restoringFrom->cmnMean), restoringFrom->cmnCount,
                     restoringFrom->decoderMaskEnd};
    } else {
        input_ = std::make_unique<LSEENDInput>(metadata);
        position_ = {melQueueFor(metadata), melStream_.start(),
                     std::vector<float>(static_cast<std::size_t>(nMels_), 0.0f), 0, 0};
    }
    state_ = input_->state();
}

LSEENDFeatureProvider::Call::Call(LSEENDFeatureProvider& provider) : provider_(provider) {
    std::lock_guard guard(provider_.lock_);
    provider_.beginCall();
}

LSEENDFeatureProvider::Call::~Call() {
    // An exception that unwinds past commit() arrives here with open_ still set, and the call's
    // work is dropped.
    if (open_) {
        std::lock_guard guard(provider_.lock_);
        provider_.endCall(false);
    }
}

void LSEENDFeatureProvider::Call::commit() {
    std::lock_guard guard(provider_.lock_);
    provider_.endCall(true);
    open_ = false;
}

void LSEENDFeatureProvider::beginCall() {
    // Copied into storage kept from earlier calls.
    callPosition_ = position_;
    current_ = &callPosition_;
    callWroteState_ = false;
}

void LSEENDFeatureProvider::endCall(bool committing) {
    if (committing) {
        std::swap(position_, callPosition_);
        // If the call neither emitted a chunk nor reset the stream, the spare buffer holds nothing
        // of this stream, so state_ has to stay.
        if (callWroteState_) {
            std::swap(state_, *spare_);
        }
    }
    current_ = &position_;
    callWroteState_ = false;
    // The input may still be bound to the spare buffer; outside a call the model reads and writes
    // state_ in place.
    input_->bind(state_, state_);
}

const LSEENDState& LSEENDFeatureProvider::spareState() {
    if (!spare_) {
        spare_ = LSEENDState::zeroed(metadata_);
    }
    return *spare_;
}

std::int64_t LSEENDFeatureProvider::readyChunks() const {
    std::lock_guard guard(lock_);
    return current_->melQueue.readyChunks();
}

std::optional<std::vector<float>> LSEENDFeatureProvider::resampled(
    std::span<const float> samples, std::optional<double> sourceSampleRate) const {
    // None tells the caller to use the samples as they are; a missing source rate means they are
    // already at the model's rate.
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
        // The span now views the converted vector, which therefore has to live until accept() has
        // run.
        samples = *converted;
    }
    std::lock_guard guard(lock_);
    melStream_.accept(current_->audio, samples);
    if (eagerPreprocessing) {
        processAudio();
    }
}

void LSEENDFeatureProvider::reserveForSamples(std::int64_t samples) {
    std::lock_guard guard(lock_);
    // The end-of-stream silence and its padding to a whole chunk may follow.
    const auto& audio = current_->audio;
    const std::int64_t unread =
        metadata_.nFFT() / 2 + audio.samplesReceived - audio.framesTaken * metadata_.hopLength;
    const std::int64_t frames =
        (unread + samples + flushSampleCount_ + framesPerChunk_ * metadata_.hopLength) /
            metadata_.hopLength +
        1;
    current_->melQueue.reserve(frames * nMels_);
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& path) {
    const auto samples = readAudioFile(path);
    std::lock_guard guard(lock_);
    melStream_.accept(current_->audio, samples);
    processAudio();
    return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
    std::lock_guard guard(lock_);
    const std::int64_t chunk = framesPerChunk_ * metadata_.hopLength;
    // The silence is extended so that the frames end on a whole chunk. With chunks of 4000
    // samples, 1000 beyond the taken frames and a flush of 7888, partial is 8888 % 4000 = 888, so
    // 3112 more are added and 12000 samples make 3 chunks. The outer remainder adds nothing when
    // partial is 0.
    const std::int64_t partial =
        std::max<std::int64_t>(0, samplesBeyondTakenFrames() + flushSampleCount_) % chunk;
    melStream_.accept(
        current_->audio,
        std::vector<float>(static_cast<std::size_t>(flushSampleCount_ + (chunk - partial) % chunk),
                           0.0f));
    if (flush) {
        processAudio();
    }
}

// May be negative early in a stream. With hop 80 and an FFT of 256, 208 samples received and none
// taken give 208 + 80 - 128 = 160, which is two ready frames.
std::int64_t LSEENDFeatureProvider::samplesBeyondTakenFrames() const {
    // Frame t is ready once sample tH + P - 1 has arrived, so every H samples counted from
    // there make one more frame ready.
    const auto& audio = current_->audio;
    return audio.samplesReceived + metadata_.hopLength - metadata_.nFFT() / 2 -
           audio.framesTaken * metadata_.hopLength;
}

// Takes no lock itself, so callers hold lock_. Frames short of a whole chunk stay in the audio
// position: with 50 frames per chunk and 120 waiting, 100 are taken and 20 wait.
void LSEENDFeatureProvider::processAudio() {
    auto& position = *current_;
    const std::int64_t waiting =
        melStream_.framesReady(position.audio) - position.audio.framesTaken;
    const std::int64_t whole = waiting / framesPerChunk_ * framesPerChunk_;
    if (whole <= 0) {
        return;
    }
    frames_.clear();
    melStream_.take(position.audio, whole, frames_);
    const auto bands = static_cast<std::size_t>(nMels_);
    float* mean = position.cmnMean.data();
    for (std::size_t frame = 0; frame < frames_.size(); frame += bands) {
        float* value = frames_.data() + frame;
        // The mean takes in the current frame before it is subtracted, so a stream's first frame
        // becomes all zeros. Scaled values of 2 and then 4 in one band give 0 and then 4 - 3 = 1.
        // Frames must therefore pass once each and in order.
        ++position.cmnCount;
        const float weight = 1.0f / static_cast<float>(position.cmnCount);
        for (std::size_t band = 0; band < bands; ++band) {
            const float scaled = value[band] * log10Scale;
            mean[band] += weight * (scaled - mean[band]);
            value[band] = scaled - mean[band];
        }
    }
    position.melQueue.append(frames_);
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
    std::lock_guard guard(lock_);
    // Picks up audio that was queued without eager preprocessing.
    processAudio();
    auto& position = *current_;
    const auto window = position.melQueue.popNextChunk();
    if (!window) {
        return nullptr;
    }
    if (current_ == &callPosition_) {
        // In a call the model writes the second buffer: from the stream's state for the call's
        // first chunk, in place for the later ones.
        const auto& spare = spareState();
        input_->bind(callWroteState_ ? spare : state_, spare);
        callWroteState_ = true;
    }
    const auto maskCount = static_cast<std::int64_t>(decoderMaskValues_.size());
    // With a delay of 9 and chunks of 5 the mask has 14 values, and end runs 5, 10, 14, 14. The
    // views hold five zeros, then four zeros and a one, then only ones.
    const std::int64_t end = std::min(maskCount, position.decoderMaskEnd + chunkFrames_);
    position.decoderMaskEnd = end;
    LSEENDInput::copyInto(std::span<const float>(decoderMaskValues_)
                              .subspan(static_cast<std::size_t>(end - chunkFrames_),
                                       static_cast<std::size_t>(chunkFrames_)),
                          *input_->decoderMask());
    LSEENDInput::copyInto(*window, *input_->melFeatures());
    // Counts the rows of this chunk that belong to the delay: in the same example 5, 4 and then 0,
    // which add up to the 9 rows of convDelay.
    input_->setWarmupFrames(std::min(chunkFrames_, maskCount - end));
    return input_.get();
}

// Reads position_ and state_, not current_, so a snapshot taken during a call shows the stream as
// it was before that call.
LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
    std::lock_guard guard(lock_);
    return {state_.copy(),     position_.melQueue, position_.audio,
            position_.cmnMean, position_.cmnCount, position_.decoderMaskEnd};
}

void LSEENDFeatureProvider::rollback(const Snapshot& snapshot, bool keepingState) {
    std::lock_guard guard(lock_);
    // Keeping the state returns the audio, queue, mean and mask position to the snapshot while the
    // model's memory stays as it is now.
    if (!keepingState) {
        snapshot.state.copy(state_);
    }
    position_ = {snapshot.melQueue, snapshot.audio, snapshot.cmnMean, snapshot.cmnCount,
                 snapshot.decoderMaskEnd};
}

void LSEENDFeatureProvider::reset() {
    std::lock_guard guard(lock_);
    auto& position = *current_;
    std::fill(position.cmnMean.begin(), position.cmnMean.end(), 0.0f);
    position.cmnCount = 0;
    // The mask starts again at its zeros, so the new stream has its own warm-up rows.
    position.decoderMaskEnd = 0;
    position.melQueue.reset();
    melStream_.reset(position.audio);
    if (current_ == &callPosition_) {
        // A call's new stream starts from a zero state of its own.
        const auto& spare = spareState();
        spare.reset();
        input_->bind(spare, spare);
        // Makes the next emitNextChunk() read the zeroed spare instead of state_, which stays
        // untouched in case the call is abandoned.
        callWroteState_ = true;
    } else {
        state_.reset();
    }
}

StreamingLogMel::Position LSEENDFeatureProvider::audio() const {
    std::lock_guard guard(lock_);
    return current_->audio;
}

std::int64_t LSEENDFeatureProvider::melFramesReady() const {
    std::lock_guard guard(lock_);
    return melStream_.framesReady(current_->audio);
}

// Like audio() and melFramesReady(), this follows current_, so during a call it shows progress
// that is not yet committed.
StreamingChunkQueue LSEENDFeatureProvider::melQueue() const {
    std::lock_guard guard(lock_);
    return current_->melQueue;
}

}  // namespace sonavex
