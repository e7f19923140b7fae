#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "TalvoroKit/SpeechModel.h"

namespace talvoro {

// What the main window's pages type or work out but never store in the settings: the text of
// the Dictionary page's add rows, the History page's search and its delete-all confirmation,
// and the Settings page's line about the models on disk. One lives for the whole process, so
// drafts survive switching pages and closing the window.
//
// It belongs to the main thread; only the measuring of the model folders runs elsewhere.
class FormDrafts {
  public:
    // The disk space of one model's folder; called off the main thread.
    using Measure = std::function<std::int64_t(kit::SpeechModel)>;
    // Each model with the bytes its folder takes, in the order of SpeechModel::allCases().
    using ModelSizes = std::vector<std::pair<kit::SpeechModel, std::int64_t>>;

    // `measure` defaults to the model's folder in the engine's cache.
    explicit FormDrafts(std::shared_ptr<platform::concurrency::MainQueue> mainQueue,
                        Measure measure = {});
    FormDrafts(const FormDrafts&) = delete;
    FormDrafts& operator=(const FormDrafts&) = delete;

    platform::concurrency::Published<std::string> newTerm;
    platform::concurrency::Published<std::string> newSoundsLike;
    platform::concurrency::Published<std::string> newFrom;
    platform::concurrency::Published<std::string> newTo;
    platform::concurrency::Published<std::string> search;
    platform::concurrency::Published<bool> confirmDelete{false};
    // Written only by refreshStorage().
    platform::concurrency::Published<std::string> storageSummary;
    platform::concurrency::Published<bool> hasOtherModels{false};

    // Measures every model's folder on a thread of its own and then, on the main queue,
    // publishes the summary and the flag for the chosen model (none: no model chosen) and the
    // bytes just freed (0 when nothing was). Returns at once. Refreshes that overlap each
    // publish when they finish, so the last to finish stays; nothing is published once the
    // drafts are gone.
    void refreshStorage(std::optional<kit::SpeechModel> current, std::int64_t freed);
    // How many refreshes have been asked for so far, for tests that check what triggers one.
    std::size_t refreshesStarted() const { return refreshesStarted_; }
    // How many of them have published.
    std::size_t refreshesPublished() const { return refreshesPublished_; }

    // The summary line for these sizes: the downloaded models with their sizes and total, the
    // bytes freed, and a note when the chosen model is not on disk.
    static std::string storageSummaryFor(const ModelSizes& sizes,
                                         std::optional<kit::SpeechModel> current,
                                         std::int64_t freed);
    // Whether removing the other models would free anything: with no chosen model, whether
    // more than one is on disk; with one, whether any other is.
    // The end of the line for a chosen model that is not on disk: " Parakeet Ultra will
    // download when selected."
    static std::string willDownload(kit::SpeechModel model);
    static bool hasOtherModelsFor(const ModelSizes& sizes, std::optional<kit::SpeechModel> current);

  private:
    void publishStorage(const ModelSizes& sizes, std::optional<kit::SpeechModel> current,
                        std::int64_t freed);

    std::shared_ptr<platform::concurrency::MainQueue> mainQueue_;
    Measure measure_;
    std::size_t refreshesStarted_ = 0;
    std::size_t refreshesPublished_ = 0;
    // Held weakly by the measuring work, which publishes nothing once the drafts are gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace talvoro
