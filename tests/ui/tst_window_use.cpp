// The window as a new user meets it: answers that default to the safe choice, a stop request that
// belongs to one run, progress that counts what it names, failures with their cause, remembered
// settings and place, a window that fits the screen with the run log taking the extra space, one
// range for the minimum order, results within reach (any set, the PDF), and the menu bar.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/field_ranges.h"
#include "core/file_names.h"
#include "core/silent_reporter.h"
#include "generation/generation_driver.h"
#include "ui/about_dlg.h"
#include "ui/kalvira_app.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/results_viewer.h"
#include "ui/ui_test_support.h"

using namespace kalvira;
using kalvira::uitest::BoxRecorder;
using kalvira::uitest::FakePrograms;
using kalvira::uitest::GateDriver;

namespace {

constexpr int kWait = 30000;

QString fieldText(const CKalviraDlg& dlg, int id) { return dlg.controlAs<QLineEdit>(id)->text(); }
void setField(CKalviraDlg& dlg, int id, const QString& text) { dlg.controlAs<QLineEdit>(id)->setText(text); }
void click(CKalviraDlg& dlg, int id) { dlg.controlAs<QAbstractButton>(id)->click(); }

// Presses Enter on the next real message box; `text` gets its text.
void pressEnterOnTheNextBox(QString& text) {
    QTimer::singleShot(0, [&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// A driver that reports what the test gives it and waits until released.
struct ReportingDriver {
    std::function<void(ProgressReporter&)> report;
    std::atomic<bool> reported{false}, go{false};
    CommandDriver driver() {
        return [this](GenerationParameters&, std::string&, const AdditionalOptions&, ProgressReporter& r) {
            report(r);
            reported = true;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return CommandStatus::Done;
        };
    }
};

// A window whose last command wrote a sequence's template into it: the results of `t`.
void finishWithTemplate(CKalviraDlg& dlg, GateDriver& gate, KalviraCommand command, int button,
                        const std::string& t) {
    gate.onDone = [t](GenerationParameters& p, std::string&) { p.nameTemplate = t; };
    gate.release();
    dlg.setDriver(command, gate.driver());
    click(dlg, button);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
}

}  // namespace

class WindowUseTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { uitest::isolateSettings(); }
    void init() { uitest::clearSettings(); }
    void destructiveQuestionsDefaultToNo();
    void progressOfTheGenerationIsTheShareOfTheWalk();
    void progressTextsAreNotCountedAsGraphs();
    void failedOpenNamesItsCause();
    void folderThatCannotBeMadeSaysWhy();
    void openingWithoutADesktopProgramSaysSo();
    void pictureFormatsAndThePlaceAreRemembered();
    void settingsMoveFromTheOldOrganisationOnce();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void extraSpaceGoesToTheRunLog();
    void minimumOrderHasOneRange();
    void resultsForAnySetOfTheSequence();
    void createPdfWhenTeXIsInstalled();
    void openDocumentOpensThePdf();
    void menuBarHasTheUsualPlaces();
    void escapeStopsAndDoesNotClose();
    void runLogKeepsTheMessagesOfEveryRun();
};

// Enter on the overwrite question keeps the sequence; Enter on the Defaults question keeps the values.
void WindowUseTest::destructiveQuestionsDefaultToNo() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("rotinv"));
    std::ofstream((dir.path() + "/rotinv/rotinv4.txt").toStdString()) << "\n1 1 1 \n";
    CKalviraDlg dlg;
    dlg.show();
    GateDriver gate;
    gate.release();
    dlg.setDriver(KalviraCommand::StartNewSequence, gate.driver());
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, 1010, "4");
    QString asked;
    pressEnterOnTheNextBox(asked);
    click(dlg, 1);
    QCOMPARE(asked, "The sequence " + dir.path() + "/rotinv/rotinv4 exists. Overwrite it?");
    QVERIFY(!dlg.isBusy());
    QCOMPARE(gate.calls.load(), 0);

    asked.clear();
    pressEnterOnTheNextBox(asked);
    click(dlg, kDefaultsButton);
    QVERIFY(asked.startsWith("Put every parameter"));
    QCOMPARE(fieldText(dlg, 1010), QString("4"));
    QCOMPARE(fieldText(dlg, 1011), dir.path() + "/");
}

// The bar shows the share of the walk that the generation reports, with the graphs examined
// (not the number of progress texts), the rate and the time left.
void WindowUseTest::progressOfTheGenerationIsTheShareOfTheWalk() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    ReportingDriver d;
    d.report = [](ProgressReporter& r) {
        r.setFraction(50, 200, 3'600'000);
        r.setProgress("1 1 2 3 ");
    };
    dlg.setDriver(KalviraCommand::StartNewSequence, d.driver());
    click(dlg, 1);
    auto* bar = dlg.controlAs<QProgressBar>(kProgressBar);
    QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), 1000, kWait);
    QCOMPARE(bar->value(), 250);
    auto* rate = dlg.controlAs<QLabel>(kRateLabel);
    QTRY_VERIFY_WITH_TIMEOUT(rate->text().startsWith("25% of the walk, 3,600,000 graphs examined, "), kWait);
    d.go = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(bar->value(), bar->maximum());
}

void WindowUseTest::progressTextsAreNotCountedAsGraphs() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    ReportingDriver d;
    d.report = [](ProgressReporter& r) {
        for (int i = 0; i < 4524; ++i) r.setProgress("1 1 2 " + std::to_string(i % 7) + " ");
    };
    dlg.setDriver(KalviraCommand::StartNewSequence, d.driver());
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(d.reported.load(), kWait);
    auto* rate = dlg.controlAs<QLabel>(kRateLabel);
    QTRY_VERIFY_WITH_TIMEOUT(rate->text().contains("elapsed time"), kWait);
    QVERIFY2(!rate->text().contains("graphs"), qPrintable(rate->text()));
    QCOMPARE(dlg.controlAs<QProgressBar>(kProgressBar)->maximum(), 0);  // busy: the amount is not known
    d.go = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
}

// The program's own text, then the system's reason and the missing folder, in the box, the
// progress line and the run log.
void WindowUseTest::failedOpenNamesItsCause() {
    QTemporaryDir dir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, 1010, "2");
    click(dlg, 6);  // Create Latex of a sequence that was never made
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 1);
    const QString expected =
        "The file '" + dir.path() +
        "/rotinv/rotinv2indep.txt' cannot be open: No such file or directory (the folder '" + dir.path() +
        "/rotinv' does not exist).";
    QCOMPARE(boxes.boxes[0].text, expected);
    QCOMPARE(fieldText(dlg, kProgressLine), "Failed: " + expected);
    QVERIFY(dlg.runLog()->toPlainText().contains(expected));
}

void WindowUseTest::folderThatCannotBeMadeSaysWhy() {
    QTemporaryDir dir;
    std::ofstream((dir.path() + "/rotinv").toStdString()) << "a file in the way\n";
    BoxRecorder boxes;
    CKalviraDlg dlg;
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, 1010, "1");
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, "The folder '" + dir.path() + "/rotinv' cannot be created: File exists.");
}

// "Open folder" with no opener, or with one that finds no program, says so; the opener is waited
// for, so no zombie is left.
void WindowUseTest::openingWithoutADesktopProgramSaysSo() {
    QTemporaryDir dir;
    const std::string t = dir.path().toStdString() + "/rotinv/rotinv4";
    std::filesystem::create_directories(dir.path().toStdString() + "/rotinv");
    BoxRecorder boxes;
    CKalviraDlg dlg;
    GateDriver gate;
    finishWithTemplate(dlg, gate, KalviraCommand::CreateLatex, 6, t);
    QVERIFY(dlg.control(kOpenFolderButton)->isEnabled());
    const QString folder = dir.path() + "/rotinv/";
    {
        FakePrograms none(true);
        click(dlg, kOpenFolderButton);
        QCOMPARE(int(boxes.boxes.size()), 1);
        QCOMPARE(boxes.boxes[0].text, "The folder '" + folder +
                                          "' cannot be opened: no desktop program to open it was found "
                                          "(xdg-open is not installed).");
    }
    {
        FakePrograms failing;
        failing.add("xdg-open", 3);
        click(dlg, kOpenFolderButton);
        QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 2, kWait);
        QCOMPARE(boxes.boxes[1].text, "The folder '" + folder +
                                          "' cannot be opened: the desktop has no program for it (xdg-open "
                                          "ended with code 3).");
        QCOMPARE(failing.calls("xdg-open").size(), std::size_t{1});
    }
    QTRY_COMPARE_WITH_TIMEOUT(uitest::zombieChildren(), 0, kWait);
}

void WindowUseTest::pictureFormatsAndThePlaceAreRemembered() {
    BoxRecorder boxes;
    QRect place;
    {
        CKalviraDlg dlg;
        dlg.show();
        QTimer::singleShot(0, &dlg, [&dlg] {
            CPrinOptionsDlg* o = dlg.optionsDialog();
            QVERIFY(o != nullptr);
            o->controlAs<QCheckBox>(kPictureSvgCheck)->setChecked(true);
            o->controlAs<QCheckBox>(kPicturePngCheck)->setChecked(true);
            QTest::mouseClick(o->controlAs<QPushButton>(1), Qt::LeftButton);
        });
        click(dlg, 9);
        QCOMPARE(dlg.additionalOptions().pictureFormats, PictureEps | PictureSvg | PicturePng);
        dlg.resize(dlg.minimumWidth() + 40, dlg.minimumHeight() + 30);
        dlg.move(20, 30);
        place = dlg.geometry();
        click(dlg, 2);
    }
    CKalviraDlg next;
    next.show();
    QCOMPARE(next.additionalOptions().pictureFormats, PictureEps | PictureSvg | PicturePng);
    QCOMPARE(next.geometry().size(), place.size());
}

// The settings kept under the old organisation name are taken over when there are none yet, and
// only then.
void WindowUseTest::settingsMoveFromTheOldOrganisationOnce() {
    const QString old = QStringLiteral("KalviraTestsOldOrganisation");
    {
        QSettings s(old, QCoreApplication::applicationName());
        s.clear();
        s.setValue("parameters/edgeCount", 5);
        s.sync();
    }
    migrateSettings(old);
    {
        BoxRecorder boxes;
        CKalviraDlg dlg;
        QCOMPARE(fieldText(dlg, 1010), QString("5"));
        setField(dlg, 1010, "6");
        click(dlg, 2);
    }
    migrateSettings(old);
    {
        CKalviraDlg dlg;
        QCOMPARE(fieldText(dlg, 1010), QString("6"));
    }
    QSettings(old, QCoreApplication::applicationName()).clear();
}

void WindowUseTest::windowFitsTheScreen_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.5x") << 1.5;
}

// At the normal and at a 1.5 times larger font the window opens within the screen (what does not
// fit scrolls), and it can be made smaller than the parameters need.
void WindowUseTest::windowFitsTheScreen() {
    QFETCH(double, scale);
    const QFont normal = QApplication::font();
    QFont font = normal;
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    {
        CKalviraDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QRect available = dlg.screen()->availableGeometry();
        QTRY_VERIFY2(available.contains(dlg.frameGeometry()),
                     qPrintable(QString("%1x%2 on %3x%4")
                                    .arg(dlg.frameGeometry().width())
                                    .arg(dlg.frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        QVERIFY(dlg.minimumWidth() <= 640 && dlg.minimumHeight() <= 480);
        // Every control can be scrolled to.
        auto* scroll = dlg.findChild<QScrollArea*>();
        QVERIFY(scroll != nullptr);
        scroll->ensureWidgetVisible(dlg.control(kResultsButton));
        const QRect shown(dlg.control(kResultsButton)->mapTo(&dlg, QPoint(0, 0)),
                          dlg.control(kResultsButton)->size());
        QVERIFY(dlg.rect().contains(shown));
    }
    QApplication::setFont(normal);
}

// Once the parameters have the room they need, what the window is given beyond that goes to the run
// log (below that, the parameters get it first).
void WindowUseTest::extraSpaceGoesToTheRunLog() {
    CKalviraDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.resize(dlg.sizeHint());
    QApplication::processEvents();
    auto* form = dlg.findChild<QScrollArea*>();
    const int formHeight = form->height();
    const int log = dlg.runLog()->height();
    dlg.resize(dlg.width(), dlg.height() + 150);
    QApplication::processEvents();
    QVERIFY2(dlg.runLog()->height() >= log + 140,
             qPrintable(QString("%1 -> %2").arg(log).arg(dlg.runLog()->height())));
    QCOMPARE(form->height(), formHeight);
}

// The window's field, its tooltip and the user guide give the command line's one range.
void WindowUseTest::minimumOrderHasOneRange() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    const QString range = QStringLiteral("%1 to %2").arg(kMinimumOrderRange.low).arg(kMinimumOrderRange.high);
    QVERIFY(dlg.control(1012)->toolTip().contains("(" + range + ")"));
    QFile guide(userGuidePath());
    QVERIFY(guide.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(guide.readAll()).contains("the minimum order " + range));
    setField(dlg, 1012, QString::number(kMinimumOrderRange.low));
    QVERIFY(dlg.exchangeToValues());
    setField(dlg, 1012, QString::number(kMinimumOrderRange.low - 1));
    QVERIFY(!dlg.exchangeToValues());
}

// "Results" is on when the sequence has any set to show, whatever "Create Latex" chooses, and opens
// the chosen one when it exists, otherwise the most reduced one there is.
void WindowUseTest::resultsForAnySetOfTheSequence() {
    QTemporaryDir dir;
    GenerationParameters p;
    p.nameTemplate = dir.path().toStdString() + "/";
    p.edgeCount = 2;
    std::string last;
    SilentReporter quiet;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), quiet), CommandStatus::Done);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    GateDriver gate;
    gate.onDone = [&](GenerationParameters& q, std::string& l) {
        q.nameTemplate = p.nameTemplate;
        l = last;
    };
    gate.release();
    dlg.setDriver(KalviraCommand::AddEdge, gate.driver());
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    setField(dlg, 1010, "2");
    QVERIFY(dlg.controlAs<QAbstractButton>(1019)->isChecked());  // "with independent": not made
    QTRY_VERIFY_WITH_TIMEOUT(dlg.control(kResultsButton)->isEnabled(), kWait);
    click(dlg, kResultsButton);
    auto* viewer = dlg.findChild<CResultsViewer*>();
    QVERIFY(viewer != nullptr);
    QCOMPARE(viewer->files().invariantFile, p.nameTemplate + ".txt");
    QVERIFY(viewer->results().entries.size() > 0);
    viewer->close();
}

void WindowUseTest::createPdfWhenTeXIsInstalled() {
    BoxRecorder boxes;
    {
        FakePrograms none(true);
        CKalviraDlg dlg;
        QVERIFY(dlg.control(kCreatePdfCheck)->isHidden());
    }
    FakePrograms tex;
    for (const char* tool : {"latex", "dvips", "ps2pdf"}) tex.add(tool);
    CKalviraDlg dlg;
    QVERIFY(!dlg.control(kCreatePdfCheck)->isHidden());
    GateDriver latex, pdf;
    latex.release();
    pdf.release();
    dlg.setDriver(KalviraCommand::CreateLatex, latex.driver());
    dlg.setPdfDriver(pdf.driver());
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(pdf.calls.load(), 0);
    click(dlg, kCreatePdfCheck);
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(latex.calls.load(), 2);
    QCOMPARE(pdf.calls.load(), 1);
    // The choice is remembered.
    dlg.saveSettings();
    CKalviraDlg next;
    QVERIFY(next.controlAs<QCheckBox>(kCreatePdfCheck)->isChecked());
}

void WindowUseTest::openDocumentOpensThePdf() {
    QTemporaryDir dir;
    const std::string t = dir.path().toStdString() + "/rotinv/rotinv4";
    std::filesystem::create_directories(dir.path().toStdString() + "/rotinv");
    std::ofstream(t + "indep.tex") << "\\documentclass{article}\n";
    std::ofstream(t + "indep.pdf") << "%PDF-1.4\n";
    BoxRecorder boxes;
    CKalviraDlg dlg;
    GateDriver gate;
    finishWithTemplate(dlg, gate, KalviraCommand::CreateLatex, 6, t);
    FakePrograms programs;
    programs.add("xdg-open");
    click(dlg, kOpenDocumentButton);
    QTRY_COMPARE_WITH_TIMEOUT(programs.calls("xdg-open").size(), std::size_t{1}, kWait);
    QCOMPARE(programs.calls("xdg-open")[0], t + "indep.pdf");
    QVERIFY(dlg.controlAs<QLabel>(kResultsLabel)->text().contains("rotinv4indep.pdf"));
}

void WindowUseTest::menuBarHasTheUsualPlaces() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    QStringList titles;
    for (QAction* a : dlg.menuBar()->actions()) titles << a->text().remove('&');
    QCOMPARE(titles, QStringList({"File", "Run", "Help"}));
    QCOMPARE(dlg.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(dlg.stopAction()->shortcut(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(dlg.userGuideAction()->shortcut(), QKeySequence(Qt::Key_F1));
    // Every command is in the Run menu and runs as its button does; they are off while one runs.
    GateDriver gates[kKalviraCommandCount];
    for (int i = 0; i < kKalviraCommandCount; ++i) {
        const auto command = static_cast<KalviraCommand>(i);
        dlg.setDriver(command, gates[i].driver());
        QCOMPARE(dlg.commandAction(command)->text(), QString::fromUtf8(commandCaption(command)));
    }
    dlg.commandAction(KalviraCommand::EliminateReducible)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(gates[2].started.load(), kWait);
    QVERIFY(!dlg.commandAction(KalviraCommand::StartNewSequence)->isEnabled());
    QVERIFY(dlg.stopAction()->isEnabled());
    gates[2].release();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QVERIFY(dlg.commandAction(KalviraCommand::StartNewSequence)->isEnabled());
    QVERIFY(!dlg.stopAction()->isEnabled());
    // F1 opens the user guide with the desktop.
    FakePrograms programs;
    programs.add("xdg-open");
    QTest::keyClick(dlg.control(1010), Qt::Key_F1);
    QTRY_COMPARE_WITH_TIMEOUT(programs.calls("xdg-open").size(), std::size_t{1}, kWait);
    QCOMPARE(QString::fromStdString(programs.calls("xdg-open")[0]), userGuidePath());
}

void WindowUseTest::escapeStopsAndDoesNotClose() {
    BoxRecorder boxes;
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Yes; };
    CKalviraDlg dlg;
    dlg.show();
    QTest::keyClick(dlg.control(1010), Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    GateDriver gate;
    dlg.setDriver(KalviraCommand::StartNewSequence, gate.driver());
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    QTest::keyClick(dlg.control(1010), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Stop operation ?"));
    QCOMPARE(fieldText(dlg, kProgressLine), QString("Cancelled"));
    QVERIFY(dlg.isVisible());
}

void WindowUseTest::runLogKeepsTheMessagesOfEveryRun() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.setDriver(KalviraCommand::EliminateReducible, [](GenerationParameters&, std::string&,
                                                         const AdditionalOptions&, ProgressReporter& r) {
        r.showMessage("Error in reducibility test", "Something went wrong.", MessageIcon::Error);
        return CommandStatus::Failed;
    });
    GateDriver gate;
    gate.release();
    dlg.setDriver(KalviraCommand::CreateLatex, gate.driver());
    click(dlg, 4);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    const QString log = dlg.runLog()->toPlainText();
    for (const char* line : {"Eliminate reducible", "Error in reducibility test: Something went wrong.",
                             "Failed: Something went wrong.", "Create Latex", "finished"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), qPrintable(log));
    QVERIFY(log.indexOf("Eliminate reducible") < log.indexOf("Create Latex"));
}

QTEST_MAIN(WindowUseTest)
#include "tst_window_use.moc"
