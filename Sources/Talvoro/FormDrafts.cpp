/*
 * Works out what the page says about the models on disk. refreshStorage measures the folders on a
 * detached thread and hands the sizes to the main queue, where publishStorage sets the summary and
 * the flag; the static functions that compute those two use only their arguments. Throughout, a
 * size of zero or less means the model is not downloaded.
 */
#include "Talvoro/FormDrafts.h"

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/System/ByteCountFormatting.h"

namespace talvoro {

namespace {

// A negative count becomes 0, since the cast to unsigned would turn it into a huge number.
std::string formatted(std::int64_t bytes) {
    return platform::system::formatFileByteCount(bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0);
}

bool isDownloaded(const FormDrafts::ModelSizes& sizes, kit::SpeechModel model) {
    for (const auto& [each, bytes] : sizes) {
        if (each == model && bytes > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

FormDrafts::FormDrafts(std::shared_ptr<platform::concurrency::MainQueue> mainQueue, Measure measure)
    : mainQueue_(std::move(mainQueue)), measure_(std::move(measure)) {
    if (!measure_) {
        measure_ = [](kit::SpeechModel model) { return model.bytesOnDisk(); };
    }
}

void FormDrafts::refreshStorage(std::optional<kit::SpeechModel> current, std::int64_t freed) {
    ++refreshesStarted_;
    // Walking a model folder of hundreds of megabytes takes long enough to stall the window,
    // so it runs on a thread of its own and only the result comes back to the main queue.
    platform::concurrency::startDetached([measure = measure_, queue = mainQueue_,
                                          weak = std::weak_ptr<int>(lifetime_), this, current,
                                          freed] {
        ModelSizes sizes;
        for (const kit::SpeechModel model : kit::SpeechModel::allCases()) {
            std::int64_t bytes = 0;
            try {
                bytes = measure(model);
            } catch (const std::exception&) {
                // An unreadable folder counts as nothing on disk.
            }
            // A model that failed to measure keeps its entry, with 0 bytes.
            sizes.emplace_back(model, bytes);
        }
        queue->async([weak, this, sizes = std::move(sizes), current, freed] {
            // The token is checked on the main queue, the thread the drafts belong to, so they
            // cannot go away between the check and the call.
            if (weak.lock()) {
                publishStorage(sizes, current, freed);
            }
        });
    });
}

void FormDrafts::publishStorage(const ModelSizes& sizes, std::optional<kit::SpeechModel> current,
                                std::int64_t freed) {
    storageSummary.set(storageSummaryFor(sizes, current, freed));
    hasOtherModels.set(hasOtherModelsFor(sizes, current));
    ++refreshesPublished_;
}

std::string FormDrafts::storageSummaryFor(const ModelSizes& sizes,
                                          std::optional<kit::SpeechModel> current,
                                          std::int64_t freed) {
    std::string summary;
    std::string parts;
    std::int64_t total = 0;
    // Sizes of 300, 0 and 200 bytes list two models and a total of 500; the entry with 0 is left
    // out.
    for (const auto& [model, bytes] : sizes) {
        if (bytes <= 0) {
            continue;
        }
        if (!parts.empty()) {
            parts += ", ";
        }
        parts += std::string(model.displayName()) + " (" + formatted(bytes) + ")";
        total += bytes;
    }
    if (parts.empty()) {
        summary = "No models downloaded yet.";
    } else {
        summary = "Downloaded: " + parts + ". Total " + formatted(total) + ".";
    }
    if (freed > 0) {
        summary += " Freed " + formatted(freed) + ".";
    }
    // willDownload's text begins with a space, so it follows on from the sentence before it.
    if (current && !isDownloaded(sizes, *current)) {
        summary += willDownload(*current);
    }
    return summary;
}

std::string FormDrafts::willDownload(kit::SpeechModel model) {
    return " " + std::string(model.displayName()) + " will download when selected.";
}

bool FormDrafts::hasOtherModelsFor(const ModelSizes& sizes,
                                   std::optional<kit::SpeechModel> current) {
    int downloaded = 0;
    bool other = false;
    for (const auto& [model, bytes] : sizes) {
        if (bytes > 0) {
            ++downloaded;
            other = other || (current && model != *current);
        }
    }
    // With one model on disk the answer is false when no model is chosen or that one is, and true
    // when the chosen model is a different one, not downloaded yet.
    return current ? other : downloaded > 1;
}

}  // namespace talvoro
