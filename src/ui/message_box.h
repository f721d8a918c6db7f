#pragma once
// The window's modal message boxes and folder chooser. Both go through a replaceable hook so that
// tests can answer them without a real modal loop; by default they show the real Qt dialogs.
#include <QString>
#include <functional>
#include <string>

#include "core/progress_reporter.h"

class QWidget;

namespace kalvira {

using MessageBoxHook = std::function<MessageAnswer(
    QWidget* owner, const QString& caption, const QString& text, MessageIcon icon, MessageButtons buttons)>;
using FolderChooserHook = std::function<QString(QWidget* owner, const QString& title)>;

// Replaces the box-showing path (an empty hook restores the real boxes). Called on the window's
// thread only.
void setMessageBoxHook(MessageBoxHook hook);
void setFolderChooserHook(FolderChooserHook hook);

// Shows a modal box owned by `owner` and returns the answer. The first button is the default one
// (Enter presses it), unless `safeDefault` makes the cautious answer (No, Cancel) the default: for
// questions whose Yes destroys something.
MessageAnswer showMessageBox(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                             MessageButtons buttons = MessageButtons::Ok, bool safeDefault = false);
MessageAnswer showMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                             MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);

// Opens the folder chooser; an empty result means that no folder was chosen.
QString chooseFolder(QWidget* owner, const QString& title);

// The answer a box gives when nobody can answer it (the window is going away): the cautious one.
MessageAnswer cautiousAnswer(MessageButtons buttons);

}  // namespace kalvira
