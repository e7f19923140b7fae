#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// The multilingual streaming transducer sometimes decodes clearly audible speech into nothing
// but blanks. This tracker finds such stretches after the fact: it measures every 80 ms window
// (1,280 samples) of the decoded chunks, groups loud windows into spans with a little quiet
// audio before them, and hands each span on once two quiet windows close it, so that a span
// that emitted no word can be decoded a second time. Positions count windows from the start of
// the stream, the clock of the token timings (window f starts at f × 0.08 s).

// Whether a value of "SONAVEX_DISABLE_BLANK_RESCUE" leaves rescue on: unset, or "0", "false" or
// "no" in any letter case. Any other value, the empty text included, turns it off.
bool blankRescueEnabled(const std::optional<std::string>& value);

// The loudness threshold a value of "SONAVEX_RESCUE_RMS_THRESHOLD" gives: the whole text read as
// a number (C-locale notation, no white space), with no range check; 0.0025 when unset or
// unreadable. A threshold that is not positive (0, negative, NaN) stops the tracking.
float rescueRmsThreshold(const std::optional<std::string>& value);

// The rescue's switches. The default is rescue on at the default threshold.
struct NemotronRescueSwitches {
    bool enabled = true;
    float rmsThreshold = 0.0025f;

    // Whether decoded chunks are tracked at all.
    bool tracksChunks() const { return enabled && rmsThreshold > 0; }

    // The process's switches: both variables read once, at the first call, from any thread.
    static const NemotronRescueSwitches& fromEnvironment();
};

// Whether a text carries a word: some scalar is a letter, a mark or a number. A piece made only
// of the word-start mark, punctuation or symbols carries none.
bool containsLexicalContent(std::string_view text);

// A span as the tracker closed it.
struct NemotronClosedSpan {
    // The pre-roll, then every window since the span opened, loud or quiet; empty when the
    // span overflowed.
    std::vector<float> audio{};
    // Frames of the first and the latest loud window.
    std::int64_t startFrame = 0;
    std::int64_t lastSpeechFrame = 0;
    std::int64_t speechWindows = 0;
    // Windows of pre-roll at the head of `audio`.
    std::int64_t preRollFrames = 0;
    bool overflowed = false;

    // Where a second decode of `audio` starts on the stream's clock, and the frame after the
    // latest loud one, where it ends.
    std::int64_t secondDecodeStartFrame() const { return startFrame - preRollFrames; }
    std::int64_t secondDecodeEndFrame() const { return lastSpeechFrame + 1; }
};

// Whether a closed span decoded to nothing and deserves a second decode: it kept its audio, had
// at least two loud windows, and no emitted token with lexical content starts from one window
// before its first loud window to five windows after its latest, both ends included.
bool qualifiesForSecondDecode(const NemotronClosedSpan& span,
                              std::span<const TokenTiming> streamTimings);

// The span being collected and the quiet audio held back in front of the next one. Not safe
// for concurrent use.
class NemotronBlankSpanTracker {
  public:
    static constexpr std::size_t windowSamples = 1280;
    static constexpr std::size_t maxPreRollSamples = 3 * windowSamples;
    // 15 s; a longer span is dropped and its audio freed at once.
    static constexpr std::size_t maxSpanSamples = 240000;
    static constexpr std::int64_t closingQuietWindows = 2;

    // Windows whose root mean square lies below `rmsThreshold` are quiet, the others loud.
    explicit NemotronBlankSpanTracker(float rmsThreshold) : rmsThreshold_(rmsThreshold) {}

    using SpanHandler = std::function<void(NemotronClosedSpan)>;

    // Tracks the whole windows of a decoded chunk whose first window is `chunkStartFrame`; a
    // trailing part shorter than a window is ignored. Each span that two quiet windows close is
    // cleared and handed to `onClose` before the next window; an error of `onClose` ends the
    // tracking of this chunk and is passed on.
    void track(std::span<const float> chunk, std::int64_t chunkStartFrame,
               const SpanHandler& onClose);

    bool isOpen() const { return open_; }

    // Ends the open span: everything is cleared, the pre-roll too, before the span is returned.
    NemotronClosedSpan close();

    // Forgets everything, as for a new stream.
    void clear() { *this = NemotronBlankSpanTracker(rmsThreshold_); }

    const std::vector<float>& spanAudio() const { return spanAudio_; }
    const std::vector<float>& preRoll() const { return preRoll_; }

  private:
    void trackWindow(std::span<const float> window, std::int64_t frame, const SpanHandler& onClose);
    void open(std::int64_t frame);
    void keep(std::span<const float> window);

    float rmsThreshold_;
    bool open_ = false;
    std::int64_t startFrame_ = 0;
    std::int64_t lastSpeechFrame_ = 0;
    std::int64_t speechWindows_ = 0;
    std::int64_t preRollFrames_ = 0;
    std::int64_t quietRun_ = 0;
    std::vector<float> spanAudio_{};
    bool overflowed_ = false;
    std::vector<float> preRoll_{};
};

}  // namespace sonavex
