#include "Talvoro/CorrectionWatcher.h"

#include <algorithm>
#include <utility>

#include "Platform/Text/UTF16.h"

namespace talvoro {

namespace accessibility = platform::accessibility;
using platform::concurrency::RunLoop;
using platform::concurrency::RunLoopMode;
using platform::concurrency::RunLoopTimer;
using platform::text::utf16;
using platform::text::utf8;
using namespace std::chrono_literals;

struct CorrectionWatcher::Session {
    std::u16string original;
    std::string rawText;
    std::string source;
    std::optional<std::string> bundleID;
    std::int32_t pid = 0;
    Element app;
    std::optional<Element> element;
    std::unique_ptr<accessibility::Observer> observer;
    std::vector<std::pair<Element, const char*>> observed;
    // The context on either side, where the stretch starts, and the pasted text.
    correction::WatchedStretch stretch;
    std::u16string current;
    TimePoint currentSince{};
    bool edited = false;
    bool readScheduled = false;
    TimePoint lastRead{};
    int failures = 0;
    int locateAttempts = 0;
    std::vector<std::unique_ptr<RunLoopTimer>> timers;
    RunLoopTimer* quietTimer = nullptr;

    explicit Session(Element application) : app(std::move(application)) {}
};

const std::set<std::string, std::less<>>& CorrectionWatcher::textRoles() {
    static const std::set<std::string, std::less<>> roles{
        accessibility::kRoleTextField, accessibility::kRoleTextArea, accessibility::kRoleComboBox};
    return roles;
}

const std::set<std::string, std::less<>>& CorrectionWatcher::skippedBundles() {
    static const std::set<std::string, std::less<>> bundles{
        "com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty",
        "dev.warp.Warp-Stable", "net.kovidgoyal.kitty", "org.alacritty", "com.github.wez.wezterm",
        "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92",
        "com.exafunction.windsurf", "com.1password.1password", "com.agilebits.onepassword7",
        "com.bitwarden.desktop", "com.apple.keychainaccess", "com.apple.Passwords",
        "com.ostrelbimna.talvoro",
        // The same applications on Linux, by window class: the desktops' own terminals, the
        // terminals and editors above, the password managers and the keyring, and this
        // application.
        "Gnome-terminal", "org.gnome.Console", "konsole", "XTerm", "dev.warp.Warp", "kitty",
        "Alacritty", "org.wezfurlong.wezterm", "Code", "Code - Insiders", "Cursor", "Windsurf",
        "1Password", "Bitwarden", "Seahorse", "org.gnome.seahorse.Application", "Talvoro"};
    return bundles;
}

CorrectionWatcher::CorrectionWatcher(accessibility::Accessibility& accessibility,
                                     platform::workspace::Workspace& workspace,
                                     platform::concurrency::MainQueue& mainQueue,
                                     std::shared_ptr<platform::time::Clock> clock)
    : accessibility_(accessibility),
      workspace_(workspace),
      mainQueue_(mainQueue),
      clock_(std::move(clock)) {}

CorrectionWatcher::~CorrectionWatcher() {
    if (thread_) {
        thread_->sync([this] {
            if (session_) {
                stopObserving(*session_);
                session_.reset();
            }
        });
        thread_.reset();
    }
}

void CorrectionWatcher::ensureThread() {
    if (thread_) {
        return;
    }
    thread_ = std::make_unique<RunLoop>("Talvoro correction watcher", clock_);
    thread_->perform(RunLoopMode::defaultMode, [this] { started_.release(); });
    thread_->wake();
    started_.acquire();
}

bool CorrectionWatcher::drain() {
    return !thread_ || thread_->drain();
}

CorrectionWatcher::TimePoint CorrectionWatcher::now() const {
    return clock_->now();
}

RunLoopTimer* CorrectionWatcher::schedule(Session& session, std::chrono::nanoseconds after,
                                          std::optional<std::chrono::nanoseconds> repeating,
                                          std::function<void(RunLoopTimer&)> handler) {
    auto timer = std::make_unique<RunLoopTimer>();
    RunLoopTimer* self = timer.get();
    *timer = thread_->addTimer(RunLoopMode::defaultMode, after, repeating,
                               [self, handler = std::move(handler)] { handler(*self); });
    session.timers.push_back(std::move(timer));
    return self;
}

std::shared_ptr<CorrectionWatcher::Session> CorrectionWatcher::current(
    const std::weak_ptr<Session>& session) const {
    std::shared_ptr<Session> locked = session.lock();
    return locked && locked == session_ ? locked : nullptr;
}

void CorrectionWatcher::start(std::string_view pasted, std::string rawText, std::string source,
                              std::int32_t pid, std::optional<std::string> bundleID) {
    ensureThread();
    thread_->perform(RunLoopMode::defaultMode,
                     [this, pasted = std::string(pasted), rawText = std::move(rawText),
                      source = std::move(source), pid, bundleID = std::move(bundleID)]() mutable {
                         finish("next paste", true);
                         begin(pasted, std::move(rawText), std::move(source), pid,
                               std::move(bundleID));
                     });
    thread_->wake();
}

void CorrectionWatcher::finishNow() {
    if (!thread_) {
        return;
    }
    thread_->perform(RunLoopMode::defaultMode, [this] { finish("next dictation", true); });
    thread_->wake();
}

CorrectionWatcher::Element CorrectionWatcher::withTimeout(Element element) {
    accessibility_.setMessagingTimeout(element, kMessagingTimeout);
    return element;
}

void CorrectionWatcher::begin(std::string_view pasted, std::string rawText, std::string source,
                              std::int32_t pid, std::optional<std::string> bundleID) {
    std::u16string original = correction::normalize(utf16(pasted));
    if (original.empty() ||
        platform::text::graphemeClusterCount(original) > kMaximumPastedCharacters ||
        pid == platform::workspace::currentProcessID()) {
        return;
    }
    auto session = std::make_shared<Session>(withTimeout(accessibility_.applicationElement(pid)));
    session->current = original;
    session->original = std::move(original);
    session->rawText = std::move(rawText);
    session->source = std::move(source);
    session->bundleID = std::move(bundleID);
    session->pid = pid;
    session_ = session;

    // Asking the application for its window first wakes the accessibility of applications
    // that build it lazily; the answers themselves are not needed.
    (void)accessibility_.attributeValue(session->app, accessibility::kAttributeRole);
    if (auto window = accessibility::elementAttribute(accessibility_, session->app,
                                                      accessibility::kAttributeFocusedWindow)) {
        (void)accessibility_.attributeValue(withTimeout(*window), accessibility::kAttributeRole);
    }

    const std::weak_ptr<Session> weak = session;
    schedule(*session, 250ms, 150ms, [this, weak](RunLoopTimer& timer) {
        const std::shared_ptr<Session> locating = current(weak);
        if (!locating || locating->element) {
            timer.invalidate();
            return;
        }
        ++locating->locateAttempts;
        if (locate(*locating)) {
            timer.invalidate();
        } else if (locating->locateAttempts >= 10) {
            timer.invalidate();
            finish("paste not found", false);
        }
    });
    schedule(*session, 60s, std::nullopt, [this, weak](RunLoopTimer&) {
        if (current(weak)) {
            finish("time limit", true);
        }
    });
}

std::optional<CorrectionWatcher::Element> CorrectionWatcher::focusedTextElement(std::int32_t pid) {
    const Element app = withTimeout(accessibility_.applicationElement(pid));
    std::optional<Element> focused = accessibility::elementAttribute(
        accessibility_, app, accessibility::kAttributeFocusedUIElement);
    if (!focused) {
        return std::nullopt;
    }
    Element chosen = withTimeout(*focused);
    std::string role =
        utf8(accessibility::stringAttribute(accessibility_, chosen, accessibility::kAttributeRole)
                 .value_or(u""));
    if (!textRoles().contains(role)) {
        if (auto ancestor = accessibility::elementAttribute(
                accessibility_, chosen, accessibility::kAttributeEditableAncestor)) {
            chosen = withTimeout(*ancestor);
            role = utf8(accessibility::stringAttribute(accessibility_, chosen,
                                                       accessibility::kAttributeRole)
                            .value_or(u""));
        }
    }
    if (!textRoles().contains(role)) {
        return std::nullopt;
    }
    // Password fields are never watched.
    const auto subrole =
        accessibility::stringAttribute(accessibility_, chosen, accessibility::kAttributeSubrole);
    if (subrole && *subrole == utf16(accessibility::kSubroleSecureTextField)) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<std::u16string> CorrectionWatcher::value(const Element& element) {
    const auto count = accessibility::integerAttribute(accessibility_, element,
                                                       accessibility::kAttributeNumberOfCharacters);
    if (count && *count > kMaximumFieldUnits) {
        return std::nullopt;
    }
    std::optional<std::u16string> text =
        accessibility::stringAttribute(accessibility_, element, accessibility::kAttributeValue);
    if (!text || text->size() > static_cast<std::size_t>(kMaximumFieldUnits)) {
        return std::nullopt;
    }
    const auto placeholder = accessibility::stringAttribute(
        accessibility_, element, accessibility::kAttributePlaceholderValue);
    if (placeholder && !placeholder->empty() && *placeholder == *text) {
        // The field shows only its placeholder.
        return std::u16string();
    }
    return text;
}

bool CorrectionWatcher::locate(Session& session) {
    const std::optional<Element> element = focusedTextElement(session.pid);
    if (!element) {
        return false;
    }
    const std::optional<std::u16string> fieldValue = value(*element);
    if (!fieldValue) {
        return false;
    }
    const std::u16string text = correction::normalize(*fieldValue);
    const auto selection = accessibility::rangeAttribute(
        accessibility_, *element, accessibility::kAttributeSelectedTextRange);
    std::optional<correction::WatchedStretch> stretch = correction::locateStretch(
        text, session.original,
        selection ? std::optional<std::int64_t>(selection->location) : std::nullopt);
    if (!stretch) {
        return false;
    }
    session.stretch = std::move(*stretch);
    session.current = session.original;
    session.currentSince = now();
    session.element = *element;

    if (!observe(session, *element)) {
        // Without value-change notifications the field is read every 2 s instead.
        const std::weak_ptr<Session> weak = session_;
        schedule(session, 2s, 2s, [this, weak](RunLoopTimer&) {
            if (const auto watched = current(weak)) {
                read(*watched);
            }
        });
    }
    log_.log(platform::log::LogType::defaultType, "Watching a field for corrections");
    return true;
}

bool CorrectionWatcher::observe(Session& session, const Element& element) {
    RunLoop* loop = thread_.get();
    session.observer = accessibility_.createObserver(
        session.pid,
        [this](const Element& subject, std::string_view notification) {
            handle(subject, notification);
        },
        [loop](std::function<void()> work) {
            loop->perform(RunLoopMode::defaultMode, std::move(work));
            loop->wake();
        });
    if (!session.observer) {
        return false;
    }
    const std::pair<Element, const char*> registrations[] = {
        {element, accessibility::kNotificationValueChanged},
        {element, accessibility::kNotificationUIElementDestroyed},
        {session.app, accessibility::kNotificationFocusedUIElementChanged},
        {session.app, accessibility::kNotificationApplicationDeactivated},
    };
    bool valueChangesObserved = false;
    for (const auto& [subject, notification] : registrations) {
        if (session.observer->add(subject, notification)) {
            session.observed.emplace_back(subject, notification);
            valueChangesObserved =
                valueChangesObserved || notification == accessibility::kNotificationValueChanged;
        }
    }
    return valueChangesObserved;
}

void CorrectionWatcher::stopObserving(Session& session) {
    if (session.observer) {
        for (const auto& [subject, notification] : session.observed) {
            session.observer->remove(subject, notification);
        }
    }
    session.observed.clear();
    session.observer.reset();
}

void CorrectionWatcher::handle(const Element&, std::string_view notification) {
    if (!session_) {
        return;
    }
    Session& session = *session_;
    const std::weak_ptr<Session> weak = session_;
    if (notification == accessibility::kNotificationValueChanged) {
        if (session.readScheduled) {
            return;
        }
        session.readScheduled = true;
        // At most one read per 0.15 s, however fast the field changes.
        const auto delay = std::max<std::chrono::nanoseconds>(session.lastRead + 150ms - now(),
                                                              std::chrono::nanoseconds::zero());
        schedule(session, delay, std::nullopt, [this, weak](RunLoopTimer&) {
            if (const auto locked = weak.lock()) {
                locked->readScheduled = false;
            }
            if (const auto watched = current(weak)) {
                read(*watched);
            }
        });
    } else if (notification == accessibility::kNotificationFocusedUIElementChanged ||
               notification == accessibility::kNotificationApplicationDeactivated) {
        schedule(session, 250ms, std::nullopt, [this, weak](RunLoopTimer&) {
            const auto watched = current(weak);
            if (watched && !stillFocused(*watched)) {
                finish("focus left", true);
            }
        });
    } else if (notification == accessibility::kNotificationUIElementDestroyed) {
        schedule(session, 200ms, std::nullopt, [this, weak](RunLoopTimer&) {
            const auto watched = current(weak);
            if (!watched) {
                return;
            }
            // Applications that rebuild their views replace the element: the new focused
            // field holding the stretch is the same field.
            if (const auto replacement = focusedTextElement(watched->pid)) {
                if (const auto fieldValue = value(*replacement)) {
                    if (correction::span(watched->stretch, correction::normalize(*fieldValue))) {
                        stopObserving(*watched);
                        watched->element = *replacement;
                        observe(*watched, *replacement);
                        read(*watched);
                        return;
                    }
                }
            }
            finish("field gone", false);
        });
    }
}

bool CorrectionWatcher::stillFocused(Session& session) {
    if (!session.element) {
        return false;
    }
    const auto front = workspace_.frontmostApplication();
    if (!front || front->processID != session.pid) {
        return false;
    }
    if (auto focused = accessibility::elementAttribute(accessibility_, session.app,
                                                       accessibility::kAttributeFocusedUIElement)) {
        if (*focused == *session.element) {
            return true;
        }
        if (const auto fieldValue = value(withTimeout(*focused))) {
            if (correction::span(session.stretch, correction::normalize(*fieldValue))) {
                return true;
            }
        }
    }
    return accessibility::booleanAttribute(accessibility_, *session.element,
                                           accessibility::kAttributeFocused)
        .value_or(false);
}

void CorrectionWatcher::read(Session& session) {
    session.lastRead = now();
    if (!session.element) {
        return;
    }
    if (const auto fieldValue = value(*session.element)) {
        session.failures = 0;
        const std::u16string text = correction::normalize(*fieldValue);
        if (!text.empty()) {
            if (auto stretch = correction::span(session.stretch, text)) {
                update(session, std::move(*stretch));
                return;
            }
        }
        finish("field cleared", false);
        return;
    }
    if (++session.failures >= 2) {
        finish("unreadable", false);
    }
}

void CorrectionWatcher::update(Session& session, std::u16string stretch) {
    if (stretch == session.current) {
        return;
    }
    session.current = std::move(stretch);
    session.currentSince = now();
    if (session.current == session.original) {
        return;
    }
    session.edited = true;
    if (session.quietTimer != nullptr) {
        session.quietTimer->invalidate();
    }
    const std::weak_ptr<Session> weak = session_;
    session.quietTimer = schedule(session, 5s, std::nullopt, [this, weak](RunLoopTimer&) {
        if (current(weak)) {
            finish("quiet", true);
        }
    });
}

void CorrectionWatcher::finish(const char* reason, bool finalRead) {
    const std::shared_ptr<Session> session = session_;
    if (!session) {
        return;
    }
    if (finalRead && session->element) {
        read(*session);
        if (session_ != session) {
            return;
        }
    }
    session_.reset();
    for (const auto& timer : session->timers) {
        timer->invalidate();
    }
    stopObserving(*session);

    // A stretch changed less than 0.3 s before the end may be half typed: it does not count.
    const std::u16string& result =
        now() - session->currentSince >= 300ms ? session->current : session->original;
    const bool differs = result != session->original;
    log_.log(platform::log::LogType::defaultType, std::string("Correction watch ended (") + reason +
                                                      "), edited: " + (differs ? "true" : "false"));
    if (!session->edited || !differs) {
        return;
    }
    Edit edit{utf8(session->original),      utf8(result),
              std::move(session->rawText),  std::move(session->source),
              std::move(session->bundleID), false};
    mainQueue_.async([this, alive = std::weak_ptr<bool>(lifetime_), edit = std::move(edit)] {
        if (alive.lock() && onEdited) {
            onEdited(edit);
        }
    });
}

}  // namespace talvoro
