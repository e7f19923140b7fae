#pragma once

// Character classes of one ASCII byte, for fast paths over text that `isASCII` has cleared.
// On bytes below 0x80 each agrees with the Unicode property it names, so a caller may use it in
// place of the property without changing any result; on other bytes each is false.
namespace platform::text {

// A to Z and a to z: on ASCII the letters (`isLetter`) and the Alphabetic property.
constexpr bool isASCIILetter(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// 0 to 9: on ASCII the decimal digits and every scalar with a numeric type.
constexpr bool isASCIIDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

// Tab, line feed, vertical tab, form feed, carriage return and space: on ASCII the
// White_Space property.
constexpr bool isASCIIWhiteSpace(char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// An ASCII capital in lower case; any other byte as it is.
constexpr char asciiLowercased(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

}  // namespace platform::text
