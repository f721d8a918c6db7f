#pragma once
// Opens a file or folder with the desktop's default program (xdg-open). The opener runs as a child
// of the window's process that is waited for, so none is left behind as a zombie, and when there is
// no opener, or it says that it found no program, a box says so.
#include <QString>

class QWidget;

namespace kalvira {

// what: the words for the thing opened in the message ("The folder", "The document").
void openWithDesktop(QWidget* owner, const QString& path, const QString& what);

}  // namespace kalvira
