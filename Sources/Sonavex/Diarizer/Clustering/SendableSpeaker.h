#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Time/Clock.h"

namespace sonavex {

struct Speaker;

// A flattened copy of a speaker with a numeric id and no history. Equal when id and name are;
// hashed by id.
struct SendableSpeaker {
    std::int64_t id = 0;
    std::string name;
    float duration = 0;
    std::vector<float> mainEmbedding;
    platform::time::Clock::TimePoint createdAt{};
    platform::time::Clock::TimePoint updatedAt{};

    SendableSpeaker() = default;
    SendableSpeaker(std::int64_t id, std::string name, float duration,
                    std::vector<float> mainEmbedding, platform::time::Clock::TimePoint createdAt,
                    platform::time::Clock::TimePoint updatedAt);
    // The speaker's id read as a decimal number, or, when it is none, the magnitude of its
    // text's hash (seeded per process, so it differs from run to run).
    explicit SendableSpeaker(const Speaker& speaker);

    // The name, or "Speaker #" and the id when the name is empty.
    std::string label() const;

    bool operator==(const SendableSpeaker& other) const {
        return id == other.id && name == other.name;
    }
};

// |value| computed without the overflow of negating the most negative value: in unsigned
// arithmetic, with the sign bit cleared, so that value gives 0.
std::int64_t hashMagnitude(std::int64_t value);

// The text as a base-10 signed 64-bit integer: an optional "+" or "-", then decimal digits only,
// without overflow. None for anything else, the empty text included.
std::optional<std::int64_t> decimalSpeakerNumber(std::string_view text);

}  // namespace sonavex

template <>
struct std::hash<sonavex::SendableSpeaker> {
    std::size_t operator()(const sonavex::SendableSpeaker& speaker) const noexcept {
        return std::hash<std::int64_t>()(speaker.id);
    }
};
