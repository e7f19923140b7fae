#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "TalvoroKit/HashCombining.h"

namespace talvoro::kit {

// One replacement read from the user's edit of pasted text: the words as pasted (what the
// recognizer produced) and the words written instead, punctuation trimmed and letter case as
// written.
struct LearnedCorrection {
    std::string heard;
    std::string corrected;

    LearnedCorrection(std::string heard, std::string corrected)
        : heard(std::move(heard)), corrected(std::move(corrected)) {}

    friend bool operator==(const LearnedCorrection&, const LearnedCorrection&) = default;
};

}  // namespace talvoro::kit

template <>
struct std::hash<talvoro::kit::LearnedCorrection> {
    std::size_t operator()(const talvoro::kit::LearnedCorrection& correction) const noexcept {
        std::size_t seed = 0;
        talvoro::kit::combineHash(seed, correction.heard);
        talvoro::kit::combineHash(seed, correction.corrected);
        return seed;
    }
};
