#include "Talvoro/ClipboardCopy.h"

#include <string>

namespace talvoro {

void copyToClipboard(Paster& paster, platform::pasteboard::Pasteboard& board,
                     std::string_view text) {
    paster.cancelPendingRestore();
    board.clearContents();
    platform::pasteboard::PasteboardItem item;
    item.entries.emplace_back(std::string(platform::pasteboard::kPlainStringType),
                              platform::pasteboard::pasteboardData(text));
    board.writeItems({item});
}

}  // namespace talvoro
