/*
 * Builds the printing-options dialog over its own copy of AdditionalOptions. The constructor lays
 * out the controls, adds an About item reached by right-click and F1, and fills the controls from
 * the copy. Each control is recorded in controls_ under its control number, and every later lookup
 * through controlAs depends on that. On OK, exchangeToValues parses every field into a scratch
 * record and checks its range; only when all pass does that record replace values_ and the dialog
 * close, while a refused field keeps it open with that field focused.
 */
#include "ui/prin_options_dlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/about_dlg.h"
#include "ui/dialog_layout.h"
#include "ui/message_box.h"
#include "ui/program_icon.h"

namespace kalvira {

CPrinOptionsDlg::CPrinOptionsDlg(const AdditionalOptions& options, QWidget* parent)
    : QDialog(parent), values_(options) {
    setWindowTitle(QStringLiteral("Printing Options"));
    // Title, system menu and close box only: the dialog gets no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(kalviraIcon());
    createControls();

    // The same menu item as the main window.
    auto* separator = new QAction(this);
    // The separator goes before the About item in the context menu that Qt::ActionsContextMenu
    // builds from the dialog's actions.
    separator->setSeparator(true);
    addAction(separator);
    aboutAction_ = new QAction(QStringLiteral("&About Kalvira..."), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    // WindowShortcut: F1 opens About from any control of this dialog while it is the active
    // window.
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, [this] {
        // A modal About box on the stack, owned by this dialog and destroyed when the lambda
        // returns.
        CAboutDlg about(this);
        about.exec();
    });
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Must come after createControls, because it writes into widgets found through controls_, and
    // controlAs gives nullptr for a number not yet recorded.
    exchangeToControls();
}

void CPrinOptionsDlg::createControls() {
    // Each helper below creates a widget, records it under its number in controls_ where it has
    // one, and adds it with its x, y, width and height to layout.
    DialogLayout layout;
    auto box = [&](int id, const char* title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(QString::fromUtf8(title), this);
        controls_.insert(id, g);
        layout.add(g, x, y, w, h);
    };
    auto label = [&](const char* text, int x, int y, int w, int h, Qt::Alignment align) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        layout.add(l, x, y, w, h);
    };
    auto field = [&](int id, int x, int y) {
        auto* e = new QLineEdit(this);
        controls_.insert(id, e);
        // The object name is c followed by the control number, for example c12 for number 12, so a
        // widget can be found by name as well as through controls_.
        e->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(e, x, y, 40, 14);
    };
    // An integer field with its label on the left, ending just before the field.
    auto labelledField = [&](int id, const char* text, int labelX, int x, int y) {
        // The label runs from labelX to two units before the field: with labelX 10 and x 77 it is
        // 65 wide.
        label(text, labelX, y, x - 2 - labelX, 14, Qt::AlignRight);
        field(id, x, y);
    };
    auto check = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        controls_.insert(id, c);
        c->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(c, x, y, w, h);
    };
    auto button = [&](int id, const char* text, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        controls_.insert(id, b);
        b->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(b, x, y, 50, 14);
        return b;
    };

    // Group boxes first, so that the controls inside are drawn over them.
    box(kLatexBox, "Latex", 6, 7, 120, 71);
    box(kIndependenceBox, "Independence", 132, 7, 182, 69);
    box(kGraphsBox, "Graphs", 6, 81, 310, 112);

    QPushButton* ok = button(kOptionsOkButton, "OK", 316, 16);
    // OK is the default button, so Enter in any field presses it and runs accept with its full
    // check.
    ok->setDefault(true);
    // Storno calls the inherited reject, which closes without reading any control, so values_
    // keeps what the dialog was opened with.
    QPushButton* storno = button(kOptionsCancelButton, "Storno", 316, 36);
    connect(ok, &QPushButton::clicked, this, &CPrinOptionsDlg::accept);
    connect(storno, &QPushButton::clicked, this, &CPrinOptionsDlg::reject);

    labelledField(kCharactersInLineField, "Characters in line:", 10, 77, 17);
    labelledField(kLinesInPageField, "Lines in page:", 10, 77, 37);

    labelledField(kNumberOfTestsField, "Number of tests:", 136, 197, 17);
    labelledField(kToleranceSvdField, "Tolerance SVD:", 136, 197, 37);
    labelledField(kToleranceRrefField, "Tolerance RREF:", 136, 197, 57);
    label("Derivatives on disk:", 246, 19, 67, 10, Qt::AlignLeft);
    derivativesGroup_ = new QButtonGroup(this);
    const int derivativeIds[] = {kDerivativesNoneRadio, kDerivativesWriteRadio, kDerivativesReadRadio};
    // A choice's value is both its id in derivativesGroup_ and its index into derivativeIds, and
    // it sets the row: value 2 sits at y 29 + 10 × 2 = 49.
    for (const OptionName& n : choiceNames<DerivativesMode>().names) {
        auto* r = new QRadioButton(QString::fromUtf8(n.label), this);
        derivativesGroup_->addButton(r, n.value);
        controls_.insert(derivativeIds[n.value], r);
        r->setObjectName(QStringLiteral("c%1").arg(derivativeIds[n.value]));
        layout.add(r, 246, 29 + 10 * n.value, 50, 10);
    }

    // The rank test of both eliminations, beside the "Independence" group.
    label("Rank test:", 316, 92, 50, 10, Qt::AlignLeft);
    auto* rankTest = new QComboBox(this);
    // Each item stores its RankTest value as data, so both exchanges find items by value, not by
    // row.
    for (const OptionName& n : choiceNames<RankTest>().names)
        rankTest->addItem(QString::fromUtf8(n.label), n.value);
    rankTest->setToolTip(
        QStringLiteral("exact: ranks and linear dependence decided by exact arithmetic (the default);\n"
                       "numeric: decided by the SVD and RREF tests with their tolerances alone"));
    controls_.insert(kRankTestChoice, rankTest);
    rankTest->setObjectName(QStringLiteral("c%1").arg(kRankTestChoice));
    layout.add(rankTest, 316, 104, 50, 14);

    labelledField(kHorizontalSizeField, "Horizontal size:", 10, 77, 91);
    labelledField(kVerticalSizeField, "Vertical size:", 10, 77, 111);
    labelledField(kNodeRadiusField, "Radius of a node:", 10, 77, 131);
    labelledField(kEdgeDistanceField, "Distance of edges:", 10, 77, 151);
    labelledField(kEdgeThicknessField, "Edge thickness:", 10, 77, 171);
    check(kIncludeBorderCheck, "Include border", 174, 94, 68, 10);
    check(kDescribeNodesCheck, "Describe nodes", 244, 94, 68, 10);
    label("Color of edges:", 215, 106, 60, 9, Qt::AlignLeft);
    label("Coordinate:", 174, 119, 40, 10, Qt::AlignLeft);
    label("Contravariant:", 215, 119, 47, 10, Qt::AlignLeft);
    label("Covariant:", 263, 119, 45, 10, Qt::AlignLeft);
    label("Red:", 145, 133, 27, 10, Qt::AlignLeft);
    label("Green:", 145, 153, 27, 10, Qt::AlignLeft);
    label("Blue:", 145, 173, 27, 10, Qt::AlignLeft);
    field(kCoordinateRedField, 174, 131);
    field(kCoordinateGreenField, 174, 151);
    field(kCoordinateBlueField, 174, 171);
    field(kContravariantRedField, 220, 131);
    field(kContravariantGreenField, 220, 150);
    field(kContravariantBlueField, 220, 171);
    field(kCovariantRedField, 266, 131);
    field(kCovariantGreenField, 266, 151);
    field(kCovariantBlueField, 266, 171);

    label("Threads (0: all):", 316, 60, 56, 10, Qt::AlignLeft);
    field(kThreadsField, 316, 72);

    // Which pictures "Draw graphs" writes from each graph.
    label("Pictures:", 320, 124, 48, 9, Qt::AlignLeft);
    check(kPictureEpsCheck, "EPS", 320, 134, 48, 10);
    check(kPictureSvgCheck, "SVG", 320, 144, 48, 10);
    check(kPicturePngCheck, "PNG", 320, 154, 48, 10);

    layout.apply(this, 373, 200);
}

// Writes values_ into the controls; called from the constructor, and it reads nothing back.
void CPrinOptionsDlg::exchangeToControls() {
    const AdditionalOptions& o = values_;
    auto setInteger = [this](int id, int value) {
        // Each field shows its value as text in the form given by formatIntegerField, which
        // exchangeToValues later parses back with parseIntegerField.
        controlAs<QLineEdit>(id)->setText(formatIntegerField(value));
    };
    auto setNumber = [this](int id, double value) {
        controlAs<QLineEdit>(id)->setText(formatNumberField(value));
    };
    controlAs<QCheckBox>(kIncludeBorderCheck)->setChecked(o.includeBorder);
    controlAs<QCheckBox>(kDescribeNodesCheck)->setChecked(o.describeNodes);
    setInteger(kCharactersInLineField, o.charactersInLine);
    setInteger(kLinesInPageField, o.linesInPage);
    setInteger(kHorizontalSizeField, o.horizontalSize);
    setInteger(kVerticalSizeField, o.verticalSize);
    setInteger(kNodeRadiusField, o.nodeRadius);
    setInteger(kEdgeDistanceField, o.edgeDistance);
    setInteger(kEdgeThicknessField, o.edgeThickness);
    setInteger(kCoordinateRedField, o.coordinateColor.red);
    setInteger(kCoordinateGreenField, o.coordinateColor.green);
    setInteger(kCoordinateBlueField, o.coordinateColor.blue);
    setInteger(kContravariantRedField, o.contravariantColor.red);
    setInteger(kContravariantGreenField, o.contravariantColor.green);
    setInteger(kContravariantBlueField, o.contravariantColor.blue);
    setInteger(kCovariantRedField, o.covariantColor.red);
    setInteger(kCovariantGreenField, o.covariantColor.green);
    setInteger(kCovariantBlueField, o.covariantColor.blue);
    setInteger(kNumberOfTestsField, o.numberOfTests);
    // A mode with no button in the group leaves the radios as they were.
    if (QAbstractButton* r = derivativesGroup_->button(toInt(o.derivativesOnDisk))) r->setChecked(true);
    setNumber(kToleranceRrefField, o.toleranceRref);
    setNumber(kToleranceSvdField, o.toleranceSvd);
    setInteger(kThreadsField, o.threads);
    auto* rankTest = controlAs<QComboBox>(kRankTestChoice);
    // findData gives -1 for a value with no item; std::max turns that into the first item.
    rankTest->setCurrentIndex(std::max(0, rankTest->findData(toInt(o.rankTest))));
    controlAs<QCheckBox>(kPictureEpsCheck)->setChecked((o.pictureFormats & PictureEps) != 0);
    controlAs<QCheckBox>(kPictureSvgCheck)->setChecked((o.pictureFormats & PictureSvg) != 0);
    controlAs<QCheckBox>(kPicturePngCheck)->setChecked((o.pictureFormats & PicturePng) != 0);
}

bool CPrinOptionsDlg::exchangeToValues() {
    // Works on a copy, so a refusal part-way leaves values_ untouched and the fields already read
    // are discarded.
    AdditionalOptions o = values_;
    // Shows the warning, then focuses and selects the refused field so that typing replaces its
    // text; the false it returns is what exchangeToValues returns.
    auto refuse = [this](int id, const QString& message) {
        showMessageBox(this, QStringLiteral("Kalvira"), message, MessageIcon::Warning, MessageButtons::Ok);
        auto* e = controlAs<QLineEdit>(id);
        e->setFocus();
        e->selectAll();
        return false;
    };
    // The fields in reading order with their names and the command line's ranges.
    struct IntegerField {
        int id;
        const char* name;
        int* value;
        IntegerRange range;
    };
    // The loop returns at the first refused entry, so the fields after it are not parsed and only
    // one message appears.
    const IntegerField integers[] = {
        {kCharactersInLineField, "Characters in line", &o.charactersInLine, kCharactersInLineRange},
        {kLinesInPageField, "Lines in page", &o.linesInPage, kLinesInPageRange},
        {kNumberOfTestsField, "Number of tests", &o.numberOfTests, kTestsRange},
        {kHorizontalSizeField, "Horizontal size", &o.horizontalSize, kPictureSizeRange},
        {kVerticalSizeField, "Vertical size", &o.verticalSize, kPictureSizeRange},
        {kNodeRadiusField, "Radius of a node", &o.nodeRadius, kDrawingLengthRange},
        {kEdgeDistanceField, "Distance of edges", &o.edgeDistance, kDrawingLengthRange},
        {kEdgeThicknessField, "Edge thickness", &o.edgeThickness, kDrawingLengthRange},
        {kCoordinateRedField, "Coordinate red", &o.coordinateColor.red, kAnyInteger},
        {kCoordinateGreenField, "Coordinate green", &o.coordinateColor.green, kAnyInteger},
        {kCoordinateBlueField, "Coordinate blue", &o.coordinateColor.blue, kAnyInteger},
        {kContravariantRedField, "Contravariant red", &o.contravariantColor.red, kAnyInteger},
        {kContravariantGreenField, "Contravariant green", &o.contravariantColor.green, kAnyInteger},
        {kContravariantBlueField, "Contravariant blue", &o.contravariantColor.blue, kAnyInteger},
        {kCovariantRedField, "Covariant red", &o.covariantColor.red, kAnyInteger},
        {kCovariantGreenField, "Covariant green", &o.covariantColor.green, kAnyInteger},
        {kCovariantBlueField, "Covariant blue", &o.covariantColor.blue, kAnyInteger},
        {kThreadsField, "Threads", &o.threads, kThreadsRange},
    };
    for (const IntegerField& f : integers) {
        int v = 0;
        // A text that does not parse and a number outside the range get the same message, which
        // names the field and its range.
        if (!parseIntegerField(controlAs<QLineEdit>(f.id)->text(), v) || !f.range.contains(v))
            return refuse(f.id, integerRefusal(QString::fromUtf8(f.name), f.range));
        *f.value = v;
    }
    struct NumberField {
        int id;
        const char* name;
        double* value;
    };
    const NumberField numbers[] = {{kToleranceSvdField, "Tolerance SVD", &o.toleranceSvd},
                                   {kToleranceRrefField, "Tolerance RREF", &o.toleranceRref}};
    for (const NumberField& f : numbers) {
        double v = 0.0;
        // A tolerance only needs to parse as a number no less than zero; 0 itself is accepted.
        if (!parseNumberField(controlAs<QLineEdit>(f.id)->text(), v) || v < 0.0)
            return refuse(f.id, toleranceRefusal(QString::fromUtf8(f.name)));
        *f.value = v;
    }
    // The check boxes, the radios and the combo are read only after every text field has passed.
    o.includeBorder = controlAs<QCheckBox>(kIncludeBorderCheck)->isChecked();
    o.describeNodes = controlAs<QCheckBox>(kDescribeNodesCheck)->isChecked();
    o.derivativesOnDisk = static_cast<DerivativesMode>(derivativesGroup_->checkedId());
    // currentData is the RankTest value stored with the item, not its row index.
    o.rankTest = static_cast<RankTest>(controlAs<QComboBox>(kRankTestChoice)->currentData().toInt());
    // Each checked box adds its bit: with EPS and PNG checked the result is PictureEps |
    // PicturePng.
    o.pictureFormats = (controlAs<QCheckBox>(kPictureEpsCheck)->isChecked() ? PictureEps : 0) |
                       (controlAs<QCheckBox>(kPictureSvgCheck)->isChecked() ? PictureSvg : 0) |
                       (controlAs<QCheckBox>(kPicturePngCheck)->isChecked() ? PicturePng : 0);
    // At least one format must be chosen; with none, focus moves to the EPS box and values_ keeps
    // its old record.
    if (o.pictureFormats == 0) {
        showMessageBox(this, QStringLiteral("Kalvira"), QStringLiteral("Choose at least one picture format."),
                       MessageIcon::Warning, MessageButtons::Ok);
        controlAs<QCheckBox>(kPictureEpsCheck)->setFocus();
        return false;
    }
    // The only place values_ changes after construction, reached only when every check above has
    // passed.
    values_ = o;
    return true;
}

// Overrides QDialog::accept, so OK and Enter on the default button close the dialog only after
// exchangeToValues returns true; otherwise the dialog stays open on the refused field.
void CPrinOptionsDlg::accept() {
    if (exchangeToValues()) QDialog::accept();
}

}  // namespace kalvira
