#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Shared/StreamingLogMel.h"

namespace sonavex {

// The streaming Sortformer's log-mel front end: audio in pieces of any size in, exactly the
// frames a centred analysis of the whole stream would give out (the default analysis of
// AudioMelSpectrogram, each frame as soon as the samples under its window are there), and after
// the stream is closed the audio given is dropped. Frames are appended frame-major, 128 values
// each. One caller at a time.
class SortformerMelStream {
  public:
    SortformerMelStream();

    // A new stream: buffers emptied (storage kept), the leading zeros in place.
    void reset();

    // Whether the stream has been closed; audio given afterwards is to be dropped.
    bool isClosed() const { return position_.finished; }
    // True the first time it is asked after the stream was closed, so that the drop is reported
    // once per stream.
    bool firstDropSinceClosed();

    // Takes the samples and appends the frames they complete. Nothing when closed.
    void add(std::span<const float> samples, std::vector<float>& features);
    // Closes the stream and appends its last frames, padded at the end.
    void close(std::vector<float>& features);

    std::int64_t realSamplesReceived() const { return position_.samplesReceived; }
    std::int64_t framesEmitted() const { return position_.framesTaken; }

  private:
    StreamingLogMel mel_;
    StreamingLogMel::Position position_;
    bool warnedDroppedAudio_ = false;
};

}  // namespace sonavex
