/*
 * Copies a text's bytes unchanged into pasteboard data, adding no terminator.
 */
#include "Platform/Desktop/Pasteboard/Pasteboard.h"

namespace platform::pasteboard {

PasteboardData pasteboardData(std::string_view text) {
    return PasteboardData(text.begin(), text.end());
}

}  // namespace platform::pasteboard
