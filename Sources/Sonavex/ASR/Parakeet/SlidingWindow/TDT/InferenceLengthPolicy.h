#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace sonavex {

// How one model pass measures the audio of its window. The empty set is the normal pass;
// the members are the alternative measurements with which an empty decode of audible speech
// is retried, because a model that sees the end of real audio too early can decode nothing.
struct InferenceLengthPolicy {
    // Split front end only: the encoder is told that every mel frame is valid.
    static const InferenceLengthPolicy encoderFull;
    // The preprocessor's "audio_length" is the whole window instead of the actual audio.
    static const InferenceLengthPolicy preprocessorFull;
    // The actual audio loses its last 0.2 s (never below 2 s), rounded down to whole frames.
    static const InferenceLengthPolicy trimmedTail;

    std::int64_t rawValue = 0;

    constexpr InferenceLengthPolicy() = default;
    constexpr explicit InferenceLengthPolicy(std::int64_t raw) : rawValue(raw) {}
    // The union of the members.
    constexpr InferenceLengthPolicy(std::initializer_list<InferenceLengthPolicy> members) {
        for (const auto member : members) {
            rawValue |= member.rawValue;
        }
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(InferenceLengthPolicy member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr bool isSubset(InferenceLengthPolicy other) const {
        return (rawValue & ~other.rawValue) == 0;
    }
    constexpr bool isDisjoint(InferenceLengthPolicy other) const {
        return (rawValue & other.rawValue) == 0;
    }
    constexpr void insert(InferenceLengthPolicy member) { rawValue |= member.rawValue; }
    constexpr void remove(InferenceLengthPolicy member) { rawValue &= ~member.rawValue; }

    constexpr InferenceLengthPolicy operator|(InferenceLengthPolicy other) const {
        return InferenceLengthPolicy(rawValue | other.rawValue);
    }
    constexpr InferenceLengthPolicy operator&(InferenceLengthPolicy other) const {
        return InferenceLengthPolicy(rawValue & other.rawValue);
    }
    constexpr InferenceLengthPolicy operator^(InferenceLengthPolicy other) const {
        return InferenceLengthPolicy(rawValue ^ other.rawValue);
    }
    constexpr bool operator==(const InferenceLengthPolicy&) const = default;

    // The members present, in the order encoderFull, preprocessorFull, trimmedTail, joined
    // with "+"; "actual" when none is.
    std::string description() const;
};

inline constexpr InferenceLengthPolicy InferenceLengthPolicy::encoderFull(std::int64_t{1});
inline constexpr InferenceLengthPolicy InferenceLengthPolicy::preprocessorFull(std::int64_t{2});
inline constexpr InferenceLengthPolicy InferenceLengthPolicy::trimmedTail(std::int64_t{4});

}  // namespace sonavex
