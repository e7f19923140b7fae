#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::coding {

// The standard Base64 alphabet of RFC 4648 with "=" padding, for bytes kept in text formats.
std::string base64Encoded(std::string_view bytes);

// The bytes of a padded Base64 text; none when the text is not one (a character outside the
// alphabet, white space included, a length that is not a multiple of four, misplaced padding,
// or padding bits that are not zero), so that a text has only one reading.
std::optional<std::string> base64Decoded(std::string_view text);

}  // namespace platform::coding
