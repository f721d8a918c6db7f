// Saves pictures of the main window and of the options dialog in their initial state:
//   kalvira-gui-screenshots FOLDER [FONT-SCALE]
// writes FOLDER/main-window.png and FOLDER/options-dialog.png, or with a font scale other than 1
// (for example 1.5) FOLDER/main-window-1.5x.png and FOLDER/options-dialog-1.5x.png. The windows
// are shown at the size their layout asks for. Remembered settings are not read (a temporary
// settings folder is used), so the pictures show the initial values. With a font scale of 1 it
// also writes FOLDER/results-viewer.png, the results viewer on the example of `make run`.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "core/additional_options.h"
#include "core/silent_reporter.h"
#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "reducibility/reducibility_driver.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/results_viewer.h"

namespace {

// Shows the drivers' messages on standard error, so that a failed example says why.
class PrintingReporter : public kalvira::SilentReporter {
  public:
    kalvira::MessageAnswer showMessage(const std::string&, const std::string& text, kalvira::MessageIcon,
                                       kalvira::MessageButtons) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return kalvira::MessageAnswer::Ok;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KalviraScreenshots"));
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kalvira-gui-screenshots FOLDER [FONT-SCALE]\n");
        return 2;
    }
    const double scale = argc == 3 ? std::atof(argv[2]) : 1.0;
    if (scale <= 0.0) return 2;
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    const QString suffix = scale == 1.0 ? QString() : QStringLiteral("-%1x").arg(scale);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // A template that reads the same on every machine: /tmp/kalvira/.
    QDir().mkpath(QDir::tempPath() + "/kalvira/run");
    QDir::setCurrent(QDir::tempPath() + "/kalvira/run");
    kalvira::CKalviraDlg dlg;
    dlg.show();
    QApplication::processEvents();
    bool ok = dlg.grab().save(folder + "/main-window" + suffix + ".png");
    if (scale == 1.0) {
        // A generation of 7 edges after two seconds: the progress line, the bar, the rate. (The
        // window stops it when it goes away.)
        QTemporaryDir output;
        static_cast<QLineEdit*>(dlg.control(1011))->setText(output.path() + "/");
        static_cast<QLineEdit*>(dlg.control(1010))->setText("7");
        static_cast<QPushButton*>(dlg.control(1))->click();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok = dlg.grab().save(folder + "/main-window-running.png") && ok;
    }
    kalvira::CPrinOptionsDlg options{kalvira::AdditionalOptions()};
    options.show();
    QApplication::processEvents();
    ok = options.grab().save(folder + "/options-dialog" + suffix + ".png") && ok;
    std::printf("main window %dx%d, options dialog %dx%d\n", dlg.width(), dlg.height(), options.width(),
                options.height());
    if (scale != 1.0) return ok ? 0 : 1;

    // The independent invariants of the affine 2D example up to 4 edges.
    QTemporaryDir dir;
    kalvira::GenerationParameters p;
    p.nameTemplate = dir.path().toStdString() + "/";
    p.transformation = kalvira::Transformation::Affine;
    p.minimumMomentOrder = 1;
    p.edgeCount = 1;
    std::string last;
    PrintingReporter r;
    bool made =
        kalvira::startnewsequence(p, last, kalvira::AdditionalOptions(), r) == kalvira::CommandStatus::Done;
    while (made && p.edgeCount < 4)
        made = kalvira::addedge(p, last, kalvira::AdditionalOptions(), r) == kalvira::CommandStatus::Done;
    kalvira::AdditionalOptions o;
    o.describeNodes = 1;
    made = made &&
           kalvira::eliminatereducible(p, last, kalvira::AdditionalOptions(), r) ==
               kalvira::CommandStatus::Done &&
           kalvira::eliminatedependent(p, last, o, r) == kalvira::CommandStatus::Done;
    if (!made) return 1;
    kalvira::CResultsViewer viewer(p, last, o);
    viewer.resize(900, 560);
    viewer.show();
    viewer.table()->selectRow(5);
    QApplication::processEvents();
    ok = viewer.grab().save(folder + "/results-viewer.png") && ok;
    return ok ? 0 : 1;
}
