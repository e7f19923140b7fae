/*
 * Turns a length policy into log-style text by testing each named bit in table order, so raw value
 * 5 reads "encoderFull+trimmedTail".
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/InferenceLengthPolicy.h"

#include <string_view>
#include <utility>

namespace sonavex {

std::string InferenceLengthPolicy::description() const {
    static constexpr std::pair<InferenceLengthPolicy, std::string_view> names[] = {
        {encoderFull, "encoderFull"},
        {preprocessorFull, "preprocessorFull"},
        {trimmedTail, "trimmedTail"},
    };
    std::string text;
    for (const auto& [member, name] : names) {
        if (contains(member)) {
            text += (text.empty() ? "" : "+") + std::string(name);
        }
    }
    // A raw value holding just bits outside the table, such as 8, also reads "actual".
    return text.empty() ? "actual" : text;
}

}  // namespace sonavex
