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

#include "ui/dialog_layout.h"
#include "ui/message_box.h"
#include "ui/program_icon.h"

namespace kalvira {

CPrinOptionsDlg::CPrinOptionsDlg(const AdditionalOptions& options, QWidget* parent)
    : QDialog(parent), values_(options) {
    setWindowTitle(QStringLiteral("Printing Options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(kalviraIcon());
    createControls();

    // The same menu item as the main window; here it does nothing.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    aboutAction_ = new QAction(QStringLiteral("&About Kalvira..."), this);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    exchangeToControls();
}

void CPrinOptionsDlg::createControls() {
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
        e->setObjectName(QStringLiteral("c%1").arg(id));
        layout.add(e, x, y, 40, 14);
    };
    // An integer field with its label on the left, ending just before the field.
    auto labelledField = [&](int id, const char* text, int labelX, int x, int y) {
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
    box(2020, "Latex", 6, 7, 120, 71);
    box(2022, "Independence", 132, 7, 182, 69);
    box(2021, "Graphs", 6, 81, 310, 112);

    QPushButton* ok = button(1, "OK", 316, 16);
    ok->setDefault(true);
    QPushButton* storno = button(2, "Storno", 316, 36);
    connect(ok, &QPushButton::clicked, this, &CPrinOptionsDlg::accept);
    connect(storno, &QPushButton::clicked, this, &CPrinOptionsDlg::reject);

    labelledField(2002, "Characters in line:", 10, 77, 17);
    labelledField(2003, "Lines in page:", 10, 77, 37);

    labelledField(2023, "Number of tests:", 136, 197, 17);
    labelledField(2024, "Tolerance SVD:", 136, 197, 37);
    labelledField(2025, "Tolerance RREF:", 136, 197, 57);
    label("Derivatives on disk:", 246, 19, 67, 10, Qt::AlignLeft);
    derivativesGroup_ = new QButtonGroup(this);
    const char* const derivatives[] = {"none", "write", "read"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(derivatives[i]), this);
        derivativesGroup_->addButton(r, i);
        controls_.insert(1004 + i, r);
        r->setObjectName(QStringLiteral("c%1").arg(1004 + i));
        layout.add(r, 246, 29 + 10 * i, 50, 10);
    }

    // The rank test of both eliminations, beside the "Independence" group.
    label("Rank test:", 316, 92, 50, 10, Qt::AlignLeft);
    auto* rankTest = new QComboBox(this);
    rankTest->addItem(QStringLiteral("exact"), RankTestExact);
    rankTest->addItem(QStringLiteral("numeric"), RankTestNumeric);
    rankTest->setToolTip(
        QStringLiteral("exact: ranks and linear dependence decided by exact arithmetic (the default);\n"
                       "numeric: decided by the SVD and RREF tests with their tolerances alone"));
    controls_.insert(2027, rankTest);
    rankTest->setObjectName(QStringLiteral("c2027"));
    layout.add(rankTest, 316, 104, 50, 14);

    labelledField(2004, "Horizontal size:", 10, 77, 91);
    labelledField(2005, "Vertical size:", 10, 77, 111);
    labelledField(2008, "Radius of a node:", 10, 77, 131);
    labelledField(2009, "Distance of edges:", 10, 77, 151);
    labelledField(2010, "Edge thickness:", 10, 77, 171);
    check(2006, "Include border", 174, 94, 68, 10);
    check(2007, "Describe nodes", 244, 94, 68, 10);
    label("Color of edges:", 215, 106, 60, 9, Qt::AlignLeft);
    label("Coordinate:", 174, 119, 40, 10, Qt::AlignLeft);
    label("Contravariant:", 215, 119, 47, 10, Qt::AlignLeft);
    label("Covariant:", 263, 119, 45, 10, Qt::AlignLeft);
    label("Red:", 145, 133, 27, 10, Qt::AlignLeft);
    label("Green:", 145, 153, 27, 10, Qt::AlignLeft);
    label("Blue:", 145, 173, 27, 10, Qt::AlignLeft);
    field(2011, 174, 131);
    field(2012, 174, 151);
    field(2013, 174, 171);
    field(2014, 220, 131);
    field(2015, 220, 150);
    field(2016, 220, 171);
    field(2017, 266, 131);
    field(2018, 266, 151);
    field(2019, 266, 171);

    label("Threads (0: all):", 316, 60, 56, 10, Qt::AlignLeft);
    field(2026, 316, 72);

    layout.apply(this, 373, 200);
}

void CPrinOptionsDlg::exchangeToControls() {
    const AdditionalOptions& o = values_;
    auto setInteger = [this](int id, int value) {
        controlAs<QLineEdit>(id)->setText(formatIntegerField(value));
    };
    auto setNumber = [this](int id, double value) {
        controlAs<QLineEdit>(id)->setText(formatNumberField(value));
    };
    controlAs<QCheckBox>(2006)->setChecked(o.includeBorder != 0);
    controlAs<QCheckBox>(2007)->setChecked(o.describeNodes != 0);
    setInteger(2002, o.charactersInLine);
    setInteger(2003, o.linesInPage);
    setInteger(2004, o.horizontalSize);
    setInteger(2005, o.verticalSize);
    setInteger(2008, o.nodeRadius);
    setInteger(2009, o.edgeDistance);
    setInteger(2010, o.edgeThickness);
    setInteger(2011, o.coordinateColor.red);
    setInteger(2012, o.coordinateColor.green);
    setInteger(2013, o.coordinateColor.blue);
    setInteger(2014, o.contravariantColor.red);
    setInteger(2015, o.contravariantColor.green);
    setInteger(2016, o.contravariantColor.blue);
    setInteger(2017, o.covariantColor.red);
    setInteger(2018, o.covariantColor.green);
    setInteger(2019, o.covariantColor.blue);
    setInteger(2023, o.numberOfTests);
    if (QAbstractButton* r = derivativesGroup_->button(o.derivativesOnDisk)) r->setChecked(true);
    setNumber(2025, o.toleranceRref);
    setNumber(2024, o.toleranceSvd);
    setInteger(2026, o.threads);
    auto* rankTest = controlAs<QComboBox>(2027);
    rankTest->setCurrentIndex(std::max(0, rankTest->findData(o.rankTest)));
}

bool CPrinOptionsDlg::exchangeToValues() {
    AdditionalOptions o = values_;
    auto refuse = [this](int id, const char* message) {
        showMessageBox(this, QStringLiteral("Kalvira"), QString::fromUtf8(message), MessageIcon::Warning,
                       MessageButtons::Ok);
        auto* e = controlAs<QLineEdit>(id);
        e->setFocus();
        e->selectAll();
        return false;
    };
    auto integer = [&](int id, int& value) {
        return parseIntegerField(controlAs<QLineEdit>(id)->text(), value) || refuse(id, "Enter an integer.");
    };
    auto number = [&](int id, double& value) {
        return parseNumberField(controlAs<QLineEdit>(id)->text(), value) || refuse(id, "Enter a number.");
    };
    o.includeBorder = controlAs<QCheckBox>(2006)->isChecked() ? 1 : 0;
    o.describeNodes = controlAs<QCheckBox>(2007)->isChecked() ? 1 : 0;
    const bool ok = integer(2002, o.charactersInLine) && integer(2003, o.linesInPage) &&
                    integer(2004, o.horizontalSize) && integer(2005, o.verticalSize) &&
                    integer(2008, o.nodeRadius) && integer(2009, o.edgeDistance) &&
                    integer(2010, o.edgeThickness) && integer(2011, o.coordinateColor.red) &&
                    integer(2012, o.coordinateColor.green) && integer(2013, o.coordinateColor.blue) &&
                    integer(2014, o.contravariantColor.red) && integer(2015, o.contravariantColor.green) &&
                    integer(2016, o.contravariantColor.blue) && integer(2017, o.covariantColor.red) &&
                    integer(2018, o.covariantColor.green) && integer(2019, o.covariantColor.blue) &&
                    integer(2023, o.numberOfTests) && number(2025, o.toleranceRref) &&
                    number(2024, o.toleranceSvd) && integer(2026, o.threads);
    if (!ok) return false;
    if (o.threads < 0) return refuse(2026, "Enter 0 (one thread per core) or a number of threads.");
    o.derivativesOnDisk = derivativesGroup_->checkedId();
    o.rankTest = controlAs<QComboBox>(2027)->currentData().toInt();
    values_ = o;
    return true;
}

void CPrinOptionsDlg::accept() {
    if (exchangeToValues()) QDialog::accept();
}

}  // namespace kalvira
