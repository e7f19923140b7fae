/*
 * Turns a byte count into a short text by dividing by the base until the rounded number fits its
 * unit, then dropping trailing zeros; the two public functions differ only in that base.
 */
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
    // Only a fraction may lose zeros: without this check "500" would become "5". With it, "2.00"
    // shrinks to "2." and then loses the point too.
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    return number;
}

// The count in the largest unit of `base` bytes that keeps the shown number below `base`.
std::string formatByteCount(std::uint64_t bytes, double base) {
    if (bytes == 1) {
        return "1 byte";
    }
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Comparing the rounded value moves 999,999 at base 1,000 on from KB, where it would show as
    // 1000, to "1 MB". The last unit takes whatever remains.
    while (unit + 1 < units.size() && roundedTo(value, units[unit].fractionDigits) >= base) {
        value /= base;
        ++unit;
    }
    const int fractionDigits = units[unit].fractionDigits;
    return withoutTrailingZeros(roundedTo(value, fractionDigits), fractionDigits) + " " +
           std::string(units[unit].name);
}

}  // namespace

std::string formatMemoryByteCount(std::uint64_t bytes) {
    return formatByteCount(bytes, 1024.0);
}

std::string formatFileByteCount(std::uint64_t bytes) {
    return formatByteCount(bytes, 1000.0);
}

}  // namespace platform::system
