#include "ui/kalvira_app.h"

#include <QSettings>
#include <QStringList>
#include <clocale>

#include "ui/kalvira_dlg.h"
#include "ui/program_icon.h"

namespace kalvira {

CKalviraApp::CKalviraApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt takes the user's locale for the C library; the files are written with printf and read with
    // scanf, whose numbers must not follow it (no decimal commas).
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName(QStringLiteral("Kalvira"));
    setOrganizationName(QStringLiteral("Kalvira"));
    migrateSettings(QStringLiteral("Local AppWizard-Generated Applications"));
    setWindowIcon(kalviraIcon());
}

void migrateSettings(const QString& oldOrganisation) {
    QSettings current;
    if (!current.allKeys().isEmpty()) return;
    QSettings old(oldOrganisation, QCoreApplication::applicationName());
    const QStringList keys = old.allKeys();
    if (keys.isEmpty()) return;
    for (const QString& key : keys) current.setValue(key, old.value(key));
    current.sync();
}

int CKalviraApp::run() {
    CKalviraDlg dlg;
    dlg.exec();
    return 0;
}

}  // namespace kalvira
