#pragma once

#include <functional>
#include <string>

#include "Platform/Audio/PCMBuffer.h"

namespace sonavex {

// The one interface of the recognizers that turn a live audio stream into text chunk by
// chunk (the end-of-utterance recognizer, the English streaming transducer and the unified
// streaming and offline recognizers). Every conforming recognizer is an actor: its calls run
// one at a time, and a caller may make them from any thread.
//
// The usual order on one recognizer: loadModels(); optionally setPartialTranscriptCallback();
// for each arriving buffer appendAudio() then processBufferedAudio(); finish() at the end of
// the stream; reset() to start another stream with the same models; cleanup() when done.
// Decoding a complete chunk before loadModels() fails with the recognizer's not-initialized
// error.
//
// More detail, where a recognizer offers it, is reached by a checked cast to one of the
// interfaces of StreamingAsrDetailProviders.h.
class StreamingAsrManager {
  public:
    using PartialTranscriptCallback = std::function<void(const std::string&)>;

    virtual ~StreamingAsrManager() = default;

    // A human-readable name of the recognizer and its chunking, for logs and user interfaces.
    virtual std::string displayName() = 0;

    // Downloads the recognizer's models into its default cache location when they are missing
    // and loads them. Download and load failures pass through.
    virtual void loadModels() = 0;

    // Converts the buffer to 16 kHz mono float samples (a buffer already in that format is
    // copied as it is) and appends them; decodes nothing. A buffer that cannot be converted
    // throws, and nothing is appended.
    virtual void appendAudio(const platform::audio::PCMBuffer& buffer) = 0;

    // Decodes every complete chunk buffered and keeps the rest; with less than one chunk
    // buffered it does nothing. A recognizer that works on the whole recording only does
    // nothing here.
    virtual void processBufferedAudio() = 0;

    // Decodes whatever is still buffered (a last short chunk padded with silence) and returns
    // the stream's final transcript.
    virtual std::string finish() = 0;

    // Starts a new stream with the same models: buffered audio, decoded tokens, counters and
    // any recurrent caches and decoder state are cleared.
    virtual void reset() = 0;

    // Resets and releases the models; loadModels() must run again before decoding. Never
    // fails.
    virtual void cleanup() = 0;

    // Replaces the callback the recognizer calls with the running transcript while decoding.
    // It is called from inside the recognizer's calls, on whatever thread runs them.
    virtual void setPartialTranscriptCallback(PartialTranscriptCallback callback) = 0;

    // The transcript of the stream so far.
    virtual std::string getPartialTranscript() = 0;
};

}  // namespace sonavex
