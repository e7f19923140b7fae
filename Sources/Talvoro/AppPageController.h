#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Published.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/PageController.h"

namespace talvoro {

// The pages' controller over the application's dictation controller: one published status
// gathered from the controller's separate published values, and the pages' actions passed on.
//
// The status is gathered again on each of the controller's assignments and published only when
// it differs, so the pages redraw once per real change. Made and used on the main thread; the
// controller outlives it.
class AppPageController final : public PageController {
  public:
    explicit AppPageController(AppModel& model);
    ~AppPageController() override;
    AppPageController(const AppPageController&) = delete;
    AppPageController& operator=(const AppPageController&) = delete;

    // The status the controller's published values make now.
    static ControllerStatus statusOf(const AppModel& model);

    const platform::concurrency::Published<ControllerStatus>& status() const override {
        return status_;
    }
    void refreshPermissions() override;
    void requestMicrophone() override;
    void openPrivacySettings(std::string_view anchor) override;
    void loadModel(std::optional<kit::SpeechModel> model) override;
    void copy(std::string_view text) override;
    bool askedForAccessibility() const override;
    void setAskedForAccessibility(bool asked) override;
    bool isAccessibilityTrusted() override;
    void requestAccessibilityTrust() override;

  private:
    // Publishes the status with one of its fields about to change: the controller's values
    // reach their observers before they take the new value, so `patch` puts it in.
    void publish(const std::function<void(ControllerStatus&)>& patch);

    AppModel& model_;
    platform::concurrency::Published<ControllerStatus> status_;
    std::vector<platform::concurrency::Subscription> subscriptions_;
};

}  // namespace talvoro
