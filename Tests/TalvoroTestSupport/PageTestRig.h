#pragma once

#include <memory>
#include <string>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/System/StandardFolders.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroTestSupport/RecordingPageController.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::testing {

// The settings store, the drafts and a recording controller in temporary standard folders,
// as the pages' tests need them.
struct PageTestRig {
    // Changes the settings record as a page or another part of the application would.
    template <typename Change>
    void changeSettings(Change change) {
        auto settings = store.value();
        change(settings);
        store.setValue(settings);
    }
    // Runs the main queue until every refresh of the storage line asked for has published.
    void settleStorage() {
        while (drafts.refreshesPublished() < drafts.refreshesStarted()) {
            if (!queue->waitForWork()) {
                return;
            }
            queue->runUntilIdle();
        }
    }

    // The standard folders (settings, the model cache, recordings) in a temporary folder.
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride standardFolders{root.path()};
    platform::defaults::UserDefaults defaults =
        platform::defaults::UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    platform::loginitems::SimulatedLoginItemService loginItems;
    SettingsStore store{defaults, loginItems};
    std::shared_ptr<platform::concurrency::MainQueue> queue =
        std::make_shared<platform::concurrency::MainQueue>();
    FormDrafts drafts{queue};
    RecordingPageController controller;
};

}  // namespace talvoro::testing
