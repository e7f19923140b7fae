#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Talvoro/HUDDisplay.h"

namespace talvoro {

// A desktop for the status panel in tests: the test sets the pointer and the screens, and the
// panel records what the controller did to it.
class SimulatedHUDDisplay final : public HUDDisplay {
  public:
    // What happened to the one panel.
    struct PanelRecord {
        HUDModel* model = nullptr;
        HUDSize contentSize;
        bool visible = false;
        std::optional<HUDPoint> origin;
        // Every origin it was given, in order.
        std::vector<HUDPoint> placements;
        int frontCount = 0;
        int outCount = 0;
    };

    std::unique_ptr<HUDPanel> makePanel(HUDModel& model, HUDSize contentSize) override {
        ++panelsMade;
        panel = PanelRecord();
        panel.model = &model;
        panel.contentSize = contentSize;
        return std::make_unique<Panel>(*this);
    }
    HUDPoint mouseLocation() override { return mouse; }
    std::vector<HUDScreen> screens() override { return screenList; }
    std::optional<HUDScreen> mainScreen() override { return main; }

    HUDPoint mouse;
    std::vector<HUDScreen> screenList;
    std::optional<HUDScreen> main;
    int panelsMade = 0;
    PanelRecord panel;

  private:
    class Panel final : public HUDPanel {
      public:
        explicit Panel(SimulatedHUDDisplay& display) : display_(display) {}
        void setOrigin(HUDPoint origin) override {
            display_.panel.origin = origin;
            display_.panel.placements.push_back(origin);
        }
        void orderFrontWithoutActivating() override {
            display_.panel.visible = true;
            ++display_.panel.frontCount;
        }
        void orderOut() override {
            display_.panel.visible = false;
            ++display_.panel.outCount;
        }

      private:
        SimulatedHUDDisplay& display_;
    };
};

}  // namespace talvoro
