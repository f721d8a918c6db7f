#include "ui/kalvira_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_names.h"
#include "core/silent_reporter.h"
#include "dependence/parallel.h"
#include "generation/generation_driver.h"
#include "ui/about_dlg.h"
#include "ui/dialog_layout.h"
#include "ui/field_ranges.h"
#include "ui/message_box.h"
#include "ui/prin_options_dlg.h"
#include "ui/program_icon.h"
#include "ui/progress_amount.h"
#include "ui/qt_reporter.h"
#include "ui/results_viewer.h"

namespace kalvira {

namespace {

const char* const kCloseQuestion =
    "The last operation has not finished. Are you sure that you want to close the dialog window?";

bool isGeneratingCommand(KalviraCommand command) {
    return command == KalviraCommand::StartNewSequence || command == KalviraCommand::AddEdge;
}

void setChecked(QButtonGroup* group, int index) {
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An index without a button (the exchange never produces one) shows no choice.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

// The integer fields in the framework's exchange order, with the names the messages give them and
// the command line's ranges.
struct IntegerField {
    int id;
    const char* name;
    int GenerationParameters::*member;
    IntegerRange range;
};
const IntegerField kIntegerFields[] = {
    {1006, "Contravariant rank", &GenerationParameters::inputContravariantRank, kRankRange},
    {1007, "Covariant rank", &GenerationParameters::inputCovariantRank, kRankRange},
    {1008, "Contravariant rank of result", &GenerationParameters::resultContravariantRank, kRankRange},
    {1009, "Covariant rank of result", &GenerationParameters::resultCovariantRank, kRankRange},
    {1010, "The number of edges", &GenerationParameters::edgeCount, kEdgeRange},
    {1012, "The minimum moment order", &GenerationParameters::minimumMomentOrder, kMinimumOrderRange},
    {1033, "with respect to indices (first)", &GenerationParameters::symmetricIndex1, kAnyInteger},
    {1034, "with respect to indices (second)", &GenerationParameters::symmetricIndex2, kAnyInteger},
};

// The remembered values: a key, the value, and the range a remembered value must lie in (a value
// outside it, or not a number, gives the initial value).
struct IntegerSetting {
    const char* key;
    int GenerationParameters::*member;
    IntegerRange range;
};
const IntegerSetting kParameterSettings[] = {
    {"transformation", &GenerationParameters::transformation, {0, 1}},
    {"dimensionality", &GenerationParameters::dimensionality, {0, 3}},
    {"independentTransformations", &GenerationParameters::independentTransformations, {0, 1}},
    {"lowerRanksIncluded", &GenerationParameters::lowerRanksIncluded, {0, 1}},
    {"inputContravariantRank", &GenerationParameters::inputContravariantRank, kRankRange},
    {"inputCovariantRank", &GenerationParameters::inputCovariantRank, kRankRange},
    {"resultContravariantRank", &GenerationParameters::resultContravariantRank, kRankRange},
    {"resultCovariantRank", &GenerationParameters::resultCovariantRank, kRankRange},
    {"edgeCount", &GenerationParameters::edgeCount, kEdgeRange},
    {"minimumMomentOrder", &GenerationParameters::minimumMomentOrder, kMinimumOrderRange},
    {"homogeneity", &GenerationParameters::homogeneity, {0, 2}},
    {"eliminateNonComplete", &GenerationParameters::eliminateNonComplete, {0, 1}},
    {"makeMomentValues", &GenerationParameters::makeMomentValues, {0, 1}},
    {"symmetricField", &GenerationParameters::symmetricField, {0, 1}},
    {"symmetricIndex1", &GenerationParameters::symmetricIndex1, kAnyInteger},
    {"symmetricIndex2", &GenerationParameters::symmetricIndex2, kAnyInteger},
    {"latexSource", &GenerationParameters::latexSource, {0, 2}},
    {"dependentSource", &GenerationParameters::dependentSource, {0, 1}},
};
struct OptionSetting {
    const char* key;
    int* (*field)(AdditionalOptions&);
    IntegerRange range;
};
#define KALVIRA_OPTION(name, expr, range)                         \
    {                                                             \
        name, [](AdditionalOptions& o) { return &(expr); }, range \
    }
const OptionSetting kOptionSettings[] = {
    KALVIRA_OPTION("includeBorder", o.includeBorder, (IntegerRange{0, 1})),
    KALVIRA_OPTION("describeNodes", o.describeNodes, (IntegerRange{0, 1})),
    KALVIRA_OPTION("charactersInLine", o.charactersInLine, kCharactersInLineRange),
    KALVIRA_OPTION("linesInPage", o.linesInPage, kLinesInPageRange),
    KALVIRA_OPTION("horizontalSize", o.horizontalSize, kPictureSizeRange),
    KALVIRA_OPTION("verticalSize", o.verticalSize, kPictureSizeRange),
    KALVIRA_OPTION("nodeRadius", o.nodeRadius, kDrawingLengthRange),
    KALVIRA_OPTION("edgeDistance", o.edgeDistance, kDrawingLengthRange),
    KALVIRA_OPTION("edgeThickness", o.edgeThickness, kDrawingLengthRange),
    KALVIRA_OPTION("coordinateRed", o.coordinateColor.red, kAnyInteger),
    KALVIRA_OPTION("coordinateGreen", o.coordinateColor.green, kAnyInteger),
    KALVIRA_OPTION("coordinateBlue", o.coordinateColor.blue, kAnyInteger),
    KALVIRA_OPTION("contravariantRed", o.contravariantColor.red, kAnyInteger),
    KALVIRA_OPTION("contravariantGreen", o.contravariantColor.green, kAnyInteger),
    KALVIRA_OPTION("contravariantBlue", o.contravariantColor.blue, kAnyInteger),
    KALVIRA_OPTION("covariantRed", o.covariantColor.red, kAnyInteger),
    KALVIRA_OPTION("covariantGreen", o.covariantColor.green, kAnyInteger),
    KALVIRA_OPTION("covariantBlue", o.covariantColor.blue, kAnyInteger),
    KALVIRA_OPTION("numberOfTests", o.numberOfTests, kTestsRange),
    KALVIRA_OPTION("derivativesOnDisk", o.derivativesOnDisk, (IntegerRange{0, 2})),
    KALVIRA_OPTION("threads", o.threads, kThreadsRange),
    KALVIRA_OPTION("rankTest", o.rankTest, (IntegerRange{RankTestExact, RankTestNumeric})),
};
#undef KALVIRA_OPTION

int readSetting(const QSettings& s, const QString& key, const IntegerRange& range, int fallback) {
    bool ok = false;
    const int v = s.value(key).toString().toInt(&ok);
    return ok && range.contains(v) ? v : fallback;
}

double readTolerance(const QSettings& s, const QString& key) {
    bool ok = false;
    const double v = s.value(key).toString().toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0.0 ? v : 0.0;
}

std::string readText(const QSettings& s, const QString& key, const std::string& fallback) {
    if (!s.contains(key)) return fallback;
    const std::string v = s.value(key).toString().toStdString();
    return v.size() <= kMaxPath ? v : fallback;
}

QString fileName(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

bool nonEmptyFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

// The words that say what happened to the files of a stopped or failed command.
QString incompleteNote(const std::vector<std::string>& changed, bool stopped) {
    if (changed.empty()) return QStringLiteral("No file was changed.");
    QStringList names;
    for (std::size_t i = 0; i < changed.size() && i < 3; ++i) names << fileName(changed[i]);
    if (changed.size() > 3) names << QStringLiteral("%1 more").arg(changed.size() - 3);
    return QStringLiteral(
               "%1 before the end: %2 %3 incomplete (the records written so far, no statistics block).")
        .arg(stopped ? QStringLiteral("Stopped") : QStringLiteral("Failed"), names.join(QStringLiteral(", ")),
             changed.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

// A text field whose preferred width is a given number of digits, so that the window's preferred
// size stays small; the layout still widens it with the window.
class NarrowLineEdit : public QLineEdit {
  public:
    NarrowLineEdit(int characters, QWidget* parent) : QLineEdit(parent), characters_(characters) {}
    QSize sizeHint() const override {
        QSize s = QLineEdit::sizeHint();
        s.setWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters_ + 14);
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s = QLineEdit::minimumSizeHint();
        s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3 + 14));
        return s;
    }

  private:
    int characters_;
};

}  // namespace

std::string initialTemplate(const std::string& currentDirectory) {
    const std::size_t slash = currentDirectory.rfind('/');
    if (slash == std::string::npos) return currentDirectory + "/";
    return currentDirectory.substr(0, slash + 1);
}

CKalviraDlg::CKalviraDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kalvira -Generation of invariants of tensor fields"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(kalviraIcon());
    setSizeGripEnabled(true);
    for (int i = 0; i < kKalviraCommandCount; ++i)
        drivers_[i] = builtInDriver(static_cast<KalviraCommand>(i));

    // "About Kalvira..." and the user guide: in the Help button's menu, in the window's context menu
    // (right button on the window's background) and on F1.
    aboutAction_ = new QAction(QStringLiteral("&About Kalvira..."), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &CKalviraDlg::showAbout);
    userGuideAction_ = new QAction(QStringLiteral("&User guide"), this);
    connect(userGuideAction_, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(userGuidePath())); });

    createControls();
    setToolTips();
    setTabOrder();

    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    reporter_ = std::make_unique<QtReporter>(
        this, [this](const QString& text) { lineEdit(1013)->setText(text); },
        [this](const QString& text) { lineEdit(1014)->setText(text); }, pauseLatch_);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(250);
    connect(progressTimer_, &QTimer::timeout, this, &CKalviraDlg::updateProgressBar);

    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    params_.nameTemplate = initialTemplate(ec ? std::string() : cwd.string());
    loadSettings();
    exchangeToControls();
    attachResultsButton(this);
    updateOutputFolder();

    // The size the layout asks for, within the screen; the window may be made larger or smaller
    // down to the layout's minimum.
    // The labels beside the fields keep one line when the window then fits the screen; on a
    // narrow screen (or with a large font) they wrap, so that the window still fits.
    QList<QLabel*> wrapping;
    for (QLabel* l : findChildren<QLabel*>())
        if (l->wordWrap()) wrapping << l;
    for (QLabel* l : wrapping) l->setWordWrap(false);
    layout()->invalidate();
    QSize size = sizeHint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : size;
    if (size.width() > available.width()) {
        for (QLabel* l : wrapping) l->setWordWrap(true);
        layout()->invalidate();
        size = sizeHint();
    }
    resize(size.boundedTo(available).expandedTo(minimumSizeHint()));

    // The Pause key is the stop key wherever the focus is in the program.
    qApp->installEventFilter(this);
}

CKalviraDlg::~CKalviraDlg() {
    qApp->removeEventFilter(this);
    if (worker_.joinable()) {
        // Nobody will answer the command any more: it stops at its next poll and every box it would
        // show gets the cautious answer.
        reporter_->shutdown();
        worker_.join();
    }
}

QLineEdit* CKalviraDlg::lineEdit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }

void CKalviraDlg::createControls() {
    auto label = [this](const char* text, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    // The labels beside the fields may wrap, so that the window fits a narrow screen at a large font.
    auto fieldLabel = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setWordWrap(true);
        return l;
    };
    auto name = [this](int id, QWidget* w) {
        controls_.insert(id, w);
        w->setObjectName(QStringLiteral("c%1").arg(id));
        return w;
    };
    auto radio = [&](int id, const char* text, QButtonGroup* group, int index) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        group->addButton(r, index);
        name(id, r);
        return r;
    };
    auto field = [&](int id, int characters = 8) {
        auto* e = new NarrowLineEdit(characters, this);
        name(id, e);
        return e;
    };
    auto check = [&](int id, const char* text) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        name(id, c);
        return c;
    };
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        name(id, b);
        return b;
    };
    auto group = [this] {
        auto* g = new QButtonGroup(this);
        g->setExclusive(true);
        return g;
    };
    auto column = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        for (QWidget* w : widgets) box->addWidget(w);
        box->addStretch(1);
        return box;
    };
    transformationGroup_ = group();
    dimensionalityGroup_ = group();
    independentGroup_ = group();
    lowerRanksGroup_ = group();
    homogeneityGroup_ = group();
    nonCompleteGroup_ = group();
    dependentGroup_ = group();
    latexGroup_ = group();

    // Left part: the kind of transformation and the ranks.
    auto* left = new QGridLayout;
    left->setVerticalSpacing(8);
    left->addWidget(label("Parameters:"), 0, 0, 1, 4);
    left->addWidget(label("Transformation:"), 1, 0, Qt::AlignTop);
    left->addLayout(column({radio(1002, "Rotation", transformationGroup_, 0),
                            radio(1003, "Affine", transformationGroup_, 1)}),
                    1, 1);
    left->addWidget(fieldLabel("Inner (A) and outer (B)\ntransformations:"), 1, 2, Qt::AlignTop);
    left->addLayout(column({radio(1015, "A=B (total)", independentGroup_, 0),
                            radio(1016, "A≠B (independent)", independentGroup_, 1)}),
                    1, 3);
    left->addWidget(label("Dimensionality:"), 2, 0, Qt::AlignTop);
    auto* dims = new QGridLayout;
    dims->setVerticalSpacing(2);
    dims->addWidget(radio(1004, "2D", dimensionalityGroup_, 0), 0, 0);
    dims->addWidget(radio(1005, "3D", dimensionalityGroup_, 1), 1, 0);
    dims->addWidget(radio(1035, "A:2D,B:3D", dimensionalityGroup_, 2), 0, 1);
    dims->addWidget(radio(1036, "A:3D,B:2D", dimensionalityGroup_, 3), 1, 1);
    left->addLayout(dims, 2, 1);
    left->addWidget(fieldLabel("Lower ranks:"), 2, 2, Qt::AlignTop);
    left->addLayout(column({radio(1022, "not included", lowerRanksGroup_, 0),
                            radio(1023, "included", lowerRanksGroup_, 1)}),
                    2, 3);
    left->addWidget(fieldLabel("Contravariant rank:"), 3, 0);
    left->addWidget(field(1006), 3, 1);
    left->addWidget(fieldLabel("Contravariant rank of result:"), 3, 2);
    left->addWidget(field(1008), 3, 3);
    left->addWidget(fieldLabel("Covariant rank:"), 4, 0);
    left->addWidget(field(1007), 4, 1);
    left->addWidget(fieldLabel("Covariant rank of result:"), 4, 2);
    left->addWidget(field(1009), 4, 3);
    left->addWidget(fieldLabel("File name prefix:"), 5, 0);
    left->addWidget(field(1020), 5, 1);
    left->addWidget(fieldLabel("File name suffix:"), 5, 2);
    left->addWidget(field(1021), 5, 3);
    left->setRowStretch(6, 1);
    for (int c = 0; c < 4; ++c) left->setColumnStretch(c, 1);

    // The command buttons, Stop beside them, and the window's own buttons.
    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    QPushButton* start = button(1, "&Start new sequence");
    start->setDefault(true);
    start->setAutoDefault(true);
    commands->addWidget(start);
    commands->addWidget(button(3, "&Add edge"));
    commands->addWidget(button(4, "Eliminate &reducible"));
    commands->addWidget(button(5, "Eliminate &dependent"));
    commands->addWidget(button(6, "Create &Latex"));
    commands->addWidget(button(8, "Dra&w graphs"));
    commands->addWidget(button(kStopButton, "S&top"));
    commands->addSpacing(8);
    commands->addWidget(button(9, "Additional &options"));
    commands->addWidget(button(kDefaultsButton, "Defa&ults"));
    QPushButton* help = button(kHelpButton, "&Help");
    auto* helpMenu = new QMenu(help);
    helpMenu->addAction(aboutAction_);
    helpMenu->addAction(userGuideAction_);
    help->setMenu(helpMenu);
    commands->addWidget(help);
    commands->addWidget(button(2, "&Close"));
    commands->addStretch(1);

    // Right part: sizes of the generation and the choices of the eliminations and the output.
    auto* rightPart = new QGridLayout;
    rightPart->setVerticalSpacing(8);
    rightPart->addWidget(fieldLabel("The number of edges:"), 0, 0);
    rightPart->addWidget(field(1010), 0, 1);
    rightPart->addWidget(fieldLabel("The minimum moment order:"), 1, 0);
    rightPart->addWidget(field(1012), 1, 1);
    rightPart->addLayout(column({label("non-complete sets:"), radio(1030, "preserve", nonCompleteGroup_, 0),
                                 radio(1031, "eliminate", nonCompleteGroup_, 1)}),
                         2, 0);
    rightPart->addLayout(column({label("Invariants:"), radio(1024, "only homogeneous", homogeneityGroup_, 0),
                                 radio(1025, "prefer homogeneous", homogeneityGroup_, 1),
                                 radio(1026, "also simultaneous", homogeneityGroup_, 2)}),
                         2, 1);
    rightPart->addLayout(column({label("Eliminate dependent:"), radio(1027, "from all", dependentGroup_, 0),
                                 radio(1028, "from irreducible", dependentGroup_, 1)}),
                         3, 0);
    auto* indices = new QHBoxLayout;
    indices->addWidget(field(1033, 4));
    indices->addWidget(field(1034, 4));
    auto* symmetric = column({check(1029, "Make moment values"), check(1032, "Symmetric tensor fields"),
                              label("with respect to indices:")});
    symmetric->insertLayout(symmetric->count() - 1, indices);
    rightPart->addLayout(symmetric, 3, 1);
    rightPart->addLayout(column({label("Create Latex:"), radio(1017, "with all", latexGroup_, 0),
                                 radio(1018, "with irreducible", latexGroup_, 1),
                                 radio(1019, "with independent", latexGroup_, 2)}),
                         4, 0);
    rightPart->addWidget(button(7, "&Browse directory"), 4, 1, Qt::AlignBottom);
    rightPart->setRowStretch(5, 1);
    rightPart->setColumnStretch(0, 1);
    rightPart->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addLayout(left, 3);
    top->addLayout(commands, 0);
    top->addLayout(rightPart, 2);

    // The full-width lines: template (with where the files go), progress with its bar, statistics,
    // and the results of the last command.
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(label("Template of output file names:"));
    lines->addWidget(field(1011, 40));
    auto* outputFolder = label("");
    name(kOutputFolderLabel, outputFolder);
    outputFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outputFolder->setMinimumWidth(1);
    outputFolder->setProperty("mayElide", true);  // a long path may run past a narrow window
    lines->addWidget(outputFolder);
    lines->addSpacing(4);
    lines->addWidget(label("Progress:"));
    QLineEdit* progress = field(1013, 40);
    progress->setReadOnly(true);
    lines->addWidget(progress);
    auto* barRow = new QHBoxLayout;
    auto* bar = new QProgressBar(this);
    name(kProgressBar, bar);
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
    barRow->addWidget(bar, 2);
    auto* rate = label("");
    name(kRateLabel, rate);
    rate->setMinimumWidth(1);
    rate->setProperty("mayElide", true);  // a long path may run past a narrow window
    barRow->addWidget(rate, 3);
    lines->addLayout(barRow);
    lines->addSpacing(4);
    lines->addWidget(label("Statistics:"));
    QLineEdit* statistics = field(1014, 40);
    statistics->setReadOnly(true);
    lines->addWidget(statistics);
    auto* resultsRow = new QHBoxLayout;
    auto* results = label("");
    name(kResultsLabel, results);
    results->setTextInteractionFlags(Qt::TextSelectableByMouse);
    results->setMinimumWidth(1);
    results->setProperty("mayElide", true);  // a long path may run past a narrow window
    resultsRow->addWidget(results, 1);
    resultsRow->addWidget(button(kOpenFolderButton, "Open &folder"));
    resultsRow->addWidget(button(kOpenDocumentButton, "Open docu&ment"));
    resultsRow->addWidget(button(kOpenPicturesButton, "Open &pictures"));
    // Opens the results viewer on the file "Create Latex" reads (enabled while that file exists).
    resultsRow->addWidget(button(1050, "R&esults"));
    lines->addLayout(resultsRow);

    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top);
    whole->addSpacing(6);
    whole->addLayout(lines);
    whole->addStretch(1);

    auto connectCommand = [this](int id, KalviraCommand command) {
        connect(controlAs<QPushButton>(id), &QPushButton::clicked, this,
                [this, command] { runCommand(command); });
    };
    connectCommand(1, KalviraCommand::StartNewSequence);
    connectCommand(3, KalviraCommand::AddEdge);
    connectCommand(4, KalviraCommand::EliminateReducible);
    connectCommand(5, KalviraCommand::EliminateDependent);
    connectCommand(6, KalviraCommand::CreateLatex);
    connectCommand(8, KalviraCommand::DrawGraphs);
    connect(controlAs<QPushButton>(kStopButton), &QPushButton::clicked, this, &CKalviraDlg::stopCommand);
    connect(controlAs<QPushButton>(7), &QPushButton::clicked, this, &CKalviraDlg::browseDirectory);
    connect(controlAs<QPushButton>(9), &QPushButton::clicked, this, &CKalviraDlg::openAdditionalOptions);
    connect(controlAs<QPushButton>(kDefaultsButton), &QPushButton::clicked, this,
            &CKalviraDlg::restoreDefaults);
    connect(controlAs<QPushButton>(2), &QPushButton::clicked, this, &CKalviraDlg::reject);
    connect(controlAs<QPushButton>(kOpenFolderButton), &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(resultFolder_)));
    });
    connect(controlAs<QPushButton>(kOpenDocumentButton), &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(resultDocument_)));
    });
    connect(controlAs<QPushButton>(kOpenPicturesButton), &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(resultPictures_)));
    });
    for (int id : {kStopButton, kOpenFolderButton, kOpenDocumentButton, kOpenPicturesButton})
        control(id)->setEnabled(false);

    // Where the files will go follows every change of the values.
    for (QWidget* w : controls_) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (!e->isReadOnly()) connect(e, &QLineEdit::textChanged, this, &CKalviraDlg::updateOutputFolder);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            connect(b, &QAbstractButton::toggled, this, &CKalviraDlg::updateOutputFolder);
        }
    }
}

void CKalviraDlg::setToolTips() {
    const std::pair<int, const char*> tips[] = {
        {1002, "Rotation: indices are contracted pairwise, as in dot products."},
        {1003,
         "Affine: indices are contracted by the alternating (determinant) form and by pairing covariant "
         "with contravariant indices."},
        {1015,
         "A=B (total): the coordinates and the field's values are transformed by the same transformation."},
        {1016,
         "A≠B (independent): the coordinates (inner, A) and the field's values (outer, B) are transformed "
         "independently."},
        {1004, "2D: coordinates and field values in the plane."},
        {1005, "3D: coordinates and field values in space."},
        {1035, "A:2D,B:3D: plane coordinates (inner transformation A) with a field of 3D values (outer B)."},
        {1036, "A:3D,B:2D: 3D coordinates (inner transformation A) with a field of plane values (outer B)."},
        {1022, "Lower ranks not included: only invariants of exactly the chosen result ranks."},
        {1023,
         "Lower ranks included: invariants of every result rank from 0 up to the chosen one, in one run."},
        {1006,
         "Contravariant rank of the field: the number of upper tensor indices of its values (0 and up)."},
        {1007,
         "Covariant rank of the field: the number of lower tensor indices of its values (0 under rotation)."},
        {1008,
         "Contravariant rank of the invariants to generate: free edges ending in a contravariant or "
         "coordinate index (0 up to the field's contravariant rank)."},
        {1009,
         "Covariant rank of the invariants to generate: free edges ending in a covariant index (0 up to "
         "the field's covariant rank)."},
        {1020, "Text put at the start of the folder and file names."},
        {1021, "Text put at the end of the parameter name of the folder and file names."},
        {1010, "The number of edges of every generating graph, free edges included (0 to 64)."},
        {1012, "The smallest moment order any factor may have (-1000 to 1000); 0 admits zero-order moments."},
        {1030, "Non-complete sets preserved: Eliminate reducible keeps invariants above the complete order."},
        {1031,
         "Non-complete sets eliminated: Eliminate reducible drops invariants above the complete order."},
        {1024, "Only homogeneous: every factor of an invariant has the same moment order."},
        {1025,
         "Prefer homogeneous: mixed orders are generated, and a homogeneous invariant is kept in "
         "preference to a simultaneous one when reducing."},
        {1026,
         "Also simultaneous: invariants mixing moments of different orders are treated like the others."},
        {1027, "Eliminate dependent starts from all generated invariants."},
        {1028, "Eliminate dependent starts from the irreducible invariants (run Eliminate reducible first)."},
        {1029,
         "Write a moment-values file to fill in; Eliminate dependent then reads the values given there."},
        {1032, "The field is symmetric in two of its tensor indices, given below."},
        {1033,
         "First symmetric index, counted from 1 over the contravariant indices, then the covariant ones."},
        {1034, "Second symmetric index, counted like the first."},
        {1017, "Create Latex and Draw graphs use all generated invariants."},
        {1018, "Create Latex and Draw graphs use the irreducible invariants."},
        {1019, "Create Latex and Draw graphs use the independent invariants."},
        {1011,
         "Folder (ending with /) in which the folder of this parameter set is made; after a command it "
         "holds that folder and the sequence's name. Text after the last / is not a folder."},
        {1013, "What the running command is doing."},
        {1014, "The result of the last command."},
        {1, "Generate the invariants with the number of edges given (Enter starts it)."},
        {3, "Continue the existing sequence with one edge more."},
        {4, "Remove the invariants that are products of others."},
        {5, "Remove the invariants that depend polynomially on others."},
        {6, "Write the chosen invariants into a LaTeX document."},
        {8, "Draw the generating graph of each chosen invariant as an EPS picture."},
        {kStopButton, "Ask to stop the running command, like the Pause key."},
        {9, "Settings of the LaTeX page, the pictures and the dependence test."},
        {kDefaultsButton,
         "Put every parameter, the template and the additional options back to their "
         "initial values."},
        {kHelpButton, "About Kalvira and the user guide."},
        {2, "Close the window (asks first while a command runs)."},
        {7, "Choose the folder of the template."},
        {kOpenFolderButton, "Open the folder of the results with the desktop's file manager."},
        {kOpenDocumentButton, "Open the LaTeX document with the desktop's default application."},
        {kOpenPicturesButton, "Open the folder of the pictures with the desktop's file manager."},
        {kProgressBar, "How far the running command has come (moving when the amount of work is not known)."},
        {kOutputFolderLabel, "The folder the next command writes into."},
        {1050, "List the invariants of the file chosen under \"Create Latex\", with formulas and graphs."},
    };
    for (const auto& [id, tip] : tips) control(id)->setToolTip(QString::fromUtf8(tip));
}

void CKalviraDlg::setTabOrder() {
    // The reading order of the parameters: the left part row by row, the right part, the template,
    // then the command buttons and the window's own buttons.
    const int order[] = {1002,
                         1003,
                         1015,
                         1016,
                         1004,
                         1035,
                         1005,
                         1036,
                         1022,
                         1023,
                         1006,
                         1008,
                         1007,
                         1009,
                         1020,
                         1021,
                         1010,
                         1012,
                         1030,
                         1031,
                         1024,
                         1025,
                         1026,
                         1027,
                         1028,
                         1029,
                         1032,
                         1033,
                         1034,
                         1017,
                         1018,
                         1019,
                         7,
                         1011,
                         1,
                         3,
                         4,
                         5,
                         6,
                         8,
                         kStopButton,
                         9,
                         kDefaultsButton,
                         kHelpButton,
                         2,
                         1013,
                         1014,
                         kOpenFolderButton,
                         kOpenDocumentButton,
                         kOpenPicturesButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(control(order[i - 1]), control(order[i]));
}

void CKalviraDlg::setDriver(KalviraCommand command, CommandDriver driver) {
    drivers_[static_cast<int>(command)] = std::move(driver);
}

bool CKalviraDlg::readControls(GenerationParameters& p, int& field, QString& message) const {
    auto text = [this](int id) { return lineEdit(id)->text().toStdString(); };
    auto checked = [this](int id) { return qobject_cast<QCheckBox*>(control(id))->isChecked() ? 1 : 0; };
    for (const IntegerField& f : kIntegerFields) {
        int v = 0;
        if (!parseIntegerField(lineEdit(f.id)->text(), v) || !f.range.contains(v)) {
            field = f.id;
            message = integerRefusal(QString::fromUtf8(f.name), f.range);
            return false;
        }
        p.*(f.member) = v;
    }
    p.transformation = transformationGroup_->checkedId();
    p.dimensionality = dimensionalityGroup_->checkedId();
    p.nameTemplate = text(1011);
    p.independentTransformations = independentGroup_->checkedId();
    p.latexSource = latexGroup_->checkedId();
    p.fileNamePrefix = text(1020);
    p.fileNameSuffix = text(1021);
    p.lowerRanksIncluded = lowerRanksGroup_->checkedId();
    p.homogeneity = homogeneityGroup_->checkedId();
    p.dependentSource = dependentGroup_->checkedId();
    p.makeMomentValues = checked(1029);
    p.eliminateNonComplete = nonCompleteGroup_->checkedId();
    p.symmetricField = checked(1032);
    return true;
}

bool CKalviraDlg::exchangeToValues() {
    GenerationParameters p = params_;
    int field = 0;
    QString message;
    if (!readControls(p, field, message)) {
        showMessageBox(this, QStringLiteral("Kalvira"), message, MessageIcon::Warning, MessageButtons::Ok);
        QLineEdit* e = lineEdit(field);
        e->setFocus();
        e->selectAll();
        return false;
    }
    params_ = p;
    return true;
}

void CKalviraDlg::exchangeToControls() {
    const GenerationParameters& p = params_;
    auto setText = [this](int id, const std::string& text) {
        lineEdit(id)->setText(QString::fromStdString(text));
    };
    auto setCheck = [this](int id, int value) {
        qobject_cast<QCheckBox*>(control(id))->setChecked(value != 0);
    };
    setChecked(transformationGroup_, p.transformation);
    setChecked(dimensionalityGroup_, p.dimensionality);
    for (const IntegerField& f : kIntegerFields) lineEdit(f.id)->setText(formatIntegerField(p.*(f.member)));
    setText(1011, p.nameTemplate);
    setChecked(independentGroup_, p.independentTransformations);
    setChecked(latexGroup_, p.latexSource);
    setText(1020, p.fileNamePrefix);
    setText(1021, p.fileNameSuffix);
    setChecked(lowerRanksGroup_, p.lowerRanksIncluded);
    setChecked(homogeneityGroup_, p.homogeneity);
    setChecked(dependentGroup_, p.dependentSource);
    setCheck(1029, p.makeMomentValues);
    setChecked(nonCompleteGroup_, p.eliminateNonComplete);
    setCheck(1032, p.symmetricField);
}

void CKalviraDlg::restoreDefaults() {
    const GenerationParameters defaults;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    params_ = defaults;
    params_.nameTemplate = initialTemplate(ec ? std::string() : cwd.string());
    options_ = AdditionalOptions();
    lastSequenceName_.clear();
    exchangeToControls();
    updateOutputFolder();
    saveSettings();
}

void CKalviraDlg::saveSettings() const {
    QSettings s;
    s.beginGroup(QStringLiteral("parameters"));
    for (const IntegerSetting& k : kParameterSettings)
        s.setValue(QString::fromUtf8(k.key), params_.*(k.member));
    s.setValue(QStringLiteral("nameTemplate"), QString::fromStdString(params_.nameTemplate));
    s.setValue(QStringLiteral("fileNamePrefix"), QString::fromStdString(params_.fileNamePrefix));
    s.setValue(QStringLiteral("fileNameSuffix"), QString::fromStdString(params_.fileNameSuffix));
    s.setValue(QStringLiteral("lastSequenceName"), QString::fromStdString(lastSequenceName_));
    s.endGroup();
    s.beginGroup(QStringLiteral("options"));
    AdditionalOptions o = options_;
    for (const OptionSetting& k : kOptionSettings) s.setValue(QString::fromUtf8(k.key), *k.field(o));
    s.setValue(QStringLiteral("toleranceSvd"), formatNumberField(o.toleranceSvd));
    s.setValue(QStringLiteral("toleranceRref"), formatNumberField(o.toleranceRref));
    s.endGroup();
    s.sync();
}

void CKalviraDlg::loadSettings() {
    const QSettings s;
    GenerationParameters& p = params_;
    const QString g = QStringLiteral("parameters/");
    for (const IntegerSetting& k : kParameterSettings)
        p.*(k.member) = readSetting(s, g + QString::fromUtf8(k.key), k.range, p.*(k.member));
    p.nameTemplate = readText(s, g + QStringLiteral("nameTemplate"), p.nameTemplate);
    p.fileNamePrefix = readText(s, g + QStringLiteral("fileNamePrefix"), p.fileNamePrefix);
    p.fileNameSuffix = readText(s, g + QStringLiteral("fileNameSuffix"), p.fileNameSuffix);
    lastSequenceName_ = readText(s, g + QStringLiteral("lastSequenceName"), lastSequenceName_);
    const QString og = QStringLiteral("options/");
    for (const OptionSetting& k : kOptionSettings) {
        int* v = k.field(options_);
        *v = readSetting(s, og + QString::fromUtf8(k.key), k.range, *v);
    }
    if (s.contains(og + QStringLiteral("toleranceSvd")))
        options_.toleranceSvd = readTolerance(s, og + QStringLiteral("toleranceSvd"));
    if (s.contains(og + QStringLiteral("toleranceRref")))
        options_.toleranceRref = readTolerance(s, og + QStringLiteral("toleranceRref"));
}

void CKalviraDlg::updateOutputFolder() {
    auto* hint = controlAs<QLabel>(kOutputFolderLabel);
    if (hint == nullptr || lineEdit(1034) == nullptr) return;  // still being built
    GenerationParameters p = params_;
    int field = 0;
    QString message;
    if (!readControls(p, field, message)) {
        hint->setText(QStringLiteral("Files go to: (not known until %1)").arg(message));
        return;
    }
    forceIndependentForMixed(p);
    const CommandFiles files = predictFiles(KalviraCommand::StartNewSequence, p, lastSequenceName_);
    if (!files.ok) {
        hint->setText(
            QStringLiteral("Files go to: (the path would be longer than %1 characters)").arg(kMaxPath));
        return;
    }
    hint->setText(QStringLiteral("Files go to: %1/  (Start new sequence writes %2.txt there)")
                      .arg(QString::fromStdString(files.outputFolder), fileName(files.nameTemplate)));
    hint->setToolTip(hint->text());
}

bool CKalviraDlg::confirmOverwrite(const GenerationParameters& p) {
    // Parameters that the driver refuses write nothing: no question then (the driver says why).
    SilentReporter silent;
    if (testparameters(p, silent) != 0) return true;
    const CommandFiles files = predictFiles(KalviraCommand::StartNewSequence, p, lastSequenceName_);
    if (!files.ok || !nonEmptyFile(SequenceFiles(files.nameTemplate).invariants())) return true;
    return showMessageBox(this, QStringLiteral("Kalvira"),
                          QStringLiteral("The sequence %1 exists. Overwrite it?")
                              .arg(QString::fromStdString(files.nameTemplate)),
                          MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes;
}

void CKalviraDlg::runCommand(KalviraCommand command) {
    if (busy_ == 1) return;
    const CommandDriver driver = drivers_[static_cast<int>(command)];
    if (!driver) {
        showMessageBox(this, QStringLiteral("Kalvira"),
                       QStringLiteral("\"%1\" is not available in this build.")
                           .arg(QString::fromUtf8(commandCaption(command))),
                       MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    // A refused field ends the command here: nothing runs with values the window does not show.
    if (!exchangeToValues()) return;
    if (isGeneratingCommand(command) &&
        (params_.dimensionality == Dim2D3D || params_.dimensionality == Dim3D2D)) {
        params_.independentTransformations = 1;
        exchangeToControls();
    }
    if (command == KalviraCommand::StartNewSequence && !confirmOverwrite(params_)) return;
    saveSettings();

    busy_ = 1;
    const CommandFiles files = predictFiles(command, params_, lastSequenceName_);
    std::vector<std::string> folders;
    if (files.ok) {
        folders.push_back(files.outputFolder);
        if (command == KalviraCommand::DrawGraphs) folders.push_back(picturesFolder(files.nameTemplate));
    }
    snapshot_.take(folders);
    setRunning(true);

    reporter_->startCommand();
    // The worker gets its own copies; the window takes back the template, the edge count and the last
    // sequence name when the driver has returned.
    worker_ =
        std::thread([this, command, driver, p = params_, last = lastSequenceName_, o = options_]() mutable {
            CommandStatus status = CommandStatus::Failed;
            setGenerationThreads(o.threads);
            setDependenceThreads(static_cast<unsigned>(std::max(0, o.threads)));
            try {
                status = driver(p, last, o, *reporter_);
            } catch (const std::exception& e) {
                reporter_->showMessage(std::string("Error in ") + commandCaption(command), e.what(),
                                       MessageIcon::Error);
            } catch (...) {
                reporter_->showMessage(std::string("Error in ") + commandCaption(command),
                                       "Unexpected failure.", MessageIcon::Error);
            }
            if (status == CommandStatus::Failed && reporter_->cancelled()) status = CommandStatus::Cancelled;
            QMetaObject::invokeMethod(
                this, [this, command, status, p, last] { finishCommand(command, status, p, last); },
                Qt::QueuedConnection);
        });
}

void CKalviraDlg::setRunning(bool running) {
    for (int id : std::initializer_list<int>{1, 3, 4, 5, 6, 8, kDefaultsButton})
        control(id)->setEnabled(!running);
    control(kStopButton)->setEnabled(running);
    auto* bar = controlAs<QProgressBar>(kProgressBar);
    auto* rate = controlAs<QLabel>(kRateLabel);
    if (running) {
        for (int id : {kOpenFolderButton, kOpenDocumentButton, kOpenPicturesButton})
            control(id)->setEnabled(false);
        controlAs<QLabel>(kResultsLabel)->clear();
        bar->setRange(0, 0);  // busy until the first report says more
        rate->clear();
        runClock_.start();
        rateStartSteps_ = 0;
        rateStartMs_ = 0;
        rateUnit_.clear();
        progressTimer_->start();
    } else {
        progressTimer_->stop();
    }
}

void CKalviraDlg::updateProgressBar() {
    if (busy_ != 1) return;
    auto* bar = controlAs<QProgressBar>(kProgressBar);
    const ProgressAmount a = parseProgressAmount(lineEdit(1013)->text(), options_.numberOfTests);
    const qint64 ms = runClock_.elapsed();
    const long long steps = a.indexed ? a.done : reporter_->progressReports();
    if (a.unit != rateUnit_ || steps < rateStartSteps_) {
        // A new phase of the command: its rate starts here.
        rateUnit_ = a.unit;
        rateStartSteps_ = steps;
        rateStartMs_ = ms;
    }
    if (a.known) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::clamp(a.done * 1000 / a.total, 0LL, 1000LL)));
    } else {
        bar->setRange(0, 0);
    }
    QStringList parts;
    if (a.known)
        parts << QStringLiteral("%1 of %2").arg(a.done).arg(a.total);
    else if (!a.unit.isEmpty())
        parts << QStringLiteral("%1 %2").arg(steps).arg(a.unit);
    const double seconds = (ms - rateStartMs_) / 1000.0;
    if (!a.unit.isEmpty() && seconds >= 0.5)
        parts << QStringLiteral("%1 %2 per second")
                     .arg(std::llround((steps - rateStartSteps_) / seconds))
                     .arg(a.unit);
    parts << QStringLiteral("elapsed time %1")
                 .arg(QString::fromStdString(ProgressReporter::formatElapsedTime(std::floor(ms / 1000.0))));
    controlAs<QLabel>(kRateLabel)->setText(parts.join(QStringLiteral(", ")));
}

void CKalviraDlg::finishCommand(KalviraCommand command, CommandStatus status, const GenerationParameters& p,
                                const std::string& lastSequenceName) {
    if (worker_.joinable()) worker_.join();
    reporter_->flush();
    updateProgressBar();
    params_.nameTemplate = p.nameTemplate;
    params_.edgeCount = p.edgeCount;
    lastSequenceName_ = lastSequenceName;
    lineEdit(1011)->setText(QString::fromStdString(params_.nameTemplate));
    lineEdit(1010)->setText(formatIntegerField(params_.edgeCount));
    busy_ = 0;
    setRunning(false);

    auto* bar = controlAs<QProgressBar>(kProgressBar);
    bar->setRange(0, 1);
    bar->setValue(status == CommandStatus::Done ? 1 : 0);
    const QString error = QString::fromStdString(reporter_->lastError());
    if (status == CommandStatus::Cancelled) {
        lineEdit(1013)->setText(QStringLiteral("Cancelled"));
        lineEdit(1014)->setText(incompleteNote(snapshot_.changedFiles(), true));
    } else if (status == CommandStatus::Failed) {
        lineEdit(1013)->setText(error.isEmpty() ? QStringLiteral("Failed")
                                                : QStringLiteral("Failed: ") + error);
        lineEdit(1014)->setText(incompleteNote(snapshot_.changedFiles(), false));
    } else if (status == CommandStatus::Refused) {
        lineEdit(1013)->setText(error.isEmpty() ? QStringLiteral("Not run")
                                                : QStringLiteral("Not run: ") + error);
        lineEdit(1014)->setText(QStringLiteral("No file was changed."));
    }
    lineEdit(1013)->setCursorPosition(0);
    lineEdit(1014)->setCursorPosition(0);
    if (status == CommandStatus::Done) showResults(p);
    saveSettings();
    emit commandFinished(static_cast<int>(command), static_cast<int>(status));
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        QDialog::reject();
    }
}

void CKalviraDlg::showResults(const GenerationParameters& p) {
    const std::string& t = p.nameTemplate;
    const std::size_t slash = t.rfind('/');
    resultFolder_ = slash == std::string::npos ? std::string(".") : t.substr(0, slash + 1);
    resultDocument_ = documentFile(t, p.latexSource);
    resultPictures_ = picturesFolder(t);
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(resultFolder_, ec);
    const bool document = std::filesystem::is_regular_file(resultDocument_, ec);
    const bool pictures = std::filesystem::is_directory(resultPictures_, ec);
    control(kOpenFolderButton)->setEnabled(folder);
    control(kOpenDocumentButton)->setEnabled(document);
    control(kOpenPicturesButton)->setEnabled(pictures);
    QString text = QStringLiteral("Results in %1").arg(QString::fromStdString(resultFolder_));
    if (document) text += QStringLiteral(", document %1").arg(fileName(resultDocument_));
    if (pictures) text += QStringLiteral(", pictures in %1/").arg(fileName(t));
    controlAs<QLabel>(kResultsLabel)->setText(folder ? text : QString());
}

void CKalviraDlg::stopCommand() {
    if (busy_ == 1) pauseLatch_ = true;
}

void CKalviraDlg::browseDirectory() {
    const QString folder = chooseFolder(this, QStringLiteral("Choose directory"));
    if (folder.isEmpty()) return;
    std::string path = folder.toStdString();
    if (path.back() != '/') path += '/';
    params_.nameTemplate = path;
    lineEdit(1011)->setText(QString::fromStdString(path));
}

void CKalviraDlg::openAdditionalOptions() {
    if (optionsDlg_ != nullptr) return;
    CPrinOptionsDlg dlg(options_, this);
    optionsDlg_ = &dlg;
    if (dlg.exec() == QDialog::Accepted) {
        options_ = dlg.values();
        saveSettings();
    }
    optionsDlg_ = nullptr;
}

void CKalviraDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CKalviraDlg::reject() {
    if (busy_ == 1) {
        if (showMessageBox(this, QStringLiteral("Kalvira warning"), QString::fromUtf8(kCloseQuestion),
                           MessageIcon::Warning, MessageButtons::OkCancel) != MessageAnswer::Ok)
            return;
        if (busy_ == 1) {
            // The command stops at its next poll; the window closes when its driver has returned.
            closeAfterCommand_ = true;
            reporter_->requestStop();
            return;
        }
    }
    // What is in the fields now is remembered when it can be read; a refused field keeps the values
    // of the last command.
    GenerationParameters p = params_;
    int field = 0;
    QString message;
    if (readControls(p, field, message)) params_ = p;
    saveSettings();
    QDialog::reject();
}

bool CKalviraDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Pause)
        pauseLatch_ = true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace kalvira
