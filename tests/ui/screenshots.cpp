// Saves pictures of the main window and of the options dialog in their initial state:
//   kalvira-gui-screenshots FOLDER   (writes FOLDER/main-window.png and FOLDER/options-dialog.png)
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "core/additional_options.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kalvira-gui-screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    kalvira::CKalviraDlg dlg;
    dlg.show();
    QApplication::processEvents();
    bool ok = dlg.grab().save(folder + "/main-window.png");
    kalvira::CPrinOptionsDlg options{kalvira::AdditionalOptions()};
    options.show();
    QApplication::processEvents();
    ok = options.grab().save(folder + "/options-dialog.png") && ok;
    std::printf("factor main %.3f\n", dlg.control(1011)->width() / 553.0);
    return ok ? 0 : 1;
}
