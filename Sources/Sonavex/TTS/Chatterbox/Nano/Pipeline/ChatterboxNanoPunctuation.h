#pragma once

#include <string>
#include <string_view>

namespace sonavex::ChatterboxNanoPunctuation {

// The normalisation the Nano synthesizer applies before tokenizing: an empty text becomes a
// request for text; a lower-case first character (of the raw text) is upper-cased; white space
// of any kind is collapsed to single spaces and trimmed; ellipses, colons, dashes and curly
// quotes take plain forms; trailing spaces go; and a text that does not end in ". ! ? - ,"
// gains ".". A text of white space only becomes empty.
std::string puncNorm(std::string_view text);

}  // namespace sonavex::ChatterboxNanoPunctuation
