#include "Platform/Desktop/Pasteboard/ClipboardPasteboard.h"

// Qt before X11: the X11 headers define macros (None, Bool, Status...) that Qt's headers use
// as names.
#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QMimeData>
#include <QtCore/QSocketNotifier>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace platform::pasteboard {

namespace {

// Watches what Qt's own connection hears, before Qt handles it: the changes of one root window
// property (once Qt has passed one on, it has taken the change's time as its own), and other
// clients' requests for the data of the selection that Qt holds for us.
class QtEventWatch final : public QAbstractNativeEventFilter {
  public:
    struct Atoms {
        std::uint32_t timeProperty = 0;
        std::uint32_t selection = 0;
        // Targets that ask about the selection rather than for its data.
        std::vector<std::uint32_t> protocolTargets;
    };

    QtEventWatch(Display* display, Atoms atoms, std::uint32_t resourceMask)
        : display_(display), atoms_(std::move(atoms)), resourceMask_(resourceMask) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
            case XCB_PROPERTY_NOTIFY:
                if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom ==
                    atoms_.timeProperty) {
                    ++seen_;
                }
                break;
            case XCB_SELECTION_REQUEST: {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                if (request->selection == atoms_.selection && observer &&
                    std::find(atoms_.protocolTargets.begin(), atoms_.protocolTargets.end(),
                              request->target) == atoms_.protocolTargets.end() &&
                    fromFocusedClient(request->requestor)) {
                    observer();
                }
                break;
            }
            default:
                break;
        }
        return false;
    }
    std::uint64_t seen() const { return seen_; }

    std::function<void()> observer;

  private:
    // Whether the requesting window belongs to the client whose window has the keyboard focus,
    // the application a paste goes to: a clipboard manager copying every new clipboard is no
    // paste. The server gives all its clients resource numbers under one mask, so two windows
    // of one client share the bits outside it. Without a focused window any client counts.
    bool fromFocusedClient(std::uint32_t requestor) const {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == None || focus == PointerRoot) {
            return true;
        }
        return (static_cast<std::uint32_t>(focus) & ~resourceMask_) == (requestor & ~resourceMask_);
    }

    Display* display_;
    Atoms atoms_;
    std::uint32_t resourceMask_;
    std::uint64_t seen_ = 0;
};

}  // namespace

struct ClipboardPasteboard::Connection {
    Display* display = nullptr;
    Atom selection = 0;
    // Qt's name for the selection.
    QClipboard::Mode mode = QClipboard::Clipboard;
    int fixesEventBase = 0;
    // The empty data our last clear gave Qt, until a write fills it. Qt owns it.
    QMimeData* cleared = nullptr;
    // Qt's own connection names its windows within this range.
    std::uint32_t qtResourceBase = 0;
    std::uint32_t qtResourceMask = 0;
    // A root window property whose changes tell every client that listens the server's time.
    Atom timeProperty = 0;
    std::unique_ptr<QtEventWatch> eventWatch;
    // The changes of owner the server has told of so far.
    std::int64_t changes = 0;
    // Takes the notifications in as they come, so that none pile up between two readings of
    // the count (the primary selection changes with every text the user selects).
    std::unique_ptr<QSocketNotifier> arrivals;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        arrivals.reset();
        if (eventWatch != nullptr && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(eventWatch.get());
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // Counts the owner notifications that have arrived.
    void countNotifications() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == fixesEventBase + XFixesSelectionNotify) {
                ++changes;
            }
        }
    }
};

namespace {

QClipboard* clipboard() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
}

QString qtType(std::string_view type) {
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

// Whether a type Qt lists is a type of the contents: a MIME type (text, images, files...) or
// one of X11's own names for text. The other targets an owner offers are plain atom names that
// describe the selection or its owner rather than hold it: the selection protocol's own
// (TARGETS, MULTIPLE, TIMESTAMP, DELETE...), its extent (LENGTH, LIST_LENGTH...) and the
// owner's description (CLIENT_WINDOW, OWNER_OS, HOSTNAME, USER...), which XTerm offers and may
// refuse to answer. Qt's stand-in for any image, made from an image type that is listed too,
// is left out as well. None of these could be written back as contents.
bool isContentType(const QString& format) {
    static const QStringList textTargets = {QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                            QStringLiteral("TEXT"),
                                            QStringLiteral("COMPOUND_TEXT")};
    if (format == QStringLiteral("application/x-qt-image")) {
        return false;
    }
    return format.contains(QLatin1Char('/')) || textTargets.contains(format);
}

// Whether a window of Qt's connection holds the selection. Qt's own word for it cannot be
// trusted: it counts the selection as ours even when the server refused to hand it over.
bool holdsSelection(const auto& connection) {
    const Window owner = XGetSelectionOwner(connection.display, connection.selection);
    return owner != None && (static_cast<std::uint32_t>(owner) & ~connection.qtResourceMask) ==
                                connection.qtResourceBase;
}

// Qt takes the selection with the server time of the last event it handled, and the server
// ignores a request older than the current owner's: after another client copied, a Qt that
// has heard nothing from the server since cannot take the selection back. A change of a root
// window property, which Qt listens to, brings its time up to now once Qt has handled it.
// Other Qt applications also overlook a new owner whose time is not later than their own
// last copy, so every offer of ours starts with it.
// Qt reads the notification on a thread of its own and handles it on ours: its events are run
// until it has, for at most half a second.
void bringQtTimeForward(const auto& connection) {
    const std::uint64_t before = connection.eventWatch->seen();
    XChangeProperty(connection.display, DefaultRootWindow(connection.display),
                    connection.timeProperty, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XSync(connection.display, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } while (connection.eventWatch->seen() == before &&
             std::chrono::steady_clock::now() < deadline);
}

// Hands Qt the data `make` builds, its time brought forward first, and checks that Qt holds
// the selection with it; when the server refused, fresh data is offered again, a few times.
// Returns the data Qt holds, or none.
QMimeData* offer(auto& connection, QClipboard& board, const std::function<QMimeData*()>& make) {
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bringQtTimeForward(connection);
        QMimeData* data = make();
        // Qt takes the data over and owns it from here.
        board.setMimeData(data, connection.mode);
        if (holdsSelection(connection)) {
            return data;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<ClipboardPasteboard> ClipboardPasteboard::open(Selection selection) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return nullptr;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return nullptr;
    }
    // A connection of our own sees the owner notifications in order and at once, without
    // waiting for Qt's event loop to get round to them.
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(DisplayString(x11->display()));
    if (connection->display == nullptr) {
        return nullptr;
    }
    int errorBase = 0;
    if (!XFixesQueryExtension(connection->display, &connection->fixesEventBase, &errorBase)) {
        return nullptr;
    }
    if (selection == Selection::primary) {
        connection->selection = XA_PRIMARY;
        connection->mode = QClipboard::Selection;
    } else {
        connection->selection = XInternAtom(connection->display, "CLIPBOARD", False);
    }
    connection->timeProperty = XInternAtom(connection->display, "_TALVORO_SERVER_TIME", False);
    if (x11->connection() == nullptr) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(x11->connection());
    connection->qtResourceBase = setup->resource_id_base;
    connection->qtResourceMask = setup->resource_id_mask;
    XFixesSelectSelectionInput(
        connection->display, DefaultRootWindow(connection->display), connection->selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
            XFixesSelectionClientCloseNotifyMask);
    XSync(connection->display, False);
    QtEventWatch::Atoms atoms;
    atoms.timeProperty = static_cast<std::uint32_t>(connection->timeProperty);
    atoms.selection = static_cast<std::uint32_t>(connection->selection);
    for (const char* target : {"TARGETS", "TIMESTAMP", "SAVE_TARGETS", "DELETE"}) {
        atoms.protocolTargets.push_back(
            static_cast<std::uint32_t>(XInternAtom(connection->display, target, False)));
    }
    connection->eventWatch = std::make_unique<QtEventWatch>(connection->display, std::move(atoms),
                                                            connection->qtResourceMask);
    application->installNativeEventFilter(connection->eventWatch.get());
    connection->arrivals = std::make_unique<QSocketNotifier>(
        static_cast<qintptr>(ConnectionNumber(connection->display)), QSocketNotifier::Read);
    QObject::connect(connection->arrivals.get(), &QSocketNotifier::activated,
                     [raw = connection.get()] { raw->countNotifications(); });
    return std::unique_ptr<ClipboardPasteboard>(new ClipboardPasteboard(std::move(connection)));
}

ClipboardPasteboard::ClipboardPasteboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

ClipboardPasteboard::~ClipboardPasteboard() = default;

std::optional<std::vector<std::vector<std::string>>> ClipboardPasteboard::itemTypes() {
    QClipboard* board = clipboard();
    if (board == nullptr) {
        return std::nullopt;
    }
    if (XGetSelectionOwner(connection_->display, connection_->selection) == None) {
        return std::vector<std::vector<std::string>>{};
    }
    // Qt answers from what it last heard of the owner, and it hears of a new owner only when its
    // events run: a selection taken since then would show the former owner's types, or none.
    bringQtTimeForward(*connection_);
    const QMimeData* mime = board->mimeData(connection_->mode);
    // Our own cleared selection offers nothing: the pasteboard is empty.
    if (holdsSelection(*connection_) && (mime == nullptr || mime->formats().isEmpty())) {
        return std::vector<std::vector<std::string>>{};
    }
    std::vector<std::vector<std::string>> items(1);
    if (mime != nullptr) {
        for (const QString& format : mime->formats()) {
            if (isContentType(format)) {
                items.front().push_back(format.toStdString());
            }
        }
    }
    return items;
}

std::optional<PasteboardData> ClipboardPasteboard::data(std::size_t item, std::string_view type) {
    QClipboard* board = clipboard();
    if (board == nullptr || item != 0) {
        return std::nullopt;
    }
    const QMimeData* mime = board->mimeData(connection_->mode);
    const QString format = qtType(type);
    if (mime == nullptr || !mime->hasFormat(format)) {
        return std::nullopt;
    }
    const QByteArray bytes = mime->data(format);
    // Qt answers a conversion that failed or timed out with no bytes; only data of our own can
    // be told to be empty indeed.
    if (bytes.isEmpty() && !holdsSelection(*connection_)) {
        return std::nullopt;
    }
    return PasteboardData(bytes.begin(), bytes.end());
}

std::int64_t ClipboardPasteboard::changeCount() {
    // The round trip makes the server send every notification it made before it.
    XSync(connection_->display, False);
    connection_->countNotifications();
    return connection_->changes;
}

void ClipboardPasteboard::clearContents() {
    QClipboard* board = clipboard();
    if (board == nullptr) {
        return;
    }
    // Owning the selection with nothing to offer empties it for every reader, and lets the
    // write that usually follows fill it without a second change of owner.
    connection_->cleared = offer(*connection_, *board, [] { return new QMimeData; });
}

void ClipboardPasteboard::setReadObserver(std::function<void()> observer) {
    connection_->eventWatch->observer = std::move(observer);
}

bool ClipboardPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    QClipboard* board = clipboard();
    if (board == nullptr) {
        return false;
    }
    // Qt keeps the data we gave it while we own the selection and hands the same object back;
    // once another owner took over it may have deleted it, so it is touched only after both
    // checks.
    auto fill = [&items](QMimeData& target) {
        for (const PasteboardItem& item : items) {
            for (const auto& [type, data] : item.entries) {
                const QString format = qtType(type);
                if (!target.hasFormat(format)) {
                    target.setData(format, QByteArray(reinterpret_cast<const char*>(data.data()),
                                                      static_cast<qsizetype>(data.size())));
                }
            }
        }
    };
    QMimeData* cleared = connection_->cleared;
    connection_->cleared = nullptr;
    if (cleared != nullptr && holdsSelection(*connection_) &&
        board->mimeData(connection_->mode) == cleared && cleared->formats().isEmpty()) {
        fill(*cleared);
        return true;
    }
    return offer(*connection_, *board, [&fill] {
               auto* target = new QMimeData;
               fill(*target);
               return target;
           }) != nullptr;
}

}  // namespace platform::pasteboard
