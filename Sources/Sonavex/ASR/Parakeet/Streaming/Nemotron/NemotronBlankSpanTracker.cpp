/*
 * Splits the stream into fixed windows and groups loud ones into spans, each with some audio from
 * before it. A window either opens a span, extends it or adds to its quiet run; enough quiet
 * windows in a row close it and pass it to the handler. Outside a span, recent samples are held as
 * pre-roll for the next one. The file also reads the environment switches and decides whether a
 * closed span deserves a second decode.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanTracker.h"

#include <algorithm>
#include <utility>

#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronLoudnessGate.h"

namespace sonavex {

namespace {

constexpr double secondsPerWindow = 0.08;
constexpr std::int64_t minimumSpeechWindows = 2;
// Token starts checked around a span, in windows before its first and after its latest loud one.
constexpr std::int64_t lexicalLeadWindows = 1;
constexpr std::int64_t lexicalTrailWindows = 5;

}  // namespace

// The value belongs to a variable that disables the rescue, so a negative word leaves it on: "0"
// or "No" gives true, "1" gives false.
bool blankRescueEnabled(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    const std::string word = platform::text::lowercased(*value);
    return word == "0" || word == "false" || word == "no";
}

float rescueRmsThreshold(const std::optional<std::string>& value) {
    if (!value) {
        return 0.0025f;
    }
    // Text that doesn't parse as a number falls back to the same default as a missing variable.
    return platform::text::cLocaleFloat(*value).value_or(0.0025f);
}

const NemotronRescueSwitches& NemotronRescueSwitches::fromEnvironment() {
    // Read once per process; later changes to the environment have no effect.
    static const NemotronRescueSwitches switches{
        blankRescueEnabled(platform::system::environmentValue("SONAVEX_DISABLE_BLANK_RESCUE")),
        rescueRmsThreshold(platform::system::environmentValue("SONAVEX_RESCUE_RMS_THRESHOLD"))};
    return switches;
}

bool containsLexicalContent(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return std::any_of(scalars.begin(), scalars.end(), platform::text::isAlphanumeric);
}

bool qualifiesForSecondDecode(const NemotronClosedSpan& span,
                              std::span<const TokenTiming> streamTimings) {
    if (span.overflowed || span.speechWindows < minimumSpeechWindows) {
        return false;
    }
    // A span with its first loud window at 10 and its latest at 14 is checked from 9 * 0.08 = 0.72
    // s to 19 * 0.08 = 1.52 s, both ends included.
    const double from =
        static_cast<double>(span.startFrame - lexicalLeadWindows) * secondsPerWindow;
    const double to =
        static_cast<double>(span.lastSpeechFrame + lexicalTrailWindows) * secondsPerWindow;
    // One token with a letter or digit starting in that range rules the span out; bare punctuation
    // does not.
    return std::none_of(streamTimings.begin(), streamTimings.end(), [&](const TokenTiming& timing) {
        return timing.startTime >= from && timing.startTime <= to &&
               containsLexicalContent(timing.token);
    });
}

void NemotronBlankSpanTracker::track(std::span<const float> chunk, std::int64_t chunkStartFrame,
                                     const SpanHandler& onClose) {
    // Samples after the last whole window are ignored.
    const std::size_t windows = chunk.size() / windowSamples;
    for (std::size_t window = 0; window < windows; ++window) {
        trackWindow(chunk.subspan(window * windowSamples, windowSamples),
                    chunkStartFrame + static_cast<std::int64_t>(window), onClose);
    }
}

NemotronClosedSpan NemotronBlankSpanTracker::close() {
    NemotronClosedSpan span{std::move(spanAudio_), startFrame_,    lastSpeechFrame_,
                            speechWindows_,        preRollFrames_, overflowed_};
    open_ = false;
    spanAudio_ = std::vector<float>();
    speechWindows_ = 0;
    quietRun_ = 0;
    overflowed_ = false;
    // This audio comes from before the closed span, so keeping it would put samples out of
    // sequence in front of the next one.
    preRoll_.clear();
    return span;
}

void NemotronBlankSpanTracker::trackWindow(std::span<const float> window, std::int64_t frame,
                                           const SpanHandler& onClose) {
    const bool loud = !isQuiet(window, rmsThreshold_);
    if (open_) {
        if (loud) {
            quietRun_ = 0;
            lastSpeechFrame_ = frame;
            ++speechWindows_;
        } else {
            ++quietRun_;
        }
    } else if (loud) {
        open(frame);
    }
    // Runs after open() and before close(), so the span's audio includes both the loud window that
    // opens it and the quiet one that closes it.
    keep(window);
    if (open_ && quietRun_ >= closingQuietWindows) {
        // close() finishes before the handler is called, so the tracker is already reset if the
        // handler throws.
        onClose(close());
    }
}

void NemotronBlankSpanTracker::open(std::int64_t frame) {
    open_ = true;
    startFrame_ = frame;
    lastSpeechFrame_ = frame;
    speechWindows_ = 1;
    quietRun_ = 0;
    // The pre-roll may be shorter than its limit, as at the start of a stream, so its length in
    // windows is taken from what is there.
    spanAudio_ = preRoll_;
    preRollFrames_ = static_cast<std::int64_t>(spanAudio_.size() / windowSamples);
    overflowed_ = false;
}

void NemotronBlankSpanTracker::keep(std::span<const float> window) {
    if (!open_) {
        preRoll_.insert(preRoll_.end(), window.begin(), window.end());
        // Drops the oldest samples, leaving the latest maxPreRollSamples.
        if (preRoll_.size() > maxPreRollSamples) {
            preRoll_.erase(preRoll_.begin(),
                           preRoll_.end() - static_cast<std::ptrdiff_t>(maxPreRollSamples));
        }
        return;
    }
    // An overflowed span stays open without audio until quiet closes it, so the rest of the same
    // loud stretch doesn't start a new span.
    if (overflowed_) {
        return;
    }
    spanAudio_.insert(spanAudio_.end(), window.begin(), window.end());
    if (spanAudio_.size() > maxSpanSamples) {
        overflowed_ = true;
        // Assigning a new vector, not clearing, gives the memory back.
        spanAudio_ = std::vector<float>();
    }
}

}  // namespace sonavex
