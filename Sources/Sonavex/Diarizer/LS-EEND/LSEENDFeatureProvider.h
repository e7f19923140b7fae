#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/LS-EEND/LSEENDInput.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDState.h"
#include "Sonavex/Diarizer/LS-EEND/StreamingChunkQueue.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/StreamingLogMel.h"

namespace sonavex {

// The LS-EEND front end: audio in pieces of any length (resampled to the model's rate when
// another is given) becomes model inputs one chunk at a time. Samples are framed centred from
// the start of the stream (StreamingLogMel, a chunk's frames at a time, each once its whole
// transform frame is there), turned into log10 mel frames, normalised by the running mean of the
// whole stream so far, and cut into overlapping mel windows of the model's input length; each
// window fills the one input record with its features, the decoder's valid mask and the
// warm-up rows. At the end of a stream silence pushes the last real frames out of the model.
// Snapshots capture everything a stream has accumulated, the model's recurrent state included.
//
// A Call makes a series of operations take effect together or not at all: while it is open,
// they work on a copy of the stream's position, and the model reads the stream's recurrent
// state but writes a second buffer of it, which the later chunks of the call read and write.
// Committing swaps both in; a call left without a commit leaves the stream as it was.
//
// Every operation takes the provider's lock for its whole run. The model runs outside it: a
// caller takes the record from emitNextChunk() and must not emit again before the prediction on
// it has finished. One call at a time; snapshots are taken and rolled back outside calls.
class LSEENDFeatureProvider {
  public:
    class Call {
      public:
        explicit Call(LSEENDFeatureProvider& provider);
        // Leaves the call's copies behind unless it was committed.
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // The position and the recurrent state the call reached become the stream's.
        void commit();

      private:
        LSEENDFeatureProvider& provider_;
        bool open_ = true;
    };

    struct Snapshot {
        // A deep copy: later predictions never change it.
        LSEENDState state;
        StreamingChunkQueue melQueue;
        StreamingLogMel::Position audio;
        std::vector<float> cmnMean;
        std::int64_t cmnCount = 0;
        std::int64_t decoderMaskEnd = 0;
    };

    // 0.43429446: natural logarithms to base-10 ones.
    static constexpr float log10Scale = 0.43429446f;

    // A fresh stream, or one continuing from the snapshot (whose state arrays become the live
    // ones, without a copy). Throws LSEENDError::initializationFailed for metadata that cannot
    // describe a model, before anything is allocated, and the allocator's errors.
    explicit LSEENDFeatureProvider(const LSEENDMetadata& metadata,
                                   std::optional<Snapshot> restoringFrom = std::nullopt);

    // The samples at the model's rate: none when they are at it already (no source rate, the
    // model's rate, or no samples), else resampled. Throws the converter's error.
    std::optional<std::vector<float>> resampled(std::span<const float> samples,
                                                std::optional<double> sourceSampleRate) const;
    // A whole audio file, mono at the model's rate. Throws the converter's error.
    std::vector<float> readAudioFile(const std::filesystem::path& path) const;

    // Whole model windows the normalised mel frames already make.
    std::int64_t readyChunks() const;
    // Queues samples: as they are without a source rate, resampled when the rate differs from
    // the model's (the converter's error is thrown and nothing is queued). With
    // `eagerPreprocessing` their mel frames are computed at once.
    void enqueueAudio(std::span<const float> samples, std::optional<double> sourceSampleRate,
                      bool eagerPreprocessing);
    // Makes room in the mel queue for the frames `samples` more samples and the end-of-stream
    // silence make, so that a whole recording queued in pieces never moves the queue.
    void reserveForSamples(std::int64_t samples);
    // Reads and resamples the whole file first (its error is thrown, nothing queued), then
    // queues it and computes its mel frames; returns the samples queued.
    std::int64_t enqueueAudioFile(const std::filesystem::path& path);
    // Queues the end-of-stream silence so that the unread samples make whole chunks; with
    // `flush` also computes the mel frames.
    void drainRightContextWithSilence(bool flush);
    // Fills the input record with the next window; none before a whole window. Throws
    // LSEENDError::invalidInputSize when a window does not fit the record.
    LSEENDInput* emitNextChunk();

    // Throws the allocator's error when the state cannot be copied; nothing changes then.
    Snapshot takeSnapshot() const;
    // Back to the snapshot's position in the stream. Unless `keepingState`, the snapshot's
    // state values are copied into the live state arrays, so the model's bindings stay and a
    // snapshot serves any number of rollbacks.
    void rollback(const Snapshot& snapshot, bool keepingState);
    // A new stream: empty queues, no mean, mask from the start, zero state.
    void reset();

    const LSEENDInput& input() const { return *input_; }
    const std::vector<float>& decoderMask() const { return decoderMaskValues_; }
    std::int64_t flushSampleCount() const { return flushSampleCount_; }
    // For inspection: copies taken under the lock.
    StreamingLogMel::Position audio() const;
    StreamingChunkQueue melQueue() const;
    // Frames the samples queued so far determine, counted from the start of the stream.
    std::int64_t melFramesReady() const;

  private:
    // Where a stream stands, apart from the model's recurrent state.
    struct Position {
        StreamingChunkQueue melQueue;
        StreamingLogMel::Position audio;
        std::vector<float> cmnMean;
        std::int64_t cmnCount = 0;
        std::int64_t decoderMaskEnd = 0;
    };

    // Turns the frames of every whole chunk of samples into normalised mel frames; the lock is
    // held.
    void processAudio();
    // The queued samples that make frames not yet taken: every hop of them one frame.
    std::int64_t samplesBeyondTakenFrames() const;
    // The parts of Call, with the lock taken.
    void beginCall();
    void endCall(bool committing);
    // The recurrent state an open call has reached: the stream's until the call writes the
    // second buffer (made at the first call that needs it).
    const LSEENDState& spareState();

    const LSEENDMetadata metadata_;
    StreamingLogMel melStream_;
    AudioConverter converter_;
    std::unique_ptr<LSEENDInput> input_;
    // The stream's position, the copy an open call works on, and the one operations use.
    Position position_;
    Position callPosition_;
    Position* current_ = &position_;
    // The stream's recurrent state (what the model reads outside a call), its second buffer, and
    // whether an open call's state is in that buffer.
    LSEENDState state_;
    std::optional<LSEENDState> spare_;
    bool callWroteState_ = false;
    // The frames of the latest chunks, before normalisation; storage kept between calls.
    std::vector<float> frames_;
    mutable std::mutex lock_;
    // convDelay zeros, then chunkSize ones.
    std::vector<float> decoderMaskValues_;
    std::int64_t flushSampleCount_ = 0;
    std::int64_t chunkFrames_ = 0;
    // Mel frames of one chunk of samples: the model's chunk times its subsampling.
    std::int64_t framesPerChunk_ = 0;
    std::int64_t nMels_ = 0;
};

}  // namespace sonavex
