#include "TalvoroApp/SessionAccessibility.h"

#include <optional>
#include <string_view>

#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"

namespace talvoro::app {

namespace {

using namespace platform::accessibility;

class AbsentAccessibility final : public Accessibility {
  public:
    bool isProcessTrusted() override { return false; }
    bool isSecureEventInputEnabled() override { return false; }
    Element systemWideElement() override { return systemWide_; }
    Element applicationElement(std::int32_t processID) override {
        return Element(
            std::make_shared<ElementHandle>("application:" + std::to_string(processID), processID));
    }
    void setMessagingTimeout(const Element& element, std::chrono::nanoseconds timeout) override {
        element.handle().setMessagingTimeout(timeout);
    }
    std::optional<AttributeValue> attributeValue(const Element&, std::string_view) override {
        return std::nullopt;
    }
    std::unique_ptr<Observer> createObserver(std::int32_t, ObserverCallback, Deliver) override {
        return nullptr;
    }

  private:
    Element systemWide_{std::make_shared<ElementHandle>("system-wide", 0)};
};

class AbsentWorkspace final : public platform::workspace::Workspace {
  public:
    std::optional<platform::workspace::RunningApplication> frontmostApplication() override {
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<Accessibility> makeSessionAccessibility(const std::string&,
                                                        std::shared_ptr<platform::time::Clock>) {
    const platform::log::Logger log(std::string(AppIdentity::kIdentifier), "app");
    log.log(platform::log::LogType::error,
            "This build has no accessibility service: Accessibility counts as not granted and "
            "no other application's fields are read");
    return std::make_unique<AbsentAccessibility>();
}

std::unique_ptr<platform::workspace::Workspace> makeSessionWorkspace(const std::string&) {
    return std::make_unique<AbsentWorkspace>();
}

}  // namespace talvoro::app
