#include "Platform/System/ByteCountFormatting.h"

#include <array>
#include <cmath>
#include <string_view>

#include "Platform/Text/NumberFormatting.h"

namespace platform::system {

namespace {

struct Unit {
    std::string_view name;
    int fractionDigits;
};

constexpr std::array<Unit, 7> units{{
    {"bytes", 0},
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

double roundedTo(double value, int fractionDigits) {
    const double scale = std::pow(10.0, fractionDigits);
    return std::round(value * scale) / scale;
}

std::string withoutTrailingZeros(double value, int fractionDigits) {
    std::string number = text::fixedDecimal(value, fractionDigits);
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    return number;
}

}  // namespace

std::string formatMemoryByteCount(std::uint64_t bytes) {
    if (bytes == 1) {
        return "1 byte";
    }
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (unit + 1 < units.size() && roundedTo(value, units[unit].fractionDigits) >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    const int fractionDigits = units[unit].fractionDigits;
    return withoutTrailingZeros(roundedTo(value, fractionDigits), fractionDigits) + " " +
           std::string(units[unit].name);
}

}  // namespace platform::system
