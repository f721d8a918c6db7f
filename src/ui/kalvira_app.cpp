#include "ui/kalvira_app.h"

#include <clocale>

#include "ui/kalvira_dlg.h"
#include "ui/program_icon.h"

namespace kalvira {

CKalviraApp::CKalviraApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt takes the user's locale for the C library; the files are written with printf and read with
    // scanf, whose numbers must not follow it (no decimal commas).
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName(QStringLiteral("Kalvira"));
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    setWindowIcon(kalviraIcon());
}

int CKalviraApp::run() {
    CKalviraDlg dlg;
    dlg.exec();
    return 0;
}

}  // namespace kalvira
