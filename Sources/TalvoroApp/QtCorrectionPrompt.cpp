/*
 * Turns the dialog's save callback into a return value. The callback writes to a local of run(),
 * so it must not be called after the dialog returns.
 */
#include "TalvoroApp/QtCorrectionPrompt.h"

#include <utility>

#include "TalvoroViews/CorrectionPrompt.h"

namespace talvoro::app {

std::optional<std::string> QtCorrectionPrompt::run(const std::string& text) {
    std::optional<std::string> saved;
    views::CorrectionPrompt::run(text, [&saved](std::string edited) { saved = std::move(edited); });
    return saved;
}

}  // namespace talvoro::app
