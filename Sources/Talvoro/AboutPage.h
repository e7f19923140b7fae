#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/UpdateChecker.h"

namespace talvoro {

// The About page without its widgets: the version, the manual update check and its result
// with the download button, the daily-check switch, and the privacy and acknowledgements
// texts with the full acknowledgements file.
//
// Used on the main thread only.
class AboutPage {
  public:
    // The update checker as the page sees it.
    struct Updates {
        const platform::concurrency::Published<UpdateChecker::Status>& status;
        std::string currentVersion;
        // Starts a check; its outcome comes through `status`.
        std::function<void()> check;
        // The host that serves the manifest, named in the privacy text.
        std::string manifestHost;

        // The application's checker.
        static Updates of(UpdateChecker& checker);
    };

    static constexpr std::string_view kTagline =
        "Free dictation that runs entirely on your computer.";
    // Names what runs the models here too, and the voice-activity model shipped with the
    // program, whose licences ask to be named.
    static constexpr std::string_view kAcknowledgements =
        "Speech recognition by NVIDIA Parakeet and Moondream's Parakeet Ultra (CC BY 4.0), run "
        "with Sonavex by Brintel (Apache 2.0) on ONNX Runtime (MIT), with voice activity "
        "detection by Silero VAD (MIT).";

    // The acknowledgements file installed with the program ("Acknowledgements.txt" beside it
    // or in its Resources folder), none when it was not installed.
    static std::optional<std::filesystem::path> installedAcknowledgements();

    // `acknowledgementsFile` is the installed file, none when the program has none.
    AboutPage(SettingsStore& settings, Updates updates,
              platform::workspace::AddressOpener& addresses, platform::workspace::FileOpener& files,
              std::optional<std::filesystem::path> acknowledgementsFile)
        : settings_(settings),
          updates_(std::move(updates)),
          addresses_(addresses),
          files_(files),
          acknowledgementsFile_(std::move(acknowledgementsFile)) {}

    std::string versionLine() const { return "Version " + updates_.currentVersion; }
    std::string privacyText() const;
    // The result line of the last check.
    std::string updateText() const { return updateText(updates_.status.value()); }
    static std::string updateText(const UpdateChecker::Status& status);

    // "Check for Updates": every click starts a check, also while one runs.
    void checkForUpdates() { updates_.check(); }
    // "Download" is there only while a release is on offer; it opens the release's page.
    bool showsDownload() const { return updates_.status.value().release().has_value(); }
    void download();

    bool checksDaily() const { return settings_.value().checkForUpdates; }
    void setChecksDaily(bool on);

    // Opens the acknowledgements file with its default application; nothing without one.
    bool hasAcknowledgementsFile() const { return acknowledgementsFile_.has_value(); }
    void openFullAcknowledgements();
    // Where the acknowledgements are, said in the page when the desktop has no program that
    // opens them and the last click showed nothing; none when it showed them.
    const platform::concurrency::Published<std::optional<std::string>>& openNotice() const {
        return openNotice_;
    }

  private:
    SettingsStore& settings_;
    Updates updates_;
    platform::workspace::AddressOpener& addresses_;
    platform::workspace::FileOpener& files_;
    std::optional<std::filesystem::path> acknowledgementsFile_;
    platform::concurrency::Published<std::optional<std::string>> openNotice_;
};

}  // namespace talvoro
