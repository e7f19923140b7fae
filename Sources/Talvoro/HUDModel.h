#pragma once

#include <string>
#include <utility>

#include "Platform/Concurrency/Published.h"

namespace talvoro {

// What the status panel shows, observed by its view. It lives on the main thread.
class HUDModel {
  public:
    // What the panel shows: a notice with its text, nothing, the live waveform, or the dots
    // of a dictation being transcribed.
    class Phase {
      public:
        enum class Case { notice, hidden, listening, transcribing };

        static Phase notice(std::string text) { return Phase(Case::notice, std::move(text)); }
        static Phase hidden() { return Phase(Case::hidden, {}); }
        static Phase listening() { return Phase(Case::listening, {}); }
        static Phase transcribing() { return Phase(Case::transcribing, {}); }

        Case kind() const { return kind_; }
        // The notice's text; empty for the other cases.
        const std::string& text() const { return text_; }

        // Equal when the cases are, and for notices their texts too.
        friend bool operator==(const Phase&, const Phase&) = default;

      private:
        Phase(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}

        Case kind_;
        std::string text_;
    };

    // The panel's content.
    platform::concurrency::Published<Phase> phase{Phase::hidden()};
    // Listening in hands-free mode (the view shows a lock).
    platform::concurrency::Published<bool> handsFree{false};
    // The latest input level mapped to 0...1; set from the recorder's level reports.
    double target = 0;
    // The level the waveform draws, moved toward `target` every frame.
    double smoothed = 0;
    // The time, in seconds, of the last waveform frame drawn; 0 before the first.
    double lastFrame = 0;

    // The level to draw for an input level (the root mean square of a buffer's samples):
    // (20 log10(max(level, 0.000001)) + 55) / 43, clamped to 0...1, so that -55 dBFS and
    // below draw flat bars and -12 dBFS and above full bars. A level that is not a number
    // counts as silence.
    static double targetForLevel(float level);

    // A level report of the recorder, on the main thread: sets `target` while the phase is
    // listening; in any other phase the level is dropped.
    void setLevel(float level);
};

}  // namespace talvoro
