#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TalvoroApp/MenuContent.h"

namespace talvoro::app::testing {

// A correction prompt that answers as scripted and remembers what it was shown.
class ScriptedPrompt final : public CorrectionPrompt {
  public:
    std::optional<std::string> run(const std::string& text) override {
        shown.push_back(text);
        return answer;
    }

    std::optional<std::string> answer;
    std::vector<std::string> shown;
};

}  // namespace talvoro::app::testing
