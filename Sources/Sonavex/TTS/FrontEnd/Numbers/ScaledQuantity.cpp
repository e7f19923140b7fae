/*
 * Multiplies by a power of ten on the digits as text, so a large number neither overflows nor
 * loses digits to rounding.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"

#include <cstddef>
#include <string>

namespace sonavex::Numbers {

Quantity scaledQuantity(const Quantity& quantity, Scale scale) {
    const auto zeros = static_cast<std::size_t>(zerosOf(scale));
    const std::string decimals = quantity.decimals.value_or("");
    Quantity scaled;
    if (decimals.size() <= zeros) {
        scaled.whole = quantity.whole + decimals + std::string(zeros - decimals.size(), '0');
    } else {
        scaled.whole = quantity.whole + decimals.substr(0, zeros);
        scaled.decimals = decimals.substr(zeros);
    }
    const std::size_t first = scaled.whole.find_first_not_of('0');
    // One zero stays when all are zeros: "0" and a thousand make "0000", cut to "0".
    scaled.whole.erase(0, first == std::string::npos ? scaled.whole.size() - 1 : first);
    return scaled;
}

}  // namespace sonavex::Numbers
