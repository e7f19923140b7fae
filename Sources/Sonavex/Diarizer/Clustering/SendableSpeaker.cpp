/*
 * Flattens a speaker into a record whose id is a number. A text id that reads as a decimal number
 * keeps its value; another one falls back to a hash folded into the non-negative range.
 */
#include "Sonavex/Diarizer/Clustering/SendableSpeaker.h"

#include <charconv>
#include <limits>

#include "Platform/Text/StringHash.h"
#include "Sonavex/Diarizer/Clustering/Speaker.h"

namespace sonavex {

std::int64_t hashMagnitude(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    // Unsigned negation wraps instead of overflowing: -5 gives 5, and the most negative value
    // gives 2^63, a lone top bit that the mask below clears.
    const std::uint64_t absolute = value < 0 ? ~bits + 1 : bits;
    return static_cast<std::int64_t>(
        absolute & static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

std::optional<std::int64_t> decimalSpeakerNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // from_chars takes a minus sign itself, but no plus sign, and no sign after a plus.
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing stops at the first character that is no digit, so "12a" yields 12 with the end at
    // "a"; comparing the end refuses it. A number beyond 64 bits is reported through the error.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

SendableSpeaker::SendableSpeaker(std::int64_t id, std::string name, float duration,
                                 std::vector<float> mainEmbedding,
                                 platform::time::Clock::TimePoint createdAt,
                                 platform::time::Clock::TimePoint updatedAt)
    : id(id),
      name(std::move(name)),
      duration(duration),
      mainEmbedding(std::move(mainEmbedding)),
      createdAt(createdAt),
      updatedAt(updatedAt) {}

// Different texts can share a number: "7", "+7" and "007" all become 7. Equality still compares
// the names as well.
SendableSpeaker::SendableSpeaker(const Speaker& speaker)
    : SendableSpeaker(decimalSpeakerNumber(speaker.id())
                          .value_or(hashMagnitude(platform::text::seededStringHash(speaker.id()))),
                      speaker.name, speaker.duration, speaker.currentEmbedding, speaker.createdAt,
                      speaker.updatedAt) {}

std::string SendableSpeaker::label() const {
    return name.empty() ? "Speaker #" + std::to_string(id) : name;
}

}  // namespace sonavex
