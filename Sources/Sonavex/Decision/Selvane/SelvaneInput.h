#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// The classifier's inputs: the context and the options as UTF-8 bytes, each byte b stored as
// b + 1 and 0 marking empty positions. Only the first 224 bytes of the context and 96 of each
// option are kept (a cut may split a character); text that is not UTF-8 is taken byte for
// byte.
struct SelvaneInput {
    static constexpr std::size_t contextByteLimit = 224;
    static constexpr std::size_t optionByteLimit = 96;
    static constexpr std::size_t maximumOptions = 32;

    std::array<std::int32_t, contextByteLimit> contextIds{};
    // Slot i, 96 values from 96 × i, holds option i.
    std::array<std::int32_t, maximumOptions * optionByteLimit> optionIds{};
    // 1 for a real option, 0 for an empty slot.
    std::array<std::int32_t, maximumOptions> optionMask{};
    bool contextWasTruncated = false;
    // Ascending.
    std::vector<int> truncatedOptionIndices{};

    // Throws SelvaneError: emptyContext for an empty context (before anything else),
    // invalidOptionCount for fewer than 2 or more than 32 options, emptyOption for an empty
    // one.
    static SelvaneInput encode(std::string_view context, const std::vector<std::string>& options);
};

}  // namespace sonavex
