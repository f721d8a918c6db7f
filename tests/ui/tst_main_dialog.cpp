// The main window without real drivers: initial values, layout, the exchange of values, the busy flag,
// the Pause key, Close during a command, the folder chooser and the options dialog. Commands run
// drivers under the test's control.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/field_ranges.h"
#include "core/file_names.h"
#include "ui/about_dlg.h"
#include "ui/command_files.h"
#include "ui/kalvira_dlg.h"
#include "ui/prin_options_dlg.h"
#include "ui/ui_test_support.h"

using namespace kalvira;
using kalvira::uitest::BoxRecorder;
using kalvira::uitest::checkNothingClippedOrOverlapping;
using kalvira::uitest::GateDriver;

// Checks the main window without running real generation: what it shows, what it passes to each
// command's driver, and what it asks the user. Each test builds a fresh CKalviraDlg and reaches
// its controls by numeric id through control and controlAs. Most tests first create a BoxRecorder,
// which records every message box and answers it through a function the test sets. They then
// install a GateDriver per command through AllDrivers, which holds its driver until the test
// releases it. Drivers run while the test thread keeps handling events, so the tests wait for
// results with QTRY macros until isBusy turns false. initTestCase calls uitest::isolateSettings
// once, and init calls uitest::clearSettings before each test function and data row, so no test
// sees the values another one saved.
Q_DECLARE_METATYPE(kalvira::KalviraCommand)

namespace {

// Timeout in milliseconds for the QTRY waits below, so each wait gives up after 30 seconds. A
// passing condition returns as soon as it holds, so the large value costs time only when a check
// fails.
constexpr int kWait = 30000;

// Reads the text of a line edit by id. The id is expected to name a QLineEdit.
QString fieldText(const CKalviraDlg& dlg, int id) { return dlg.controlAs<QLineEdit>(id)->text(); }
// Sets the text without any key events. The window validates it only later, when a command or
// exchangeToValues reads the fields; refusedFieldRunsNothing shows that nothing is refused at this
// point.
void setField(CKalviraDlg& dlg, int id, const QString& text) { dlg.controlAs<QLineEdit>(id)->setText(text); }
bool isChecked(const CKalviraDlg& dlg, int id) { return dlg.controlAs<QAbstractButton>(id)->isChecked(); }
// QAbstractButton::click performs a whole press and release. A radio button changes its group's
// choice, and a command button runs its handler before click returns. A disabled button ignores
// the call.
void click(CKalviraDlg& dlg, int id) { dlg.controlAs<QAbstractButton>(id)->click(); }

// Installs one gate driver for every command.
struct AllDrivers {
    // Gives each command index, from 0 to kKalviraCommandCount - 1, its own gate, so a test can
    // tell which driver ran and how often. The cast relies on the enum values being exactly these
    // indices.
    explicit AllDrivers(CKalviraDlg& dlg) {
        for (int i = 0; i < kKalviraCommandCount; ++i)
            dlg.setDriver(static_cast<KalviraCommand>(i), gates[i].driver());
    }
    // Looks up a gate by command, using the same index as the constructor.
    GateDriver& operator[](KalviraCommand c) { return gates[static_cast<int>(c)]; }
    // One gate per command, reachable by index through gates or by command through operator[].
    GateDriver gates[kKalviraCommandCount];
};

// Maps a command to the id of the button that starts it, matching the captions in
// labelsAndCaptions: 1 Start new sequence, 3 Add edge, 4 Eliminate reducible, 5 Eliminate
// dependent, 6 Create Latex, 8 Draw graphs.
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
            // Draw graphs breaks out of the switch so that the function ends in a return on every
            // path. A value outside the listed cases also gets 8.
            break;
    }
    return 8;
}

}  // namespace

// Qt Test case class. Each private slot is a test, and the runner calls them in declaration order.
// It calls initTestCase once before all of them and init before each test function and each data
// row. A slot ending in _data supplies the rows for the slot of the same name without that suffix.
class MainDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before any window is built. The window reads settings in its constructor, as
    // settingsAreRemembered shows, so this redirection must come first.
    void initTestCase() { uitest::isolateSettings(); }
    // Runs before every test and data row. settingsAreRemembered and
    // damagedSettingsGiveTheDefaults write settings that later windows would otherwise read at
    // construction.
    void init() { uitest::clearSettings(); }
    void initialValues();
    void initialTemplateRule_data();
    void initialTemplateRule();
    void templateFromCurrentDirectory();
    void labelsAndCaptions();
    void layoutFollowsTheReadingOrder();
    void layoutNothingClippedOrOverlapping_data();
    void layoutNothingClippedOrOverlapping();
    void tabOrderFollowsTheParameters();
    void everyControlExplainsItself();
    void mixedDimensionalityForcesIndependentBeforeGeneratingOnly_data();
    void mixedDimensionalityForcesIndependentBeforeGeneratingOnly();
    void everyButtonPassesTheControls();
    void refusedFieldRunsNothing_data();
    void refusedFieldRunsNothing();
    void integerFieldsHaveTheCommandLineRanges();
    void negativeResultRankIsRefusedBeforeTheDriver_data();
    void negativeResultRankIsRefusedBeforeTheDriver();
    void resultsOfTheDriverAreShown();
    void secondCommandDuringACommandDoesNothing();
    void pauseBelongsToTheRunItIsPressedIn();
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
    void stopButtonAsksLikeThePauseKey();
    void commandButtonsAreDisabledWhileACommandRuns();
    void stopAndFailureAreShownInTheLines();
    void settingsAreRemembered();
    void damagedSettingsGiveTheDefaults();
    void defaultsRestoreTheInitialValues();
    void overwriteQuestionBeforeStartNewSequence_data();
    void overwriteQuestionBeforeStartNewSequence();
    void templateShowsWhereTheFilesGo_data();
    void templateShowsWhereTheFilesGo();
    void resultsAreOpenedWithTheDesktop();
    void helpButtonOffersAboutAndTheGuide();
    void progressBarFollowsAKnownAmount();
};

void MainDialogTest::initialValues() {
    // Created before the window so that any box the constructor raised would be recorded. The test
    // expects none.
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // Radio groups: exactly the initial choice of each group is selected.
    const std::set<int> checkedIds = {1002, 1004, 1015, 1023, 1026, 1030, 1028, 1019};
    // Walks every radio button plus the two checkboxes 1029 and 1032. Those two are absent from
    // checkedIds, so they must start unchecked. The failing id is printed.
    for (int id : {1002, 1003, 1004, 1005, 1035, 1036, 1015, 1016, 1022, 1023, 1024,
                   1025, 1026, 1030, 1031, 1027, 1028, 1017, 1018, 1019, 1029, 1032})
        QVERIFY2(isChecked(dlg, id) == (checkedIds.count(id) == 1), qPrintable(QString::number(id)));
    // Initial texts: 0 for the four ranks and the edge count, 2 for the minimum moment order, 1
    // and 2 for the two indices, and empty prefix, suffix, progress line (1013) and statistics
    // line (1014).
    const std::pair<int, const char*> fields[] = {{1006, "0"}, {1007, "0"}, {1008, "0"}, {1009, "0"},
                                                  {1010, "0"}, {1012, "2"}, {1033, "1"}, {1034, "2"},
                                                  {1020, ""},  {1021, ""},  {1013, ""},  {1014, ""}};
    for (const auto& [id, text] : fields) QCOMPARE(fieldText(dlg, id), QString::fromUtf8(text));
    // The progress and statistics lines cannot be typed into; only the window writes them.
    QVERIFY(dlg.controlAs<QLineEdit>(1013)->isReadOnly());
    QVERIFY(dlg.controlAs<QLineEdit>(1014)->isReadOnly());

    // The values equal the defaults, and reading the untouched controls changes nothing.
    const GenerationParameters defaults;
    // exchangeToValues copies the controls into the parameters and returns false on a refused
    // field, as integerFieldsHaveTheCommandLineRanges shows. Nothing was edited here, so it must
    // succeed.
    QVERIFY(dlg.exchangeToValues());
    const GenerationParameters& p = dlg.parameters();
    QCOMPARE(p.transformation, defaults.transformation);
    QCOMPARE(p.dimensionality, defaults.dimensionality);
    // Beyond matching the defaults, the values are pinned down: A=B maps to Total, included to
    // true, also simultaneous to Also, preserve to Preserve, and so on.
    QCOMPARE(p.independentTransformations, Transformations::Total);
    QCOMPARE(p.lowerRanksIncluded, true);
    QCOMPARE(p.homogeneity, Homogeneity::Also);
    QCOMPARE(p.eliminateNonComplete, NonCompleteSets::Preserve);
    QCOMPARE(p.dependentSource, DependentSource::Irreducible);
    QCOMPARE(p.latexSource, LatexSource::Independent);
    QCOMPARE(p.makeMomentValues, false);
    QCOMPARE(p.symmetricField, false);
    QCOMPARE(p.minimumMomentOrder, 2);
    QCOMPARE(p.symmetricIndex1, 1);
    QCOMPARE(p.symmetricIndex2, 2);
    QCOMPARE(p.edgeCount, 0);
    // No command has run yet, so there is no sequence name.
    QCOMPARE(dlg.lastSequenceName(), std::string());
    QVERIFY(!dlg.isBusy());
    QVERIFY(boxes.boxes.empty());

    // The additional options start with their defaults.
    const AdditionalOptions& o = dlg.additionalOptions();
    // Sample option defaults. defaultsRestoreTheInitialValues also expects charactersInLine to be
    // 83.
    QCOMPARE(o.charactersInLine, 83);
    QCOMPARE(o.numberOfTests, 5);
    QCOMPARE(o.contravariantColor.red, 255);
    QCOMPARE(o.toleranceSvd, 0.0);
}

// Rows for initialTemplate. The function keeps everything up to and including the last separator,
// and adds a separator where there is none. Examples: "run" gives "run/", and the empty string
// gives "/".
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
    // initialTemplate works on std::string, hence the conversions both ways.
    QCOMPARE(QString::fromStdString(initialTemplate(directory.toStdString())), expected);
}

void MainDialogTest::templateFromCurrentDirectory() {
    // A temporary folder with a subfolder run. The window's first template should be the temporary
    // folder itself plus a separator.
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir("run"));
    const QString before = QDir::currentPath();
    // The current directory is changed only around the constructor and restored right after it,
    // before any check can fail and leave the process somewhere else.
    QVERIFY(QDir::setCurrent(tmp.path() + "/run"));
    CKalviraDlg dlg;
    QDir::setCurrent(before);
    // canonical resolves symbolic links in the temporary path, because the current directory as
    // the process reports it is already resolved. The expected value is the parent of run followed
    // by "/".
    const QString expected =
        QString::fromStdString(std::filesystem::canonical(tmp.path().toStdString()).string()) + "/";
    QCOMPARE(fieldText(dlg, 1011), expected);
    // The constructor fills the parameters as well as the field, before any exchange.
    QCOMPARE(QString::fromStdString(dlg.parameters().nameTemplate), expected);
}

void MainDialogTest::labelsAndCaptions() {
    CKalviraDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("Kalvira -Generation of invariants of tensor fields"));
    // A multiset, so both a label shown twice and a label missing once fail the comparison.
    std::multiset<QString> labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->objectName().isEmpty()) labels.insert(l->text());  // not the lines the window writes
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
                                                   "Statistics:",
                                                   "Run log:"};
    QCOMPARE(labels, expectedLabels);

    // Maps each radio button, checkbox and push button id to its shown caption. 1035 and 1036 are
    // the mixed dimensionalities; 2, 7 and 9 are Close, Browse directory and Additional options.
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
    // The captions as shown; the buttons carry Alt shortcuts ("&Start new sequence").
    for (const auto& [id, text] : captions)
        QCOMPARE(dlg.controlAs<QAbstractButton>(id)->text().remove('&'), QString::fromUtf8(text));
    // Every push button must carry an Alt shortcut, and no two may share a letter when compared in
    // lower case. insert(...).second is false for a repeated letter.
    std::set<QChar> shortcuts;
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
        // indexOf returns -1 when there is no '&'; the cast narrows its qsizetype to int.
        const int amp = static_cast<int>(b->text().indexOf('&'));
        QVERIFY2(amp >= 0, qPrintable(b->text()));
        QVERIFY2(shortcuts.insert(b->text().at(amp + 1).toLower()).second, qPrintable(b->text()));
    }
    // Only "Start new sequence" is the default button; at rest only Stop and the result links
    // (nothing to open yet) are disabled.
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) QCOMPARE(b->isDefault(), b == dlg.control(1));
    // The only widgets expected to be off at rest; every other direct child of form must be
    // enabled.
    const std::set<QWidget*> disabled = {dlg.control(kStopButton), dlg.control(kOpenFolderButton),
                                         dlg.control(kOpenDocumentButton), dlg.control(kOpenPicturesButton),
                                         dlg.control(1050)};
    // Finds the container by its object name "form". Only its direct children are checked below,
    // not widgets nested deeper.
    QWidget* form = dlg.findChild<QWidget*>("form");
    QVERIFY(form != nullptr);
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(w->isEnabled() == (disabled.count(w) == 0), qPrintable(w->objectName()));
    QCOMPARE(dlg.controlAs<QAbstractButton>(kStopButton)->text().remove('&'), QString("Stop"));
    QCOMPARE(dlg.controlAs<QAbstractButton>(kDefaultsButton)->text().remove('&'), QString("Defaults"));
    QCOMPARE(dlg.controlAs<QAbstractButton>(kHelpButton)->text().remove('&'), QString("Help"));
    // The action's text is compared with its '&' kept.
    QCOMPARE(dlg.aboutAction()->text(), QString("&About Kalvira..."));
    // The About action also belongs to the window itself, not only to a menu.
    QVERIFY(dlg.actions().contains(dlg.aboutAction()));
}

void MainDialogTest::layoutFollowsTheReadingOrder() {
    CKalviraDlg dlg;
    // Shown and laid out first, so the geometries below are computed. They are relative to the
    // parent, so the comparisons assume that the compared controls share one parent.
    dlg.show();
    dlg.layout()->activate();
    auto g = [&dlg](int id) { return dlg.control(id)->geometry(); };
    // Three parts side by side: parameters, command buttons, sizes and choices; the full-width lines
    // below them.
    QVERIFY(g(1008).right() < g(1).left());
    QVERIFY(g(1).right() < g(1010).left());
    for (int id : {1002, 1006, 1, 2, 1010, 7}) QVERIFY(g(id).bottom() < g(1011).top());
    QVERIFY(g(1011).bottom() < g(1013).top());
    QVERIFY(g(1013).bottom() < g(kProgressBar).top());
    QVERIFY(g(kProgressBar).bottom() < g(1014).top());
    // "Full width" means more than 90% of the window in integer arithmetic; for a 1000-pixel
    // window the line must be wider than 900 pixels.
    QVERIFY(g(1011).width() > dlg.width() * 9 / 10);
    // Rows of the parameters: each label on its field's left, on the same line.
    QVERIFY(g(1006).right() < g(1008).left());
    QVERIFY(g(1006).bottom() < g(1007).top());
    QVERIFY(g(1007).bottom() < g(1020).top());
    QVERIFY(g(1010).bottom() < g(1012).top());
    // Finds the label by its text rather than by id. It must end left of 1008, with vertical
    // centres at most 2 pixels apart, which puts it on the same row.
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        if (l->text() != "Contravariant rank of result:") continue;
        QVERIFY(l->geometry().right() < g(1008).left());
        QVERIFY(std::abs(l->geometry().center().y() - g(1008).center().y()) <= 2);
    }
    // The command buttons in their order, Stop right after them.
    const int buttons[] = {1, 3, 4, 5, 6, 8, kStopButton, 9, kDefaultsButton, kHelpButton, 2};
    // Each button must end above the top of the next, so they form a single column in this order.
    for (std::size_t i = 1; i < std::size(buttons); ++i)
        QVERIFY(g(buttons[i - 1]).bottom() < g(buttons[i]).top());

    // The window can be made larger, and the full-width lines grow with it (once it is as wide as
    // the parameters need; below that they scroll).
    QApplication::processEvents();  // the fitting to the screen when shown
    // Starting from the size hint gives a known width to measure the growth against.
    dlg.resize(dlg.sizeHint());
    QApplication::processEvents();
    const int width = g(1011).width();
    // Adds 300 pixels of width. The template line must take all of them, so nothing else in its
    // row may absorb the extra width.
    dlg.resize(dlg.width() + 300, dlg.height() + 100);
    dlg.layout()->activate();
    QApplication::processEvents();
    QCOMPARE(g(1011).width(), width + 300);
    // Also after growing, nothing may be clipped or overlap.
    checkNothingClippedOrOverlapping(&dlg);
}

void MainDialogTest::layoutNothingClippedOrOverlapping_data() {
    // Runs the layout checks at the normal font and at one and a half times its size.
    QTest::addColumn<double>("fontScale");
    QTest::newRow("font 1x") << 1.0;
    QTest::newRow("font 1.5x") << 1.5;
}

void MainDialogTest::layoutNothingClippedOrOverlapping() {
    QFETCH(double, fontScale);
    // QApplication::setFont affects every widget created afterwards in this process, so the old
    // font is kept to put back.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(font.pointSizeF() * fontScale);
    // Scales the point size, for example 9 pt becomes 13.5 pt in the 1.5x row.
    QApplication::setFont(font);
    {
        CKalviraDlg dlg;
        dlg.show();
        // Nothing runs off a 1600-pixel screen, at the smallest size and at the size it opens with.
        QVERIFY2(dlg.minimumSizeHint().width() <= 1600,
                 qPrintable(QString::number(dlg.minimumSizeHint().width())));
        checkNothingClippedOrOverlapping(&dlg);
        // minimumSizeHint is the smallest size the layout allows; nothing may be clipped there
        // either.
        dlg.resize(dlg.minimumSizeHint());
        checkNothingClippedOrOverlapping(&dlg);
        // The options dialog, built from default options, must also fit within 1600 pixels and not
        // clip.
        CPrinOptionsDlg options{AdditionalOptions()};
        QVERIFY(options.width() <= 1600);
        checkNothingClippedOrOverlapping(&options);
    }
    // Puts the original font back.
    QApplication::setFont(before);
}

void MainDialogTest::tabOrderFollowsTheParameters() {
    CKalviraDlg dlg;
    // The focus chain visits the parameters in reading order: the left part row by row, then the right
    // part, then the template and the commands.
    const int order[] = {1006, 1008, 1007, 1009, 1020, 1021, 1010, 1012, 1033, 1034, 1011, 1, 3, 4, 5, 6, 8};
    std::vector<QWidget*> chain;
    QWidget* w = dlg.control(1002);
    // Follows the focus chain from the Rotation button until it returns to it. The cap of 200
    // steps ends a chain that never comes back.
    for (int i = 0; i < 200 && (i == 0 || w != dlg.control(1002)); ++i, w = w->nextInFocusChain())
        chain.push_back(w);
    // Each listed control must appear later in the chain than the previous one; other widgets may
    // lie in between. For example, if 1008 sat at position 5 and 1007 at 3, the check at > last
    // would fail at 1007.
    int last = -1;
    for (int id : order) {
        const auto it = std::find(chain.begin(), chain.end(), dlg.control(id));
        QVERIFY2(it != chain.end(), qPrintable(QString::number(id)));
        const int at = int(it - chain.begin());
        QVERIFY2(at > last, qPrintable(QString::number(id)));
        last = at;
    }
}

void MainDialogTest::everyControlExplainsItself() {
    CKalviraDlg dlg;
    // Only direct children of the window are looked at, and among them only buttons and line
    // edits. Each of these must have a non-empty tooltip.
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QAbstractButton*>(w) == nullptr && qobject_cast<QLineEdit*>(w) == nullptr) continue;
        QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
    }
    // The terms a new user meets are explained.
    QVERIFY(dlg.control(1030)->toolTip().contains("complete"));
    QVERIFY(dlg.control(1035)->toolTip().contains("A:2D,B:3D"));
    QVERIFY(dlg.control(1024)->toolTip().contains("same moment order"));
    QVERIFY(dlg.control(1023)->toolTip().contains("every result rank"));
}

void MainDialogTest::mixedDimensionalityForcesIndependentBeforeGeneratingOnly_data() {
    QTest::addColumn<int>("dimensionality");
    // Using KalviraCommand as a column type needs the Q_DECLARE_METATYPE at the top of the file.
    QTest::addColumn<KalviraCommand>("command");
    QTest::addColumn<int>("expected");
    // One row: the dimensionality radio to pick, the command to run, and the expected
    // independentTransformations as an int. 1 means A≠B (1016 checked) and 0 means A=B (1015
    // checked).
    struct Row {
        const char* name;
        int dimensionalityId;
        KalviraCommand command;
        int expected;
    };
    // Only Start new sequence and Add edge switch a mixed dimensionality to A≠B. The other four
    // commands keep A=B, as do the plain 2D and 3D rows.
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
    // Only the tested command's gate is open, so its driver returns at once.
    drivers[command].release();
    click(dlg, dimensionality);
    // A=B is still shown after choosing the mixed dimensionality; the switch happens only when a
    // generating command runs.
    QVERIFY(isChecked(dlg, 1015));
    click(dlg, commandButton(command));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[command].calls.load(), 1);
    // toInt turns the enum into the int used in the row.
    QCOMPARE(toInt(drivers[command].seen.independentTransformations), expected);
    // The forced choice is written back to the radio buttons and kept in the window's parameters,
    // not only handed to the driver.
    QCOMPARE(isChecked(dlg, 1016), expected == 1);
    QCOMPARE(isChecked(dlg, 1015), expected == 0);
    QCOMPARE(toInt(dlg.parameters().independentTransformations), expected);
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::everyButtonPassesTheControls() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    // Moves every radio group away from its initial choice and ticks both checkboxes, so each
    // value that reaches a driver differs from its default.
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
    // Texts with surrounding spaces and a leading '+' must parse: " 2", "+3" and "4 " arrive as 2,
    // 3 and 4.
    const std::pair<int, const char*> texts[] = {{1006, "1"},     {1007, " 2"},  {1008, "+3"}, {1009, "4 "},
                                                 {1010, "5"},     {1012, "6"},   {1033, "2"},  {1034, "3"},
                                                 {1011, "/x/y/"}, {1020, "pre"}, {1021, "suf"}};
    for (const auto& [id, text] : texts) setField(dlg, id, text);
    // Each command in turn, with only its own gate released just before its click, must receive
    // exactly these values.
    for (int i = 0; i < kKalviraCommandCount; ++i) {
        const auto command = static_cast<KalviraCommand>(i);
        drivers[command].release();
        click(dlg, commandButton(command));
        // Each command must finish before the next button is pressed; a press during a command
        // does nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
        const GenerationParameters& p = drivers[command].seen;
        QCOMPARE(drivers[command].calls.load(), 1);
        QCOMPARE(p.transformation, Transformation::Affine);
        QCOMPARE(p.dimensionality, Dimensionality::Dim3D);
        QCOMPARE(p.independentTransformations, Transformations::Independent);
        QCOMPARE(p.lowerRanksIncluded, false);
        QCOMPARE(p.homogeneity, Homogeneity::Only);
        QCOMPARE(p.eliminateNonComplete, NonCompleteSets::Eliminate);
        QCOMPARE(p.dependentSource, DependentSource::All);
        QCOMPARE(p.latexSource, LatexSource::All);
        QCOMPARE(p.makeMomentValues, true);
        QCOMPARE(p.symmetricField, true);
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

void MainDialogTest::refusedFieldRunsNothing_data() {
    QTest::addColumn<int>("badField");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters in the number of edges") << 1010 << "abc"
                                                    << "The number of edges: enter an integer from 0 to 64.";
    QTest::newRow("empty number of edges") << 1010 << ""
                                           << "The number of edges: enter an integer from 0 to 64.";
    QTest::newRow("covariant rank 1x") << 1007 << "1x"
                                       << "Covariant rank: enter an integer from 0 to 64.";
    // The index fields accept any integer, so their message gives no range.
    QTest::newRow("second index") << 1034 << "two"
                                  << "with respect to indices (second): enter an integer.";
}

// A refused field ends the command before it runs: no driver, no value taken, the focus on the field.
void MainDialogTest::refusedFieldRunsNothing() {
    QFETCH(int, badField);
    QFETCH(QString, text);
    QFETCH(QString, message);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // Shown and activated so that focus can move into the window and land on the refused field,
    // which the focusWidget check needs.
    dlg.show();
    dlg.activateWindow();
    AllDrivers drivers(dlg);
    // All gates are open, so a command started by mistake would finish and show up in calls
    // instead of hanging the test.
    for (GateDriver& g : drivers.gates) g.release();
    // Valid edits placed next to the bad one. They must not be taken either, because a refused
    // field stops the whole exchange.
    click(dlg, 1003);
    setField(dlg, 1006, "4");
    setField(dlg, 1011, "/changed/");
    setField(dlg, badField, text);
    // Every command button must give the same single warning, leave the window idle and put the
    // focus on the bad field.
    for (int id : {1, 3, 4, 5, 6, 8}) {
        // Cleared for each button, so every click's box count starts from zero.
        boxes.boxes.clear();
        click(dlg, id);
        QVERIFY(!dlg.isBusy());
        QCOMPARE(int(boxes.boxes.size()), 1);
        QCOMPARE(boxes.boxes[0].text, message);
        QCOMPARE(boxes.boxes[0].icon, MessageIcon::Warning);
        QCOMPARE(boxes.boxes[0].buttons, MessageButtons::Ok);
        QCOMPARE(dlg.focusWidget(), dlg.control(badField));
    }
    for (const GateDriver& g : drivers.gates) QCOMPARE(g.calls.load(), 0);
    // Nothing was taken from the controls.
    const GenerationParameters defaults;
    QCOMPARE(dlg.parameters().transformation, defaults.transformation);
    QCOMPARE(dlg.parameters().inputContravariantRank, 0);
    QVERIFY(dlg.parameters().nameTemplate != "/changed/");

    // Enter in the refused field does not run the command either.
    boxes.boxes.clear();
    // Return in the field presses the default button, Start new sequence. It raises the same
    // single warning and runs no driver.
    QTest::keyClick(dlg.control(badField), Qt::Key_Return);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(drivers[KalviraCommand::StartNewSequence].calls.load(), 0);

    // Corrected, the command runs with every value shown.
    setField(dlg, badField, "1");
    // With the field corrected, Eliminate reducible runs and now takes the earlier valid edits, 4
    // and Affine.
    click(dlg, 4);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[KalviraCommand::EliminateReducible].calls.load(), 1);
    QCOMPARE(drivers[KalviraCommand::EliminateReducible].seen.inputContravariantRank, 4);
    QCOMPARE(drivers[KalviraCommand::EliminateReducible].seen.transformation, Transformation::Affine);
}

// Every integer field takes the bounds of its command-line option and refuses one beyond them.
void MainDialogTest::integerFieldsHaveTheCommandLineRanges() {
    struct Case {
        int id;
        const char* name;
        IntegerRange range;
    };
    // Result ranks share kRankRange with the input ranks. Edges use the literal range 0 to 64, the
    // same range the messages in refusedFieldRunsNothing name.
    const Case cases[] = {{1006, "Contravariant rank", kRankRange},
                          {1007, "Covariant rank", kRankRange},
                          {1008, "Contravariant rank of result", kRankRange},
                          {1009, "Covariant rank of result", kRankRange},
                          {1010, "The number of edges", {0, 64}},
                          {1012, "The minimum moment order", kMinimumOrderRange},
                          {1033, "with respect to indices (first)", kAnyInteger},
                          {1034, "with respect to indices (second)", kAnyInteger}};
    BoxRecorder boxes;
    CKalviraDlg dlg;
    for (const Case& c : cases) {
        const QString original = fieldText(dlg, c.id);
        // Both bounds must be accepted. The cast to long long comes before the ±1 below, so an
        // int-wide range such as kAnyInteger cannot overflow at high + 1.
        for (long long v : {(long long)c.range.low, (long long)c.range.high}) {
            setField(dlg, c.id, QString::number(v));
            QVERIFY2(dlg.exchangeToValues(), c.name);
        }
        // One below low and one above high must each be refused with exactly one box, whose text
        // begins with the field's name.
        for (long long v : {(long long)c.range.low - 1, (long long)c.range.high + 1}) {
            boxes.boxes.clear();
            setField(dlg, c.id, QString::number(v));
            QVERIFY2(!dlg.exchangeToValues(), c.name);
            QCOMPARE(int(boxes.boxes.size()), 1);
            QVERIFY2(boxes.boxes[0].text.startsWith(QString(c.name) + ": enter an integer"),
                     qPrintable(boxes.boxes[0].text));
        }
        // Restores the field so a refused value does not make the next case's exchanges fail.
        setField(dlg, c.id, original);
    }
    // The last successful exchange ran with every field back at its original text, so the edge
    // count read was 0.
    QCOMPARE(dlg.parameters().edgeCount, 0);
}

void MainDialogTest::negativeResultRankIsRefusedBeforeTheDriver_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("contravariant rank of result -2") << 1008 << "-2"
                                                     << "Contravariant rank of result";
    QTest::newRow("covariant rank of result -2") << 1009 << "-2"
                                                 << "Covariant rank of result";
    // -1 and 65 lie just outside the range 0 to 64.
    QTest::newRow("edges -1") << 1010 << "-1"
                              << "The number of edges";
    QTest::newRow("edges 65") << 1010 << "65"
                              << "The number of edges";
}

// Affine, minimum order 1, two edges and a negative result rank crashed the generation: with the real
// driver, the window refuses it before anything runs and writes nothing.
void MainDialogTest::negativeResultRankIsRefusedBeforeTheDriver() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, name);
    // An empty folder serves as the template, so any file a generation wrote would show up in it.
    QTemporaryDir dir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // Counts commandFinished. A refused command must not emit it.
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    click(dlg, 1003);
    setField(dlg, 1012, "1");
    setField(dlg, 1010, "2");
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, field, text);
    // No driver is installed here, so a command that got past the check would run the window's own
    // generation.
    click(dlg, 1);
    QVERIFY(!dlg.isBusy());
    QCOMPARE(int(boxes.boxes.size()), 1);
    QVERIFY2(boxes.boxes[0].text.startsWith(name + ": enter an integer"), qPrintable(boxes.boxes[0].text));
    // A short wait lets a queued finish signal arrive, if there were one, before the count is
    // read.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    // With dot entries excluded, the listing must be empty: nothing was written.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void MainDialogTest::resultsOfTheDriverAreShown() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    GateDriver& add = drivers[KalviraCommand::AddEdge];
    // onDone runs when the gate's driver finishes and changes what the window gets back: the
    // template, the edge count, the prefix and the last sequence name.
    add.onDone = [](GenerationParameters& p, std::string& last) {
        // With 2 edges this yields the template /out/seq/seq3 and the count 3.
        p.nameTemplate = "/out/seq/seq" + std::to_string(p.edgeCount + 1);
        p.edgeCount += 1;
        // A prefix handed back is not shown; 1020 stays empty, while the template, edges and name
        // are taken.
        p.fileNamePrefix = "not taken back";
        last = "seq";
    };
    add.release();
    setField(dlg, 1010, "2");
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1011), QString("/out/seq/seq3"));
    QCOMPARE(fieldText(dlg, 1010), QString("3"));
    // After a Done command, the progress line reads "Done" and the statistics line "finished".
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
    // onDone adds one more edge, so 3 becomes 4.
    QCOMPARE(fieldText(dlg, 1010), QString("4"));
}

void MainDialogTest::secondCommandDuringACommandDoesNothing() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    // This gate is never released before the checks, so the command stays running.
    GateDriver& first = drivers[KalviraCommand::StartNewSequence];
    setField(dlg, 1010, "2");
    click(dlg, 1);
    // Waits until the driver has actually entered the gate.
    QTRY_VERIFY_WITH_TIMEOUT(first.started.load(), kWait);
    QVERIFY(dlg.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(fieldText(dlg, 1013).startsWith("step "), kWait);  // the window answers

    // Every command button, pressed now, does nothing: no driver, no exchange, no box.
    setField(dlg, 1010, "9");
    // The command buttons are disabled during a command (see
    // commandButtonsAreDisabledWhileACommandRuns), so these clicks change nothing.
    for (int id : {1, 3, 4, 5, 6, 8}) click(dlg, id);
    // Index 0 is Start new sequence, which is running and checked next; every other gate must be
    // uncalled.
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

void MainDialogTest::pauseBelongsToTheRunItIsPressedIn() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::EliminateReducible];
    // Every question is answered No for now.
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::No; };

    // A press while nothing runs is not kept for the next command (nor is Stop, which is off then).
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);
    QTest::qWait(20);
    QVERIFY(boxes.boxes.empty());
    click(dlg, 4);
    // More than 20 polls without a box show that the earlier press was dropped.
    QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > 20, kWait);
    QVERIFY(boxes.boxes.empty());

    // A press during the command asks at its next poll.
    QTest::keyClick(dlg.control(1010), Qt::Key_Pause);
    // The question comes at the driver's next poll, not at the keypress itself.
    QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 1, kWait);
    QCOMPARE(boxes.boxes[0].caption, QString(" "));
    QCOMPARE(boxes.boxes[0].text, QString("Stop operation ?"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Question);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::YesNo);

    // No: the work goes on, and a press is seen once only.
    const int pollsAfterNo = gate.polls.load();
    // Twenty more polls and still a single box show that No cleared the press.
    QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > pollsAfterNo + 20, kWait);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QVERIFY(dlg.isBusy());

    // A new press during the command asks again; Yes stops it.
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Yes; };
    // Sent to a different field this time; Yes ends the command.
    QTest::keyClick(dlg.control(1006), Qt::Key_Pause);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 2);
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    // Stopping the command leaves the window open.
    QVERIFY(dlg.isVisible());

    // The stop does not carry over to the next command.
    GateDriver& next = drivers[KalviraCommand::CreateLatex];
    next.release();
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    // Still two boxes: the earlier Yes neither stopped Create Latex nor caused a new question.
    QCOMPARE(int(boxes.boxes.size()), 2);
}

void MainDialogTest::closeDuringCommandCancelKeepsRunning() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::DrawGraphs];
    // Every box is answered Cancel.
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Cancel; };
    click(dlg, 8);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    // Close while busy asks first. The box is recorded before click returns.
    click(dlg, 2);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].caption, QString("Kalvira warning"));
    QCOMPARE(
        boxes.boxes[0].text,
        QString(
            "The last operation has not finished. Are you sure that you want to close the dialog window?"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Warning);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::OkCancel);
    // The driver keeps polling after Cancel, so the command was not stopped.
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
    // The three ways to close: 0 the Close button, 1 Ctrl+Q, 2 QWidget::close as the title bar's
    // close box does.
    QTest::newRow("Close button") << 0;
    QTest::newRow("Quit (Ctrl+Q)") << 1;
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
    // Records, at the moment rejected is emitted, whether the driver had already returned; the
    // window must wait for it before closing.
    connect(&dlg, &QDialog::rejected, [&] { returnedWhenClosed = gate.returned.load(); });
    click(dlg, 1);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    if (how == 0) click(dlg, 2);
    if (how == 1) {
        // The shortcut works in the active window only; on a loaded machine activation comes late.
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(dlg.control(1006), Qt::Key_Q, Qt::ControlModifier);
    }
    if (how == 2) dlg.close();
    // Each way of closing raises the same warning exactly once.
    QCOMPARE(int(boxes.withCaption("Kalvira warning").size()), 1);
    // The command is stopped at its next poll, and the window closes after the driver returned.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), kWait);
    QVERIFY(gate.returned.load());
    // The window did not close until the driver had returned.
    QVERIFY(returnedWhenClosed);
    QVERIFY(!dlg.isBusy());
    // Closing during a command ends the dialog as rejected.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    QCOMPARE(int(boxes.boxes.size()), 1);  // no stop question: the close already answered it
}

// With nothing running, Close hides the window at once, ends it as rejected and asks nothing.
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
    // Puts focus in the first index field. Return there goes to the default button, Start new
    // sequence.
    dlg.controlAs<QLineEdit>(1033)->setFocus();
    QTest::keyClick(dlg.control(1033), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(drivers[KalviraCommand::StartNewSequence].calls.load(), 1);
    // Index 0 is Start new sequence; no other command may run.
    for (int i = 1; i < kKalviraCommandCount; ++i) QCOMPARE(drivers.gates[i].calls.load(), 0);
}

void MainDialogTest::browseDirectory() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // A template that ends in a file stem; a chosen folder replaces it entirely.
    setField(dlg, 1011, "/old/folder/name7");
    boxes.folder = "/data/run";
    click(dlg, 7);
    // The chooser was opened exactly once, titled "Choose directory".
    QCOMPARE(boxes.folderTitles.size(), size_t(1));
    QCOMPARE(boxes.folderTitles[0], QString("Choose directory"));
    QCOMPARE(fieldText(dlg, 1011), QString("/data/run/"));
    // The chosen folder is taken into the parameters at once, not only at the next command.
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
    // An empty driver function marks the command as absent from this build.
    dlg.setDriver(KalviraCommand::DrawGraphs, {});
    // Edges set to 4 so that a read would show; the parameters must still hold 0 afterwards.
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
    // singleShot(0) queues the action, so it runs inside the options dialog's event loop once
    // click(9) has opened it modally. act is copied into the lambda; dlg is captured by reference
    // and is also the context, so the call is dropped if the window is gone.
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        // Returns the open dialog. After it closes the pointer is null again (see the check after
        // the first click below).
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
        // 2024 is the SVD tolerance, 2011 the red part of the coordinate colour, radio 1006 sets
        // derivatives to Read and button 1 is OK. The checks after the click confirm each mapping.
        o.controlAs<QLineEdit>(2024)->setText("1e-10");
        o.controlAs<QLineEdit>(2011)->setText("300");
        QTest::mouseClick(o.controlAs<QRadioButton>(1006), Qt::LeftButton);
        QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
    });
    // Returns only once the dialog has closed, since the queued action pressed OK inside it.
    click(dlg, 9);
    QVERIFY(dlg.optionsDialog() == nullptr);
    QCOMPARE(dlg.additionalOptions().toleranceSvd, 1e-10);
    // 300 is kept as typed.
    QCOMPARE(dlg.additionalOptions().coordinateColor.red, 300);
    QCOMPARE(dlg.additionalOptions().derivativesOnDisk, DerivativesMode::Read);

    GateDriver& dependent = drivers[KalviraCommand::EliminateDependent];
    dependent.release();
    click(dlg, 5);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    // The next command receives the taken options. toleranceRref was not touched and stays 0.0.
    QCOMPARE(dependent.seenOptions.toleranceSvd, 1e-10);
    QCOMPARE(dependent.seenOptions.derivativesOnDisk, DerivativesMode::Read);
    QCOMPARE(dependent.seenOptions.toleranceRref, 0.0);
    QVERIFY(boxes.boxes.empty());

    // Opened again, the dialog shows the values taken.
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        QCOMPARE(o.controlAs<QLineEdit>(2024)->text(), QString("1e-10"));
        QCOMPARE(o.controlAs<QLineEdit>(2011)->text(), QString("300"));
        QVERIFY(o.controlAs<QRadioButton>(1006)->isChecked());
        // reject closes the second opening without taking anything.
        o.reject();
    });
    click(dlg, 9);
}

void MainDialogTest::optionsDialogCancelTakesNothing() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        // Edits characters per line, the RREF tolerance and a derivatives radio, then presses
        // button 2. None of these may be taken.
        o.controlAs<QLineEdit>(2002)->setText("120");
        o.controlAs<QLineEdit>(2025)->setText("0.5");
        QTest::mouseClick(o.controlAs<QRadioButton>(1005), Qt::LeftButton);
        QTest::mouseClick(o.controlAs<QPushButton>(2), Qt::LeftButton);  // "Storno"
    });
    click(dlg, 9);
    QCOMPARE(dlg.additionalOptions().charactersInLine, 83);
    QCOMPARE(dlg.additionalOptions().toleranceRref, 0.0);
    QCOMPARE(dlg.additionalOptions().derivativesOnDisk, DerivativesMode::None);

    // A refused number keeps the dialog open; Escape then cancels it.
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        // 2003 is the lines-in-page field, going by the warning checked below.
        o.controlAs<QLineEdit>(2003)->setText("forty");
        // OK with a bad number shows one warning and leaves the dialog open.
        QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
        QVERIFY(o.isVisible());
        QTest::keyClick(&o, Qt::Key_Escape);
    });
    click(dlg, 9);
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Lines in page: enter an integer from 1 to 10000."));
    // linesInPage keeps its default of 38.
    QCOMPARE(dlg.additionalOptions().linesInPage, 38);
}

void MainDialogTest::aboutBox() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("About Kalvira"));
    QStringList texts;
    for (QLabel* l : about.findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains("Kalvira, Version 1.0"));
    // The licence text is shown as a label of its own.
    QVERIFY(texts.contains(licenceText()));
    QVERIFY(licenceText().startsWith("Licence: "));
    // The userGuide label opens links outside the program. Its text holds the guide's file URL in
    // fully encoded form, so characters such as spaces in the path compare equal.
    auto* guide = about.findChild<QLabel*>("userGuide");
    QVERIFY(guide != nullptr);
    QVERIFY(guide->openExternalLinks());
    QVERIFY(guide->text().contains(QUrl::fromLocalFile(userGuidePath()).toString(QUrl::FullyEncoded)));
    QVERIFY(userGuidePath().endsWith("docs/user-guide.md"));
    // The guide file must exist at the path the program computes.
    QVERIFY(QFileInfo::exists(userGuidePath()));
    // The OK button is found by its object name c1. It is the default button, so Enter closes the
    // box.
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
    // The hook notes the progress line at the moment a box is asked. It answers Cancel to
    // OK/Cancel boxes and OK to all others.
    boxes.answer = [&](const uitest::BoxRecord& b) {
        progressWhenAsked = dlg.controlAs<QLineEdit>(1013)->text();
        return b.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    };
    // The driver reaches boxes only through the reporter r. The window shows them and returns the
    // answers.
    dlg.setDriver(KalviraCommand::EliminateReducible,
                  [&](GenerationParameters&, std::string&, const AdditionalOptions&, ProgressReporter& r) {
                      r.setProgress("reading");
                      answers[0] = r.showMessage("Error in reducibility test", "No memory for jm",
                                                 MessageIcon::Error, MessageButtons::Ok);
                      answers[1] = r.showMessage("Warning in independence test", "Gone on.",
                                                 MessageIcon::Warning, MessageButtons::OkCancel);
                      // showFileOpenError builds its text from the path and the system's message
                      // for the errno value.
                      answers[2] = r.showFileOpenError("/no/such/file.txt", ENOENT);
                      return CommandStatus::Failed;
                  });
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    click(dlg, 4);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    // finished[0] holds the first emission's arguments; index 1 is the command status.
    QCOMPARE(finished[0][1].toInt(), int(CommandStatus::Failed));
    QCOMPARE(int(boxes.boxes.size()), 3);
    QCOMPARE(boxes.boxes[0].caption, QString("Error in reducibility test"));
    QCOMPARE(boxes.boxes[0].text, QString("No memory for jm"));
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Error);
    QCOMPARE(boxes.boxes[1].icon, MessageIcon::Warning);
    QCOMPARE(boxes.boxes[2].caption, QString("Open file error"));
    // The exact text showFileOpenError produces for ENOENT.
    QCOMPARE(boxes.boxes[2].text,
             QString("File'/no/such/file.txt' cannot be open: No such file or directory."));
    QCOMPARE(answers[0], MessageAnswer::Ok);  // the hook's answers reach the driver
    QCOMPARE(answers[1], MessageAnswer::Cancel);
    QCOMPARE(progressWhenAsked, QString("reading"));  // texts set before a box are shown with it
}

void MainDialogTest::closingTheWindowStopsTheCommand() {
    BoxRecorder boxes;
    // Declared outside the block so it outlives the window and can be checked afterwards.
    GateDriver gate;
    {
        CKalviraDlg dlg;
        dlg.setDriver(KalviraCommand::StartNewSequence, gate.driver());
        click(dlg, 1);
        // Waits until the driver is polling inside the gate.
        QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > 0, kWait);
    }  // the window goes away while the command runs
    // The gate was never released, yet its driver had returned once destruction finished:
    // destroying the window stops the command and waits for it.
    QVERIFY(gate.returned.load());
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::closingTheWindowAnswersAWaitingBox() {
    BoxRecorder boxes;
    // Atomic because the driver writes them on its own thread while the test thread reads them.
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    {
        CKalviraDlg dlg;
        dlg.setDriver(KalviraCommand::AddEdge, [&](GenerationParameters&, std::string&,
                                                   const AdditionalOptions&, ProgressReporter& r) {
            asking = true;
            // Blocks until the box is answered; the answer is stored as an int.
            answer =
                int(r.showMessage("Question", "Go on?", MessageIcon::Question, MessageButtons::OkCancel));
            return CommandStatus::Done;
        });
        // Add edge starts the driver, and the test then waits only for it to reach the question.
        click(dlg, 3);
        // No events are processed from here on: nobody answers the box before the window goes away.
        while (!asking) std::this_thread::yield();
    }
    // Destroying the window answered the pending box with Cancel, which let the driver return.
    QCOMPARE(answer.load(), int(MessageAnswer::Cancel));
    // The recorder saw no box, since the question was never shown.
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
    // Escape on a Yes/No box answers No.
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
    // Queued so that it runs inside the modal loop showMessageBox starts, where the box is the
    // active modal widget.
    QTimer::singleShot(0, &dlg, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seen = true;
        QCOMPARE(box->windowTitle(), QString("Kalvira warning"));
        QCOMPARE(box->text(), QString("Question text"));
        // Casting to int lets the QMessageBox enums be compared with the row's ints.
        QCOMPARE(int(box->icon()), expectedIcon);
        QCOMPARE(int(box->standardButtons()), expectedButtons);
        // 0 stands for Escape instead of a button.
        if (press == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(press))->click();
    });
    // No BoxRecorder exists in this test, so the real QMessageBox is shown and answered by the
    // queued lambda.
    const MessageAnswer got = showMessageBox(&dlg, QString("Kalvira warning"), QString("Question text"),
                                             MessageIcon(icon), MessageButtons(buttons));
    // seen stays false if no QMessageBox was the active modal widget when the queued call ran.
    QVERIFY(seen);
    QCOMPARE(int(got), answer);
}

// Stop asks the same question as the Pause key: No goes on, Yes stops; it works only while a
// command runs.
void MainDialogTest::stopButtonAsksLikeThePauseKey() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::EliminateDependent];
    // Stop is off at rest and turns on once a command runs.
    QVERIFY(!dlg.control(kStopButton)->isEnabled());
    click(dlg, 5);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    QVERIFY(dlg.control(kStopButton)->isEnabled());

    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::No; };
    // Stop asks the same "Stop operation ?" question as the Pause key.
    click(dlg, kStopButton);
    QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 1, kWait);
    QCOMPARE(boxes.boxes[0].caption, QString(" "));
    QCOMPARE(boxes.boxes[0].text, QString("Stop operation ?"));
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::YesNo);
    const int polls = gate.polls.load();
    // Twenty more polls after No, with busy still set and one box, show the command went on.
    QTRY_VERIFY_WITH_TIMEOUT(gate.polls.load() > polls + 20, kWait);
    QVERIFY(dlg.isBusy());
    QCOMPARE(int(boxes.boxes.size()), 1);

    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Yes; };
    click(dlg, kStopButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), 2);
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    QVERIFY(!dlg.control(kStopButton)->isEnabled());

    // Disabled at rest: a stray press is not kept for the next command.
    dlg.stopCommand();
    drivers[KalviraCommand::CreateLatex].release();
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Done"));
    QCOMPARE(int(boxes.boxes.size()), 2);
}

void MainDialogTest::commandButtonsAreDisabledWhileACommandRuns() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    GateDriver& gate = drivers[KalviraCommand::AddEdge];
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(gate.started.load(), kWait);
    // While a command runs, the command buttons and Defaults are off. Browse, Additional options,
    // Close, Stop and Help stay on.
    for (int id : {1, 3, 4, 5, 6, 8, int(kDefaultsButton)})
        QVERIFY2(!dlg.control(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {7, 9, 2, int(kStopButton), int(kHelpButton)})
        QVERIFY2(dlg.control(id)->isEnabled(), qPrintable(QString::number(id)));
    // The bar moves while the amount of work is not known, and the elapsed time is shown.
    auto* bar = dlg.controlAs<QProgressBar>(kProgressBar);
    // A maximum of 0 makes the bar a busy indicator while the amount of work is unknown.
    QCOMPARE(bar->maximum(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.controlAs<QLabel>(kRateLabel)->text().contains("elapsed time"), kWait);
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    for (int id : {1, 3, 4, 5, 6, 8, int(kDefaultsButton)}) QVERIFY(dlg.control(id)->isEnabled());
    QVERIFY(!dlg.control(kStopButton)->isEnabled());
    // When the command ends, the bar is full.
    QCOMPARE(bar->value(), bar->maximum());
}

// After a stop the progress line says "Cancelled" and the statistics line which files are
// incomplete; after a failure the progress line gives the failure.
void MainDialogTest::stopAndFailureAreShownInTheLines() {
    QTemporaryDir dir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    // The empty temporary folder as template, with 3 edges. With the default Rotation this gives
    // the rotinv3 file named in the messages below.
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, 1010, "3");
    // A driver that writes a record into the sequence's file, then stops or fails.
    bool fail = false;
    auto driver = [&](GenerationParameters& p, std::string& last, const AdditionalOptions&,
                      ProgressReporter& r) {
        // Builds the real file names from the template and the last sequence name, creates the
        // output folder and writes two records to <template>.txt, leaving a partial file for the
        // window to report.
        FileNames names;
        makefilenames(p.nameTemplate, last, p, p.edgeCount, names);
        std::filesystem::create_directory(names.outputFolder);
        // Hands the built template back, so the window knows which file the run touched.
        p.nameTemplate = names.nameTemplate;
        std::ofstream(p.nameTemplate + ".txt") << "\n1 1 1 \n1 2 0 \n";
        r.setProgress("0 1 2 ");
        r.setStatistics("old statistics");
        if (fail) {
            showError(r, "Error in nextgraph", "No memory for jm");
            return CommandStatus::Failed;
        }
        return CommandStatus::Cancelled;
    };
    dlg.setDriver(KalviraCommand::StartNewSequence, driver);
    QSignalSpy finished(&dlg, &CKalviraDlg::commandFinished);
    click(dlg, 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    QCOMPARE(fieldText(dlg, 1013), QString("Cancelled"));
    // Cancelled plus a touched file gives this statistics line, which names rotinv3.txt.
    QCOMPARE(fieldText(dlg, 1014), QString("Stopped before the end: rotinv3.txt is incomplete (the records "
                                           "written so far, no statistics block)."));
    // The second run fails. rotinv3.txt now holds records, so Start new sequence asks to overwrite
    // and the hook answers Yes; the driver's error box gets OK.
    fail = true;
    boxes.answer = [](const uitest::BoxRecord& b) {
        return b.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;  // overwrite
    };
    click(dlg, 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWait);
    QCOMPARE(finished[1][1].toInt(), int(CommandStatus::Failed));
    // The text of the error the driver showed follows "Failed: " in the progress line.
    QCOMPARE(fieldText(dlg, 1013), QString("Failed: No memory for jm"));
    QVERIFY(fieldText(dlg, 1014).startsWith("Failed before the end: rotinv3.txt is incomplete"));

    // A command that changed no file says so.
    dlg.setDriver(KalviraCommand::CreateLatex,
                  [](GenerationParameters&, std::string&, const AdditionalOptions&, ProgressReporter& r) {
                      // Sets progress but writes no file, so the statistics line reports that no
                      // file changed.
                      r.setProgress("Transcription of invariant n. 1 to Latex.");
                      return CommandStatus::Failed;
                  });
    click(dlg, 6);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, kWait);
    // With no error shown, the progress line is just "Failed".
    QCOMPARE(fieldText(dlg, 1013), QString("Failed"));
    QCOMPARE(fieldText(dlg, 1014), QString("No file was changed."));
}

void MainDialogTest::settingsAreRemembered() {
    BoxRecorder boxes;
    {
        CKalviraDlg dlg;
        AllDrivers drivers(dlg);
        drivers[KalviraCommand::EliminateReducible].release();
        // The command returns a new template and sequence name. These, not the typed /data/, are
        // what get remembered.
        drivers[KalviraCommand::EliminateReducible].onDone = [](GenerationParameters& p, std::string& last) {
            p.nameTemplate = "/data/afo/afo4";
            last = "afo";
        };
        // Moves every radio group away from its initial choice and ticks both checkboxes.
        for (int id : {1003, 1005, 1016, 1022, 1024, 1031, 1027, 1017, 1029, 1032}) click(dlg, id);
        const std::pair<int, const char*> texts[] = {
            {1006, "1"}, {1007, "2"}, {1008, "1"},      {1009, "1"},   {1010, "4"},  {1012, "3"},
            {1033, "2"}, {1034, "3"}, {1011, "/data/"}, {1020, "pre"}, {1021, "suf"}};
        for (const auto& [id, text] : texts) setField(dlg, id, text);
        // 2004 horizontal size, 2017 covariant colour red, 2026 threads, combo 2027 the rank test,
        // 1006 derivatives Read, checkbox 2006 the border. The checks on the new window confirm
        // each mapping.
        whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
            o.controlAs<QLineEdit>(2024)->setText("1e-10");
            o.controlAs<QLineEdit>(2004)->setText("300");
            o.controlAs<QLineEdit>(2017)->setText("12");
            o.controlAs<QLineEdit>(2026)->setText("3");
            o.controlAs<QComboBox>(2027)->setCurrentIndex(1);
            QTest::mouseClick(o.controlAs<QRadioButton>(1006), Qt::LeftButton);
            QTest::mouseClick(o.controlAs<QCheckBox>(2006), Qt::LeftButton);
            QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
        });
        click(dlg, 9);
        click(dlg, 4);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
        setField(dlg, 1021, "suf2");  // changed after the last command: taken when the window closes
        // Close while idle, which ends the block and destroys the window.
        click(dlg, 2);
    }
    // A settings file now exists.
    QVERIFY(QFileInfo::exists(QSettings().fileName()));

    // A new window reads everything back at construction.
    CKalviraDlg again;
    for (int id : {1003, 1005, 1016, 1022, 1024, 1031, 1027, 1017, 1029, 1032})
        QVERIFY2(isChecked(again, id), qPrintable(QString::number(id)));
    const std::pair<int, const char*> shown[] = {{1006, "1"},   {1007, "2"},   {1008, "1"},
                                                 {1009, "1"},   {1010, "4"},   {1012, "3"},
                                                 {1033, "2"},   {1034, "3"},   {1011, "/data/afo/afo4"},
                                                 {1020, "pre"}, {1021, "suf2"}};
    for (const auto& [id, text] : shown) QCOMPARE(fieldText(again, id), QString(text));
    QCOMPARE(again.lastSequenceName(), std::string("afo"));
    const AdditionalOptions& o = again.additionalOptions();
    QCOMPARE(o.toleranceSvd, 1e-10);
    QCOMPARE(o.horizontalSize, 300);
    QCOMPARE(o.covariantColor.red, 12);
    QCOMPARE(o.threads, 3);
    QCOMPARE(toInt(o.rankTest), toInt(RankTest::Numeric));
    QCOMPARE(o.derivativesOnDisk, DerivativesMode::Read);
    QCOMPARE(o.includeBorder, false);
    // linesInPage was not edited and comes back as its default of 38.
    QCOMPARE(o.linesInPage, 38);
    QVERIFY(boxes.boxes.empty());
}

void MainDialogTest::damagedSettingsGiveTheDefaults() {
    {
        // Writes bad values directly as strings. The QSettings object is destroyed at the end of
        // the block, which writes them out before the window reads them.
        QSettings s;
        s.setValue("parameters/edgeCount", "-7");
        s.setValue("parameters/resultContravariantRank", "-2");
        s.setValue("parameters/dimensionality", "9");
        s.setValue("parameters/minimumMomentOrder", "many");
        s.setValue("parameters/inputContravariantRank", "3");
        s.setValue("options/horizontalSize", "-10");
        s.setValue("options/toleranceSvd", "nan");
        s.setValue("options/numberOfTests", "7");
    }
    CKalviraDlg dlg;
    const GenerationParameters defaults;
    // Negative edges and result rank, dimensionality 9 and the text "many" each fall back to their
    // defaults.
    QCOMPARE(fieldText(dlg, 1010), QString("0"));
    QCOMPARE(fieldText(dlg, 1008), QString("0"));
    QCOMPARE(fieldText(dlg, 1012), QString("2"));
    QVERIFY(isChecked(dlg, 1004));
    QCOMPARE(fieldText(dlg, 1006), QString("3"));  // a good value next to bad ones is kept
    // A negative horizontal size gives the default 256 and nan gives 0.0; 7 tests is valid and
    // kept.
    QCOMPARE(dlg.additionalOptions().horizontalSize, 256);
    QCOMPARE(dlg.additionalOptions().toleranceSvd, 0.0);
    QCOMPARE(dlg.additionalOptions().numberOfTests, 7);
}

void MainDialogTest::defaultsRestoreTheInitialValues() {
    BoxRecorder boxes;
    // Answers Yes to the confirmation that Defaults asks for.
    boxes.answer = [](const uitest::BoxRecord&) { return MessageAnswer::Yes; };
    // A fresh window supplies the initial template text to compare against.
    CKalviraDlg fresh;
    const QString initialTemplateText = fieldText(fresh, 1011);
    CKalviraDlg dlg;
    // Moves every radio group away from its initial choice, including the mixed dimensionality
    // 1036, and ticks both checkboxes.
    for (int id : {1003, 1036, 1016, 1022, 1025, 1031, 1027, 1018, 1029, 1032}) click(dlg, id);
    for (int id : {1006, 1007, 1008, 1009, 1010, 1012, 1033, 1034}) setField(dlg, id, "3");
    setField(dlg, 1011, "/somewhere/else/");
    setField(dlg, 1020, "p");
    whenOptionsDialogOpens(dlg, [](CPrinOptionsDlg& o) {
        o.controlAs<QLineEdit>(2002)->setText("99");
        QTest::mouseClick(o.controlAs<QPushButton>(1), Qt::LeftButton);
    });
    click(dlg, 9);
    // The option change was taken before Defaults is pressed.
    QCOMPARE(dlg.additionalOptions().charactersInLine, 99);
    click(dlg, kDefaultsButton);

    const std::set<int> checkedIds = {1002, 1004, 1015, 1023, 1026, 1030, 1028, 1019};
    for (int id : {1002, 1003, 1004, 1005, 1035, 1036, 1015, 1016, 1022, 1023, 1024,
                   1025, 1026, 1030, 1031, 1027, 1028, 1017, 1018, 1019, 1029, 1032})
        QVERIFY2(isChecked(dlg, id) == (checkedIds.count(id) == 1), qPrintable(QString::number(id)));
    const std::pair<int, const char*> fields[] = {{1006, "0"}, {1007, "0"}, {1008, "0"}, {1009, "0"},
                                                  {1010, "0"}, {1012, "2"}, {1033, "1"}, {1034, "2"},
                                                  {1020, ""},  {1021, ""}};
    for (const auto& [id, text] : fields) QCOMPARE(fieldText(dlg, id), QString::fromUtf8(text));
    // The template returns to what a new window shows for the current directory.
    QCOMPARE(fieldText(dlg, 1011), initialTemplateText);
    QCOMPARE(dlg.additionalOptions().charactersInLine, 83);
    // And they are what the next program start shows.
    CKalviraDlg next;
    QCOMPARE(fieldText(next, 1010), QString("0"));
    QCOMPARE(next.additionalOptions().charactersInLine, 83);
    // Defaults asked first.
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].buttons, MessageButtons::YesNo);
}

void MainDialogTest::overwriteQuestionBeforeStartNewSequence_data() {
    QTest::addColumn<QString>("existing");  // the invariant file's bytes; "-" for no file
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("runs");
    QTest::newRow("no file") << "-" << int(MessageAnswer::No) << false << true;
    // An empty file counts as no sequence, so nothing is asked.
    QTest::newRow("empty file") << "" << int(MessageAnswer::No) << false << true;
    QTest::newRow("records, answer No") << "\n1 1 1 \n" << int(MessageAnswer::No) << true << false;
    QTest::newRow("records, answer Yes") << "\n1 1 1 \n" << int(MessageAnswer::Yes) << true << true;
}

void MainDialogTest::overwriteQuestionBeforeStartNewSequence() {
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, runs);
    QTemporaryDir dir;
    // rotinv/rotinv4.txt is where Rotation with 4 edges puts its invariant file under this
    // template.
    QVERIFY(QDir(dir.path()).mkdir("rotinv"));
    const QString file = dir.path() + "/rotinv/rotinv4.txt";
    if (existing != "-") std::ofstream(file.toStdString()) << existing.toStdString();
    BoxRecorder boxes;
    // Every box gets the row's answer.
    boxes.answer = [answer](const uitest::BoxRecord&) { return MessageAnswer(answer); };
    CKalviraDlg dlg;
    dlg.show();
    AllDrivers drivers(dlg);
    for (GateDriver& g : drivers.gates) g.release();
    setField(dlg, 1011, dir.path() + "/");
    setField(dlg, 1010, "4");
    dlg.controlAs<QLineEdit>(1010)->setFocus();
    QTest::keyClick(dlg.control(1010), Qt::Key_Return);  // Enter starts a new sequence
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QCOMPARE(int(boxes.boxes.size()), asked ? 1 : 0);
    if (asked) {
        // The question names the sequence without the .txt ending.
        QCOMPARE(boxes.boxes[0].text, "The sequence " + dir.path() + "/rotinv/rotinv4 exists. Overwrite it?");
        QCOMPARE(boxes.boxes[0].icon, MessageIcon::Question);
        QCOMPARE(boxes.boxes[0].buttons, MessageButtons::YesNo);
    }
    // No keeps the existing file and runs nothing; Yes, no file and an empty file all run the
    // driver.
    QCOMPARE(drivers[KalviraCommand::StartNewSequence].calls.load(), runs ? 1 : 0);
    // Add edge and the other commands do not ask.
    boxes.boxes.clear();
    // Add edge on the same folder asks nothing, even when the file holds records.
    click(dlg, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(drivers[KalviraCommand::AddEdge].calls.load(), 1);
}

void MainDialogTest::templateShowsWhereTheFilesGo_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a folder") << "/home/ana/runs/"
                              << "/home/ana/runs/rotinv/";
    // Without a trailing separator the last part is dropped, as in initialTemplate.
    QTest::newRow("no trailing separator: the parent") << "/home/ana/runs/run7"
                                                       << "/home/ana/runs/rotinv/";
    // A template already inside rotinv stays in that folder and is not nested again.
    QTest::newRow("a template of the same parameters") << "/home/ana/runs/rotinv/rotinv4"
                                                       << "/home/ana/runs/rotinv/";
}

// Before any command the window shows under the template where the files will go, and that is where
// the command's driver puts them.
void MainDialogTest::templateShowsWhereTheFilesGo() {
    QFETCH(QString, templateText);
    QFETCH(QString, folder);
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    GateDriver& start = drivers[KalviraCommand::StartNewSequence];
    start.release();
    setField(dlg, 1011, templateText);
    // The hint starts with "Files go to: ", then the folder and a space, then more text.
    auto* hint = dlg.controlAs<QLabel>(kOutputFolderLabel);
    QVERIFY2(hint->text().startsWith("Files go to: " + folder + " "), qPrintable(hint->text()));
    // It follows the parameters too.
    click(dlg, 1003);
    QVERIFY(hint->text().contains("afinv/"));
    // A refused edge count puts the field's message into the hint instead.
    setField(dlg, 1010, "x");
    QVERIFY(hint->text().contains("The number of edges"));
    // Back to 0 edges and Rotation, the values the rows' folders assume.
    setField(dlg, 1010, "0");
    click(dlg, 1002);

    // The prediction equals what the real drivers build, for every command.
    GenerationParameters p = start.seen;
    // Starts from the gate's stored parameters, then sets this row's template and 4 edges.
    p.nameTemplate = templateText.toStdString();
    p.edgeCount = 4;
    for (int i = 0; i < kKalviraCommandCount; ++i) {
        const auto command = static_cast<KalviraCommand>(i);
        // predictFiles for each command, with rotinv as the last sequence name.
        const CommandFiles predicted = predictFiles(command, p, "rotinv");
        std::string last = "rotinv";
        FileNames names;
        QVERIFY(makefilenames(p.nameTemplate, last, p, 4, names));
        // Add edge works on one edge more, so its names are built twice: first for 4 edges, then
        // for 5 from the template just built.
        if (command == KalviraCommand::AddEdge) {
            GenerationParameters raised = p;
            raised.edgeCount = 5;
            QVERIFY(makefilenames(names.nameTemplate, last, raised, 5, names));
        }
        QCOMPARE(predicted.nameTemplate, names.nameTemplate);
        // The predicted folder plus "/" equals the folder the row expects.
        QCOMPARE(QString::fromStdString(predicted.outputFolder) + "/", folder);
    }
}

// The results of a command are opened with the desktop's default application.
void MainDialogTest::resultsAreOpenedWithTheDesktop() {
    QTemporaryDir dir;
    BoxRecorder boxes;
    CKalviraDlg dlg;
    AllDrivers drivers(dlg);
    GateDriver& latex = drivers[KalviraCommand::CreateLatex];
    const std::string t = dir.path().toStdString() + "/rotinv/rotinv4";
    // onDone creates the pictures folder t, writes t + "indep.tex" and returns t as the template.
    latex.onDone = [t](GenerationParameters& p, std::string&) {
        std::filesystem::create_directories(t);  // the pictures folder
        std::ofstream(t + "indep.tex") << "\\documentclass{article}\n";
        p.nameTemplate = t;
    };
    latex.release();
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    // After the command, all three result links are on.
    for (int id : {int(kOpenFolderButton), int(kOpenDocumentButton), int(kOpenPicturesButton)})
        QVERIFY(dlg.control(id)->isEnabled());
    QCOMPARE(dlg.controlAs<QLabel>(kResultsLabel)->text(),
             "Results in " + dir.path() + "/rotinv/, document rotinv4indep.tex, pictures in rotinv4/");

    // An xdg-open that records its argument. QDesktopServices runs xdg-open for local files on
    // Linux desktops, so nothing real is opened.
    uitest::FakePrograms programs;
    programs.add("xdg-open");
    click(dlg, kOpenFolderButton);
    click(dlg, kOpenDocumentButton);
    click(dlg, kOpenPicturesButton);
    QTRY_COMPARE_WITH_TIMEOUT(int(programs.calls("xdg-open").size()), 3, kWait);
    std::vector<std::string> calls = programs.calls("xdg-open");
    // Sorted, because the three opens may finish in any order.
    std::sort(calls.begin(), calls.end());
    QCOMPARE(QString::fromStdString(calls[0]), dir.path() + "/rotinv/");
    QCOMPARE(QString::fromStdString(calls[1]), QString::fromStdString(t + "/"));
    QCOMPARE(QString::fromStdString(calls[2]), QString::fromStdString(t + "indep.tex"));
    // Every started opener has been waited for: no zombie child processes remain.
    QTRY_COMPARE_WITH_TIMEOUT(uitest::zombieChildren(), 0, kWait);
    QVERIFY(boxes.boxes.empty());

    // Without a document the document link stays off.
    latex.onDone = [](GenerationParameters& p, std::string&) { p.nameTemplate = "/no/such/folder/x4"; };
    click(dlg, 6);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
    for (int id : {int(kOpenFolderButton), int(kOpenDocumentButton), int(kOpenPicturesButton)})
        QVERIFY(!dlg.control(id)->isEnabled());
}

void MainDialogTest::helpButtonOffersAboutAndTheGuide() {
    CKalviraDlg dlg;
    // Help carries a menu rather than running a command itself.
    QMenu* menu = dlg.controlAs<QPushButton>(kHelpButton)->menu();
    QVERIFY(menu != nullptr);
    QVERIFY(menu->actions().contains(dlg.aboutAction()));
    QVERIFY(menu->actions().contains(dlg.userGuideAction()));
    // The About item opens the About box.
    auto closeAbout = [](bool& seen) {
        // Queued so that it runs inside the About box's modal loop. It records whether an About
        // box was the active modal widget and accepts it, which lets trigger return.
        QTimer::singleShot(0, [&seen] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            seen = about != nullptr;
            if (about) about->accept();
        });
    };
    bool seen = false;
    closeAbout(seen);
    dlg.aboutAction()->trigger();
    QVERIFY(seen);
}

void MainDialogTest::progressBarFollowsAKnownAmount() {
    BoxRecorder boxes;
    CKalviraDlg dlg;
    std::atomic<bool> go{false};
    dlg.setDriver(KalviraCommand::EliminateReducible,
                  [&](GenerationParameters&, std::string&, const AdditionalOptions&, ProgressReporter& r) {
                      // Progress text of this form gives a known amount: 10 of 40.
                      r.setProgress("Writing 40 invariants to the file: invariant n. 10");
                      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      return CommandStatus::Done;
                  });
    click(dlg, 4);
    auto* bar = dlg.controlAs<QProgressBar>(kProgressBar);
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, kWait);
    // 10 of 40 is a quarter, so value × 4 equals the maximum, whatever scale the bar uses.
    QCOMPARE(bar->value() * 4, bar->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(
        dlg.controlAs<QLabel>(kRateLabel)->text().startsWith("10 of 40 invariants (25%), "), kWait);
    // Lets the driver return.
    go = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isBusy(), kWait);
}

// QTEST_MAIN creates the application object and runs the slots. Because the Q_OBJECT class is
// declared in this .cpp, the moc output is included at the end of the file.
QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"
