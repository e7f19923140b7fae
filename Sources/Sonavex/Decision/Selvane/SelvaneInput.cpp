#include "Sonavex/Decision/Selvane/SelvaneInput.h"

#include <algorithm>
#include <cstring>

#include "Sonavex/Decision/Selvane/SelvaneError.h"

namespace sonavex {

namespace {

// Writes the text's first `limit` bytes, each plus 1, and zeros after them; whether the text
// holds more. Only the text's length and those bytes are read, and a whole block of `limit` is
// always written, so the compiler turns the loop into vector instructions and every text costs
// the same.
template <std::size_t limit>
bool writeBytes(std::string_view text, std::int32_t* destination) {
    std::array<unsigned char, limit> bytes{};
    const std::size_t written = std::min(text.size(), limit);
    std::memcpy(bytes.data(), text.data(), written);
    for (std::size_t i = 0; i < limit; ++i) {
        destination[i] = static_cast<std::int32_t>(bytes[i]) + 1;
    }
    std::fill(destination + written, destination + limit, 0);
    return text.size() > limit;
}

}  // namespace

SelvaneInput SelvaneInput::encode(std::string_view context,
                                  const std::vector<std::string>& options) {
    if (context.empty()) {
        throw SelvaneError::emptyContext();
    }
    if (options.size() < 2 || options.size() > maximumOptions) {
        throw SelvaneError::invalidOptionCount(static_cast<int>(options.size()));
    }
    SelvaneInput input;
    input.contextWasTruncated = writeBytes<contextByteLimit>(context, input.contextIds.data());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const int index = static_cast<int>(i);
        if (options[i].empty()) {
            throw SelvaneError::emptyOption(index);
        }
        if (writeBytes<optionByteLimit>(options[i], input.optionIds.data() + optionByteLimit * i)) {
            // Room for every option left at the first cut: one allocation, and none without one.
            if (input.truncatedOptionIndices.empty()) {
                input.truncatedOptionIndices.reserve(options.size() - i);
            }
            input.truncatedOptionIndices.push_back(index);
        }
        input.optionMask[i] = 1;
    }
    return input;
}

}  // namespace sonavex
