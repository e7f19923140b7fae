#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The streaming Sortformer's log-mel front end: audio in pieces of any size in, exactly the
// frames a centred analysis of the whole stream would give out (256 leading zeros, each frame as
// soon as its samples are there, and a closing pad that pre-emphasis turns into zeros). Frames
// are appended frame-major, 128 values each. One caller at a time.
class SortformerMelStream {
  public:
    SortformerMelStream();

    // A new stream: buffers emptied (storage kept), the leading zeros in place.
    void reset();

    // Whether the stream has been closed; audio given afterwards is to be dropped.
    bool isClosed() const { return closed_; }
    // True the first time it is asked after the stream was closed, so that the drop is reported
    // once per stream.
    bool firstDropSinceClosed();

    // Takes the samples and appends the frames they complete. Nothing when closed.
    void add(std::span<const float> samples, std::vector<float>& features);
    // Closes the stream and appends its last frames, padded at the end.
    void close(std::vector<float>& features);

    std::int64_t realSamplesReceived() const { return realSamplesReceived_; }
    std::int64_t framesEmitted() const { return framesEmitted_; }

  private:
    void emit(std::int64_t frames, std::vector<float>& features);

    AudioMelSpectrogram melSpectrogram_;
    std::vector<float> audioBuffer_;
    float lastAudioSample_ = 0;
    std::int64_t framesEmitted_ = 0;
    std::int64_t realSamplesReceived_ = 0;
    bool closed_ = false;
    bool warnedDroppedAudio_ = false;
};

}  // namespace sonavex
