/*
 * Builds and runs the main window that collects the generation parameters, starts each command on
 * a worker thread and shows its progress, outcome and result files. Widgets are registered by id
 * in controls_, and readControls, exchangeToValues and exchangeToControls move values between them
 * and params_. The tables below tie each integer field and each remembered setting to its member,
 * so one list drives parsing, display, saving and loading. runCommand commits the fields, saves
 * the settings, records the output folders and hands copies of the values to a driver on worker_.
 * The worker posts finishCommand back to the GUI thread, which joins it, takes back the template,
 * edge count and last sequence name, and enables the window again. busy_ blocks a second command
 * while one runs, and pauseLatch_, set by Stop, Escape or Pause, asks the running command to stop.
 */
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
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStringList>
#include <QTime>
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

#include "core/field_ranges.h"
#include "core/file_names.h"
#include "core/parallel.h"
#include "core/silent_reporter.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "output/pdf.h"
#include "ui/about_dlg.h"
#include "ui/desktop_open.h"
#include "ui/dialog_layout.h"
#include "ui/message_box.h"
#include "ui/prin_options_dlg.h"
#include "ui/program_icon.h"
#include "ui/qt_reporter.h"
#include "ui/results_viewer.h"

namespace kalvira {

namespace {

// reject shows this while a command runs; any answer but OK keeps the window open.
const char* const kCloseQuestion =
    "The last operation has not finished. Are you sure that you want to close the dialog window?";

// These are the two generating commands. For them runCommand switches to independent
// transformations when the dimensionality is mixed.
bool isGeneratingCommand(KalviraCommand command) {
    return command == KalviraCommand::StartNewSequence || command == KalviraCommand::AddEdge;
}

// Checks the button whose group id is index. Each radio button's id is its enum's stored number
// (see choice in createControls), so toInt of a value finds its button.
void setChecked(QButtonGroup* group, int index) {
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An index without a button (the exchange never produces one) shows no choice.
        group->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button. Exclusivity is therefore
        // lifted for the uncheck and restored straight after.
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

// The integer fields in the framework's exchange order, with the names the messages give them and
// the command line's ranges.
struct IntegerField {
    // The control id that lineEdit looks up for this field.
    int id;
    const char* name;
    // readControls stores a parsed value through this member pointer, and exchangeToControls shows
    // the value read through it.
    int GenerationParameters::*member;
    // A parsed value outside this range is refused, and integerRefusal names the field in the
    // message.
    IntegerRange range;
};
// readControls walks this array in order and stops at the first refused field, which then gets the
// focus. For example, a bad rank and a bad edge count entered together report only the rank,
// because the ranks come first.
const IntegerField kIntegerFields[] = {
    {kContravariantRankField, "Contravariant rank", &GenerationParameters::inputContravariantRank,
     kRankRange},
    {kCovariantRankField, "Covariant rank", &GenerationParameters::inputCovariantRank, kRankRange},
    {kResultContravariantRankField, "Contravariant rank of result",
     &GenerationParameters::resultContravariantRank, kRankRange},
    {kResultCovariantRankField, "Covariant rank of result", &GenerationParameters::resultCovariantRank,
     kRankRange},
    {kEdgesField, "The number of edges", &GenerationParameters::edgeCount, kEdgeRange},
    {kMinimumOrderField, "The minimum moment order", &GenerationParameters::minimumMomentOrder,
     kMinimumOrderRange},
    {kSymmetricIndex1Field, "with respect to indices (first)", &GenerationParameters::symmetricIndex1,
     kAnyInteger},
    {kSymmetricIndex2Field, "with respect to indices (second)", &GenerationParameters::symmetricIndex2,
     kAnyInteger},
};

// The remembered values: a key, the value as its stored number, and the range a remembered value
// must lie in (a value outside it, or not a number, gives the initial value). A named choice is
// stored as its number and may take the numbers of its names.
template <typename Values>
struct IntegerSetting {
    // Key under the group "parameters/" or "options/" in QSettings.
    const char* key;
    // Getter and setter are captureless lambdas from the macros below, so they convert to plain
    // function pointers.
    int (*get)(const Values&);
    void (*set)(Values&, int);
    IntegerRange range;
};
// A named choice's stored numbers run from its first name to its last. A remembered number beyond
// the last name is therefore refused, and loadSettings keeps the current value.
template <typename E>
constexpr IntegerRange choiceRange() {
    return {firstChoice<E>(), lastChoice<E>()};
}
// Builds a setting whose getter returns the member as int and whose setter assigns an int back.
// expr may be a nested member such as coordinateColor.red.
#define KALVIRA_NUMBER(Values, name, expr, range)                                                        \
    IntegerSetting<Values> {                                                                             \
        name, [](const Values& v) -> int { return v.expr; }, [](Values& v, int x) { v.expr = x; }, range \
    }
// Builds a setting for an enum member. toInt gives its stored number, the setter casts a number
// back to the member's declared type, and the accepted range is that enum's span of names.
#define KALVIRA_CHOICE(Values, name, expr)                                             \
    IntegerSetting<Values> {                                                           \
        name, [](const Values& v) { return toInt(v.expr); },                           \
            [](Values& v, int x) { v.expr = static_cast<decltype(Values::expr)>(x); }, \
            choiceRange<decltype(Values::expr)>()                                      \
    }
#define KALVIRA_PARAMETER(name, expr, range) KALVIRA_NUMBER(GenerationParameters, name, expr, range)
#define KALVIRA_PARAMETER_CHOICE(name, expr) KALVIRA_CHOICE(GenerationParameters, name, expr)
// One entry per integer or choice parameter under "parameters/". The template, prefix, suffix and
// last sequence name are strings, so saveSettings and loadSettings handle them apart from this
// table.
const IntegerSetting<GenerationParameters> kParameterSettings[] = {
    KALVIRA_PARAMETER_CHOICE("transformation", transformation),
    KALVIRA_PARAMETER_CHOICE("dimensionality", dimensionality),
    KALVIRA_PARAMETER_CHOICE("independentTransformations", independentTransformations),
    KALVIRA_PARAMETER("lowerRanksIncluded", lowerRanksIncluded, choiceRange<LowerRanks>()),
    KALVIRA_PARAMETER("inputContravariantRank", inputContravariantRank, kRankRange),
    KALVIRA_PARAMETER("inputCovariantRank", inputCovariantRank, kRankRange),
    KALVIRA_PARAMETER("resultContravariantRank", resultContravariantRank, kRankRange),
    KALVIRA_PARAMETER("resultCovariantRank", resultCovariantRank, kRankRange),
    KALVIRA_PARAMETER("edgeCount", edgeCount, kEdgeRange),
    KALVIRA_PARAMETER("minimumMomentOrder", minimumMomentOrder, kMinimumOrderRange),
    KALVIRA_PARAMETER_CHOICE("homogeneity", homogeneity),
    KALVIRA_PARAMETER_CHOICE("eliminateNonComplete", eliminateNonComplete),
    KALVIRA_PARAMETER("makeMomentValues", makeMomentValues, (IntegerRange{0, 1})),
    KALVIRA_PARAMETER("symmetricField", symmetricField, (IntegerRange{0, 1})),
    KALVIRA_PARAMETER("symmetricIndex1", symmetricIndex1, kAnyInteger),
    KALVIRA_PARAMETER("symmetricIndex2", symmetricIndex2, kAnyInteger),
    KALVIRA_PARAMETER_CHOICE("latexSource", latexSource),
    KALVIRA_PARAMETER_CHOICE("dependentSource", dependentSource),
};
#undef KALVIRA_PARAMETER
#undef KALVIRA_PARAMETER_CHOICE
#define KALVIRA_OPTION(name, expr, range) KALVIRA_NUMBER(AdditionalOptions, name, expr, range)
// Entries under "options/"; the two tolerances are doubles and are saved apart from this table.
// pictureFormats accepts 1 up to the three picture flags combined, so a stored 0, with no flag
// set, falls back to the current value.
const IntegerSetting<AdditionalOptions> kOptionSettings[] = {
    KALVIRA_OPTION("includeBorder", includeBorder, (IntegerRange{0, 1})),
    KALVIRA_OPTION("describeNodes", describeNodes, (IntegerRange{0, 1})),
    KALVIRA_OPTION("charactersInLine", charactersInLine, kCharactersInLineRange),
    KALVIRA_OPTION("linesInPage", linesInPage, kLinesInPageRange),
    KALVIRA_OPTION("horizontalSize", horizontalSize, kPictureSizeRange),
    KALVIRA_OPTION("verticalSize", verticalSize, kPictureSizeRange),
    KALVIRA_OPTION("nodeRadius", nodeRadius, kDrawingLengthRange),
    KALVIRA_OPTION("edgeDistance", edgeDistance, kDrawingLengthRange),
    KALVIRA_OPTION("edgeThickness", edgeThickness, kDrawingLengthRange),
    KALVIRA_OPTION("coordinateRed", coordinateColor.red, kAnyInteger),
    KALVIRA_OPTION("coordinateGreen", coordinateColor.green, kAnyInteger),
    KALVIRA_OPTION("coordinateBlue", coordinateColor.blue, kAnyInteger),
    KALVIRA_OPTION("contravariantRed", contravariantColor.red, kAnyInteger),
    KALVIRA_OPTION("contravariantGreen", contravariantColor.green, kAnyInteger),
    KALVIRA_OPTION("contravariantBlue", contravariantColor.blue, kAnyInteger),
    KALVIRA_OPTION("covariantRed", covariantColor.red, kAnyInteger),
    KALVIRA_OPTION("covariantGreen", covariantColor.green, kAnyInteger),
    KALVIRA_OPTION("covariantBlue", covariantColor.blue, kAnyInteger),
    KALVIRA_OPTION("numberOfTests", numberOfTests, kTestsRange),
    KALVIRA_CHOICE(AdditionalOptions, "derivativesOnDisk", derivativesOnDisk),
    KALVIRA_OPTION("threads", threads, kThreadsRange),
    KALVIRA_CHOICE(AdditionalOptions, "rankTest", rankTest),
    KALVIRA_OPTION("pictureFormats", pictureFormats, (IntegerRange{1, PictureEps | PictureSvg | PicturePng})),
};
#undef KALVIRA_OPTION
#undef KALVIRA_CHOICE
#undef KALVIRA_NUMBER

// Reads the stored value as text and parses it. A missing key or non-numeric text gives no number,
// and a number outside range is refused as well; both cases return fallback. For example, a stored
// "7" for the range {0, 1} gives fallback.
int readSetting(const QSettings& s, const QString& key, const IntegerRange& range, int fallback) {
    bool ok = false;
    const int v = s.value(key).toString().toInt(&ok);
    return ok && range.contains(v) ? v : fallback;
}

// A tolerance must be finite and not negative. Anything else, including text that is not a number,
// becomes 0.0 rather than the current value.
double readTolerance(const QSettings& s, const QString& key) {
    bool ok = false;
    const double v = s.value(key).toString().toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0.0 ? v : 0.0;
}

// A missing key keeps fallback, and so does a stored text longer than kMaxPath. The length is
// counted in bytes of the UTF-8 form that toStdString gives.
std::string readText(const QSettings& s, const QString& key, const std::string& fallback) {
    if (!s.contains(key)) return fallback;
    const std::string v = s.value(key).toString().toStdString();
    return v.size() <= kMaxPath ? v : fallback;
}

// Gives the last component of a path, e.g. "/data/run/seq" gives "seq"; the messages use it as a
// short name.
QString fileName(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// True only for a regular file whose size is above zero. file_size returns (uintmax_t)-1 on error,
// which passes the "> 0" test, so ec is tested last to turn that case into false.
bool nonEmptyFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

// The words that say what happened to the files of a stopped or failed command.
QString incompleteNote(const std::vector<std::string>& changed, bool stopped) {
    if (changed.empty()) return QStringLiteral("No file was changed.");
    QStringList names;
    // Names at most three files and counts the rest. Five changed files after a stop give "Stopped
    // before the end: a, b, c, 2 more are incomplete (...)"; a single file takes "is" instead of
    // "are".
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
    // characters sets the preferred width in digit widths, to which a fixed 14 pixels are added.
    // At 7 pixels per digit, 8 characters ask for 70 pixels.
    NarrowLineEdit(int characters, QWidget* parent) : QLineEdit(parent), characters_(characters) {}
    QSize sizeHint() const override {
        QSize s = QLineEdit::sizeHint();
        s.setWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters_ + 14);
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s = QLineEdit::minimumSizeHint();
        // The minimum never drops below three digits plus the same 14 pixels (35 pixels at 7 per
        // digit), so a squeezed field still shows a small number.
        s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3 + 14));
        return s;
    }

  private:
    int characters_;
};

// The parameters' part of the window in a scroll area that asks for the whole of it, so that the
// window opens at the size the parameters need when the screen has room, and otherwise scrolls
// them rather than cutting them off.
class FormScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        // Without a widget the base hint is used. Otherwise it asks for the form's full preferred
        // size plus its margins, so the window's sizeHint covers every parameter without
        // scrolling.
        if (widget() == nullptr) return QScrollArea::sizeHint();
        const QMargins m = contentsMargins();
        return widget()->sizeHint() + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    QSize minimumSizeHint() const override {
        // The minimum is small, 30 average characters by 6 lines, so the window can shrink on a
        // small screen while the form scrolls instead.
        return {fontMetrics().averageCharWidth() * 30, fontMetrics().height() * 6};
    }
};

// Create PDF is offered only when findprogram finds each of latex, dvips and ps2pdf; the first one
// missing ends the search with false.
bool texInstalled() {
    for (const char* tool : {"latex", "dvips", "ps2pdf"})
        if (findprogram(tool).empty()) return false;
    return true;
}

}  // namespace

// Keeps currentDirectory up to and including its last slash, e.g. "/home/u/work" gives "/home/u/".
// A path with no slash, such as "work", gives "work/". The result is the folder part of a
// template, with nothing after the last slash.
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
    // One driver per command, indexed by the enum's value. setDriver may replace any of them, and
    // an empty one makes runCommand report the command as unavailable.
    for (int i = 0; i < kKalviraCommandCount; ++i)
        drivers_[i] = builtInDriver(static_cast<KalviraCommand>(i));
    // The PDF step runs after Create Latex on that command's parameters. It ignores the sequence
    // name and the options.
    pdfDriver_ = [](GenerationParameters& p, std::string&, const AdditionalOptions&, ProgressReporter& r) {
        return compiledocument(p, r);
    };

    // "About Kalvira..." and the user guide: in the Help menu, in the Help button's menu and in the
    // window's context menu (right button on the window's background); the guide also on F1.
    aboutAction_ = new QAction(QStringLiteral("&About Kalvira..."), this);
    connect(aboutAction_, &QAction::triggered, this, &CKalviraDlg::showAbout);
    userGuideAction_ = new QAction(QStringLiteral("&User guide"), this);
    // The shortcut context is the window, so F1 works with the focus on any control in it.
    userGuideAction_->setShortcut(QKeySequence(Qt::Key_F1));
    userGuideAction_->setShortcutContext(Qt::WindowShortcut);
    connect(userGuideAction_, &QAction::triggered, this,
            [this] { openWithDesktop(this, userGuidePath(), QStringLiteral("The user guide")); });

    // The two actions above must exist first, because createControls puts them into the Help
    // button's menu. createMenus needs the buttons and the layout that createControls made, and
    // the tool tips and tab order need every control registered.
    createControls();
    createMenus();
    setToolTips();
    setTabOrder();

    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // With ActionsContextMenu, the window's context menu lists the window's own actions in the
    // order they were added.
    addAction(separator);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The reporter's callbacks write the progress line, the statistics line and the run log. The
    // reporter is also given pauseLatch_, which stopCommand and the Pause key set.
    reporter_ = std::make_unique<QtReporter>(
        this, [this](const QString& text) { lineEdit(kProgressLine)->setText(text); },
        [this](const QString& text) { lineEdit(kStatisticsLine)->setText(text); }, pauseLatch_);
    reporter_->setMessageLog([this](const QString& text) { log(text); });

    progressTimer_ = new QTimer(this);
    // Four times a second the bar and the rate label are refreshed while a command runs;
    // setRunning starts and stops the timer.
    progressTimer_->setInterval(250);
    connect(progressTimer_, &QTimer::timeout, this, &CKalviraDlg::updateProgressBar);

    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The starting template comes from the working directory before loadSettings runs, so a
    // remembered template replaces it. If the working directory cannot be read, initialTemplate
    // gets no directory.
    params_.nameTemplate = initialTemplate(ec ? std::string() : cwd.string());
    loadSettings();
    // Setting the fields fires their textChanged connections while the values are still half
    // shown; updateOutputFolder runs once more below, with every field in place.
    exchangeToControls();
    attachResultsButton(this);
    updateOutputFolder();

    // Sizing comes last, when the controls and the loaded values give the final preferred size.
    fitToScreen();

    // The Pause key is the stop key wherever the focus is in the program.
    qApp->installEventFilter(this);
}

CKalviraDlg::~CKalviraDlg() {
    qApp->removeEventFilter(this);
    // worker_ uses this window and *reporter_, so it is joined here, before the members it uses
    // are destroyed.
    if (worker_.joinable()) {
        // Nobody will answer the command any more: it stops at its next poll and every box it would
        // show gets the cautious answer.
        reporter_->shutdown();
        worker_.join();
    }
}

void CKalviraDlg::fitToScreen() {
    // The labels beside the fields keep one line when the window then fits the screen; on a narrow
    // screen (or with a large font) they wrap, and what still does not fit scrolls.
    QList<QLabel*> wrapping;
    for (QLabel* l : findChildren<QLabel*>())
        if (l->wordWrap()) wrapping << l;
    // Every layout is asked again: the parameters' form sits in a scroll area, whose layout the
    // window's own does not reach.
    const QList<QLayout*> layouts = findChildren<QLayout*>();
    auto relayout = [&layouts] {
        for (QLayout* l : layouts) l->invalidate();
    };
    for (QLabel* l : wrapping) l->setWordWrap(false);
    relayout();
    // Through FormScrollArea, this hint includes the whole form at its preferred size.
    QSize size = sizeHint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the available area is just the preferred size at the origin.
    QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    // The frame the window system draws around the window is outside the size given here.
    const QSize frame(std::max(0, frameGeometry().width() - geometry().width()),
                      std::max(0, frameGeometry().height() - geometry().height()));
    // This is the room left for the window inside its frame. It is at least 1 by 1, so boundedTo
    // never yields a negative size.
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    // Word wrap is turned back on only when one-line labels make the window wider than the room.
    // For example, a 1500-pixel hint on a 1366-pixel-wide area wraps the labels and measures
    // again.
    if (size.width() > room.width()) {
        for (QLabel* l : wrapping) l->setWordWrap(true);
        relayout();
        size = sizeHint();
    }
    // The minimum size is capped by the room, so a large minimum cannot push the window past the
    // screen.
    setMinimumSize(minimumSizeHint().boundedTo(room));
    size = size.boundedTo(room);
    QSettings s;
    const QByteArray geometry = s.value(QStringLiteral("window/geometry")).toByteArray();
    // A geometry that reject saved is used when it restores; otherwise the window is centred
    // below.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        // A remembered place is kept only within the screen as it is now.
        if (available.contains(frameGeometry())) return;
        resize(this->geometry().size().boundedTo(room));
        move(available.topLeft());
        return;
    }
    resize(size);
    // Centres the window in the room. With room 1900 by 1000 and size 1200 by 800, it is placed
    // 350 and 100 pixels from the available area's top left.
    move(available.topLeft() +
         QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2));
}

// qobject_cast gives null when the control of id is not a QLineEdit.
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
    // Every control is put into controls_ under its id and named "c" followed by that id. The
    // update connections at the end of this method walk controls_.
    auto name = [this](int id, QWidget* w) {
        controls_.insert(id, w);
        w->setObjectName(QStringLiteral("c%1").arg(id));
        return w;
    };
    // index becomes the button's id in its group, which readControls reads back with checkedId.
    auto radio = [&](int id, const char* text, QButtonGroup* group, int index) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        group->addButton(r, index);
        name(id, r);
        return r;
    };
    // A radio button of a named choice: its label from the names table, its stored number as index.
    auto choice = [&](int id, auto value, QButtonGroup* group) {
        return radio(id, optionName(value).label, group, toInt(value));
    };
    // Fields default to a preferred width of eight digits.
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
        // Buttons do not become the default when focused, so Enter still presses Start new
        // sequence rather than whichever button has the focus.
        b->setAutoDefault(false);
        name(id, b);
        return b;
    };
    auto group = [this] {
        auto* g = new QButtonGroup(this);
        g->setExclusive(true);
        return g;
    };
    // The closing stretch keeps a column's widgets at the top when its grid row is taller.
    auto column = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        for (QWidget* w : widgets) box->addWidget(w);
        box->addStretch(1);
        return box;
    };
    // Each set of radio buttons is one exclusive group, so at most one choice in a set is checked.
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
    left->addLayout(column({choice(kRotationRadio, Transformation::Rotation, transformationGroup_),
                            choice(kAffineRadio, Transformation::Affine, transformationGroup_)}),
                    1, 1);
    left->addWidget(fieldLabel("Inner (A) and outer (B)\ntransformations:"), 1, 2, Qt::AlignTop);
    left->addLayout(column({choice(kTotalRadio, Transformations::Total, independentGroup_),
                            choice(kIndependentRadio, Transformations::Independent, independentGroup_)}),
                    1, 3);
    left->addWidget(label("Dimensionality:"), 2, 0, Qt::AlignTop);
    // The four dimensionalities sit in two rows of two. The first row holds Dim2D and Dim2D3D, the
    // second Dim3D and Dim3D2D, and setTabOrder follows the same rows.
    auto* dims = new QGridLayout;
    dims->setVerticalSpacing(2);
    dims->addWidget(choice(kDim2DRadio, Dimensionality::Dim2D, dimensionalityGroup_), 0, 0);
    dims->addWidget(choice(kDim3DRadio, Dimensionality::Dim3D, dimensionalityGroup_), 1, 0);
    dims->addWidget(choice(kDim2D3DRadio, Dimensionality::Dim2D3D, dimensionalityGroup_), 0, 1);
    dims->addWidget(choice(kDim3D2DRadio, Dimensionality::Dim3D2D, dimensionalityGroup_), 1, 1);
    left->addLayout(dims, 2, 1);
    left->addWidget(fieldLabel("Lower ranks:"), 2, 2, Qt::AlignTop);
    left->addLayout(column({choice(kLowerRanksNotIncludedRadio, LowerRanks::NotIncluded, lowerRanksGroup_),
                            choice(kLowerRanksIncludedRadio, LowerRanks::Included, lowerRanksGroup_)}),
                    2, 3);
    left->addWidget(fieldLabel("Contravariant rank:"), 3, 0);
    left->addWidget(field(kContravariantRankField), 3, 1);
    left->addWidget(fieldLabel("Contravariant rank of result:"), 3, 2);
    left->addWidget(field(kResultContravariantRankField), 3, 3);
    left->addWidget(fieldLabel("Covariant rank:"), 4, 0);
    left->addWidget(field(kCovariantRankField), 4, 1);
    left->addWidget(fieldLabel("Covariant rank of result:"), 4, 2);
    left->addWidget(field(kResultCovariantRankField), 4, 3);
    left->addWidget(fieldLabel("File name prefix:"), 5, 0);
    left->addWidget(field(kPrefixField), 5, 1);
    left->addWidget(fieldLabel("File name suffix:"), 5, 2);
    left->addWidget(field(kSuffixField), 5, 3);
    left->setRowStretch(6, 1);
    // The four columns share the width equally.
    for (int c = 0; c < 4; ++c) left->setColumnStretch(c, 1);

    // The command buttons, Stop beside them, and the window's own buttons.
    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    QPushButton* start = button(kStartButton, "&Start new sequence");
    // Start is the dialog's default button, so Enter in a field runs it; unlike the other buttons
    // it keeps autoDefault.
    start->setDefault(true);
    start->setAutoDefault(true);
    commands->addWidget(start);
    commands->addWidget(button(kAddEdgeButton, "&Add edge"));
    commands->addWidget(button(kEliminateReducibleButton, "Eliminate &reducible"));
    commands->addWidget(button(kEliminateDependentButton, "Eliminate &dependent"));
    commands->addWidget(button(kCreateLatexButton, "Create &Latex"));
    // Beside "Create Latex" when TeX is installed: the PDF of the document is made after it.
    QCheckBox* pdf = check(kCreatePdfCheck, "Create PDF");
    // The box is hidden rather than disabled. runCommand makes a PDF only while the box is not
    // hidden, so a check remembered from the settings has no effect without TeX.
    pdf->setVisible(texInstalled());
    commands->addWidget(pdf);
    commands->addWidget(button(kDrawGraphsButton, "Dra&w graphs"));
    commands->addWidget(button(kStopButton, "S&top"));
    commands->addSpacing(8);
    commands->addWidget(button(kAdditionalOptionsButton, "Additional &options"));
    commands->addWidget(button(kDefaultsButton, "Defa&ults"));
    QPushButton* help = button(kHelpButton, "&Help");
    // The Help button opens a menu of the shared About and user guide actions rather than acting
    // by itself.
    auto* helpMenu = new QMenu(help);
    helpMenu->addAction(aboutAction_);
    helpMenu->addAction(userGuideAction_);
    help->setMenu(helpMenu);
    commands->addWidget(help);
    commands->addWidget(button(kCloseButton, "&Close"));
    commands->addStretch(1);

    // Right part: sizes of the generation and the choices of the eliminations and the output.
    auto* rightPart = new QGridLayout;
    rightPart->setVerticalSpacing(8);
    rightPart->addWidget(fieldLabel("The number of edges:"), 0, 0);
    rightPart->addWidget(field(kEdgesField), 0, 1);
    rightPart->addWidget(fieldLabel("The minimum moment order:"), 1, 0);
    rightPart->addWidget(field(kMinimumOrderField), 1, 1);
    rightPart->addLayout(
        column({label("non-complete sets:"),
                choice(kPreserveNonCompleteRadio, NonCompleteSets::Preserve, nonCompleteGroup_),
                choice(kEliminateNonCompleteRadio, NonCompleteSets::Eliminate, nonCompleteGroup_)}),
        2, 0);
    rightPart->addLayout(
        column({label("Invariants:"), choice(kOnlyHomogeneousRadio, Homogeneity::Only, homogeneityGroup_),
                choice(kPreferHomogeneousRadio, Homogeneity::Prefer, homogeneityGroup_),
                choice(kAlsoSimultaneousRadio, Homogeneity::Also, homogeneityGroup_)}),
        2, 1);
    rightPart->addLayout(
        column({label("Eliminate dependent:"),
                choice(kDependentAllRadio, DependentSource::All, dependentGroup_),
                choice(kDependentIrreducibleRadio, DependentSource::Irreducible, dependentGroup_)}),
        3, 0);
    auto* indices = new QHBoxLayout;
    indices->addWidget(field(kSymmetricIndex1Field, 4));
    indices->addWidget(field(kSymmetricIndex2Field, 4));
    auto* symmetric =
        column({check(kMomentValuesCheck, "Make moment values"),
                check(kSymmetricCheck, "Symmetric tensor fields"), label("with respect to indices:")});
    // The two index fields go before the column's closing stretch, below the "with respect to
    // indices:" label.
    symmetric->insertLayout(symmetric->count() - 1, indices);
    rightPart->addLayout(symmetric, 3, 1);
    rightPart->addLayout(
        column({label("Create Latex:"), choice(kLatexAllRadio, LatexSource::All, latexGroup_),
                choice(kLatexIrreducibleRadio, LatexSource::Irreducible, latexGroup_),
                choice(kLatexIndependentRadio, LatexSource::Independent, latexGroup_)}),
        4, 0);
    rightPart->addWidget(button(kBrowseButton, "&Browse directory"), 4, 1, Qt::AlignBottom);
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
    lines->addWidget(field(kTemplateField, 40));
    // updateOutputFolder fills this with the predicted folder.
    auto* outputFolder = label("");
    name(kOutputFolderLabel, outputFolder);
    outputFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outputFolder->setMinimumWidth(1);
    outputFolder->setProperty("mayElide", true);  // a long path may run past a narrow window
    lines->addWidget(outputFolder);
    lines->addSpacing(4);
    lines->addWidget(label("Progress:"));
    QLineEdit* progress = field(kProgressLine, 40);
    progress->setReadOnly(true);
    lines->addWidget(progress);
    auto* barRow = new QHBoxLayout;
    auto* bar = new QProgressBar(this);
    name(kProgressBar, bar);
    // Range 0 to 1 with value 0 draws an empty bar at rest. setRunning and updateProgressBar
    // change the range while a command runs.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
    barRow->addWidget(bar, 2);
    auto* rate = label("");
    name(kRateLabel, rate);
    rate->setMinimumWidth(1);
    rate->setProperty("mayElide", true);  // a long path may run past a narrow window
    // With stretch factors 2 and 3, the rate label takes three fifths of the row and the bar two
    // fifths.
    barRow->addWidget(rate, 3);
    lines->addLayout(barRow);
    lines->addSpacing(4);
    lines->addWidget(label("Statistics:"));
    QLineEdit* statistics = field(kStatisticsLine, 40);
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
    resultsRow->addWidget(button(kResultsButton, "R&esults"));
    lines->addLayout(resultsRow);

    // The parameters and lines scroll when the window is smaller than they need; the run log below
    // them takes the space the window has beyond that.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto* formLayout = new QVBoxLayout(form);
    formLayout->addLayout(top);
    formLayout->addSpacing(6);
    formLayout->addLayout(lines);
    formLayout->addStretch(1);
    // FormScrollArea asks for the whole form, and widgetResizable lets the form widen with the
    // window.
    auto* scroll = new FormScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* logPart = new QWidget;
    auto* logLayout = new QVBoxLayout(logPart);
    logLayout->setContentsMargins(9, 0, 9, 4);
    logLayout->setSpacing(3);
    logLayout->addWidget(label("Run log:"));
    runLog_ = new QPlainTextEdit;
    runLog_->setReadOnly(true);
    // Past 5000 lines the oldest lines are dropped from the top.
    runLog_->setMaximumBlockCount(5000);
    runLog_->setObjectName(QStringLiteral("c%1").arg(kRunLog));
    // The log is registered like the other controls so that its tool tip can be set by id. The
    // update connections below skip it, because it is neither a line edit nor a button.
    controls_.insert(kRunLog, runLog_);
    // A few lines at the start; the log gets what the window is given beyond that.
    runLog_->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    logLayout->addWidget(runLog_, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(scroll);
    splitter->addWidget(logPart);
    // Stretch factors 0 and 1 give all extra height to the log when the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Neither part can be dragged shut.
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);

    // createMenus later puts the menu bar into this layout.
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(splitter);

    // Each command button runs its command; runCommand itself ignores a click while another
    // command is busy.
    auto connectCommand = [this](int id, KalviraCommand command) {
        connect(controlAs<QPushButton>(id), &QPushButton::clicked, this,
                [this, command] { runCommand(command); });
    };
    connectCommand(kStartButton, KalviraCommand::StartNewSequence);
    connectCommand(kAddEdgeButton, KalviraCommand::AddEdge);
    connectCommand(kEliminateReducibleButton, KalviraCommand::EliminateReducible);
    connectCommand(kEliminateDependentButton, KalviraCommand::EliminateDependent);
    connectCommand(kCreateLatexButton, KalviraCommand::CreateLatex);
    connectCommand(kDrawGraphsButton, KalviraCommand::DrawGraphs);
    connect(controlAs<QPushButton>(kStopButton), &QPushButton::clicked, this, &CKalviraDlg::stopCommand);
    connect(controlAs<QPushButton>(kBrowseButton), &QPushButton::clicked, this,
            &CKalviraDlg::browseDirectory);
    connect(controlAs<QPushButton>(kAdditionalOptionsButton), &QPushButton::clicked, this,
            &CKalviraDlg::openAdditionalOptions);
    connect(controlAs<QPushButton>(kDefaultsButton), &QPushButton::clicked, this,
            &CKalviraDlg::askRestoreDefaults);
    // Close goes through reject, which asks first while a command runs.
    connect(controlAs<QPushButton>(kCloseButton), &QPushButton::clicked, this, &CKalviraDlg::reject);
    connect(controlAs<QPushButton>(kOpenFolderButton), &QPushButton::clicked, this, [this] {
        openWithDesktop(this, QString::fromStdString(resultFolder_), QStringLiteral("The folder"));
    });
    connect(controlAs<QPushButton>(kOpenDocumentButton), &QPushButton::clicked, this, [this] {
        openWithDesktop(this, QString::fromStdString(resultDocument_), QStringLiteral("The document"));
    });
    connect(controlAs<QPushButton>(kOpenPicturesButton), &QPushButton::clicked, this, [this] {
        openWithDesktop(this, QString::fromStdString(resultPictures_), QStringLiteral("The folder"));
    });
    // Stop and the three open buttons start disabled, because nothing is running and there is no
    // result yet.
    for (int id : {kStopButton, kOpenFolderButton, kOpenDocumentButton, kOpenPicturesButton})
        control(id)->setEnabled(false);

    // Where the files will go follows every change of the values.
    for (QWidget* w : controls_) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Read-only lines (progress and statistics) are left out: they change during a command
            // and do not affect the folder. Radio buttons and check boxes take part through
            // toggled.
            if (!e->isReadOnly()) connect(e, &QLineEdit::textChanged, this, &CKalviraDlg::updateOutputFolder);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            connect(b, &QAbstractButton::toggled, this, &CKalviraDlg::updateOutputFolder);
        }
    }
}

void CKalviraDlg::createMenus() {
    // The menus' titles take no Alt letter: those belong to the buttons.
    menuBar_ = new QMenuBar(this);
    // The menu bar goes into the layout that createControls set on the window, so this method must
    // run after it.
    layout()->setMenuBar(menuBar_);
    QMenu* file = menuBar_->addMenu(QStringLiteral("File"));
    QAction* openFolder = file->addAction(QStringLiteral("&Open sequence folder..."));
    openFolder->setShortcut(QKeySequence::Open);
    openFolder->setToolTip(QStringLiteral("Choose the folder of the sequences (as Browse directory)."));
    connect(openFolder, &QAction::triggered, this, &CKalviraDlg::browseDirectory);
    auto* results = controlAs<QPushButton>(kResultsButton);
    QAction* showResults = file->addAction(QStringLiteral("&Results..."));
    // The menu item presses the button, so both go through the same handler.
    connect(showResults, &QAction::triggered, results, &QPushButton::click);
    QAction* openResults = file->addAction(QStringLiteral("Open results &folder"));
    connect(openResults, &QAction::triggered, controlAs<QPushButton>(kOpenFolderButton), &QPushButton::click);
    // The menu items follow the enabled state of their buttons.
    auto follow = [this](QAction* action, int id) {
        QWidget* w = control(id);
        action->setEnabled(w->isEnabled());
        w->installEventFilter(this);
        w->setProperty("menuAction", QVariant::fromValue(static_cast<QObject*>(action)));
    };
    follow(showResults, kResultsButton);
    follow(openResults, kOpenFolderButton);
    file->addSeparator();
    // Quit goes through reject, like Close, so it too asks first while a command runs.
    quitAction_ = file->addAction(QStringLiteral("&Quit"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::WindowShortcut);
    connect(quitAction_, &QAction::triggered, this, &CKalviraDlg::reject);

    QMenu* run = menuBar_->addMenu(QStringLiteral("Run"));
    // One item per command, in the enum's order, with the command's caption. commandActions_ keeps
    // them so setRunning can disable them during a run.
    for (int i = 0; i < kKalviraCommandCount; ++i) {
        const auto command = static_cast<KalviraCommand>(i);
        QAction* a = run->addAction(QString::fromUtf8(commandCaption(command)));
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        commandActions_[i] = a;
    }
    run->addSeparator();
    stopAction_ = run->addAction(QStringLiteral("S&top"));
    // Escape acts as this shortcut only while Stop is enabled. While the action is disabled, the
    // key reaches keyPressEvent, which calls stopCommand as well.
    stopAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    stopAction_->setShortcutContext(Qt::WindowShortcut);
    stopAction_->setEnabled(false);
    connect(stopAction_, &QAction::triggered, this, &CKalviraDlg::stopCommand);
    run->addSeparator();
    QAction* options = run->addAction(QStringLiteral("Additional &options..."));
    connect(options, &QAction::triggered, this, &CKalviraDlg::openAdditionalOptions);

    QMenu* help = menuBar_->addMenu(QStringLiteral("Help"));
    help->addAction(userGuideAction_);
    help->addSeparator();
    help->addAction(aboutAction_);
}

void CKalviraDlg::setToolTips() {
    // Tool tips by control id. Each id must be registered, because the loop below uses control(id)
    // without a null check.
    const std::pair<int, const char*> tips[] = {
        {kRotationRadio, "Rotation: indices are contracted pairwise, as in dot products."},
        {kAffineRadio,
         "Affine: indices are contracted by the alternating (determinant) form and by pairing covariant "
         "with contravariant indices."},
        {kTotalRadio,
         "A=B (total): the coordinates and the field's values are transformed by the same transformation."},
        {kIndependentRadio,
         "A≠B (independent): the coordinates (inner, A) and the field's values (outer, B) are transformed "
         "independently."},
        {kDim2DRadio, "2D: coordinates and field values in the plane."},
        {kDim3DRadio, "3D: coordinates and field values in space."},
        {kDim2D3DRadio,
         "A:2D,B:3D: plane coordinates (inner transformation A) with a field of 3D values (outer B)."},
        {kDim3D2DRadio,
         "A:3D,B:2D: 3D coordinates (inner transformation A) with a field of plane values (outer B)."},
        {kLowerRanksNotIncludedRadio,
         "Lower ranks not included: only invariants of exactly the chosen result ranks."},
        {kLowerRanksIncludedRadio,
         "Lower ranks included: invariants of every result rank from 0 up to the chosen one, in one run."},
        {kContravariantRankField,
         "Contravariant rank of the field: the number of upper tensor indices of its values (0 and up)."},
        {kCovariantRankField,
         "Covariant rank of the field: the number of lower tensor indices of its values (0 under rotation)."},
        {kResultContravariantRankField,
         "Contravariant rank of the invariants to generate: free edges ending in a contravariant or "
         "coordinate index (0 up to the field's contravariant rank)."},
        {kResultCovariantRankField,
         "Covariant rank of the invariants to generate: free edges ending in a covariant index (0 up to "
         "the field's covariant rank)."},
        {kPrefixField, "Text put at the start of the folder and file names."},
        {kSuffixField, "Text put at the end of the parameter name of the folder and file names."},
        {kEdgesField, "The number of edges of every generating graph, free edges included (0 to 64)."},
        {kPreserveNonCompleteRadio,
         "Non-complete sets preserved: Eliminate reducible keeps invariants above the complete order."},
        {kEliminateNonCompleteRadio,
         "Non-complete sets eliminated: Eliminate reducible drops invariants above the complete order."},
        {kOnlyHomogeneousRadio, "Only homogeneous: every factor of an invariant has the same moment order."},
        {kPreferHomogeneousRadio,
         "Prefer homogeneous: mixed orders are generated, and a homogeneous invariant is kept in "
         "preference to a simultaneous one when reducing."},
        {kAlsoSimultaneousRadio,
         "Also simultaneous: invariants mixing moments of different orders are treated like the others."},
        {kDependentAllRadio, "Eliminate dependent starts from all generated invariants."},
        {kDependentIrreducibleRadio,
         "Eliminate dependent starts from the irreducible invariants (run Eliminate reducible first)."},
        {kMomentValuesCheck,
         "Write a moment-values file to fill in; Eliminate dependent then reads the values given there."},
        {kSymmetricCheck, "The field is symmetric in two of its tensor indices, given below."},
        {kSymmetricIndex1Field,
         "First symmetric index, counted from 1 over the contravariant indices, then the covariant ones."},
        {kSymmetricIndex2Field, "Second symmetric index, counted like the first."},
        {kLatexAllRadio, "Create Latex and Draw graphs use all generated invariants."},
        {kLatexIrreducibleRadio, "Create Latex and Draw graphs use the irreducible invariants."},
        {kLatexIndependentRadio, "Create Latex and Draw graphs use the independent invariants."},
        {kTemplateField,
         "Folder (ending with /) in which the folder of this parameter set is made; after a command it "
         "holds that folder and the sequence's name. Text after the last / is not a folder."},
        {kProgressLine, "What the running command is doing."},
        {kStatisticsLine, "The result of the last command."},
        {kStartButton, "Generate the invariants with the number of edges given (Enter starts it)."},
        {kAddEdgeButton, "Continue the existing sequence with one edge more."},
        {kEliminateReducibleButton, "Remove the invariants that are products of others."},
        {kEliminateDependentButton, "Remove the invariants that depend polynomially on others."},
        {kCreateLatexButton, "Write the chosen invariants into a LaTeX document."},
        {kDrawGraphsButton, "Draw the generating graph of each chosen invariant as an EPS picture."},
        {kStopButton, "Ask to stop the running command, like the Pause key and Escape."},
        {kAdditionalOptionsButton, "Settings of the LaTeX page, the pictures and the dependence test."},
        {kDefaultsButton,
         "Put every parameter, the template and the additional options back to their "
         "initial values (asks first)."},
        {kHelpButton, "About Kalvira and the user guide."},
        {kCloseButton, "Close the window (asks first while a command runs)."},
        {kBrowseButton, "Choose the folder of the template."},
        {kOpenFolderButton, "Open the folder of the results with the desktop's file manager."},
        {kOpenDocumentButton,
         "Open the document with the desktop's default application (its PDF when there is one)."},
        {kCreatePdfCheck, "Create Latex also makes the PDF of the document (with latex, dvips and ps2pdf)."},
        {kRunLog, "The messages of this run and the earlier ones, kept after their boxes are closed."},
        {kOpenPicturesButton, "Open the folder of the pictures with the desktop's file manager."},
        {kProgressBar,
         "How far the running command has come: the share of the generation's walk or of the steps "
         "(moving when the amount of work is not known)."},
        {kOutputFolderLabel, "The folder the next command writes into."},
        {kResultsButton,
         "List the invariants of the sequence, with formulas and graphs: of the file chosen under "
         "\"Create Latex\", or the most reduced one there is."},
    };
    for (const auto& [id, tip] : tips) control(id)->setToolTip(QString::fromUtf8(tip));
    // This tip is built from kMinimumOrderRange, so it follows any change of that range.
    control(kMinimumOrderField)
        ->setToolTip(QStringLiteral("The smallest moment order any factor may have (%1 to %2); 0 admits "
                                    "zero-order moments.")
                         .arg(kMinimumOrderRange.low)
                         .arg(kMinimumOrderRange.high));
}

void CKalviraDlg::setTabOrder() {
    // The reading order of the parameters: the left part row by row, the right part, the template,
    // then the command buttons and the window's own buttons.
    const int order[] = {kRotationRadio,
                         kAffineRadio,
                         kTotalRadio,
                         kIndependentRadio,
                         kDim2DRadio,
                         kDim2D3DRadio,
                         kDim3DRadio,
                         kDim3D2DRadio,
                         kLowerRanksNotIncludedRadio,
                         kLowerRanksIncludedRadio,
                         kContravariantRankField,
                         kResultContravariantRankField,
                         kCovariantRankField,
                         kResultCovariantRankField,
                         kPrefixField,
                         kSuffixField,
                         kEdgesField,
                         kMinimumOrderField,
                         kPreserveNonCompleteRadio,
                         kEliminateNonCompleteRadio,
                         kOnlyHomogeneousRadio,
                         kPreferHomogeneousRadio,
                         kAlsoSimultaneousRadio,
                         kDependentAllRadio,
                         kDependentIrreducibleRadio,
                         kMomentValuesCheck,
                         kSymmetricCheck,
                         kSymmetricIndex1Field,
                         kSymmetricIndex2Field,
                         kLatexAllRadio,
                         kLatexIrreducibleRadio,
                         kLatexIndependentRadio,
                         kBrowseButton,
                         kTemplateField,
                         kStartButton,
                         kAddEdgeButton,
                         kEliminateReducibleButton,
                         kEliminateDependentButton,
                         kCreateLatexButton,
                         kCreatePdfCheck,
                         kDrawGraphsButton,
                         kStopButton,
                         kAdditionalOptionsButton,
                         kDefaultsButton,
                         kHelpButton,
                         kCloseButton,
                         kProgressLine,
                         kStatisticsLine,
                         kOpenFolderButton,
                         kOpenDocumentButton,
                         kOpenPicturesButton};
    // Chains each control to the next one, so focus moves in list order; a list of n ids makes n-1
    // calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(control(order[i - 1]), control(order[i]));
}

void CKalviraDlg::setDriver(KalviraCommand command, CommandDriver driver) {
    // The command's enum value indexes drivers_ directly. An empty driver makes runCommand refuse
    // the command with a message.
    drivers_[static_cast<int>(command)] = std::move(driver);
}

// Reads the fields without ever refusing: keepRefused skips an unreadable or out-of-range integer
// field, which then keeps its value from params_. params_ itself is left unchanged.
GenerationParameters CKalviraDlg::shownParameters() const {
    GenerationParameters p = params_;
    int field = 0;
    QString message;
    readControls(p, field, message, true);
    return p;
}

// Copies every control into p, with the integer fields parsed first in kIntegerFields order.
// Unless keepRefused is set, the first refused field fills field and message and the method
// returns false with p partly written, which is why every caller passes a copy of params_. Radio
// groups are read through checkedId, the stored number each button was given as its id.
bool CKalviraDlg::readControls(GenerationParameters& p, int& field, QString& message,
                               bool keepRefused) const {
    auto text = [this](int id) { return lineEdit(id)->text().toStdString(); };
    auto checked = [this](int id) { return qobject_cast<QCheckBox*>(control(id))->isChecked(); };
    for (const IntegerField& f : kIntegerFields) {
        int v = 0;
        // Text that does not parse and a number outside the field's range are refused alike; for
        // example, a rank field holding "x" is refused.
        if (!parseIntegerField(lineEdit(f.id)->text(), v) || !f.range.contains(v)) {
            if (keepRefused) continue;
            field = f.id;
            message = integerRefusal(QString::fromUtf8(f.name), f.range);
            return false;
        }
        p.*(f.member) = v;
    }
    p.transformation = static_cast<Transformation>(transformationGroup_->checkedId());
    p.dimensionality = static_cast<Dimensionality>(dimensionalityGroup_->checkedId());
    p.nameTemplate = text(kTemplateField);
    p.independentTransformations = static_cast<Transformations>(independentGroup_->checkedId());
    p.latexSource = static_cast<LatexSource>(latexGroup_->checkedId());
    p.fileNamePrefix = text(kPrefixField);
    p.fileNameSuffix = text(kSuffixField);
    // The lower-ranks buttons are converted with included here; exchangeToControls converts back
    // with lowerRanks.
    p.lowerRanksIncluded = included(static_cast<LowerRanks>(lowerRanksGroup_->checkedId()));
    p.homogeneity = static_cast<Homogeneity>(homogeneityGroup_->checkedId());
    p.dependentSource = static_cast<DependentSource>(dependentGroup_->checkedId());
    p.makeMomentValues = checked(kMomentValuesCheck);
    p.eliminateNonComplete = static_cast<NonCompleteSets>(nonCompleteGroup_->checkedId());
    p.symmetricField = checked(kSymmetricCheck);
    return true;
}

// Commits the fields to params_ only when all of them read. Otherwise params_ keeps its last
// values, and the refused field is focused and selected so it can be typed again.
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

// Shows params_ in every control. The integer fields go through formatIntegerField, and the radio
// groups through setChecked, so an unknown stored number shows no choice.
void CKalviraDlg::exchangeToControls() {
    const GenerationParameters& p = params_;
    auto setText = [this](int id, const std::string& text) {
        lineEdit(id)->setText(QString::fromStdString(text));
    };
    auto setCheck = [this](int id, bool value) { qobject_cast<QCheckBox*>(control(id))->setChecked(value); };
    setChecked(transformationGroup_, toInt(p.transformation));
    setChecked(dimensionalityGroup_, toInt(p.dimensionality));
    for (const IntegerField& f : kIntegerFields) lineEdit(f.id)->setText(formatIntegerField(p.*(f.member)));
    setText(kTemplateField, p.nameTemplate);
    setChecked(independentGroup_, toInt(p.independentTransformations));
    setChecked(latexGroup_, toInt(p.latexSource));
    setText(kPrefixField, p.fileNamePrefix);
    setText(kSuffixField, p.fileNameSuffix);
    setChecked(lowerRanksGroup_, toInt(lowerRanks(p.lowerRanksIncluded)));
    setChecked(homogeneityGroup_, toInt(p.homogeneity));
    setChecked(dependentGroup_, toInt(p.dependentSource));
    setCheck(kMomentValuesCheck, p.makeMomentValues);
    setChecked(nonCompleteGroup_, toInt(p.eliminateNonComplete));
    setCheck(kSymmetricCheck, p.symmetricField);
}

void CKalviraDlg::askRestoreDefaults() {
    // Ignored while a command runs; setRunning also disables the Defaults button then.
    if (busy_ == 1) return;
    if (showMessageBox(this, QStringLiteral("Kalvira"),
                       QStringLiteral("Put every parameter, the template and the additional options back to "
                                      "their initial values?"),
                       MessageIcon::Question, MessageButtons::YesNo, true) != MessageAnswer::Yes)
        return;
    restoreDefaults();
}

// Resets the parameters and the additional options, rebuilds the template from the working
// directory as the constructor does, and forgets the last sequence name. The Create PDF check
// keeps its state. The new values are saved at once, so they also hold after a restart.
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

// Writes the two groups: table entries as numbers through their getters, strings as text, and the
// tolerances as formatted text that readTolerance parses back. sync writes everything out straight
// away.
void CKalviraDlg::saveSettings() const {
    QSettings s;
    s.beginGroup(QStringLiteral("parameters"));
    for (const auto& k : kParameterSettings) s.setValue(QString::fromUtf8(k.key), k.get(params_));
    s.setValue(QStringLiteral("nameTemplate"), QString::fromStdString(params_.nameTemplate));
    s.setValue(QStringLiteral("fileNamePrefix"), QString::fromStdString(params_.fileNamePrefix));
    s.setValue(QStringLiteral("fileNameSuffix"), QString::fromStdString(params_.fileNameSuffix));
    s.setValue(QStringLiteral("lastSequenceName"), QString::fromStdString(lastSequenceName_));
    // Create PDF is stored as 0 or 1, even while the box is hidden.
    s.setValue(QStringLiteral("createPdf"), controlAs<QCheckBox>(kCreatePdfCheck)->isChecked() ? 1 : 0);
    s.endGroup();
    s.beginGroup(QStringLiteral("options"));
    const AdditionalOptions& o = options_;
    for (const auto& k : kOptionSettings) s.setValue(QString::fromUtf8(k.key), k.get(o));
    s.setValue(QStringLiteral("toleranceSvd"), formatNumberField(o.toleranceSvd));
    s.setValue(QStringLiteral("toleranceRref"), formatNumberField(o.toleranceRref));
    s.endGroup();
    s.sync();
}

// Every entry falls back to its current value. A key that is missing, not a number or out of range
// therefore keeps what params_ and options_ held before, including the template the constructor
// set just before this call.
void CKalviraDlg::loadSettings() {
    const QSettings s;
    GenerationParameters& p = params_;
    const QString g = QStringLiteral("parameters/");
    for (const auto& k : kParameterSettings)
        k.set(p, readSetting(s, g + QString::fromUtf8(k.key), k.range, k.get(p)));
    p.nameTemplate = readText(s, g + QStringLiteral("nameTemplate"), p.nameTemplate);
    p.fileNamePrefix = readText(s, g + QStringLiteral("fileNamePrefix"), p.fileNamePrefix);
    p.fileNameSuffix = readText(s, g + QStringLiteral("fileNameSuffix"), p.fileNameSuffix);
    lastSequenceName_ = readText(s, g + QStringLiteral("lastSequenceName"), lastSequenceName_);
    controlAs<QCheckBox>(kCreatePdfCheck)
        ->setChecked(readSetting(s, g + QStringLiteral("createPdf"), {0, 1}, 0) == 1);
    const QString og = QStringLiteral("options/");
    for (const auto& k : kOptionSettings)
        k.set(options_, readSetting(s, og + QString::fromUtf8(k.key), k.range, k.get(options_)));
    // A tolerance is replaced only when its key exists; a key that exists but cannot be read
    // becomes 0.0 through readTolerance.
    if (s.contains(og + QStringLiteral("toleranceSvd")))
        options_.toleranceSvd = readTolerance(s, og + QStringLiteral("toleranceSvd"));
    if (s.contains(og + QStringLiteral("toleranceRref")))
        options_.toleranceRref = readTolerance(s, og + QStringLiteral("toleranceRref"));
}

void CKalviraDlg::updateOutputFolder() {
    auto* hint = controlAs<QLabel>(kOutputFolderLabel);
    if (hint == nullptr || lineEdit(kSymmetricIndex2Field) == nullptr) return;  // still being built
    // Previews where Start new sequence would write, using the fields as they stand without
    // committing them to params_.
    GenerationParameters p = params_;
    int field = 0;
    QString message;
    // A refused field shows its refusal message in place of the folder.
    if (!readControls(p, field, message)) {
        hint->setText(QStringLiteral("Files go to: (not known until %1)").arg(message));
        return;
    }
    // The copy goes through forceIndependentForMixed before the prediction, just as runCommand
    // adjusts a generating command's values before it runs.
    forceIndependentForMixed(p);
    const CommandFiles files = predictFiles(KalviraCommand::StartNewSequence, p, lastSequenceName_);
    if (!files.ok) {
        hint->setText(
            QStringLiteral("Files go to: (the path would be longer than %1 characters)").arg(kMaxPath));
        return;
    }
    // With an output folder of "/data/run" and a template ending in "seq", this reads "Files go
    // to: /data/run/  (Start new sequence writes seq.txt there)". The tool tip repeats the whole
    // text for when the label is cut short.
    hint->setText(QStringLiteral("Files go to: %1/  (Start new sequence writes %2.txt there)")
                      .arg(QString::fromStdString(files.outputFolder), fileName(files.nameTemplate)));
    hint->setToolTip(hint->text());
}

// Returns true when Start new sequence may go on.
bool CKalviraDlg::confirmOverwrite(const GenerationParameters& p) {
    // Parameters that the driver refuses write nothing: no question then (the driver says why).
    SilentReporter silent;
    if (testparameters(p, silent) != 0) return true;
    const CommandFiles files = predictFiles(KalviraCommand::StartNewSequence, p, lastSequenceName_);
    // Asks only when the prediction succeeds and the sequence's invariants file is a regular file
    // that is not empty.
    if (!files.ok || !nonEmptyFile(SequenceFiles(files.nameTemplate).invariants())) return true;
    // Only Yes lets the command run; any other answer leaves the files as they are.
    return showMessageBox(this, QStringLiteral("Kalvira"),
                          QStringLiteral("The sequence %1 exists. Overwrite it?")
                              .arg(QString::fromStdString(files.nameTemplate)),
                          MessageIcon::Question, MessageButtons::YesNo, true) == MessageAnswer::Yes;
}

void CKalviraDlg::runCommand(KalviraCommand command) {
    // A second command is ignored while one runs. busy_ becomes 1 below and returns to 0 in
    // finishCommand.
    if (busy_ == 1) return;
    // The driver is copied here and again into the worker's lambda, so the worker holds its own
    // copy.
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
    // Generating with mixed dimensionality uses independent transformations, and the radio buttons
    // show the change before the command runs.
    if (isGeneratingCommand(command) && mixedDimensionality(params_.dimensionality)) {
        params_.independentTransformations = Transformations::Independent;
        exchangeToControls();
    }
    if (command == KalviraCommand::StartNewSequence && !confirmOverwrite(params_)) return;
    // The values are saved before the run, so they are remembered even if the program ends during
    // the command.
    saveSettings();

    busy_ = 1;
    // The output folders are recorded before the command starts, so that finishCommand can name
    // the files a stopped or failed command changed. Draw graphs also writes into the pictures
    // folder, so that folder is added.
    const CommandFiles files = predictFiles(command, params_, lastSequenceName_);
    std::vector<std::string> folders;
    if (files.ok) {
        folders.push_back(files.outputFolder);
        if (command == KalviraCommand::DrawGraphs) folders.push_back(picturesFolder(files.nameTemplate));
    }
    snapshot_.take(folders);
    setRunning(true);

    reporter_->startCommand();
    // A PDF is made only for Create Latex, with the box shown and checked and a PDF driver set.
    const bool pdf = command == KalviraCommand::CreateLatex && !control(kCreatePdfCheck)->isHidden() &&
                     controlAs<QCheckBox>(kCreatePdfCheck)->isChecked() && pdfDriver_;
    log(QStringLiteral("%1%2").arg(QString::fromUtf8(commandCaption(command)),
                                   pdf ? QStringLiteral(" (and PDF)") : QString()));
    // The worker gets its own copies; the window takes back the template, the edge count and the last
    // sequence name when the driver has returned.
    worker_ = std::thread([this, command, driver, pdf, pdfDriver = pdfDriver_, p = params_,
                           last = lastSequenceName_, o = options_]() mutable {
        // Starting as Failed means an exception leaves the command Failed; otherwise the driver's
        // own status replaces it.
        CommandStatus status = CommandStatus::Failed;
        // The thread-count option is applied in the worker, before the driver runs.
        setThreadCount(o.threads);
        try {
            status = driver(p, last, o, *reporter_);
            // The PDF step runs only when Create Latex ended as Done, and its status replaces that
            // of Create Latex.
            if (status == CommandStatus::Done && pdf) status = pdfDriver(p, last, o, *reporter_);
        } catch (const std::exception& e) {
            reporter_->showMessage(std::string("Error in ") + commandCaption(command), e.what(),
                                   MessageIcon::Error);
        } catch (...) {
            reporter_->showMessage(std::string("Error in ") + commandCaption(command), "Unexpected failure.",
                                   MessageIcon::Error);
        }
        // A command that fails after a stop request counts as Cancelled.
        if (status == CommandStatus::Failed && reporter_->cancelled()) status = CommandStatus::Cancelled;
        // finishCommand runs on the GUI thread through a queued call on this window. It gets the
        // worker's own p and last, which the driver may have changed.
        QMetaObject::invokeMethod(
            this, [this, command, status, p, last] { finishCommand(command, status, p, last); },
            Qt::QueuedConnection);
    });
}

// Swaps the command buttons, Defaults and the Run menu's commands against Stop. After a run the
// open buttons stay disabled until showResults enables them.
void CKalviraDlg::setRunning(bool running) {
    for (int id : {kStartButton, kAddEdgeButton, kEliminateReducibleButton, kEliminateDependentButton,
                   kCreateLatexButton, kDrawGraphsButton, kDefaultsButton})
        control(id)->setEnabled(!running);
    for (QAction* a : commandActions_) a->setEnabled(!running);
    control(kStopButton)->setEnabled(running);
    stopAction_->setEnabled(running);
    auto* bar = controlAs<QProgressBar>(kProgressBar);
    auto* rate = controlAs<QLabel>(kRateLabel);
    if (running) {
        for (int id : {kOpenFolderButton, kOpenDocumentButton, kOpenPicturesButton})
            control(id)->setEnabled(false);
        controlAs<QLabel>(kResultsLabel)->clear();
        bar->setRange(0, 0);  // busy until the first report says more
        rate->clear();
        runClock_.start();
        // The meter starts at 0 with numberOfTests from the options; each timer tick then updates
        // it.
        meter_.start(0, options_.numberOfTests);
        progressTimer_->start();
    } else {
        progressTimer_->stop();
    }
}

void CKalviraDlg::updateProgressBar() {
    // Acts only while a command is busy; finishCommand calls it once more before clearing busy_.
    if (busy_ != 1) return;
    auto* bar = controlAs<QProgressBar>(kProgressBar);
    const qint64 ms = runClock_.elapsed();
    WalkFraction fraction;
    // The reporter's fraction is passed when it has one, otherwise null. The current progress text
    // and the elapsed milliseconds go with it.
    const bool hasFraction = reporter_->fraction(fraction);
    meter_.update(lineEdit(kProgressLine)->text().toStdString(), hasFraction ? &fraction : nullptr, ms);
    if (meter_.known()) {
        bar->setRange(0, 1000);
        // The share is shown in thousandths: 0.4567 becomes 457 of 1000.
        bar->setValue(static_cast<int>(std::lround(meter_.share() * 1000.0)));
    } else {
        // A range of 0 to 0 makes Qt show a busy bar for work whose amount is not known.
        bar->setRange(0, 0);
    }
    QStringList parts;
    const std::string summary = meter_.summary();
    if (!summary.empty()) parts << QString::fromStdString(summary);
    // Elapsed time is passed in whole seconds, so 12345 ms gives 12.
    parts << QStringLiteral("elapsed time %1")
                 .arg(QString::fromStdString(
                     ProgressReporter::formatElapsedTime(std::floor(static_cast<double>(ms) / 1000.0))));
    controlAs<QLabel>(kRateLabel)->setText(parts.join(QStringLiteral(", ")));
}

void CKalviraDlg::finishCommand(KalviraCommand command, CommandStatus status, const GenerationParameters& p,
                                const std::string& lastSequenceName) {
    // The worker has only to return after posting this call, so the join waits at most for that.
    if (worker_.joinable()) worker_.join();
    reporter_->flush();
    // This last update happens while busy_ is still 1, because updateProgressBar does nothing once
    // busy_ is cleared.
    updateProgressBar();
    // Only the template, edge count and last sequence name come back from the worker's copy; every
    // other parameter stays as the window holds it.
    params_.nameTemplate = p.nameTemplate;
    params_.edgeCount = p.edgeCount;
    lastSequenceName_ = lastSequenceName;
    lineEdit(kTemplateField)->setText(QString::fromStdString(params_.nameTemplate));
    lineEdit(kEdgesField)->setText(formatIntegerField(params_.edgeCount));
    busy_ = 0;
    reporter_->endCommand();
    setRunning(false);

    auto* bar = controlAs<QProgressBar>(kProgressBar);
    bar->setRange(0, 1);
    // At rest the bar is full after Done and empty otherwise.
    bar->setValue(status == CommandStatus::Done ? 1 : 0);
    const QString error = QString::fromStdString(reporter_->lastError());
    // Cancelled and Failed name the files the snapshot found changed; Refused changed none. Done
    // leaves both lines as the reporter last set them.
    if (status == CommandStatus::Cancelled) {
        lineEdit(kProgressLine)->setText(QStringLiteral("Cancelled"));
        lineEdit(kStatisticsLine)->setText(incompleteNote(snapshot_.changedFiles(), true));
    } else if (status == CommandStatus::Failed) {
        lineEdit(kProgressLine)
            ->setText(error.isEmpty() ? QStringLiteral("Failed") : QStringLiteral("Failed: ") + error);
        lineEdit(kStatisticsLine)->setText(incompleteNote(snapshot_.changedFiles(), false));
    } else if (status == CommandStatus::Refused) {
        lineEdit(kProgressLine)
            ->setText(error.isEmpty() ? QStringLiteral("Not run") : QStringLiteral("Not run: ") + error);
        lineEdit(kStatisticsLine)->setText(QStringLiteral("No file was changed."));
    }
    // The start of a long text is shown first.
    lineEdit(kProgressLine)->setCursorPosition(0);
    lineEdit(kStatisticsLine)->setCursorPosition(0);
    // The run's last lines stay in the log after its boxes are closed.
    for (int id : {kProgressLine, kStatisticsLine})
        if (!lineEdit(id)->text().isEmpty()) log(QStringLiteral("  ") + lineEdit(id)->text());
    // The result buttons are enabled only after Done, from the files that exist at that moment.
    if (status == CommandStatus::Done) showResults(p);
    // Saved again so the template, edge count and last sequence name taken back above are kept.
    saveSettings();
    emit commandFinished(static_cast<int>(command), static_cast<int>(status));
    // reject sets this when the user agrees to close during a command. The base class's reject
    // then closes the window without asking again.
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        QDialog::reject();
    }
}

void CKalviraDlg::showResults(const GenerationParameters& p) {
    const std::string& t = p.nameTemplate;
    const std::size_t slash = t.rfind('/');
    // The folder is the template up to and including its last slash, e.g. "/data/run/seq" gives
    // "/data/run/"; a template without a slash uses ".".
    resultFolder_ = slash == std::string::npos ? std::string(".") : t.substr(0, slash + 1);
    resultDocument_ = documentFile(t, p.latexSource);
    resultPictures_ = picturesFolder(t);
    std::error_code ec;
    // "Open document" opens the PDF when there is one.
    const std::string pdf = SequenceFiles(t).pdf(p.latexSource);
    if (std::filesystem::is_regular_file(pdf, ec)) resultDocument_ = pdf;
    const bool folder = std::filesystem::is_directory(resultFolder_, ec);
    // Each open button is enabled only when its path exists now.
    const bool document = std::filesystem::is_regular_file(resultDocument_, ec);
    const bool pictures = std::filesystem::is_directory(resultPictures_, ec);
    control(kOpenFolderButton)->setEnabled(folder);
    control(kOpenDocumentButton)->setEnabled(document);
    control(kOpenPicturesButton)->setEnabled(pictures);
    QString text = QStringLiteral("Results in %1").arg(QString::fromStdString(resultFolder_));
    if (document) text += QStringLiteral(", document %1").arg(fileName(resultDocument_));
    if (pictures) text += QStringLiteral(", pictures in %1/").arg(fileName(t));
    // The results line stays empty when the folder does not exist.
    controlAs<QLabel>(kResultsLabel)->setText(folder ? text : QString());
}

void CKalviraDlg::stopCommand() {
    // Only sets the latch given to the reporter, which the running command checks at its next
    // poll; at rest this does nothing.
    if (busy_ == 1) pauseLatch_ = true;
}

void CKalviraDlg::browseDirectory() {
    const QString folder = chooseFolder(this, QStringLiteral("Choose directory"));
    // An empty answer leaves the template as it is.
    if (folder.isEmpty()) return;
    std::string path = folder.toStdString();
    // A trailing slash makes the whole path the folder part of the template, e.g. "/data/run"
    // becomes "/data/run/".
    if (path.back() != '/') path += '/';
    params_.nameTemplate = path;
    // Setting the field also refreshes the output folder line through its textChanged connection.
    lineEdit(kTemplateField)->setText(QString::fromStdString(path));
}

void CKalviraDlg::openAdditionalOptions() {
    // Only one options dialog opens at a time. optionsDlg_ points at the dialog on the stack only
    // while exec runs.
    if (optionsDlg_ != nullptr) return;
    CPrinOptionsDlg dlg(options_, this);
    optionsDlg_ = &dlg;
    if (dlg.exec() == QDialog::Accepted) {
        // Accepted values replace options_ and are saved at once. A running command keeps the copy
        // of the options it was given.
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
        // Checked again because the command may have finished while the box was open; in that case
        // the window closes at once below.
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
    // fitToScreen restores this geometry the next time the window opens.
    QSettings().setValue(QStringLiteral("window/geometry"), saveGeometry());
    QDialog::reject();
}

// Installed on the application for the Pause key, and on the buttons that have menu items. The
// Pause key sets the stop latch only while a command runs, and the event is passed on rather than
// consumed.
bool CKalviraDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Pause &&
        busy_ == 1)
        pauseLatch_ = true;
    // The action is found through the property createMenus set; a widget without that property
    // gives null and is skipped.
    if (event->type() == QEvent::EnabledChange && watched->isWidgetType())
        if (auto* a = qobject_cast<QAction*>(watched->property("menuAction").value<QObject*>()))
            a->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    return QDialog::eventFilter(watched, event);
}

void CKalviraDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once the window system has put its frame around the window, the whole stays on the screen.
    QTimer::singleShot(0, this, [this] {
        const QScreen* screen = this->screen();
        if (screen == nullptr) return;
        const QRect available = screen->availableGeometry();
        const QRect frame = frameGeometry();
        if (available.contains(frame)) return;
        const QSize margins = frame.size() - geometry().size();
        resize(geometry().size().boundedTo(available.size() - margins));
        move(available.topLeft());
    });
}

void CKalviraDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is Stop (the Run menu's shortcut while a command runs); at rest it does nothing, so
    // that it cannot close the window by accident.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopCommand();
        event->accept();
        return;
    }
    // Every other key, and Escape with a modifier held, gets QDialog's own handling.
    QDialog::keyPressEvent(event);
}

void CKalviraDlg::log(const QString& text) {
    // Each line starts with the hours, minutes and seconds it was written, followed by a space.
    runLog_->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
}

}  // namespace kalvira
