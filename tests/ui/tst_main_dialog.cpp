// The main window without real drivers: initial values, layout, the exchange of values, the busy flag,
// the Pause key, Close during a command, the folder chooser and the options dialog. Commands run
// drivers under the test's control.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <set>
#include <thread>

#include "ui/about_dlg.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/ui_test_support.h"

using namespace kalvira;
using kalvira::uitest::BoxRecorder;
using kalvira::uitest::checkNothingClippedOrOverlapping;
using kalvira::uitest::GateDriver;

Q_DECLARE_METATYPE(kalvira::KalviraCommand)

namespace {

constexpr int kWait = 30000;

QString fieldText(const CKalviraDlg& dlg, int id) { return dlg.controlAs<QLineEdit>(id)->text(); }
void setField(CKalviraDlg& dlg, int id, const QString& text) { dlg.controlAs<QLineEdit>(id)->setText(text); }
bool isChecked(const CKalviraDlg& dlg, int id) { return dlg.controlAs<QAbstractButton>(id)->isChecked(); }
void click(CKalviraDlg& dlg, int id) { dlg.controlAs<QAbstractButton>(id)->click(); }

// Installs one gate driver for every command.
struct AllDrivers {
    explicit AllDrivers(CKalviraDlg& dlg) {
        for (int i = 0; i < kKalviraCommandCount; ++i)
            dlg.setDriver(static_cast<KalviraCommand>(i), gates[i].driver());
    }
    GateDriver& operator[](KalviraCommand c) { return gates[static_cast<int>(c)]; }
    GateDriver gates[kKalviraCommandCount];
};

int commandButton(KalviraCommand c) {
    switch (c) {
        case KalviraCommand::StartNewSequence:
            return 1;
        case KalviraCommand::AddEdge:
            return 3;
        case KalviraCommand::EliminateReducible:
            return 4;
        case KalviraCommand::EliminateDependent:
            return 5;
        case KalviraCommand::CreateLatex:
            return 6;
        case KalviraCommand::DrawGraphs:
            break;
    }
    return 8;
}

}  // namespace

class MainDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initialValues();
    void initialTemplateRule_data();
    void initialTemplateRule();
    void templateFromCurrentDirectory();
    void labelsAndCaptions();
    void layoutKeepsDialogUnits();
    void layoutNothingClippedOrOverlapping();
    void mixedDimensionalityForcesIndependentBeforeGeneratingOnly_data();
    void mixedDimensionalityForcesIndependentBeforeGeneratingOnly();
    void everyButtonPassesTheControls();
    void notAnIntegerKeepsThatFieldAndTheLaterOnes_data();
    void notAnIntegerKeepsThatFieldAndTheLaterOnes();
    void resultsOfTheDriverAreShown();
    void secondCommandDuringACommandDoesNothing();
    void pauseBeforeTheCommandAsksAtTheFirstPoll();
    void closeDuringCommandCancelKeepsRunning();
    void closeDuringCommandOkStopsThenCloses_data();
    void closeDuringCommandOkStopsThenCloses();
    void closeWhenIdleClosesAtOnce();
    void enterStartsNewSequence();
    void browseDirectory();
    void unavailableCommandSaysSo();
    void optionsDialogOkIsTakenAndHandedToTheNextCommand();
    void optionsDialogCancelTakesNothing();
    void aboutBox();
    void driverBoxesAreShownByTheWindow();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void closingTheWindowStopsTheCommand();
    void closingTheWindowAnswersAWaitingBox();
};

void MainDialogTest::initialValues() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // Radio groups: exactly the initial choice of each group is selected.
    const std::set<int> checkedIds = {1002, 1004, 1015, 1023, 1026, 1030, 1028, 1019};
    for (int id : {1002, 1003, 1004, 1005, 1035, 1036, 1015, 1016, 1022, 1023, 1024,
                   1025, 1026, 1030, 1031, 1027, 1028, 1017, 1018, 1019, 1029, 1032})
        QVERIFY2(isChecked(dlg, id) == (checkedIds.count(id) == 1), qPrintable(QString::number(id)));
    const std::pair<int, const char*> fields[] = {{1006, "0"}, {1007, "0"}, {1008, "0"}, {1009, "0"},
                                                  {1010, "0"}, {1012, "2"}, {1033, "1"}, {1034, "2"},
                                                  {1020, ""},  {1021, ""},  {1013, ""},  {1014, ""}};
    for (const auto& [id, text] : fields) QCOMPARE(fieldText(dlg, id), QString::fromUtf8(text));
    QVERIFY(dlg.controlAs<QLineEdit>(1013)->isReadOnly());
    QVERIFY(dlg.controlAs<QLineEdit>(1014)->isReadOnly());

    // The values equal the defaults, and reading the untouched controls changes nothing.
    const GenerationParameters defaults;
    QVERIFY(dlg.exchangeToValues());
    const GenerationParameters& p = dlg.parameters();
    QCOMPARE(p.transformation, defaults.transformation);
    QCOMPARE(p.dimensionality, defaults.dimensionality);
    QCOMPARE(p.independentTransformations, 0);
    QCOMPARE(p.lowerRanksIncluded, 1);
    QCOMPARE(p.homogeneity, 2);
    QCOMPARE(p.eliminateNonComplete, 0);
    QCOMPARE(p.dependentSource, 1);
    QCOMPARE(p.latexSource, 2);
    QCOMPARE(p.makeMomentValues, 0);
    QCOMPARE(p.symmetricField, 0);
    QCOMPARE(p.minimumMomentOrder, 2);
    QCOMPARE(p.symmetricIndex1, 1);
    QCOMPARE(p.symmetricIndex2, 2);
    QCOMPARE(p.edgeCount, 0);
    QCOMPARE(dlg.lastSequenceName(), std::string());
    QVERIFY(!dlg.isBusy());
    QVERIFY(boxes.boxes.empty());

    // The additional options start with their defaults.
    const AdditionalOptions& o = dlg.additionalOptions();
    QCOMPARE(o.charactersInLine, 83);
    QCOMPARE(o.numberOfTests, 5);
    QCOMPARE(o.contravariantColor.red, 255);
    QCOMPARE(o.toleranceSvd, 0.0);
}

void MainDialogTest::initialTemplateRule_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut after the last separator") << "/home/ana/run"
                                                  << "/home/ana/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("one level") << "/work"
                               << "/";
    QTest::newRow("no separator gets one") << "run"
                                           << "run/";
    QTest::newRow("empty") << ""
                           << "/";
}

void MainDialogTest::initialTemplateRule() {
    QFETCH(QString, directory);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(initialTemplate(directory.toStdString())), expected);
}

void MainDialogTest::templateFromCurrentDirectory() {
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir("run"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path() + "/run"));
    CKalviraDlg dlg;
    QDir::setCurrent(before);
    const QString expected =
        QString::fromStdString(std::filesystem::canonical(tmp.path().toStdString()).string()) + "/";
    QCOMPARE(fieldText(dlg, 1011), expected);
    QCOMPARE(QString::fromStdString(dlg.parameters().nameTemplate), expected);
}

void MainDialogTest::labelsAndCaptions() {
    CKalviraDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("Kalvira -Generation of invariants of tensor fields"));
    std::multiset<QString> labels;
    for (QLabel* l : dlg.findChildren<QLabel*>()) labels.insert(l->text());
    const std::multiset<QString> expectedLabels = {"Parameters:",
                                                   "Transformation:",
                                                   "Inner (A) and outer (B)\ntransformations:",
                                                   "Dimensionality:",
                                                   "Lower ranks:",
                                                   "Contravariant rank:",
                                                   "Covariant rank:",
                                                   "Contravariant rank of result:",
                                                   "Covariant rank of result:",
                                                   "File name prefix:",
                                                   "File name suffix:",
                                                   "The number of edges:",
                                                   "The minimum moment order:",
                                                   "non-complete sets:",
                                                   "Invariants:",
                                                   "Eliminate dependent:",
                                                   "Create Latex:",
                                                   "with respect to indices:",
                                                   "Template of output file names:",
                                                   "Progress:",
                                                   "Statistics:"};
    QCOMPARE(labels, expectedLabels);

    const std::pair<int, const char*> captions[] = {{1002, "Rotation"},
                                                    {1003, "Affine"},
                                                    {1004, "2D"},
                                                    {1005, "3D"},
                                                    {1035, "A:2D,B:3D"},
                                                    {1036, "A:3D,B:2D"},
                                                    {1015, "A=B (total)"},
                                                    {1016, "A≠B (independent)"},
                                                    {1022, "not included"},
                                                    {1023, "included"},
                                                    {1024, "only homogeneous"},
                                                    {1025, "prefer homogeneous"},
                                                    {1026, "also simultaneous"},
                                                    {1029, "Make moment values"},
                                                    {1032, "Symmetric tensor fields"},
                                                    {1030, "preserve"},
                                                    {1031, "eliminate"},
                                                    {1027, "from all"},
                                                    {1028, "from irreducible"},
                                                    {1017, "with all"},
                                                    {1018, "with irreducible"},
                                                    {1019, "with independent"},
                                                    {1, "Start new sequence"},
                                                    {3, "Add edge"},
                                                    {4, "Eliminate reducible"},
                                                    {5, "Eliminate dependent"},
                                                    {6, "Create Latex"},
                                                    {8, "Draw graphs"},
                                                    {9, "Additional options"},
                                                    {2, "Close"},
                                                    {7, "Browse directory"}};
    for (const auto& [id, text] : captions)
        QCOMPARE(dlg.controlAs<QAbstractButton>(id)->text(), QString::fromUtf8(text));
    // Only "Start new sequence" is the default button; nothing is disabled but "Results", which waits
    // for the file it would show.
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) QCOMPARE(b->isDefault(), b == dlg.control(1));
    for (QWidget* w : dlg.findChildren<QWidget*>())
        if (w != dlg.control(1050)) QVERIFY(w->isEnabled());
    QCOMPARE(dlg.aboutAction()->text(), QString("&About Kalvira..."));
    QVERIFY(dlg.actions().contains(dlg.aboutAction()));
}

void MainDialogTest::layoutKeepsDialogUnits() {
    CKalviraDlg dlg;
    // One factor maps dialog units to pixels; every control sits where its dialog units say.
    const double f = dlg.control(1011)->width() / 553.0;
    QVERIFY(f >= 1.0);
    QVERIFY(std::abs(dlg.width() - 567 * f) <= 1.0);
    QVERIFY(std::abs(dlg.height() - 281 * f) <= 1.0);
    struct Place {
        int id, x, y, w, h;
    };
    const Place places[] = {{1002, 64, 26, -1, -1},   {1003, 64, 36, -1, -1},   {1004, 64, 56, -1, -1},
                            {1005, 64, 66, -1, -1},   {1035, 88, 56, -1, -1},   {1036, 88, 66, -1, -1},
                            {1015, 186, 26, -1, -1},  {1016, 186, 36, -1, -1},  {1022, 186, 56, -1, -1},
                            {1023, 186, 66, -1, -1},  {1006, 76, 87, 40, 14},   {1007, 76, 107, 40, 14},
                            {1008, 222, 87, 40, 14},  {1009, 222, 107, 40, 14}, {1020, 76, 127, 40, 14},
                            {1021, 222, 127, 40, 14}, {1010, 465, 7, 40, 14},   {1012, 465, 27, 40, 14},
                            {1024, 465, 54, -1, -1},  {1025, 465, 64, -1, -1},  {1026, 465, 74, -1, -1},
                            {1029, 465, 90, -1, -1},  {1032, 465, 103, -1, -1}, {1033, 466, 124, 40, 14},
                            {1034, 511, 124, 40, 14}, {1030, 372, 51, -1, -1},  {1031, 372, 61, -1, -1},
                            {1027, 372, 86, -1, -1},  {1028, 372, 95, -1, -1},  {1017, 372, 121, -1, -1},
                            {1018, 372, 131, -1, -1}, {1019, 372, 141, -1, -1}, {1011, 7, 164, 553, 14},
                            {1013, 7, 194, 553, 14},  {1014, 7, 224, 553, 14},  {1, 282, 7, 80, 14},
                            {3, 282, 27, 80, 14},     {4, 282, 47, 80, 14},     {5, 282, 67, 80, 14},
                            {6, 282, 87, 80, 14},     {8, 282, 107, 80, 14},    {9, 282, 127, 80, 14},
                            {2, 281, 147, 80, 14},    {7, 466, 146, 94, 14}};
    for (const Place& p : places) {
        const QRect g = dlg.control(p.id)->geometry();
        const QString where = QString::number(p.id);
        QVERIFY2(std::abs(g.x() - p.x * f) <= 1.0, qPrintable(where));
        QVERIFY2(std::abs(g.y() - p.y * f) <= 1.0, qPrintable(where));
        if (p.w > 0) QVERIFY2(std::abs(g.width() - p.w * f) <= 1.0, qPrintable(where));
        if (p.h > 0) QVERIFY2(std::abs(g.height() - p.h * f) <= 1.0, qPrintable(where));
    }
    // Each field's label stands on its left, on the same line.
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        if (l->text() != "Contravariant rank of result:") continue;
        const QRect field = dlg.control(1008)->geometry();
        QVERIFY(l->geometry().right() < field.left());
        QVERIFY(std::abs(l->geometry().center().y() - field.center().y()) <= 2);
    }
}

void MainDialogTest::layoutNothingClippedOrOverlapping() {
    CKalviraDlg dlg;
    checkNothingClippedOrOverlapping(&dlg);
}

void MainDialogTest::mixedDimensionalityForcesIndependentBeforeGeneratingOnly_data() {
    QTest::addColumn<int>("dimensionality");
    QTest::addColumn<KalviraCommand>("command");
    QTest::addColumn<int>("expected");
    struct Row {
        const char* name;
        int dimensionalityId;
        KalviraCommand command;
        int expected;
    };
    const Row rows[] = {
        {"A:2D,B:3D start", 1035, KalviraCommand::StartNewSequence, 1},
        {"A:3D,B:2D start", 1036, KalviraCommand::StartNewSequence, 1},
        {"A:2D,B:3D add edge", 1035, KalviraCommand::AddEdge, 1},
        {"A:3D,B:2D add edge", 1036, KalviraCommand::AddEdge, 1},
        {"A:2D,B:3D reducible", 1035, KalviraCommand::EliminateReducible, 0},
        {"A:2D,B:3D dependent", 1035, KalviraCommand::EliminateDependent, 0},
        {"A:3D,B:2D latex", 1036, KalviraCommand::CreateLatex, 0},
        {"A:3D,B:2D graphs", 1036, KalviraCommand::DrawGraphs, 0},
        {"3D start", 1005, KalviraCommand::StartNewSequence, 0},
        {"2D add edge", 1004, KalviraCommand::AddEdge, 0},
    };
    for (const Row& r : rows) QTest::newRow(r.name) << r.dimensionalityId << r.command << r.expected;
}

void MainDialogTest::mixedDimensionalityForcesIndependentBeforeGeneratingOnly() {
    QFETCH(int, dimensionality);
    QFETCH(KalviraCommand, command);
    QFETCH(int, expected);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    drivers[command].release();
    click(dlg, dimensionality);
    QVERIFY(isChecked(dlg, 1015));
    click(dlg, commandButton(command));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[command].calls.load(), 1);
    QCOMPARE(drivers[command].seen.independentTransformations, expected);
    QCOMPARE(isChecked(dlg, 1016), expected == 1);
    QCOMPARE(isChecked(dlg, 1015), expected == 0);
    QCOMPARE(dlg.parameters().independentTransformations, expected);
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::everyButtonPassesTheControls() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    click(dlg, 1003);
    click(dlg, 1005);
    click(dlg, 1016);
    click(dlg, 1022);
    click(dlg, 1024);
    click(dlg, 1031);
    click(dlg, 1027);
    click(dlg, 1017);
    click(dlg, 1029);
    click(dlg, 1032);
    const std::pair<int, const char*> texts[] = {{1006, "1"},     {1007, " 2"},  {1008, "+3"}, {1009, "4 "},
                                                 {1010, "5"},     {1012, "6"},   {1033, "2"},  {1034, "3"},
                                                 {1011, "/x/y/"}, {1020, "pre"}, {1021, "suf"}};
    for (const auto& [id, text] : texts) setField(dlg, id, text);
    for (int i = 0; i < kKalviraCommandCount; ++i) {
        const auto command = static_cast<KalviraCommand>(i);
        drivers[command].release();
        click(dlg, commandButton(command));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
        const GenerationParameters& p = drivers[command].seen;
        QCOMPARE(drivers[command].calls.load(), 1);
        QCOMPARE(p.transformation, 1);
        QCOMPARE(p.dimensionality, 1);
        QCOMPARE(p.independentTransformations, 1);
        QCOMPARE(p.lowerRanksIncluded, 0);
        QCOMPARE(p.homogeneity, 0);
        QCOMPARE(p.eliminateNonComplete, 1);
        QCOMPARE(p.dependentSource, 0);
        QCOMPARE(p.latexSource, 0);
        QCOMPARE(p.makeMomentValues, 1);
        QCOMPARE(p.symmetricField, 1);
        QCOMPARE(p.inputContravariantRank, 1);
        QCOMPARE(p.inputCovariantRank, 2);
        QCOMPARE(p.resultContravariantRank, 3);
        QCOMPARE(p.resultCovariantRank, 4);
        QCOMPARE(p.edgeCount, 5);
        QCOMPARE(p.minimumMomentOrder, 6);
        QCOMPARE(p.symmetricIndex1, 2);
        QCOMPARE(p.symmetricIndex2, 3);
        QCOMPARE(p.nameTemplate, std::string("/x/y/"));
        QCOMPARE(p.fileNamePrefix, std::string("pre"));
        QCOMPARE(p.fileNameSuffix, std::string("suf"));
    }
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::notAnIntegerKeepsThatFieldAndTheLaterOnes_data() {
    QTest::addColumn<int>("badField");
    QTest::addColumn<bool>("ranksTaken");
    QTest::addColumn<bool>("restTaken");
    // Exchange order: 1002, 1004, 1006, 1007, 1008, 1009, 1010, 1012, 1011, 1015, ..., 1033, 1034.
    QTest::newRow("covariant rank") << 1007 << false << false;
    QTest::newRow("minimum order") << 1012 << true << false;
    QTest::newRow("second index") << 1034 << true << true;
}

void MainDialogTest::notAnIntegerKeepsThatFieldAndTheLaterOnes() {
    QFETCH(int, badField);
    QFETCH(bool, ranksTaken);
    QFETCH(bool, restTaken);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    drivers[KalviraCommand::EliminateReducible].release();
    click(dlg, 1003);
    setField(dlg, 1006, "4");
    setField(dlg, 1009, "3");
    setField(dlg, 1010, "7");
    setField(dlg, 1011, "/changed/");
    setField(dlg, 1020, "pre");
    click(dlg, 1029);
    setField(dlg, 1033, "5");
    setField(dlg, badField, "1x");
    click(dlg, 4);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);

    // One box, and the command still ran.
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Enter an integer."));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Warning);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::Ok);
    QCOMPARE(drivers[KalviraCommand::EliminateReducible].calls.load(), 1);

    const GenerationParameters& p = drivers[KalviraCommand::EliminateReducible].seen;
    const GenerationParameters defaults;
    QCOMPARE(p.transformation, 1);          // before every integer field
    QCOMPARE(p.inputContravariantRank, 4);  // 1006 comes before each bad field
    QCOMPARE(p.resultCovariantRank, ranksTaken ? 3 : 0);
    QCOMPARE(p.edgeCount, ranksTaken ? 7 : 0);
    QCOMPARE(p.nameTemplate == "/changed/", restTaken);
    QCOMPARE(p.fileNamePrefix, std::string(restTaken ? "pre" : ""));
    QCOMPARE(p.makeMomentValues, restTaken ? 1 : 0);
    QCOMPARE(p.symmetricIndex1, restTaken ? 5 : defaults.symmetricIndex1);
    QCOMPARE(p.symmetricIndex2, defaults.symmetricIndex2);
    QCOMPARE(p.minimumMomentOrder, defaults.minimumMomentOrder);
}

void MainDialogTest::resultsOfTheDriverAreShown() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    GateDriver& add = drivers[KalviraCommand::AddEdge];
    add.onDone = [](GenerationParameters& p, std::string& last) {
        p.nameTemplate = "/out/seq/seq" + std::to_string(p.edgeCount + 1);
        p.edgeCount += 1;
        p.fileNamePrefix = "not taken back";
        last = "seq";
    };
    add.release();
    setField(dlg, 1010, "2");
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1011), QString("/out/seq/seq3"));
    QCOMPARE(fieldText(dlg, 1010), QString("3"));
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    QCOMPARE(fieldText(dlg, 1014), QString("finished"));
    QCOMPARE(fieldText(dlg, 1020), QString(""));
    QCOMPARE(dlg.parameters().edgeCount, 3);
    QCOMPARE(dlg.lastSequenceName(), std::string("seq"));

    // The next command starts from what was shown and gets the last sequence name.
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(add.seen.edgeCount, 3);
    QCOMPARE(add.seen.nameTemplate, std::string("/out/seq/seq3"));
    QCOMPARE(add.seenLastSequenceName, std::string("seq"));
    QCOMPARE(fieldText(dlg, 1010), QString("4"));
}

void MainDialogTest::secondCommandDuringACommandDoesNothing() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    GateDriver& first = drivers[KalviraCommand::StartNewSequence];
    setField(dlg, 1010, "2");
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(first.started.load(), kWait);
    QVERIFY(dlg.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(fieldText(dlg, 1013).startsWith("step "), kWait);  // the window answers

    // Every command button, pressed now, does nothing: no driver, no exchange, no box.
    setField(dlg, 1010, "9");
    for (int id : {1, 3, 4, 5, 6, 8}) click(dlg, id);
    for (int i = 1; i < kKalviraCommandCount; ++i) QCOMPARE(drivers.gates[i].calls.load(), 0);
    QCOMPARE(first.calls.load(), 1);
    QCOMPARE(dlg.parameters().edgeCount, 2);
    QVERIFY(boxes.boxes.empty());

    // "Browse directory" still works during a command.
    boxes.folder = "/data/run";
    click(dlg, 7);
    QCOMPARE(fieldText(dlg, 1011), QString("/data/run/"));

    first.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    QCOMPARE(fieldText(dlg, 1010), QString("2"));  // the driver's edge count is shown again
    // At rest the buttons work again.
    setField(dlg, 1010, "9");
    drivers[KalviraCommand::CreateLatex].release();
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[KalviraCommand::CreateLatex].calls.load(), 1);
    QCOMPARE(drivers[KalviraCommand::CreateLatex].seen.edgeCount, 9);
}

void MainDialogTest::pauseBeforeTheCommandAsksAtTheFirstPoll() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::EliminateReducible];
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::No; };

    // A press while nothing runs is kept for the first poll of the next command.
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);
    QTest::qWait(20);
    QVERIFY(boxes.boxes.empty());
    click(dlg, 4);
    QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 1, kWait);
    QCOMPARE(boxes.boxes[0].caption, QString(" "));
    QCOMPARE(boxes.boxes[0].text, QString("Stop operation ?"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Question);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::YesNo);

    // No: the work goes on, and a press is seen once only.
    const int pollsAfterNo = gate.polls.load();
    QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > pollsAfterNo + 20, kWait);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QVERIFY(dlg.isBusy());

    // A new press during the command asks again; Yes stops it.
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Yes; };
    QTest::keyClick(dlg.control(1006), Qt::Key_Pause);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 2);
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    QVERIFY(dlg.isVisible());

    // The stop does not carry over to the next command.
    GateDriver& next = drivers[KalviraCommand::CreateLatex];
    next.release();
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    QCOMPARE(int(boxes.boxes.size()), 2);
}

void MainDialogTest::closeDuringCommandCancelKeepsRunning() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::DrawGraphs];
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Cancel; };
    click(dlg, 8);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    click(dlg, 2);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].caption, QString("Kalvira warning"));
    QCOMPARE(
        boxes.boxes[0].text,
        QString(
            "The last operation has not finished. Are you sure that you want to close the dialog window?"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Warning);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::OkCancel);
    const int polls = gate.polls.load();
    QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > polls + 20, kWait);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.isBusy());
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    QVERIFY(dlg.isVisible());
}

void MainDialogTest::closeDuringCommandOkStopsThenCloses_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Close button") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void MainDialogTest::closeDuringCommandOkStopsThenCloses() {
    QFETCH(int, how);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::StartNewSequence];
    bool returnedWhenClosed = false;
    connect(&dlg, &QDialog::rejected, [&] { returnedWhenClosed = gate.returned.load(); });
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    if (how == 0) click(dlg, 2);
    if (how == 1) QTest::keyClick(dlg.control(1006), Qt::Key_Escape);
    if (how == 2) dlg.close();
    QCOMPARE(int(boxes.withCaption("Kalvira warning").size()), 1);
    // The command is stopped at its next poll, and the window closes after the driver returned.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), kWait);
    QVERIFY(gate.returned.load());
    QVERIFY(returnedWhenClosed);
    QVERIFY(!dlg.isBusy());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    QCOMPARE(int(boxes.boxes.size()), 1);  // no stop question: the close already answered it
}

void MainDialogTest::closeWhenIdleClosesAtOnce() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    click(dlg, 2);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::enterStartsNewSequence() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    for (GateDriver& g : drivers.gates) g.release();
    dlg.controlAs<QLineEdit>(1033)->setFocus();
    QTest::keyClick(dlg.control(1033), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[KalviraCommand::StartNewSequence].calls.load(), 1);
    for (int i = 1; i < kKalviraCommandCount; ++i) QCOMPARE(drivers.gates[i].calls.load(), 0);
}

void MainDialogTest::browseDirectory() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    setField(dlg, 1011, "/old/folder/name7");
    boxes.folder = "/data/run";
    click(dlg, 7);
    QCOMPARE(boxes.folderTitles.size(), size_t(1));
    QCOMPARE(boxes.folderTitles[0], QString("Choose directory"));
    QCOMPARE(fieldText(dlg, 1011), QString("/data/run/"));
    QCOMPARE(dlg.parameters().nameTemplate, std::string("/data/run/"));
    // A folder that already ends with the separator gets no second one.
    boxes.folder = "/";
    click(dlg, 7);
    QCOMPARE(fieldText(dlg, 1011), QString("/"));
    // Nothing chosen: the template stays.
    boxes.folder.clear();
    click(dlg, 7);
    QCOMPARE(fieldText(dlg, 1011), QString("/"));
}

void MainDialogTest::unavailableCommandSaysSo() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.setDriver(KalviraCommand::DrawGraphs, {});
    setField(dlg, 1010, "4");
    click(dlg, 8);
    QVERIFY(!dlg.isBusy());
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("\"Draw graphs\" is not available in this build."));
    QCOMPARE(dlg.parameters().edgeCount, 0);  // nothing was read
}

namespace {

// Drives the options dialog that "Additional options" opens, once it is shown.
void whenOptionsDialogOpens(CKalviraDlg& dlg, std::function<void(CPrinOptionsDlg&)> act) {
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        CPrinOptionsDlg* options = dlg.optionsDialog();
        QVERIFY(options != nullptr);
        act(*options);
    });
}

}  // namespace

void MainDialogTest::optionsDialogOkIsTakenAndHandedToTheNextCommand() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        o.controlAs<QLineEdit>(2024)->setText("1e-10");
        o.controlAs<QLineEdit>(2011)->setText("300");
        QTest::mouseClick(o.controlAs<QRadioButton>(1006), Qt::LeftButton);
        QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
    });
    click(dlg, 9);
    QVERIFY(dlg.optionsDialog() == nullptr);
    QCOMPARE(dlg.additionalOptions().toleranceSvd, 1e-10);
    QCOMPARE(dlg.additionalOptions().coordinateColor.red, 300);
    QCOMPARE(dlg.additionalOptions().derivativesOnDisk, 2);

    GateDriver& dependent = drivers[KalviraCommand::EliminateDependent];
    dependent.release();
    click(dlg, 5);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(dependent.seenOptions.toleranceSvd, 1e-10);
    QCOMPARE(dependent.seenOptions.derivativesOnDisk, 2);
    QCOMPARE(dependent.seenOptions.toleranceRref, 0.0);
    QVERIFY(boxes.boxes.empty());

    // Opened again, the dialog shows the values taken.
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        QCOMPARE(o.controlAs<QLineEdit>(2024)->text(), QString("1e-10"));
        QCOMPARE(o.controlAs<QLineEdit>(2011)->text(), QString("300"));
        QVERIFY(o.controlAs<QRadioButton>(1006)->isChecked());
        o.reject();
    });
    click(dlg, 9);
}

void MainDialogTest::optionsDialogCancelTakesNothing() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        o.controlAs<QLineEdit>(2002)->setText("120");
        o.controlAs<QLineEdit>(2025)->setText("0.5");
        QTest::mouseClick(o.controlAs<QRadioButton>(1005), Qt::LeftButton);
        QTest::mouseClick(o.controlAs<QPushButton>(2), Qt::LeftButton);  // "Storno"
    });
    click(dlg, 9);
    QCOMPARE(dlg.additionalOptions().charactersInLine, 83);
    QCOMPARE(dlg.additionalOptions().toleranceRref, 0.0);
    QCOMPARE(dlg.additionalOptions().derivativesOnDisk, 0);

    // A refused number keeps the dialog open; Escape then cancels it.
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        o.controlAs<QLineEdit>(2003)->setText("forty");
        QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
        QVERIFY(o.isVisible());
        QTest::keyClick(&o, Qt::Key_Escape);
    });
    click(dlg, 9);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Enter an integer."));
    QCOMPARE(dlg.additionalOptions().linesInPage, 38);
}

void MainDialogTest::aboutBox() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("About Kalvira"));
    QStringList texts;
    for (QLabel* l : about.findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains("Kalvira, Version 1.0"));
    auto* ok = about.findChild<QPushButton*>("c1");
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), QString("OK"));
    QVERIFY(ok->isDefault());
    about.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void MainDialogTest::driverBoxesAreShownByTheWindow() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    MessageAnswer answers[3] = {};
    QString progressWhenAsked;
    boxes.answer = [&](const uitest::BoxRecord& b) {
        progressWhenAsked = dlg.controlAs<QLineEdit>(1013)->text();
        return b.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    };
    dlg.setDriver(KalviraCommand::EliminateReducible,
                  [&](GenerationParameters&, std::string&, const AdditionalOptions&, ProgressReporter& r) {
                      r.setProgress("reading");
                      answers[0] = r.showMessage("Error in reducibility test", "No memory for jm",
                                                 MessageIcon::Error, MessageButtons::Ok);
                      answers[1] = r.showMessage("Warning in independence test", "Gone on.",
                                                 MessageIcon::Warning, MessageButtons::OkCancel);
                      answers[2] = r.showFileOpenError("/no/such/file.txt", ENOENT);
                      return CommandStatus::Failed;
                  });
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    click(dlg, 4);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Failed));
    QCOMPARE(int(boxes.boxes.size()), 3);
    QCOMPARE(boxes.boxes[0].caption, QString("Error in reducibility test"));
    QCOMPARE(boxes.boxes[0].text, QString("No memory for jm"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Error);
    QCOMPARE(boxes.boxes[1].icon, MessageIcon::Warning);
    QCOMPARE(boxes.boxes[2].caption, QString("Open file error"));
    QCOMPARE(boxes.boxes[2].text,
             QString("File'/no/such/file.txt' cannot be open: No such file or directory."));
    QCOMPARE(answers[0], MessageAnswer::Ok);  // the hook's answers reach the driver
    QCOMPARE(answers[1], MessageAnswer::Cancel);
    QCOMPARE(progressWhenAsked, QString("reading"));  // texts set before a box are shown with it
}

void MainDialogTest::closingTheWindowStopsTheCommand() {
    BoxRecorder boxes;
    GateDriver gate;
    {
        CKalviraDlg dlg;
        dlg.setDriver(KalviraCommand::StartNewSequence, gate.driver());
        click(dlg, 1);
        QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > 0, kWait);
    }  // the window goes away while the command runs
    QVERIFY(gate.returned.load());
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::closingTheWindowAnswersAWaitingBox() {
    BoxRecorder boxes;
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    {
        CKalviraDlg dlg;
        dlg.setDriver(KalviraCommand::AddEdge, [&](GenerationParameters&, std::string&,
                                                   const AdditionalOptions&, ProgressReporter& r) {
            asking = true;
            answer =
                int(r.showMessage("Question", "Go on?", MessageIcon::Question, MessageButtons::OkCancel));
            return CommandStatus::Done;
        });
        click(dlg, 3);
        // No events are processed from here on: nobody answers the box before the window goes away.
        while (!asking) std::this_thread::yield();
    }
    QCOMPARE(answer.load(), int(MessageAnswer::Cancel));
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::realMessageBoxes_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("expectedIcon");
    QTest::addColumn<int>("expectedButtons");
    QTest::addColumn<int>("answer");
    using B = QMessageBox;
    QTest::newRow("error, OK") << int(MessageIcon::Error) << int(MessageButtons::Ok) << int(B::Ok)
                               << int(B::Critical) << int(B::Ok) << int(MessageAnswer::Ok);
    QTest::newRow("warning, Cancel") << int(MessageIcon::Warning) << int(MessageButtons::OkCancel)
                                     << int(B::Cancel) << int(B::Warning) << int(B::Ok | B::Cancel)
                                     << int(MessageAnswer::Cancel);
    QTest::newRow("warning, OK") << int(MessageIcon::Warning) << int(MessageButtons::OkCancel) << int(B::Ok)
                                 << int(B::Warning) << int(B::Ok | B::Cancel) << int(MessageAnswer::Ok);
    QTest::newRow("question, Yes") << int(MessageIcon::Question) << int(MessageButtons::YesNo) << int(B::Yes)
                                   << int(B::Question) << int(B::Yes | B::No) << int(MessageAnswer::Yes);
    QTest::newRow("question, No") << int(MessageIcon::Question) << int(MessageButtons::YesNo) << int(B::No)
                                  << int(B::Question) << int(B::Yes | B::No) << int(MessageAnswer::No);
    QTest::newRow("question, Escape") << int(MessageIcon::Question) << int(MessageButtons::YesNo) << 0
                                      << int(B::Question) << int(B::Yes | B::No) << int(MessageAnswer::No);
}

// Without a hook the real box is shown: caption, text, icon and buttons as asked, the button
// pressed as the answer.
void MainDialogTest::realMessageBoxes() {
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(int, expectedIcon);
    QFETCH(int, expectedButtons);
    QFETCH(int, answer);
    CKalviraDlg dlg;
    dlg.show();
    bool seen = false;
    QTimer::singleShot(0, &dlg, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seen = true;
        QCOMPARE(box->windowTitle(), QString("Kalvira warning"));
        QCOMPARE(box->text(), QString("Question text"));
        QCOMPARE(int(box->icon()), expectedIcon);
        QCOMPARE(int(box->standardButtons()), expectedButtons);
        if (press == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(press))->click();
    });
    const MessageAnswer got = showMessageBox(&dlg, QString("Kalvira warning"), QString("Question text"),
                                             MessageIcon(icon), MessageButtons(buttons));
    QVERIFY(seen);
    QCOMPARE(int(got), answer);
}

QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"
