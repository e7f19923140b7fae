#include "TalvoroTestSupport/DictationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "Platform/Text/UTF16.h"
#include "Platform/Time/ReferenceDate.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Talvoro/AppIdentity.h"
#include "TalvoroKit/DictationLanguageRecognizer.h"
#include "TalvoroKit/SonavexTranscriberEngine.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/TranscriberBoosting.h"
#include "TestSupport/CtcModelFolders.h"

namespace talvorotests {

using namespace std::chrono_literals;

namespace {

class RecordingPanel final : public talvoro::HUDPanel {
  public:
    explicit RecordingPanel(std::shared_ptr<bool> visible) : visible_(std::move(visible)) {}
    void setOrigin(talvoro::HUDPoint) override {}
    void orderFrontWithoutActivating() override { *visible_ = true; }
    void orderOut() override { *visible_ = false; }

  private:
    std::shared_ptr<bool> visible_;
};

// Waits for a future settled by work on other threads, letting the main queue run meanwhile,
// so that what resumes there can finish, and draining the threads of `controller`. Fails the
// test after 60 s of real time.
void runUntilReady(DictationRig& rig, talvoro::AppModel& controller,
                   const platform::concurrency::Future<void>& future) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    rig.settle(controller);
    while (!future.isReady()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the controller's work never ended";
            return;
        }
        rig.mainQueue->waitForWork(100ms);
        rig.settle(controller);
    }
    rig.settle(controller);
}

}  // namespace

std::unique_ptr<talvoro::HUDPanel> RecordingHUDDisplay::makePanel(talvoro::HUDModel&,
                                                                  talvoro::HUDSize) {
    return std::make_unique<RecordingPanel>(visible_);
}

DictationRig::DictationRig() : DictationRig(Options{}) {}

DictationRig::DictationRig(Options options) {
    previousClock = platform::time::setCurrentClock(clock);
    folders = std::make_unique<platform::system::ScopedStandardFoldersOverride>(root.path());
    mainQueue = std::make_shared<platform::concurrency::MainQueue>(clock);
    keyboard = std::make_unique<platform::events::SimulatedKeyEventSystem>(clock);
    editor = desktop.launch("com.example.editor", "Editor");
    field = desktop.addField(editor, platform::desktop::FieldKind::plain);
    desktop.attachKeyboard(*keyboard);
    desktop.focus(field);
    desktop.setTrusted(options.accessibilityTrusted);
    microphone = std::make_shared<platform::audiocapture::SimulatedAudioCapture>(
        platform::audiocapture::SimulatedAudioCapture::Device{
            1, {16000, 1}, platform::audiocapture::TransportKind::builtIn});
    permission = std::make_unique<platform::microphonepermission::SimulatedMicrophonePermission>(
        options.microphone);

    defaults = std::make_unique<platform::defaults::UserDefaults>(
        platform::defaults::UserDefaults::standard(std::string(talvoro::AppIdentity::kIdentifier)));
    settings = std::make_unique<talvoro::SettingsStore>(*defaults, loginItems);
    if (options.settings) {
        auto record = settings->value();
        options.settings(record);
        settings->setValue(record);
    }
    history = options.historyLock ? std::make_unique<talvoro::HistoryStore>()
                                  : std::make_unique<talvoro::HistoryStore>(
                                        talvoro::HistoryStore::Locations::standard(), nullptr);

    if (options.modelInCache) {
        const talvoro::kit::SpeechModel speechModel = settings->value().model;
        auto modelOptions = options.model;
        if (!modelOptions.log) {
            modelOptions.log = modelLog;
        }
        // In the compiled form the rig's engine loads, in the version's own cache folder.
        const auto version = speechModel.runsAs().asrVersion();
        testsupport::speech::writeModelFolder(sonavex::AsrModels::defaultCacheDirectory(version),
                                              version, modelOptions);
    }

    if (options.ctcModelsInCache) {
        // An encoder that sees nothing: every class equally likely in every frame, so that no
        // term is ever spotted and boosting leaves the text as heard.
        testsupport::ctc::CtcModelFolderOptions ctc;
        ctc.encoder.script = [](const testsupport::ctc::EncoderQuery&) {
            return std::vector<float>{};
        };
        testsupport::ctc::writeCtcModelFolder(sonavex::CtcModels::defaultCacheDirectory(
                                                  talvoro::kit::TranscriberBoosting::ctcVariant),
                                              ctc);
    }

    workspaceNotices = options.workspaceNotices;
    if (options.keys) {
        keys = options.keys(*keyboard);
    }
    std::shared_ptr<const platform::language::LanguageRecognizer> language =
        talvoro::kit::makeDictationLanguageRecognizer();
    talvoro::AppModel::Desktop world{
        .mainQueue = mainQueue,
        .clock = clock,
        .audioCapture = microphone,
        .keys = keys ? *keys : *keyboard,
        .pasteboard = options.pasteboard != nullptr ? *options.pasteboard : desktop.pasteboard(),
        .accessibility = desktop.accessibility(),
        .workspace = desktop.workspace(),
        .windowFocus =
            options.windowFocus != nullptr ? *options.windowFocus : desktop.windowFocus(),
        .workspaceNotices = workspaceNotices ? *workspaceNotices : notices,
        .addresses = addresses,
        .microphone = *permission,
        .display = display,
        .soundPlayer = soundPlayer,
        .spellChecker = std::make_shared<const platform::spelling::SpellChecker>(),
        .languageRecognizer = language,
        .transcriberEngine =
            options.engine ? options.engine
                           : std::make_shared<talvoro::kit::SonavexTranscriberEngine>(
                                 talvoro::kit::SonavexTranscriberEngine::ModelForm::compiledModels),
        .hasTray = options.hasTray,
    };
    model = talvoro::AppModel::create(*settings, *history, std::move(world));
    noticeSubscription_ = model->hud().model().phase.subscribe(
        [notices = notices_](const talvoro::HUDModel::Phase& phase) {
            if (phase.kind() == talvoro::HUDModel::Phase::Case::notice) {
                notices->push_back(phase.text());
            }
        });
    if (options.start) {
        start();
        waitForLoad();
    }
}

DictationRig::~DictationRig() {
    if (model) {
        settle();
        waitForDeliveries();
        waitForLoad();
        // Work the controller left running (cancelled parts, a warm-up) shares the
        // transcriber; it ends on its own threads before the models' folders go.
        std::weak_ptr<talvoro::kit::Transcriber> transcriber = model->transcriber();
        model.reset();
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!transcriber.expired() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        mainQueue->runUntilIdle();
    }
    history.reset();
    desktop.detachKeyboard();
    platform::time::setCurrentClock(previousClock);
}

void DictationRig::start() {
    model->start();
    waitForKeyMonitor(*model);
}

void DictationRig::waitForKeyMonitor(talvoro::AppModel& controller) {
    // The key monitor installs its tap on a thread it starts, with or without Accessibility;
    // keys pressed before then would be lost, and the outcome reaches the controller through
    // the main queue. Until the thread's first pass has recorded its run loop, settling cannot
    // wait for it, so wait for that first: the install runs in the same pass, the drain in
    // settle() then waits for it to end, and the main queue then hands its report over.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (controller.hotkeys().runLoop() == nullptr) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the key monitor's thread never started";
            return;
        }
        std::this_thread::yield();
    }
    settle(controller);
}

void DictationRig::drainThreads(talvoro::AppModel* controller) {
    EXPECT_TRUE(keyboard->drain());
    if (controller != nullptr) {
        if (auto* loop = controller->hotkeys().runLoop()) {
            EXPECT_TRUE(loop->drain());
        }
        EXPECT_TRUE(keyboard->drain());
        EXPECT_TRUE(controller->recorder().drainQueue());
        EXPECT_TRUE(controller->watcher().drain());
    }
}

void DictationRig::settle() {
    settleDraining(model.get());
}

void DictationRig::settle(talvoro::AppModel& controller) {
    settleDraining(&controller);
}

void DictationRig::settleDraining(talvoro::AppModel* controller) {
    // One main-queue item at a time, with the other threads drained before each: the
    // simulated desktop (the target application taking a paste, the key stream) then always
    // catches up with the controller between two steps, whatever the machine's load, instead
    // of racing a run of steps on its own thread.
    for (int round = 0; round < 1000000; ++round) {
        drainThreads(controller);
        if (!mainQueue->runOne()) {
            return;
        }
    }
    ADD_FAILURE() << "the main queue never came to rest";
}

void DictationRig::advance(platform::time::Clock::Duration duration) {
    clock->advance(duration);
    settle();
}

double DictationRig::now() const {
    return platform::time::secondsSinceReferenceDate(clock->now());
}

void DictationRig::press(platform::events::KeyCode key) {
    keyboard->press(key);
    settle();
}

void DictationRig::release(platform::events::KeyCode key) {
    keyboard->release(key);
    settle();
}

void DictationRig::type(platform::events::KeyCode key) {
    keyboard->type(key);
    settle();
}

void DictationRig::deliverChunk(const float* samples, std::size_t count) {
    const auto format =
        platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, 16000, 1, false)
            .value();
    auto buffer =
        platform::audio::PCMBuffer::make(format, static_cast<std::uint32_t>(kChunk)).value();
    std::fill_n(buffer.floatChannelData(0), kChunk, 0.0f);
    std::copy_n(samples, std::min(count, kChunk), buffer.floatChannelData(0));
    buffer.setFrameLength(static_cast<std::uint32_t>(kChunk));
    microphone->deliver(buffer);
}

void DictationRig::speak(const std::vector<float>& samples) {
    for (std::size_t start = 0; start < samples.size(); start += kChunk) {
        deliverChunk(samples.data() + start, samples.size() - start);
        advance(kChunkDuration);
    }
}

void DictationRig::hear(const std::vector<float>& samples) {
    deliverChunk(samples.data(), samples.size());
    settle();
}

void DictationRig::speak(std::string_view sentence) {
    speak(testsupport::speech::say(sentence));
}

void DictationRig::quiet(double seconds) {
    speak(testsupport::speech::silence(seconds));
}

void DictationRig::finishTail() {
    for (int chunk = 0; chunk < 50 && model->capture().value() != talvoro::AppModel::Capture::idle;
         ++chunk) {
        speak(std::vector<float>(kChunk, 0.0f));
    }
}

void DictationRig::waitForDeliveries() {
    runUntilReady(*this, *model, model->deliveriesDone());
}

void DictationRig::waitForLoad() {
    waitForLoad(*model);
}

void DictationRig::waitForLoad(talvoro::AppModel& controller) {
    runUntilReady(*this, controller, controller.loadDone());
    runUntilReady(*this, controller, controller.vocabularyHandOffDone());
}

void DictationRig::dictate(std::string_view sentence) {
    press();
    speak(sentence);
    quiet(0.3);
    release();
    finishTail();
    waitForDeliveries();
}

std::string DictationRig::fieldText() const {
    return platform::text::utf8(desktop.text(field));
}

std::optional<std::string> DictationRig::clipboardText() {
    const auto data = desktop.pasteboard().data(0, platform::pasteboard::kPlainStringType);
    if (!data) {
        return std::nullopt;
    }
    return std::string(data->begin(), data->end());
}

const std::vector<talvoro::HistoryEntry>& DictationRig::historyEntries() const {
    return history->entries();
}

std::vector<std::string> DictationRig::cues() {
    EXPECT_TRUE(model->sounds().drain());
    std::vector<std::string> names;
    for (const auto& play : soundPlayer.plays()) {
        names.push_back(play.name);
    }
    return names;
}

talvoro::HUDModel::Phase DictationRig::panelPhase() {
    return model->hud().model().phase.value();
}

}  // namespace talvorotests
