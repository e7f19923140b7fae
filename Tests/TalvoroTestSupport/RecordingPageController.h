/*
 * Takes the place of the controller that pages talk to, so that a test can feed a page any state
 * and read back what the page asked for. State flows from publish through status to the page, and
 * requests come back as lines in calls. The accessibility questions are answered from two plain
 * flags that the test sets or reads directly.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Talvoro/PageController.h"

namespace talvoro::testing {

// A controller for the pages' tests: the state is whatever the test publishes, and every
// action is recorded, in order, as one line ("copy:text", "loadModel:settings", ...).
class RecordingPageController final : public PageController {
  public:
    const platform::concurrency::Published<ControllerStatus>& status() const override {
        return status_;
    }
    void publish(ControllerStatus status) { status_.set(std::move(status)); }

    void refreshPermissions() override { calls.push_back("refreshPermissions"); }
    void requestMicrophone() override { calls.push_back("requestMicrophone"); }
    void openPrivacySettings(std::string_view anchor) override {
        calls.push_back("openPrivacySettings:" + std::string(anchor));
    }
    // An empty model is written as "settings", which keeps it apart from a load of a named model.
    void loadModel(std::optional<kit::SpeechModel> model) override {
        calls.push_back("loadModel:" +
                        (model ? std::string(model->rawValue()) : std::string("settings")));
    }
    void copy(std::string_view text) override { calls.push_back("copy:" + std::string(text)); }
    bool askedForAccessibility() const override { return asked; }
    // Leaves no line in calls; a test looks at the flag itself.
    void setAskedForAccessibility(bool value) override { asked = value; }
    bool isAccessibilityTrusted() override { return trusted; }
    void requestAccessibilityTrust() override { calls.push_back("requestAccessibilityTrust"); }

    std::vector<std::string> calls;
    bool asked = false;
    bool trusted = false;

  private:
    platform::concurrency::Published<ControllerStatus> status_;
};

}  // namespace talvoro::testing
