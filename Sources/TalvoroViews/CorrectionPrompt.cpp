#include "TalvoroViews/CorrectionPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TalvoroViews/ViewSupport.h"

namespace talvoro::views {

void CorrectionPrompt::run(std::string_view text, const std::function<void(std::string)>& onSave,
                           QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName("correctionPrompt");
    dialog.setWindowTitle(qt(kMessage));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(titleLabel(qt(kMessage), QFont::DemiBold, 1));
    layout->addWidget(secondaryLabel(qt(kInformative), false));

    // A plain-text editor: it stores what is typed, with no quote, dash or spelling
    // substitutions, and keeps line breaks.
    auto* editor = new QPlainTextEdit;
    editor->setObjectName("correctionText");
    editor->setFixedSize(440, 130);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setFrameShape(QFrame::StyledPanel);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    editor->setPlainText(qt(text));
    layout->addWidget(editor);

    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
    save->setObjectName("save");
    save->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // Brought to the front even when another application was active, with the text taking
    // the first keys.
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    editor->setFocus(Qt::ActiveWindowFocusReason);
    if (dialog.exec() == QDialog::Accepted) {
        onSave(utf8(editor->toPlainText()));
    }
}

}  // namespace talvoro::views
