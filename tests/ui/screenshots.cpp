// Saves pictures of the main window, of the options dialog in their initial state, and of the
// results viewer on the example of `make run`:
//   kalvira-gui-screenshots FOLDER
// (writes FOLDER/main-window.png, FOLDER/options-dialog.png and FOLDER/results-viewer.png)
#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "core/additional_options.h"
#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "reducibility/reducibility_driver.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/results_viewer.h"

namespace {

class QuietReporter : public kalvira::ProgressReporter {
  public:
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string&) override {}
    kalvira::MessageAnswer showMessage(const std::string&, const std::string& text, kalvira::MessageIcon,
                                       kalvira::MessageButtons) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return kalvira::MessageAnswer::Ok;
    }

  protected:
    bool askCancel(const std::string&) override { return false; }
};

}  // namespace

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

    // The independent invariants of the affine 2D example up to 4 edges.
    QTemporaryDir dir;
    kalvira::GenerationParameters p;
    p.nameTemplate = dir.path().toStdString() + "/";
    p.transformation = kalvira::TransformationAffine;
    p.minimumMomentOrder = 1;
    p.edgeCount = 1;
    std::string last;
    QuietReporter r;
    bool made = kalvira::startnewsequence(p, last, r) == kalvira::CommandStatus::Done;
    while (made && p.edgeCount < 4) made = kalvira::addedge(p, last, r) == kalvira::CommandStatus::Done;
    kalvira::AdditionalOptions o;
    o.describeNodes = 1;
    made = made && kalvira::eliminatereducible(p, last, r) == kalvira::CommandStatus::Done &&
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
