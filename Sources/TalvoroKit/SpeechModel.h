#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "Platform/Coding/JSONValue.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/Repo.h"

namespace talvoro::kit {

// The dictation model the user picks: its texts for the interface, the engine version and
// repository that fetch and load it, and its files in the engine's model cache. The raw value
// is the model's stable identifier and its stored form.
//
// On this platform v3 and v2 run from their public ONNX exports, which are their repositories
// here; ultra has no export this runtime runs: it is unavailable, and a choice of it (kept as
// it is stored) runs v3.
class SpeechModel {
  public:
    enum Case { ultra, v3, v2 };

    // v3, the model dictation uses until the user picks another: the best that runs here.
    constexpr SpeechModel() : value_(v3) {}
    constexpr SpeechModel(Case value) : value_(value) {}

    // ultra, v3, v2: the order of the model picker and of the storage summary.
    static std::span<const SpeechModel> allCases();
    // Exactly "ultra", "v3" or "v2" (case-sensitive); none for anything else.
    static std::optional<SpeechModel> fromRawValue(std::string_view rawValue);

    constexpr operator Case() const { return value_; }

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view displayName() const;
    std::string_view detail() const;
    sonavex::AsrModelVersion asrVersion() const;
    sonavex::Repo repo() const;

    // Whether this platform runs the model.
    bool isAvailable() const;
    // Why it does not, for the model picker; empty when it does.
    std::string_view unavailableReason() const;
    // The model that runs for this choice: itself, or v3 in place of one that is unavailable.
    SpeechModel runsAs() const;

    // The engine's default models folder for the repository; only the path is computed.
    std::filesystem::path cacheDirectory() const;
    // Whether every file of the model's export is in that folder.
    bool isDownloaded() const;
    // The space the folder takes on disk: the allocated size of everything in it, not the
    // files' lengths. 0 when it does not exist.
    std::int64_t bytesOnDisk() const;

    // Deletes the cache folders of every other model that holds anything and returns the bytes
    // they took; a folder that cannot be deleted counts nothing. Never throws.
    static std::int64_t removeDownloads(SpeechModel except);

  private:
    static std::int64_t directorySize(const std::filesystem::path& folder);

    Case value_;
};

// The raw value as a JSON string; reading anything else throws platform::json::Error.
void to_json(platform::json::OrderedValue& json, const SpeechModel& model);
void to_json(platform::json::Value& json, const SpeechModel& model);
void from_json(const platform::json::Value& json, SpeechModel& model);

}  // namespace talvoro::kit

template <>
struct std::hash<talvoro::kit::SpeechModel> {
    std::size_t operator()(const talvoro::kit::SpeechModel& model) const noexcept {
        return std::hash<int>()(static_cast<int>(talvoro::kit::SpeechModel::Case(model)));
    }
};
