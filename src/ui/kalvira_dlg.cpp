#include "ui/kalvira_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "dependence/parallel.h"
#include "generation/generation_driver.h"
#include "ui/about_dlg.h"
#include "ui/dialog_layout.h"
#include "ui/message_box.h"
#include "ui/prin_options_dlg.h"
#include "ui/program_icon.h"
#include "ui/qt_reporter.h"

namespace kalvira {

namespace {

const char* const kCloseQuestion =
    "The last operation has not finished. Are you sure that you want to close the dialog window?";

bool isGeneratingCommand(KalviraCommand command) {
    return command == KalviraCommand::StartNewSequence || command == KalviraCommand::AddEdge;
}

int checkedIndex(const QButtonGroup* group) { return group->checkedId(); }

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
    for (int i = 0; i < kKalviraCommandCount; ++i)
        drivers_[i] = builtInDriver(static_cast<KalviraCommand>(i));

    createControls();

    // The window's own menu item "About Kalvira...": Qt has no system menu, so it sits in the
    // window's context menu (right button on the window's background) and on F1.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    aboutAction_ = new QAction(QStringLiteral("&About Kalvira..."), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &CKalviraDlg::showAbout);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    reporter_ = std::make_unique<QtReporter>(
        this, [this](const QString& text) { lineEdit(1013)->setText(text); },
        [this](const QString& text) { lineEdit(1014)->setText(text); }, pauseLatch_);

    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    params_.nameTemplate = initialTemplate(ec ? std::string() : cwd.string());
    exchangeToControls();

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
    DialogLayout layout;
    auto label = [&](const char* text, int x, int y, int w, int h, Qt::Alignment align) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        layout.add(l, x, y, w, h);
        return l;
    };
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment right = Qt::AlignRight;
    auto radio = [&](int id, const char* text, QButtonGroup* group, int index, int x, int y, int w, int h) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        group->addButton(r, index);
        controls_.insert(id, r);
        r->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(r, x, y, w, h);
    };
    auto field = [&](int id, int x, int y, int w = 40, int h = 14) {
        auto* e = new QLineEdit(this);
        controls_.insert(id, e);
        e->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(e, x, y, w, h);
        return e;
    };
    auto check = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        controls_.insert(id, c);
        c->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(c, x, y, w, h);
    };
    auto button = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        controls_.insert(id, b);
        b->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(b, x, y, w, h);
        return b;
    };
    auto group = [this] {
        auto* g = new QButtonGroup(this);
        g->setExclusive(true);
        return g;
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
    label("Parameters:", 10, 10, 60, 8, left);
    label("Transformation:", 7, 26, 55, 10, left);
    radio(1002, "Rotation", transformationGroup_, 0, 64, 26, 40, 10);
    radio(1003, "Affine", transformationGroup_, 1, 64, 36, 40, 10);
    label("Inner (A) and outer (B)\ntransformations:", 106, 26, 78, 20, right);
    radio(1015, "A=B (total)", independentGroup_, 0, 186, 26, 94, 10);
    radio(1016, "A≠B (independent)", independentGroup_, 1, 186, 36, 94, 10);
    label("Dimensionality:", 7, 56, 55, 10, left);
    radio(1004, "2D", dimensionalityGroup_, 0, 64, 56, 22, 10);
    radio(1005, "3D", dimensionalityGroup_, 1, 64, 66, 22, 10);
    radio(1035, "A:2D,B:3D", dimensionalityGroup_, 2, 88, 56, 52, 10);
    radio(1036, "A:3D,B:2D", dimensionalityGroup_, 3, 88, 66, 52, 10);
    label("Lower ranks:", 142, 56, 42, 10, right);
    radio(1022, "not included", lowerRanksGroup_, 0, 186, 56, 80, 10);
    radio(1023, "included", lowerRanksGroup_, 1, 186, 66, 80, 10);
    label("Contravariant rank:", 4, 87, 70, 14, right);
    field(1006, 76, 87);
    label("Contravariant rank of result:", 118, 87, 102, 14, right);
    field(1008, 222, 87);
    label("Covariant rank:", 4, 107, 70, 14, right);
    field(1007, 76, 107);
    label("Covariant rank of result:", 118, 107, 102, 14, right);
    field(1009, 222, 107);
    label("File name prefix:", 4, 127, 70, 14, right);
    field(1020, 76, 127);
    label("File name suffix:", 118, 127, 102, 14, right);
    field(1021, 222, 127);

    // The command buttons.
    QPushButton* start = button(1, "Start new sequence", 282, 7, 80, 14);
    start->setDefault(true);
    button(3, "Add edge", 282, 27, 80, 14);
    button(4, "Eliminate reducible", 282, 47, 80, 14);
    button(5, "Eliminate dependent", 282, 67, 80, 14);
    button(6, "Create Latex", 282, 87, 80, 14);
    button(8, "Draw graphs", 282, 107, 80, 14);
    button(9, "Additional options", 282, 127, 80, 14);
    button(2, "Close", 281, 147, 80, 14);

    // Right part: sizes of the generation and the choices of the eliminations and the output.
    label("The number of edges:", 364, 7, 99, 14, right);
    field(1010, 465, 7);
    label("The minimum moment order:", 364, 27, 99, 14, right);
    field(1012, 465, 27);
    label("non-complete sets:", 372, 41, 80, 10, left);
    radio(1030, "preserve", nonCompleteGroup_, 0, 372, 51, 80, 10);
    radio(1031, "eliminate", nonCompleteGroup_, 1, 372, 61, 80, 10);
    label("Invariants:", 465, 44, 95, 10, left);
    radio(1024, "only homogeneous", homogeneityGroup_, 0, 465, 54, 97, 10);
    radio(1025, "prefer homogeneous", homogeneityGroup_, 1, 465, 64, 97, 10);
    radio(1026, "also simultaneous", homogeneityGroup_, 2, 465, 74, 97, 10);
    label("Eliminate dependent:", 372, 76, 85, 10, left);
    radio(1027, "from all", dependentGroup_, 0, 372, 86, 85, 9);
    radio(1028, "from irreducible", dependentGroup_, 1, 372, 95, 85, 9);
    check(1029, "Make moment values", 465, 90, 97, 10);
    check(1032, "Symmetric tensor fields", 465, 103, 97, 10);
    label("Create Latex:", 372, 111, 85, 10, left);
    radio(1017, "with all", latexGroup_, 0, 372, 121, 85, 10);
    radio(1018, "with irreducible", latexGroup_, 1, 372, 131, 85, 10);
    radio(1019, "with independent", latexGroup_, 2, 372, 141, 85, 10);
    label("with respect to indices:", 466, 114, 94, 10, left);
    field(1033, 466, 124);
    field(1034, 511, 124);
    button(7, "Browse directory", 466, 146, 94, 14);

    // The three full-width lines.
    label("Template of output file names:", 7, 154, 150, 10, left);
    field(1011, 7, 164, 553, 14);
    label("Progress:", 7, 184, 100, 10, left);
    field(1013, 7, 194, 553, 14)->setReadOnly(true);
    label("Statistics:", 7, 214, 100, 10, left);
    field(1014, 7, 224, 553, 14)->setReadOnly(true);

    layout.apply(this, 567, 281);

    auto connectCommand = [this](int id, KalviraCommand command) {
        connect(qobject_cast<QPushButton*>(control(id)), &QPushButton::clicked, this,
                [this, command] { runCommand(command); });
    };
    connectCommand(1, KalviraCommand::StartNewSequence);
    connectCommand(3, KalviraCommand::AddEdge);
    connectCommand(4, KalviraCommand::EliminateReducible);
    connectCommand(5, KalviraCommand::EliminateDependent);
    connectCommand(6, KalviraCommand::CreateLatex);
    connectCommand(8, KalviraCommand::DrawGraphs);
    connect(qobject_cast<QPushButton*>(control(7)), &QPushButton::clicked, this,
            &CKalviraDlg::browseDirectory);
    connect(qobject_cast<QPushButton*>(control(9)), &QPushButton::clicked, this,
            &CKalviraDlg::openAdditionalOptions);
    connect(qobject_cast<QPushButton*>(control(2)), &QPushButton::clicked, this, &CKalviraDlg::reject);
}

void CKalviraDlg::setDriver(KalviraCommand command, CommandDriver driver) {
    drivers_[static_cast<int>(command)] = std::move(driver);
}

bool CKalviraDlg::exchangeToValues() {
    // The fields in the framework's exchange order; the first integer field that does not hold an
    // integer ends the exchange.
    auto text = [this](int id) { return lineEdit(id)->text().toStdString(); };
    auto integer = [this](int id, int& value) {
        QLineEdit* e = lineEdit(id);
        if (parseIntegerField(e->text(), value)) return true;
        showMessageBox(this, QStringLiteral("Kalvira"), QStringLiteral("Enter an integer."),
                       MessageIcon::Warning, MessageButtons::Ok);
        e->setFocus();
        e->selectAll();
        return false;
    };
    auto checked = [this](int id) { return qobject_cast<QCheckBox*>(control(id))->isChecked() ? 1 : 0; };

    GenerationParameters& p = params_;
    p.transformation = checkedIndex(transformationGroup_);
    p.dimensionality = checkedIndex(dimensionalityGroup_);
    if (!integer(1006, p.inputContravariantRank)) return false;
    if (!integer(1007, p.inputCovariantRank)) return false;
    if (!integer(1008, p.resultContravariantRank)) return false;
    if (!integer(1009, p.resultCovariantRank)) return false;
    if (!integer(1010, p.edgeCount)) return false;
    if (!integer(1012, p.minimumMomentOrder)) return false;
    p.nameTemplate = text(1011);
    p.independentTransformations = checkedIndex(independentGroup_);
    p.latexSource = checkedIndex(latexGroup_);
    p.fileNamePrefix = text(1020);
    p.fileNameSuffix = text(1021);
    p.lowerRanksIncluded = checkedIndex(lowerRanksGroup_);
    p.homogeneity = checkedIndex(homogeneityGroup_);
    p.dependentSource = checkedIndex(dependentGroup_);
    p.makeMomentValues = checked(1029);
    p.eliminateNonComplete = checkedIndex(nonCompleteGroup_);
    p.symmetricField = checked(1032);
    if (!integer(1033, p.symmetricIndex1)) return false;
    if (!integer(1034, p.symmetricIndex2)) return false;
    return true;
}

void CKalviraDlg::exchangeToControls() {
    const GenerationParameters& p = params_;
    auto setText = [this](int id, const std::string& text) {
        lineEdit(id)->setText(QString::fromStdString(text));
    };
    auto setInteger = [this](int id, int value) { lineEdit(id)->setText(formatIntegerField(value)); };
    auto setCheck = [this](int id, int value) {
        qobject_cast<QCheckBox*>(control(id))->setChecked(value != 0);
    };
    setChecked(transformationGroup_, p.transformation);
    setChecked(dimensionalityGroup_, p.dimensionality);
    setInteger(1006, p.inputContravariantRank);
    setInteger(1007, p.inputCovariantRank);
    setInteger(1008, p.resultContravariantRank);
    setInteger(1009, p.resultCovariantRank);
    setInteger(1010, p.edgeCount);
    setInteger(1012, p.minimumMomentOrder);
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
    setInteger(1033, p.symmetricIndex1);
    setInteger(1034, p.symmetricIndex2);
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
    busy_ = 1;
    exchangeToValues();
    if (isGeneratingCommand(command) &&
        (params_.dimensionality == Dim2D3D || params_.dimensionality == Dim3D2D)) {
        params_.independentTransformations = 1;
        exchangeToControls();
    }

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
            QMetaObject::invokeMethod(
                this, [this, command, status, p, last] { finishCommand(command, status, p, last); },
                Qt::QueuedConnection);
        });
}

void CKalviraDlg::finishCommand(KalviraCommand command, CommandStatus status, const GenerationParameters& p,
                                const std::string& lastSequenceName) {
    if (worker_.joinable()) worker_.join();
    reporter_->flush();
    params_.nameTemplate = p.nameTemplate;
    params_.edgeCount = p.edgeCount;
    lastSequenceName_ = lastSequenceName;
    lineEdit(1011)->setText(QString::fromStdString(params_.nameTemplate));
    lineEdit(1010)->setText(formatIntegerField(params_.edgeCount));
    busy_ = 0;
    emit commandFinished(static_cast<int>(command), static_cast<int>(status));
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        QDialog::reject();
    }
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
    if (dlg.exec() == QDialog::Accepted) options_ = dlg.values();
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
    QDialog::reject();
}

bool CKalviraDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Pause)
        pauseLatch_ = true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace kalvira
