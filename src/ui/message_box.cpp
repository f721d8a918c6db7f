/*
 * Routes every modal message box and folder chooser through a function-local static hook. When a
 * hook is set, showMessageBox and chooseFolder return its answer; otherwise they show a real
 * QMessageBox or QFileDialog. setMessageBoxHook and setFolderChooserHook replace the hooks, and an
 * empty hook brings back the real dialogs. A real box turns the clicked button into a
 * MessageAnswer, and any button it cannot map falls back to cautiousAnswer.
 */
#include "ui/message_box.h"

#include <QFileDialog>
#include <QMessageBox>
#include <utility>

namespace kalvira {

namespace {

// A function-local static, so the hook is built on first use whatever order other statics are
// initialised in.
MessageBoxHook& boxHook() {
    static MessageBoxHook hook;
    return hook;
}

FolderChooserHook& folderHook() {
    static FolderChooserHook hook;
    return hook;
}

// Information, and any value the switch does not name, both end at the Information icon.
QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Information:
            break;
    }
    return QMessageBox::Information;
}

MessageAnswer realBox(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                      MessageButtons buttons, bool safeDefault) {
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    // Plain text, so markup in the message is shown as typed instead of being read as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            // With safeDefault, Enter presses the cautious Cancel; Escape presses Cancel either
            // way.
            box.setDefaultButton(safeDefault ? QMessageBox::Cancel : QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(safeDefault ? QMessageBox::No : QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    box.exec();
    // Any button without its own case, such as Cancel, or a box closed with no button clicked,
    // gives the cautious answer: Cancel for OkCancel and No for YesNo.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return cautiousAnswer(buttons);
    }
}

}  // namespace

void setMessageBoxHook(MessageBoxHook hook) { boxHook() = std::move(hook); }
void setFolderChooserHook(FolderChooserHook hook) { folderHook() = std::move(hook); }

MessageAnswer cautiousAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            break;
    }
    return MessageAnswer::No;
}

MessageAnswer showMessageBox(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                             MessageButtons buttons, bool safeDefault) {
    // The hook is not given safeDefault, so a test hook sees the same call whether or not the
    // cautious button is the default.
    if (boxHook()) return boxHook()(owner, caption, text, icon, buttons);
    return realBox(owner, caption, text, icon, buttons, safeDefault);
}

MessageAnswer showMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                             MessageIcon icon, MessageButtons buttons) {
    return showMessageBox(owner, QString::fromStdString(caption), QString::fromStdString(text), icon,
                          buttons);
}

QString chooseFolder(QWidget* owner, const QString& title) {
    if (folderHook()) return folderHook()(owner, title);
    return QFileDialog::getExistingDirectory(owner, title);
}

}  // namespace kalvira
