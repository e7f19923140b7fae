// Another application for the desktop tests. It shows a window with a line edit, a text area
// and a password field and answers one command per line on its standard input, writing one
// line back on its standard output for each:
//   focus line|area|password   gives the field keyboard focus       -> "focused <name>"
//   text line|area|password    the field's text, escaped            -> "text <text>"
//   set line|area <text>       replaces the field's text            -> "set"
//   cursor line <n>            puts the line edit's cursor <n> UTF-16 units in -> "cursor"
//   copy <text>                puts the text and a small image on the clipboard -> "copied"
//   select <text>              makes the text the primary selection -> "selected"
//   select-described <text>    the same, offered as XTerm offers its selection: beside the
//                              text, targets that describe the selection and its owner, one of
//                              which (USER) answers nothing              -> "selected"
//   clipboard                  the clipboard's formats and text     -> "clipboard <formats>|<text>"
//   selection                  the same of the primary selection    -> "selection <formats>|<text>"
//   freeze                     stops answering anything (events, the accessibility bus, the
//                              clipboard) until a line "thaw" arrives -> "thawed"
// On start it writes "ready <pid>" once its window is shown and has the keyboard focus.
#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QMimeData>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

void answer(const std::string& line) {
    std::cout << line << std::endl;
}

std::string escaped(const QString& text) {
    std::string result;
    for (const char c : text.toStdString()) {
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\\') {
            result += "\\\\";
        } else {
            result += c;
        }
    }
    return result;
}

// The next line of the standard input; none once it has ended.
std::optional<std::string> readLine() {
    std::string line;
    char c = 0;
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count != 1) {
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

// Counts the changes of one property that Qt's event handling passes on.
struct PropertyChangeWatch final : QAbstractNativeEventFilter {
    explicit PropertyChangeWatch(xcb_atom_t watched) : property(watched) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == property) {
                ++seen;
            }
        }
        return false;
    }
    xcb_atom_t property;
    std::uint64_t seen = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("TalvoroTargetApp");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    line->setObjectName("line");
    line->setAccessibleName("line");
    line->setPlaceholderText("Say something");
    auto* area = new QPlainTextEdit;
    area->setObjectName("area");
    area->setAccessibleName("area");
    auto* password = new QLineEdit;
    password->setObjectName("password");
    password->setAccessibleName("password");
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
    layout->addWidget(area);
    layout->addWidget(password);
    window.setWindowTitle("Target");
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    line->setFocus();

    auto widgetNamed = [&](const std::string& name) -> QWidget* {
        if (name == "line") {
            return line;
        }
        if (name == "area") {
            return area;
        }
        if (name == "password") {
            return password;
        }
        return nullptr;
    };

    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const auto internAtom = [&](const char* name) -> xcb_atom_t {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    };
    const xcb_atom_t clipboardAtom = connection != nullptr ? internAtom("CLIPBOARD") : 0;
    const xcb_atom_t timeAtom = connection != nullptr ? internAtom("_TARGET_APP_TIME") : 0;
    const auto ownsSelection = [&](xcb_atom_t selection) {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        const xcb_setup_t* setup = xcb_get_setup(connection);
        return owner != XCB_WINDOW_NONE &&
               (owner & ~setup->resource_id_mask) == setup->resource_id_base;
    };
    PropertyChangeWatch timeWatch(timeAtom);
    application.installNativeEventFilter(&timeWatch);
    // Changes a property of our window and handles events until Qt has handled that change:
    // then it has handled everything the server sent before it (a new owner of the
    // clipboard, say), and its time is the server's of now. Qt reads events on a thread of its
    // own, so a command on our input can otherwise overtake them.
    const auto catchUp = [&] {
        if (connection == nullptr) {
            return;
        }
        const std::uint64_t before = timeWatch.seen;
        xcb_change_property(connection, XCB_PROP_MODE_APPEND,
                            static_cast<xcb_window_t>(window.winId()), timeAtom, XCB_ATOM_INTEGER,
                            32, 0, nullptr);
        xcb_flush(connection);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (timeWatch.seen == before && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
        }
    };
    const auto takeSelection = [&](QClipboard::Mode mode, const std::function<QMimeData*()>& make) {
        const xcb_atom_t selection =
            mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboardAtom;
        for (int attempt = 0; attempt < 50; ++attempt) {
            catchUp();
            QApplication::clipboard()->setMimeData(make(), mode);
            if (connection == nullptr || ownsSelection(selection)) {
                return true;
            }
        }
        return false;
    };
    const auto describe = [&](QClipboard::Mode mode) {
        // Handles the server's news of a new owner first: the command may overtake it.
        catchUp();
        const QMimeData* data = QApplication::clipboard()->mimeData(mode);
        std::string formats;
        if (data != nullptr) {
            for (const QString& format : data->formats()) {
                formats += (formats.empty() ? "" : ",") + format.toStdString();
            }
        }
        return formats + "|" + escaped(data != nullptr ? data->text() : QString());
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        const std::optional<std::string> read = readLine();
        if (!read) {
            // The tests are done with us.
            input.setEnabled(false);
            application.quit();
            return;
        }
        const std::string& command = *read;
        const std::string verb = command.substr(0, command.find(' '));
        const std::string rest =
            command.find(' ') == std::string::npos ? "" : command.substr(command.find(' ') + 1);
        if (verb == "focus") {
            if (QWidget* widget = widgetNamed(rest)) {
                window.activateWindow();
                widget->setFocus();
            }
            answer("focused " + rest);
        } else if (verb == "text") {
            const QString text = rest == "area"   ? area->toPlainText()
                                 : rest == "line" ? line->text()
                                                  : password->text();
            answer("text " + escaped(text));
        } else if (verb == "set") {
            const std::string name = rest.substr(0, rest.find(' '));
            const QString text = QString::fromStdString(rest.substr(rest.find(' ') + 1));
            if (name == "area") {
                area->setPlainText(text);
            } else {
                line->setText(text);
            }
            answer("set");
        } else if (verb == "cursor") {
            // "cursor line <n>": the cursor <n> UTF-16 units into the line edit.
            line->setCursorPosition(std::stoi(rest.substr(rest.find(' ') + 1)));
            answer("cursor");
        } else if (verb == "copy") {
            // Qt takes the selection with the time of the last event it handled, which the
            // server refuses when older than the current owner's; an application in use hears
            // from the server all the time. A property change of our window's brings the time
            // up to now, and the copy is made again until the selection is ours.
            const bool copied = takeSelection(QClipboard::Clipboard, [&] {
                auto* data = new QMimeData;
                data->setText(QString::fromStdString(rest));
                data->setData("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8));
                return data;
            });
            answer(copied ? "copied" : "not copied");
        } else if (verb == "select") {
            const bool selected = takeSelection(QClipboard::Selection, [&] {
                auto* data = new QMimeData;
                data->setText(QString::fromStdString(rest));
                return data;
            });
            answer(selected ? "selected" : "not selected");
        } else if (verb == "select-described") {
            const bool selected = takeSelection(QClipboard::Selection, [&] {
                auto* data = new QMimeData;
                data->setText(QString::fromStdString(rest));
                data->setData("LENGTH", QByteArray(4, '\0'));
                data->setData("CLIENT_WINDOW", QByteArray(4, '\1'));
                data->setData("HOSTNAME", QByteArray("host"));
                data->setData("OWNER_OS", QByteArray("Linux"));
                data->setData("USER", QByteArray());
                return data;
            });
            answer(selected ? "selected" : "not selected");
        } else if (verb == "clipboard") {
            answer("clipboard " + describe(QClipboard::Clipboard));
        } else if (verb == "selection") {
            answer("selection " + describe(QClipboard::Selection));
        } else if (verb == "freeze") {
            // Blocks the event loop: nothing is answered until the line arrives.
            for (auto next = readLine(); next && *next != "thaw"; next = readLine()) {
            }
            answer("thawed");
        } else if (verb == "quit") {
            application.quit();
        } else {
            answer("unknown " + command);
        }
    });

    // Ready once the window holds the keyboard focus (with no window manager, once the server
    // has given it the focus Qt asked for), or after five seconds without it.
    int checks = 0;
    QTimer readiness;
    readiness.setInterval(10);
    QObject::connect(&readiness, &QTimer::timeout, [&] {
        if (window.isActiveWindow() || ++checks >= 500) {
            readiness.stop();
            answer("ready " + std::to_string(::getpid()));
        } else if (checks % 50 == 1) {
            window.activateWindow();
        }
    });
    QTimer::singleShot(0, [&] {
        window.activateWindow();
        readiness.start();
    });
    return application.exec();
}
