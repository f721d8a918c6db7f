#pragma once
// The application object: sets up the program and shows the main window modally; the program ends
// when the window closes.
#include <QApplication>
#include <QString>

namespace kalvira {

class CKalviraApp : public QApplication {
    Q_OBJECT

  public:
    CKalviraApp(int& argc, char** argv);
    // Shows the main window until it is closed; returns the program's exit code.
    int run();
};

// The settings were once kept under another organisation name: when the application's own
// settings are empty, the ones kept under `oldOrganisation` (same application name) are copied over
// once. The old ones are left as they are.
void migrateSettings(const QString& oldOrganisation);

}  // namespace kalvira
