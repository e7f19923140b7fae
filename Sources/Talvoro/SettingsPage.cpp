/*
 * Turns the page's actions into edits of one shared settings record, and the record into text for
 * the page. Each edit copies the record out of the store, alters one field and hands the whole
 * copy back, so comparing, publishing and saving stay with the store. The storage line comes from
 * the drafts, refreshed when the page appears, after a removal, and when the model changes while
 * the page is watching. appeared() starts that watch and disappeared() ends it.
 */
#include "Talvoro/SettingsPage.h"

#include <utility>

namespace talvoro {

namespace {

// The field each switch is bound to.
bool TalvoroSettings::*fieldOf(SettingsPage::Switch which) {
    using Switch = SettingsPage::Switch;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a switch added without a field. The return below is reached only by a value outside the
    // enumeration.
    switch (which) {
        case Switch::britishSpelling:
            return &TalvoroSettings::britishSpelling;
        case Switch::addTrailingSpace:
            return &TalvoroSettings::addTrailingSpace;
        case Switch::doubleTapHandsFree:
            return &TalvoroSettings::doubleTapHandsFree;
        case Switch::learnCorrections:
            return &TalvoroSettings::learnCorrections;
        case Switch::instantStart:
            return &TalvoroSettings::instantStart;
        case Switch::playSounds:
            return &TalvoroSettings::playSounds;
        case Switch::restoreClipboard:
            return &TalvoroSettings::restoreClipboard;
        case Switch::keepRecordings:
            return &TalvoroSettings::keepRecordings;
    }
    return &TalvoroSettings::britishSpelling;
}

}  // namespace

SettingsPage::SettingsPage(PageController& controller, SettingsStore& settings, FormDrafts& drafts,
                           RemoveDownloads removeDownloads)
    : controller_(controller),
      settings_(settings),
      drafts_(drafts),
      removeDownloads_(std::move(removeDownloads)) {
    // Calling an empty std::function throws std::bad_function_call, so the default is put in here
    // and removeOtherModels() can call without checking.
    if (!removeDownloads_) {
        removeDownloads_ = [](kit::SpeechModel except) {
            return kit::SpeechModel::removeDownloads(except);
        };
    }
}

std::string SettingsPage::modelDetail() const {
    const kit::SpeechModel chosen = model();
    std::string detail(chosen.detail());
    if (!chosen.isAvailable()) {
        detail += " " + std::string(chosen.unavailableReason()) + " " +
                  std::string(chosen.runsAs().displayName()) + " runs in its place.";
    }
    return detail;
}

void SettingsPage::setModel(kit::SpeechModel model) {
    // The store skips only the save for an equal record, not the publishing, so without this
    // return picking the same model again would still notify subscribers.
    if (model == settings_.value().model) {
        return;
    }
    auto settings = settings_.value();
    settings.model = model;
    settings_.setValue(settings);
}

std::string SettingsPage::storageSummary() const {
    std::string summary = drafts_.storageSummary.value();
    const kit::TranscriberLoadState& state = controller_.status().value().modelState;
    const std::string promise = FormDrafts::willDownload(model().runsAs());
    // The promise is matched at the very end and cut off by its own length. With a summary of 100
    // characters ending in a promise of 30, the first 70 stay, followed by a space and the failure
    // message. In any other load state the promise stands.
    if (state.stateCase() == kit::TranscriberLoadState::Case::failed &&
        summary.ends_with(promise)) {
        summary.replace(summary.size() - promise.size(), promise.size(), " " + state.message());
    }
    return summary;
}

void SettingsPage::removeOtherModels() {
    // The model that runs is the one whose files are kept, even when another was chosen.
    const kit::SpeechModel kept = model().runsAs();
    const std::int64_t freed = removeDownloads_(kept);
    drafts_.refreshStorage(kept, freed);
}

void SettingsPage::appeared() {
    drafts_.refreshStorage(model().runsAs(), 0);
    // Subscribers hear a new value before the store holds it, so the old one is still there
    // to compare with.
    modelWatch_ = settings_.valuePublisher().subscribe([this](const TalvoroSettings& next) {
        // Comparing only the model leaves the storage line alone when a switch or the hotkey
        // changes. The refresh takes the model from next, because model() still answers the old
        // one here.
        if (next.model != settings_.value().model) {
            drafts_.refreshStorage(next.model.runsAs(), 0);
        }
    });
}

void SettingsPage::disappeared() {
    modelWatch_.cancel();
}

std::vector<SettingsPage::Switch> SettingsPage::switches() {
    return {Switch::britishSpelling,  Switch::addTrailingSpace, Switch::doubleTapHandsFree,
            Switch::learnCorrections, Switch::instantStart,     Switch::playSounds,
            Switch::restoreClipboard, Switch::keepRecordings};
}

std::string_view SettingsPage::label(Switch which) {
    switch (which) {
        case Switch::britishSpelling:
            return "British spelling (colour, organise)";
        case Switch::addTrailingSpace:
            return "Add a space after each dictation";
        case Switch::doubleTapHandsFree:
            return "Double-tap the dictation key for hands-free (tap again to stop)";
        case Switch::learnCorrections:
            return "Learn from my corrections";
        case Switch::instantStart:
            return "Instant start";
        case Switch::playSounds:
            return "Play sounds";
        case Switch::restoreClipboard:
            return "Put the clipboard back after pasting";
        case Switch::keepRecordings:
            return "Keep recordings (on this computer, for testing accuracy)";
    }
    return "";
}

bool SettingsPage::isOn(Switch which) const {
    return settings_.value().*fieldOf(which);
}

// Setting a switch to the state it already has is published again but not saved, since the store
// writes only a changed record.
void SettingsPage::set(Switch which, bool on) {
    auto settings = settings_.value();
    settings.*fieldOf(which) = on;
    settings_.setValue(settings);
}

}  // namespace talvoro
