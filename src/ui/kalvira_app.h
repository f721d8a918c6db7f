#pragma once
// The application object: sets up the program and shows the main window modally; the program ends
// when the window closes.
#include <QApplication>

namespace kalvira {

class CKalviraApp : public QApplication {
    Q_OBJECT

  public:
    CKalviraApp(int& argc, char** argv);
    // Shows the main window until it is closed; returns the program's exit code.
    int run();
};

}  // namespace kalvira
