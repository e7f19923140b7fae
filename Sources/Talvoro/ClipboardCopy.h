#pragma once

#include <string_view>

#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Talvoro/Paster.h"

namespace talvoro {

// Puts `text` on the clipboard as a copy of the user's: plain text alone, without the markers
// of the paster's own transient items, and a restore the paster still has pending is dropped,
// so that it never overwrites the copy.
void copyToClipboard(Paster& paster, platform::pasteboard::Pasteboard& board,
                     std::string_view text);

}  // namespace talvoro
