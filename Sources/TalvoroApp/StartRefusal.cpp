/*
 * Shows the text in a warning box with a single OK button, in a nested event loop that blocks the
 * caller until it closes.
 */
#include "TalvoroApp/StartRefusal.h"

#include <QMessageBox>
#include <QString>

namespace talvoro::app {

void showStartRefusal(const std::string& text) {
    QMessageBox box;
    box.setObjectName(QStringLiteral("startRefusal"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Talvoro"));
    box.setText(QString::fromStdString(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace talvoro::app
