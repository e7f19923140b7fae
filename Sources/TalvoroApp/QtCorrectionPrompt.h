#pragma once

#include <optional>
#include <string>

#include "TalvoroApp/MenuContent.h"

namespace talvoro::app {

// The menu's correction prompt as the views' modal dialog: the edited text when the user
// saves, none when the dialog is cancelled or closed.
class QtCorrectionPrompt final : public CorrectionPrompt {
  public:
    std::optional<std::string> run(const std::string& text) override;
};

}  // namespace talvoro::app
