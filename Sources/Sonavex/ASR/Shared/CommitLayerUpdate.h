#pragma once

#include <optional>
#include <string>

#include "Platform/Time/Clock.h"

namespace sonavex {

// Why the punctuation commit layer committed text.
struct CommitReason {
    enum class Kind {
        // Up to and including the punctuation mark `mark`.
        punctuation,
        // The ghost text stayed unchanged for the debounce timeout.
        debounceTimeout,
        // The caller committed by hand.
        manualCommit,
        // The recognizer reported an end of utterance.
        endOfUtterance,
    };

    Kind kind = Kind::manualCommit;
    // The mark (one grapheme cluster) of a punctuation commit; empty for the other kinds.
    std::string mark{};

    static CommitReason punctuation(std::string mark) {
        return {Kind::punctuation, std::move(mark)};
    }
    static CommitReason debounceTimeout() { return {Kind::debounceTimeout, {}}; }
    static CommitReason manualCommit() { return {Kind::manualCommit, {}}; }
    static CommitReason endOfUtterance() { return {Kind::endOfUtterance, {}}; }

    bool operator==(const CommitReason&) const = default;
};

// One change of the commit layer's texts.
struct CommitLayerUpdate {
    // Everything committed so far: it no longer changes.
    std::string committedText{};
    // The text the recognizer may still revise.
    std::string ghostText{};
    // What to show: the committed text directly followed by the ghost text.
    std::string totalText{};
    // Why this update committed text; none when it committed nothing.
    std::optional<CommitReason> lastCommitReason{};
    platform::time::Clock::TimePoint timestamp{};

    bool operator==(const CommitLayerUpdate&) const = default;
};

}  // namespace sonavex
