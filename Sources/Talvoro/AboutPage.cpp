/*
 * Provides the texts and actions of an about page, reading the update status and the settings
 * afresh at each call instead of caching them. Actions pass through the objects handed to the
 * constructor, which are held by reference and must outlive the page. The one piece of state it
 * changes in itself is the notice about a file that could not be opened.
 */
#include "Talvoro/AboutPage.h"

#include "Platform/System/ProgramResources.h"

namespace talvoro {

AboutPage::Updates AboutPage::Updates::of(UpdateChecker& checker) {
    // Both the status and the callback refer to the checker, so it must outlive the returned
    // value.
    return {checker.statusPublisher(), checker.currentVersion(), [&checker] { checker.check(); },
            UpdateChecker::defaultManifest().host().value_or("")};
}

std::optional<std::filesystem::path> AboutPage::installedAcknowledgements() {
    return platform::system::programResource("Acknowledgements", "txt");
}

std::string AboutPage::privacyText() const {
    return "Your audio and text never leave this computer. Talvoro only goes online to download "
           "speech models from Hugging Face the first time each is needed, and to check " +
           updates_.manifestHost + " for updates.";
}

std::string AboutPage::updateText(const UpdateChecker::Status& status) {
    using Kind = UpdateChecker::Status::Kind;
    switch (status.kind()) {
        case Kind::available:
            return "Talvoro " + (status.release() ? status.release()->version : std::string()) +
                   " is available.";
        case Kind::idle:
            return "";
        case Kind::checking:
            return "Checking…";
        case Kind::upToDate:
            return "You have the latest version.";
        case Kind::failed:
            return "Couldn't check right now.";
    }
    return "";
}

void AboutPage::download() {
    // Without a release on offer the call does nothing.
    if (const auto& release = updates_.status.value().release()) {
        addresses_.open(release->url.absoluteString());
    }
}

void AboutPage::setChecksDaily(bool on) {
    // The whole record is copied, changed and set again, which leaves the other settings as they
    // were.
    auto settings = settings_.value();
    settings.checkForUpdates = on;
    settings_.setValue(settings);
}

void AboutPage::openFullAcknowledgements() {
    if (!acknowledgementsFile_) {
        return;
    }
    if (files_.openFile(*acknowledgementsFile_)) {
        // Clears the notice an earlier failed click may have left.
        openNotice_.set(std::nullopt);
        return;
    }
    // The desktop logged why; the user, who saw nothing happen, is told where to look.
    openNotice_.set("No program on this computer opens text files. The acknowledgements are in " +
                    acknowledgementsFile_->string() + ".");
}

}  // namespace talvoro
