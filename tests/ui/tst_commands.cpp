// The window running the real generation: the files equal those of the drivers called directly with
// the same values, and the Pause key's question stops the run or lets it go on.
#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <set>

#include "core/parallel.h"
#include "dependence/dependence_driver.h"
#include "dependence/program_random.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/ui_test_support.h"

using namespace kalvira;
using kalvira::uitest::BoxRecorder;
using kalvira::uitest::filesBelow;

namespace {

constexpr int kWait = 120000;

// The drivers' own run, without a window: keeps the last texts and every message.
class DirectReporter : public ProgressReporter {
  public:
    void setProgress(const std::string& text) override { progress = text; }
    void setStatistics(const std::string& text) override { statistics = text; }
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon,
                              MessageButtons) override {
        messages.push_back(caption + ": " + text);
        return MessageAnswer::Ok;
    }
    std::string progress, statistics;
    std::vector<std::string> messages;

  protected:
    bool askCancel(const std::string&) override { return false; }
};

// The files below a folder with the elapsed times, the pictures' creation dates and the folder's own
// path (the only bytes that differ between two runs) replaced by marks.
std::map<std::string, std::string> filesWithoutTimes(const QString& folder) {
    std::map<std::string, std::string> files = filesBelow(folder.toStdString());
    static const QRegularExpression elapsed(QStringLiteral("elapsed time [^\n]*\\."));
    static const QRegularExpression created(QStringLiteral("%%CreationDate: [^\n]*"));
    for (auto& [name, bytes] : files)
        bytes = QString::fromStdString(bytes)
                    .replace(elapsed, QStringLiteral("elapsed time T."))
                    .replace(created, QStringLiteral("%%CreationDate: D"))
                    .replace(folder, QStringLiteral("FOLDER"))
                    .toStdString();
    return files;
}

// The values used by every test: rotation, 2D, four edges, moment values written (442 colourings).
GenerationParameters runValues(const QString& folder, int edges) {
    GenerationParameters p;
    p.edgeCount = edges;
    p.makeMomentValues = 1;
    p.nameTemplate = folder.toStdString() + "/";
    return p;
}

void setUpWindow(CKalviraDlg& dlg, const QString& folder, int edges) {
    dlg.controlAs<QLineEdit>(1010)->setText(QString::number(edges));
    dlg.controlAs<QLineEdit>(1011)->setText(folder + "/");
    dlg.controlAs<QAbstractButton>(1029)->click();
}

// Answers the stop questions No, pressing Pause again after each of the first `presses - 1` so that
// the next poll asks again, and Yes to question number `yesAt` (0: never).
void answerStopQuestions(BoxRecorder& boxes, CKalviraDlg& dlg, int presses, int yesAt, int& questions) {
    boxes.answer = [&dlg, presses, yesAt, &questions](const uitest::BoxRecord& box) {
        if (box.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
        ++questions;
        if (questions == yesAt) return MessageAnswer::Yes;
        if (questions < presses) QTest::keyClick(dlg.control(1006), Qt::Key_Pause);
        return MessageAnswer::No;
    };
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        uitest::isolateSettings();
        setThreadCount(2);
    }
    void init() { uitest::clearSettings(); }
    void startNewSequenceWritesWhatTheDriverWrites();
    void addEdgeFromTheWindowMatchesTheDrivers();
    void pauseAnsweredNoLetsTheWorkGoOn();
    void pauseAnsweredYesCancelsAndKeepsTheFiles();
    void pauseStopsAGenerationOfTwentyFourEdges();
    void everyCommandWritesWhatItsDriverWrites();
};

void CommandsTest::startNewSequenceWritesWhatTheDriverWrites() {
    QTemporaryDir windowDir, directDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    setUpWindow(dlg, windowDir.path(), 4);
    dlg.controlAs<QAbstractButton>(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Done));

    GenerationParameters p = runValues(directDir.path(), 4);
    std::string last;
    DirectReporter direct;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), direct), CommandStatus::Done);

    const auto windowFiles = filesWithoutTimes(windowDir.path());
    const auto directFiles = filesWithoutTimes(directDir.path());
    QCOMPARE(windowFiles.size(), size_t(4));  // invariants, graphs, statistics, moment values
    QVERIFY(windowFiles == directFiles);
    QVERIFY(!windowFiles.begin()->second.empty());

    // The window shows what the driver reported and the template it built.
    const QString relativeTemplate = QString::fromStdString(p.nameTemplate).mid(directDir.path().size());
    QCOMPARE(dlg.controlAs<QLineEdit>(1011)->text(), windowDir.path() + relativeTemplate);
    QCOMPARE(dlg.controlAs<QLineEdit>(1014)->text(), QString::fromStdString(direct.statistics));
    QVERIFY(dlg.controlAs<QLineEdit>(1013)->text().startsWith("Done, elapsed time "));
    QCOMPARE(dlg.lastSequenceName(), last);
    QVERIFY(boxes.boxes.empty());
    QVERIFY(direct.messages.empty());
}

void CommandsTest::addEdgeFromTheWindowMatchesTheDrivers() {
    QTemporaryDir windowDir, directDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    setUpWindow(dlg, windowDir.path(), 3);
    dlg.controlAs<QAbstractButton>(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    dlg.controlAs<QAbstractButton>(3)->click();  // from the template and edge count now shown
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWait);
    QCOMPARE(finished[1][1].toInt(), int(CommandStatus::Done));
    QCOMPARE(dlg.controlAs<QLineEdit>(1010)->text(), QString("4"));

    GenerationParameters p = runValues(directDir.path(), 3);
    std::string last;
    DirectReporter direct;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    QCOMPARE(addedge(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    QCOMPARE(p.edgeCount, 4);

    const auto windowFiles = filesWithoutTimes(windowDir.path());
    QCOMPARE(windowFiles.size(), size_t(8));  // four files of each edge count
    QVERIFY(windowFiles == filesWithoutTimes(directDir.path()));
    QCOMPARE(dlg.controlAs<QLineEdit>(1011)->text(),
             windowDir.path() + QString::fromStdString(p.nameTemplate).mid(directDir.path().size()));
    QVERIFY(boxes.boxes.empty());
}

void CommandsTest::pauseAnsweredNoLetsTheWorkGoOn() {
    QTemporaryDir windowDir, directDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    int questions = 0;
    answerStopQuestions(boxes, dlg, 6, 0, questions);
    setUpWindow(dlg, windowDir.path(), 4);
    dlg.controlAs<QAbstractButton>(1)->click();
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);  // during the command: asked at its next poll
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Done));
    QCOMPARE(questions, 6);  // one per press, each seen once
    for (const uitest::BoxRecord& b : boxes.boxes) {
        QCOMPARE(b.caption, QString(" "));
        QCOMPARE(b.text, QString("Stop operation ?"));
        QCOMPARE(b.icon, MessageIcon::Question);
    }
    QVERIFY(dlg.controlAs<QLineEdit>(1013)->text().startsWith("Done, elapsed time "));

    GenerationParameters p = runValues(directDir.path(), 4);
    std::string last;
    DirectReporter direct;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    QVERIFY(filesWithoutTimes(windowDir.path()) == filesWithoutTimes(directDir.path()));
}

void CommandsTest::pauseAnsweredYesCancelsAndKeepsTheFiles() {
    QTemporaryDir windowDir, directDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    int questions = 0;
    // On two threads the run polls after every admissible colouring and every piece of graphs
    // that a worker hands on: the 6th poll comes after the first records and well before the end.
    constexpr int kStopAt = 6;
    answerStopQuestions(boxes, dlg, kStopAt, kStopAt, questions);
    setUpWindow(dlg, windowDir.path(), 4);
    dlg.controlAs<QAbstractButton>(1)->click();
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Cancelled));
    QCOMPARE(questions, kStopAt);
    QCOMPARE(dlg.controlAs<QLineEdit>(1013)->text(), QString("Cancelled"));
    QVERIFY(dlg.isVisible());

    GenerationParameters p = runValues(directDir.path(), 4);
    std::string last;
    DirectReporter direct;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    const auto full = filesBelow(directDir.path().toStdString());
    const auto kept = filesBelow(windowDir.path().toStdString());

    // What was written before the stop stays under the partial names: whole records, the beginning
    // of the full run's files; no complete files, no statistics block and no moment values, which
    // only a normal end writes.
    const QString name = QString::fromStdString(p.nameTemplate).mid(directDir.path().size() + 1);
    const std::string invariants = (name + ".partial.txt").toStdString();
    const std::string graphs = (name + "g.partial.txt").toStdString();
    const std::string fullInvariants = (name + ".txt").toStdString(),
                      fullGraphs = (name + "g.txt").toStdString();
    QCOMPARE(kept.size(), size_t(2));
    QVERIFY(kept.count(invariants) == 1 && kept.count(graphs) == 1);
    // The statistics line says which files the stop left incomplete.
    const QString base = QString::fromStdString(invariants).section('/', -1);
    QCOMPARE(dlg.controlAs<QLineEdit>(1014)->text(),
             "Stopped before the end: " + base + ", " + base.chopped(12) + "g.partial.txt" +
                 " are incomplete (the records written so far, no statistics block).");
    QVERIFY(!kept.at(invariants).empty());
    QVERIFY(kept.at(invariants).size() < full.at(fullInvariants).size());
    QVERIFY(full.at(fullInvariants).compare(0, kept.at(invariants).size(), kept.at(invariants)) == 0);
    QVERIFY(full.at(fullGraphs).compare(0, kept.at(graphs).size(), kept.at(graphs)) == 0);
}

// The window's stop reaches the long steps of a large generation on two threads (the workers that
// walk the graphs ahead of the writer, and the writer waiting for them).
void CommandsTest::pauseStopsAGenerationOfTwentyFourEdges() {
    QTemporaryDir windowDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    int questions = 0;
    answerStopQuestions(boxes, dlg, 1, 1, questions);
    dlg.controlAs<QLineEdit>(1010)->setText("24");
    dlg.controlAs<QLineEdit>(1011)->setText(windowDir.path() + "/");
    dlg.controlAs<QAbstractButton>(1)->click();
    QTest::qWait(400);
    QCOMPARE(finished.count(), 0);
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);
    // A hang guard only: the stop is seen within a fraction of a second.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Cancelled));
    QCOMPARE(questions, 1);
    QCOMPARE(dlg.controlAs<QLineEdit>(1013)->text(), QString("Cancelled"));
}

void CommandsTest::everyCommandWritesWhatItsDriverWrites() {
    QTemporaryDir windowDir, directDir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    setUpWindow(dlg, windowDir.path(), 4);

    // Options that the later commands use, set in the options dialog.
    QTimer::singleShot(0, &dlg, [&dlg] {
        CPrinOptionsDlg* o = dlg.optionsDialog();
        QVERIFY(o != nullptr);
        o->controlAs<QLineEdit>(2002)->setText("60");
        o->controlAs<QLineEdit>(2023)->setText("3");
        o->controlAs<QLineEdit>(2008)->setText("7");
        o->controlAs<QAbstractButton>(1005)->click();
        o->controlAs<QAbstractButton>(2007)->click();
        o->controlAs<QAbstractButton>(1)->click();
    });
    dlg.controlAs<QAbstractButton>(9)->click();
    QCOMPARE(dlg.additionalOptions().numberOfTests, 3);

    // Start, reducible, dependent, LaTeX, drawings: each from what the previous one left in the window.
    const int buttons[] = {1, 4, 5, 6, 8};
    for (int i = 0; i < 5; ++i) {
        if (buttons[i] == 5) resetProgramRandom();
        dlg.controlAs<QAbstractButton>(buttons[i])->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), i + 1, kWait);
        QCOMPARE(finished[i][1].toInt(), int(CommandStatus::Done));
    }
    QVERIFY(boxes.boxes.empty());

    GenerationParameters p = runValues(directDir.path(), 4);
    AdditionalOptions o;
    o.charactersInLine = 60;
    o.numberOfTests = 3;
    o.nodeRadius = 7;
    o.derivativesOnDisk = DerivativesMode::Write;
    o.describeNodes = 1;
    std::string last;
    DirectReporter direct;
    QCOMPARE(startnewsequence(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    QCOMPARE(eliminatereducible(p, last, AdditionalOptions(), direct), CommandStatus::Done);
    resetProgramRandom();
    QCOMPARE(eliminatedependent(p, last, o, direct), CommandStatus::Done);
    QCOMPARE(createlatex(p, last, o, direct), CommandStatus::Done);
    QCOMPARE(drawgraphs(p, last, o, direct), CommandStatus::Done);
    QVERIFY(direct.messages.empty());

    const auto windowFiles = filesWithoutTimes(windowDir.path());
    const auto directFiles = filesWithoutTimes(directDir.path());
    std::set<std::string> names;
    for (const auto& [name, bytes] : windowFiles) names.insert(name);
    for (const char* suffix : {"irred.txt", "indep.txt", "deriv.txt", "labels.txt", "indep.tex"})
        QVERIFY2(std::any_of(names.begin(), names.end(),
                             [&](const std::string& n) { return n.ends_with(suffix); }),
                 suffix);
    QVERIFY(
        std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".eps"); }));
    for (const auto& [name, bytes] : directFiles) QVERIFY2(windowFiles.count(name) == 1, name.c_str());
    for (const auto& [name, bytes] : windowFiles)
        QVERIFY2(directFiles.count(name) == 1 && directFiles.at(name) == bytes, name.c_str());
    QCOMPARE(dlg.controlAs<QLineEdit>(1014)->text(), QString::fromStdString(direct.statistics));
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
