// The additional-options dialog: what it shows, what OK takes, what it refuses, what cancelling keeps,
// and the number fields' reading and writing.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <set>

#include "ui/about_dlg.h"
#include "ui/dialog_layout.h"
#include "ui/prin_options_dlg.h"
#include "ui/ui_test_support.h"

using namespace kalvira;
using kalvira::uitest::BoxRecorder;

namespace {

// Looks up the dialog's control with this id as a QLineEdit; every text field in these tests is
// reached through it.
QLineEdit* field(CPrinOptionsDlg& dlg, int id) { return dlg.controlAs<QLineEdit>(id); }

// The integer fields with their record fields.
struct IntegerField {
    // The dialog's control id for the text field.
    int id;
    // The plain int member of AdditionalOptions behind the field, or nullptr when the field is one
    // colour channel.
    int AdditionalOptions::*member;
    // Which Rgb component the field holds; used only when member is nullptr.
    int Rgb::*channel;
    // Which Rgb member of AdditionalOptions holds the channel; used only when member is nullptr.
    Rgb AdditionalOptions::*colour;
};

// Reads the int a table entry points at. For example, {2012, nullptr, &Rgb::green,
// &AdditionalOptions::coordinateColor} reads o.coordinateColor.green. An entry with a null member
// must have both colour and channel set.
int read(const AdditionalOptions& o, const IntegerField& f) {
    return f.member != nullptr ? o.*(f.member) : (o.*(f.colour)).*(f.channel);
}

// The table holds eighteen fields: nine plain integers, then three colours with a red, a green and
// a blue field each. Its order matters: okTakesEveryField writes 11, 12, ... in this order, so
// 2002 gets 11, 2026 gets 19 and 2019 gets 28. Every one of those values lies inside the ranges
// the refusal rows name. The tolerance fields 2024 and 2025 are doubles, so they are not listed
// here.
const IntegerField kIntegerFields[] = {
    {2002, &AdditionalOptions::charactersInLine, nullptr, nullptr},
    {2003, &AdditionalOptions::linesInPage, nullptr, nullptr},
    {2004, &AdditionalOptions::horizontalSize, nullptr, nullptr},
    {2005, &AdditionalOptions::verticalSize, nullptr, nullptr},
    {2008, &AdditionalOptions::nodeRadius, nullptr, nullptr},
    {2009, &AdditionalOptions::edgeDistance, nullptr, nullptr},
    {2010, &AdditionalOptions::edgeThickness, nullptr, nullptr},
    {2023, &AdditionalOptions::numberOfTests, nullptr, nullptr},
    {2026, &AdditionalOptions::threads, nullptr, nullptr},
    {2011, nullptr, &Rgb::red, &AdditionalOptions::coordinateColor},
    {2012, nullptr, &Rgb::green, &AdditionalOptions::coordinateColor},
    {2013, nullptr, &Rgb::blue, &AdditionalOptions::coordinateColor},
    {2014, nullptr, &Rgb::red, &AdditionalOptions::contravariantColor},
    {2015, nullptr, &Rgb::green, &AdditionalOptions::contravariantColor},
    {2016, nullptr, &Rgb::blue, &AdditionalOptions::contravariantColor},
    {2017, nullptr, &Rgb::red, &AdditionalOptions::covariantColor},
    {2018, nullptr, &Rgb::green, &AdditionalOptions::covariantColor},
    {2019, nullptr, &Rgb::blue, &AdditionalOptions::covariantColor},
};

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix, and each row runs that slot once.
class OptionsDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void showsTheDefaults();
    void aboutOpensTheAboutBox();
    void labelsAndPlaces();
    void layoutNothingClippedOrOverlapping();
    void okWithoutChangesKeepsEveryDefault();
    void okTakesEveryField();
    void okTakesTheSpecialValues_data();
    void okTakesTheSpecialValues();
    void refusesTextsThatAreNotNumbers_data();
    void refusesTextsThatAreNotNumbers();
    void cancelKeepsTheRecord();
    void integerFieldReading_data();
    void integerFieldReading();
    void numberFieldReading_data();
    void numberFieldReading();
    void numberFieldWriting_data();
    void numberFieldWriting();
    void pictureFormats();
};

// Triggering the action must open the About box modally, so trigger() only returns after that box
// closes. The zero-delay timer therefore fires inside the box's own event loop, records that the
// active modal widget is a CAboutDlg, and accepts it so trigger() can return. If no such box opens
// during trigger(), seen stays false and the check after it fails.
void OptionsDialogTest::aboutOpensTheAboutBox() {
    CPrinOptionsDlg dlg{AdditionalOptions()};
    dlg.show();
    QCOMPARE(dlg.aboutAction()->text(), QString("&About Kalvira..."));
    QVERIFY(dlg.actions().contains(dlg.aboutAction()));
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        seen = about != nullptr;
        if (about) about->accept();
    });
    dlg.aboutAction()->trigger();
    QVERIFY(seen);
    QVERIFY(dlg.isVisible());  // the options dialog stays open
}

// Each table field is checked against the same record read through the same pointers. A few
// literal values are then pinned so that a change to the defaults themselves also fails. Field
// 2002 shows 83, contravariant red 2014 shows 255 and contravariant green 2015 shows 0. Both
// tolerances show "0", which is what formatNumberField writes for 0.0.
void OptionsDialogTest::showsTheDefaults() {
    const AdditionalOptions defaults;
    CPrinOptionsDlg dlg(defaults);
    QCOMPARE(dlg.windowTitle(), QString("Printing Options"));
    for (const IntegerField& f : kIntegerFields)
        QCOMPARE(field(dlg, f.id)->text(), QString::number(read(defaults, f)));
    QCOMPARE(field(dlg, 2002)->text(), QString("83"));
    QCOMPARE(field(dlg, 2015)->text(), QString("0"));
    QCOMPARE(field(dlg, 2014)->text(), QString("255"));
    QCOMPARE(field(dlg, 2024)->text(), QString("0"));
    QCOMPARE(field(dlg, 2025)->text(), QString("0"));
    QVERIFY(dlg.controlAs<QCheckBox>(2006)->isChecked());
    QVERIFY(!dlg.controlAs<QCheckBox>(2007)->isChecked());
    QVERIFY(dlg.controlAs<QRadioButton>(1004)->isChecked());
    QVERIFY(!dlg.controlAs<QRadioButton>(1005)->isChecked());
    QVERIFY(!dlg.controlAs<QRadioButton>(1006)->isChecked());
    QCOMPARE(dlg.controlAs<QComboBox>(2027)->currentText(), QString("exact"));
    QCOMPARE(dlg.controlAs<QComboBox>(2027)->count(), 2);
    QCOMPARE(dlg.aboutAction()->text(), QString("&About Kalvira..."));
}

// A multiset is compared, so a label that appears twice, one that is missing or one extra each
// fail the check. The expected set holds 21 label texts.
void OptionsDialogTest::labelsAndPlaces() {
    CPrinOptionsDlg dlg{AdditionalOptions()};
    std::multiset<QString> labels;
    for (QLabel* l : dlg.findChildren<QLabel*>()) labels.insert(l->text());
    const std::multiset<QString> expected = {"Characters in line:",
                                             "Lines in page:",
                                             "Number of tests:",
                                             "Tolerance SVD:",
                                             "Tolerance RREF:",
                                             "Derivatives on disk:",
                                             "Rank test:",
                                             "Horizontal size:",
                                             "Vertical size:",
                                             "Radius of a node:",
                                             "Distance of edges:",
                                             "Edge thickness:",
                                             "Color of edges:",
                                             "Coordinate:",
                                             "Contravariant:",
                                             "Covariant:",
                                             "Red:",
                                             "Green:",
                                             "Blue:",
                                             "Threads (0: all):",
                                             "Pictures:"};
    QCOMPARE(labels, expected);
    const std::pair<int, const char*> captions[] = {
        {1, "OK"},      {2, "Storno"},   {2020, "Latex"}, {2022, "Independence"},   {2021, "Graphs"},
        {1004, "none"}, {1005, "write"}, {1006, "read"},  {2006, "Include border"}, {2007, "Describe nodes"}};
    for (const auto& [id, text] : captions) {
        QWidget* w = dlg.control(id);
        QVERIFY(w != nullptr);
        // Group boxes show their caption as a title; every other listed id is taken to be a button
        // whose text is its caption.
        const QString shown = qobject_cast<QGroupBox*>(w) ? qobject_cast<QGroupBox*>(w)->title()
                                                          : qobject_cast<QAbstractButton*>(w)->text();
        QCOMPARE(shown, QString::fromUtf8(text));
    }
    QVERIFY(dlg.controlAs<QPushButton>(1)->isDefault());
    QVERIFY(!dlg.controlAs<QPushButton>(2)->isDefault());

    // Places in dialog units, one factor for the whole dialog.
    const double f = dlg.width() / 373.0;
    QVERIFY(std::abs(dlg.height() - 200 * f) <= 1.0);
    struct Place {
        int id, x, y, w, h;
    };
    // A width or height of -1 leaves that size unchecked; this is used for the radio buttons and
    // check boxes, whose size follows their text. Each checked coordinate may be off by at most
    // one pixel after scaling.
    const Place places[] = {{1, 316, 16, 50, 14},     {2, 316, 36, 50, 14},     {2020, 6, 7, 120, 71},
                            {2022, 132, 7, 182, 69},  {2021, 6, 81, 310, 112},  {2002, 77, 17, 40, 14},
                            {2003, 77, 37, 40, 14},   {2023, 197, 17, 40, 14},  {2024, 197, 37, 40, 14},
                            {2025, 197, 57, 40, 14},  {1004, 246, 29, -1, -1},  {1005, 246, 39, -1, -1},
                            {1006, 246, 49, -1, -1},  {2004, 77, 91, 40, 14},   {2005, 77, 111, 40, 14},
                            {2008, 77, 131, 40, 14},  {2009, 77, 151, 40, 14},  {2010, 77, 171, 40, 14},
                            {2006, 174, 94, -1, -1},  {2007, 244, 94, -1, -1},  {2011, 174, 131, 40, 14},
                            {2012, 174, 151, 40, 14}, {2013, 174, 171, 40, 14}, {2014, 220, 131, 40, 14},
                            {2015, 220, 150, 40, 14}, {2016, 220, 171, 40, 14}, {2017, 266, 131, 40, 14},
                            {2018, 266, 151, 40, 14}, {2019, 266, 171, 40, 14}, {2026, 316, 72, 40, 14},
                            {2027, 316, 104, 50, 14}};
    for (const Place& p : places) {
        const QRect g = dlg.control(p.id)->geometry();
        const QString where = QString::number(p.id);
        QVERIFY2(std::abs(g.x() - p.x * f) <= 1.0, qPrintable(where));
        QVERIFY2(std::abs(g.y() - p.y * f) <= 1.0, qPrintable(where));
        if (p.w > 0) QVERIFY2(std::abs(g.width() - p.w * f) <= 1.0, qPrintable(where));
        if (p.h > 0) QVERIFY2(std::abs(g.height() - p.h * f) <= 1.0, qPrintable(where));
    }
}

// After the shared check for clipping and overlaps, a sample of controls from the corners and
// columns of each group must lie wholly inside that group's frame. Per the places above, 2004 and
// 2010 are the first and last of the left column of Graphs, and 2019 is its bottom-right channel.
void OptionsDialogTest::layoutNothingClippedOrOverlapping() {
    CPrinOptionsDlg dlg{AdditionalOptions()};
    uitest::checkNothingClippedOrOverlapping(&dlg);
    // Every control of a group lies inside its frame.
    const QRect graphs = dlg.control(2021)->geometry();
    for (int id : {2004, 2010, 2006, 2007, 2011, 2019}) QVERIFY(graphs.contains(dlg.control(id)->geometry()));
    const QRect independence = dlg.control(2022)->geometry();
    for (int id : {2023, 2025, 1004, 1006}) QVERIFY(independence.contains(dlg.control(id)->geometry()));
}

// With nothing edited, OK must close the dialog as accepted, and values() must equal a default
// record field by field. The two tolerances come back as 0.0 and the rank test as exact.
// BoxRecorder collects any message box shown meanwhile, so an empty list means no warning was
// raised.
void OptionsDialogTest::okWithoutChangesKeepsEveryDefault() {
    BoxRecorder boxes;
    const AdditionalOptions defaults;
    CPrinOptionsDlg dlg(defaults);
    dlg.show();
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    const AdditionalOptions& o = dlg.values();
    for (const IntegerField& f : kIntegerFields) QCOMPARE(read(o, f), read(defaults, f));
    QCOMPARE(o.includeBorder, true);
    QCOMPARE(o.describeNodes, false);
    QCOMPARE(o.derivativesOnDisk, DerivativesMode::None);
    QCOMPARE(o.toleranceRref, 0.0);
    QCOMPARE(o.toleranceSvd, 0.0);
    QCOMPARE(toInt(o.rankTest), toInt(RankTest::Exact));
    QVERIFY(boxes.boxes.empty());
}

// Every integer field gets a distinct value so that a field stored into the wrong member is
// caught. The SVD tolerance uses exponent notation, and the RREF tolerance is padded with blanks
// so that trimming is exercised. Clicking toggles both check boxes away from their defaults:
// border goes off and describe goes on.
void OptionsDialogTest::okTakesEveryField() {
    BoxRecorder boxes;
    CPrinOptionsDlg dlg{AdditionalOptions()};
    dlg.show();
    int value = 11;
    for (const IntegerField& f : kIntegerFields) field(dlg, f.id)->setText(QString::number(value++));
    field(dlg, 2024)->setText("2.5e-7");
    field(dlg, 2025)->setText(" 0.125 ");
    QTest::mouseClick(dlg.controlAs<QCheckBox>(2006), Qt::LeftButton);
    QTest::mouseClick(dlg.controlAs<QCheckBox>(2007), Qt::LeftButton);
    QTest::mouseClick(dlg.controlAs<QRadioButton>(1005), Qt::LeftButton);
    dlg.controlAs<QComboBox>(2027)->setCurrentIndex(1);
    QCOMPARE(dlg.controlAs<QComboBox>(2027)->currentText(), QString("numeric"));
    // Return in a line edit reaches OK because OK is the default button, as labelsAndPlaces
    // checks.
    QTest::keyClick(field(dlg, 2002), Qt::Key_Return);  // Enter presses OK
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const AdditionalOptions& o = dlg.values();
    value = 11;
    // The same counter restarts at 11, so each field must come back with exactly the number
    // written into it, in table order.
    for (const IntegerField& f : kIntegerFields) QCOMPARE(read(o, f), value++);
    QCOMPARE(o.toleranceSvd, 2.5e-7);
    QCOMPARE(o.toleranceRref, 0.125);
    QCOMPARE(o.includeBorder, false);
    QCOMPARE(o.describeNodes, true);
    QCOMPARE(o.derivativesOnDisk, DerivativesMode::Write);
    QCOMPARE(toInt(o.rankTest), toInt(RankTest::Numeric));
    QVERIFY(boxes.boxes.empty());
    // A record with the numeric test shows it, and OK keeps it.
    AdditionalOptions numeric;
    numeric.rankTest = RankTest::Numeric;
    CPrinOptionsDlg again(numeric);
    QCOMPARE(again.controlAs<QComboBox>(2027)->currentText(), QString("numeric"));
    QVERIFY(again.exchangeToValues());
    QCOMPARE(toInt(again.values().rankTest), toInt(RankTest::Numeric));
}

// A row with empty text means a radio button is clicked instead of text being typed. A channel of
// 300 and a size of 100000, the top of the size range, must both be accepted.
void OptionsDialogTest::okTakesTheSpecialValues_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("tolerance 1e-10") << 2024 << "1e-10";
    QTest::newRow("colour channel 300") << 2018 << "300";
    QTest::newRow("largest size") << 2004 << "100000";
    QTest::newRow("derivatives read") << 1006 << "";
}

// Only the check for the row's own id runs; each row expects no warning box.
void OptionsDialogTest::okTakesTheSpecialValues() {
    QFETCH(int, id);
    QFETCH(QString, text);
    BoxRecorder boxes;
    CPrinOptionsDlg dlg{AdditionalOptions()};
    dlg.show();
    if (text.isEmpty())
        QTest::mouseClick(dlg.controlAs<QRadioButton>(id), Qt::LeftButton);
    else
        field(dlg, id)->setText(text);
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const AdditionalOptions& o = dlg.values();
    if (id == 2024) QCOMPARE(o.toleranceSvd, 1e-10);
    if (id == 2018) QCOMPARE(o.covariantColor.green, 300);
    if (id == 2004) QCOMPARE(o.horizontalSize, 100000);
    if (id == 1006) QCOMPARE(o.derivativesOnDisk, DerivativesMode::Read);
    QVERIFY(boxes.boxes.empty());
}

// Each message names the field's label and its allowed range. These ranges are pinned at the
// boundaries: 9 against the lower bound of 10, 0 against 1, and 10001 against 10000. An empty
// colour channel gets a message without a range, which fits 300 being accepted elsewhere. The
// "0,5" row shows that a decimal comma is refused.
void OptionsDialogTest::refusesTextsThatAreNotNumbers_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters in an integer field") << 2002 << "eighty"
                                                 << "Characters in line: enter an integer from 10 to 10000.";
    QTest::newRow("fraction in an integer field") << 2010 << "1.5"
                                                  << "Edge thickness: enter an integer from 0 to 10000.";
    QTest::newRow("empty colour channel") << 2019 << ""
                                          << "Covariant blue: enter an integer.";
    QTest::newRow("too large for an integer") << 2023 << "99999999999"
                                              << "Number of tests: enter an integer from 1 to 1000.";
    QTest::newRow("letters in a tolerance") << 2024 << "small"
                                            << "Tolerance SVD: enter a number of 0 or more (0: computed).";
    QTest::newRow("decimal comma in a tolerance")
        << 2025 << "0,5"
        << "Tolerance RREF: enter a number of 0 or more (0: computed).";
    QTest::newRow("infinite tolerance") << 2025 << "inf"
                                        << "Tolerance RREF: enter a number of 0 or more (0: computed).";
    // The command line's ranges.
    QTest::newRow("negative horizontal size") << 2004 << "-10"
                                              << "Horizontal size: enter an integer from 1 to 100000.";
    QTest::newRow("zero vertical size") << 2005 << "0"
                                        << "Vertical size: enter an integer from 1 to 100000.";
    QTest::newRow("negative radius") << 2008 << "-1"
                                     << "Radius of a node: enter an integer from 0 to 10000.";
    QTest::newRow("distance too large") << 2009 << "10001"
                                        << "Distance of edges: enter an integer from 0 to 10000.";
    QTest::newRow("nine characters in line") << 2002 << "9"
                                             << "Characters in line: enter an integer from 10 to 10000.";
    QTest::newRow("no tests") << 2023 << "0"
                              << "Number of tests: enter an integer from 1 to 1000.";
    QTest::newRow("negative threads") << 2026 << "-1"
                                      << "Threads: enter an integer from 0 to 4096.";
    QTest::newRow("negative tolerance") << 2024 << "-1e-9"
                                        << "Tolerance SVD: enter a number of 0 or more (0: computed).";
}

// The record starts with 50 lines per page, and the field is changed to 60. After the refused OK
// it must still read 50, so a refusal stores nothing, not even fields that read correctly. Exactly
// one warning box appears, and focus moves to the refused field. The correcting text 70 fits every
// range named in the rows, so the second OK must succeed and store the pending 60.
void OptionsDialogTest::refusesTextsThatAreNotNumbers() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, message);
    BoxRecorder boxes;
    AdditionalOptions start;
    start.linesInPage = 50;
    CPrinOptionsDlg dlg(start);
    dlg.show();
    field(dlg, 2003)->setText("60");  // read before the bad field, but nothing is taken
    field(dlg, id)->setText(text);
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, message);
    QCOMPARE(boxes.boxes[0].icon, MessageIcon::Warning);
    QCOMPARE(dlg.values().linesInPage, 50);
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(field(dlg, id)));

    // Corrected, OK closes it.
    field(dlg, id)->setText("70");
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.values().linesInPage, 60);
}

// Cancelling is tried three ways, each on a fresh dialog: the Storno button, Escape in a field,
// and close(). Each way must end as rejected, with the edited thickness, tolerance, radio choice
// and rank test all left at the starting record. None of the three raises a warning box.
void OptionsDialogTest::cancelKeepsTheRecord() {
    for (int how = 0; how < 3; ++how) {
        BoxRecorder boxes;
        AdditionalOptions start;
        start.edgeThickness = 3;
        CPrinOptionsDlg dlg(start);
        dlg.show();
        field(dlg, 2010)->setText("9");
        field(dlg, 2024)->setText("1e-3");
        QTest::mouseClick(dlg.controlAs<QRadioButton>(1006), Qt::LeftButton);
        dlg.controlAs<QComboBox>(2027)->setCurrentIndex(1);
        if (how == 0) QTest::mouseClick(dlg.controlAs<QPushButton>(2), Qt::LeftButton);
        if (how == 1) QTest::keyClick(field(dlg, 2010), Qt::Key_Escape);
        if (how == 2) dlg.close();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.values().edgeThickness, 3);
        QCOMPARE(dlg.values().toleranceSvd, 0.0);
        QCOMPARE(dlg.values().derivativesOnDisk, DerivativesMode::None);
        QCOMPARE(toInt(dlg.values().rankTest), toInt(RankTest::Exact));
        QVERIFY(boxes.boxes.empty());
    }
}

// Blanks and tabs are trimmed only at the ends, and one sign is allowed. The full 32-bit int range
// is read. Hexadecimal, an inner blank and a value one past the largest int are refused. The
// smallest value is written as a cast long long literal, because 2147483648 alone does not fit an
// int.
void OptionsDialogTest::integerFieldReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << true << 12;
    QTest::newRow("blanks and tabs") << " \t12\t " << true << 12;
    QTest::newRow("plus") << "+5" << true << 5;
    QTest::newRow("minus") << "-7" << true << -7;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("trailing letter") << "12a" << false << 0;
    QTest::newRow("inner blank") << "1 2" << false << 0;
    QTest::newRow("two signs") << "+-3" << false << 0;
    QTest::newRow("overflow") << "2147483648" << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
}

// The 99 is a sentinel: a refused text must leave the output untouched, and an accepted text must
// overwrite it.
void OptionsDialogTest::integerFieldReading() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int v = 99;
    QCOMPARE(parseIntegerField(text, v), ok);
    QCOMPARE(v, ok ? value : 99);
}

// The parser itself accepts a negative number; the 0-or-more limit is applied by the dialog, as
// the "negative tolerance" refusal row shows. Text that is NaN, an overflow to infinity, a comma,
// or trailing text after a valid number is refused.
void OptionsDialogTest::numberFieldReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("exponent") << "1e-10" << true << 1e-10;
    QTest::newRow("decimal") << " 0.25 " << true << 0.25;
    QTest::newRow("integer") << "3" << true << 3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("plus and capital E") << "+2E3" << true << 2000.0;
    QTest::newRow("negative") << "-1.5" << true << -1.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("comma") << "0,5" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("trailing text") << "1e-3x" << false << 0.0;
}

// The same untouched-on-failure rule is checked here with 99.0.
void OptionsDialogTest::numberFieldReading() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double v = 99.0;
    QCOMPARE(parseNumberField(text, v), ok);
    QCOMPARE(v, ok ? value : 99.0);
}

// The expected texts are what C's %.15g gives for these values: at most 15 significant digits, and
// exponent form for very small or very large values. For example, one third prints as fifteen
// threes and 1e20 prints as "1e+20".
void OptionsDialogTest::numberFieldWriting_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("tiny") << 1e-10 << "1e-10";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("third, 15 digits") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("large") << 1234567.0 << "1234567";
    QTest::newRow("very large") << 1e20 << "1e+20";
}

// The relative bound of 1e-14 is wide enough for 15 digits. For one third, the read-back differs
// by about 3.3e-16, against a bound of about 3.3e-15. For zero the bound is zero, so "0" must read
// back exactly.
void OptionsDialogTest::numberFieldWriting() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatNumberField(value), text);
    // What is shown reads back as the value within the 15 digits shown.
    double back = 0.0;
    QVERIFY(parseNumberField(formatNumberField(value), back));
    QVERIFY(std::abs(back - value) <= std::abs(value) * 1e-14);
}

// Format flags are combined with |. Only SVG's caption is checked; 2040 is the one box ticked by
// default.
void OptionsDialogTest::pictureFormats() {
    BoxRecorder boxes;
    CPrinOptionsDlg dlg{AdditionalOptions()};
    dlg.show();
    // EPS only by default.
    QVERIFY(dlg.controlAs<QCheckBox>(2040)->isChecked());
    QVERIFY(!dlg.controlAs<QCheckBox>(2041)->isChecked());
    QVERIFY(!dlg.controlAs<QCheckBox>(2042)->isChecked());
    QCOMPARE(dlg.controlAs<QCheckBox>(2041)->text(), QString("SVG"));
    // None chosen is refused; SVG and PNG are taken.
    dlg.controlAs<QCheckBox>(2040)->setChecked(false);
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Choose at least one picture format."));
    dlg.controlAs<QCheckBox>(2041)->setChecked(true);
    dlg.controlAs<QCheckBox>(2042)->setChecked(true);
    // EPS stays cleared, so the stored flags must be exactly SVG together with PNG.
    QTest::mouseClick(dlg.controlAs<QPushButton>(1), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.values().pictureFormats, PictureSvg | PicturePng);
    // Shown again as they are.
    AdditionalOptions o;
    o.pictureFormats = PictureEps | PicturePng;
    // A record holding EPS and PNG must tick just those two boxes.
    CPrinOptionsDlg again(o);
    QVERIFY(again.controlAs<QCheckBox>(2040)->isChecked());
    QVERIFY(!again.controlAs<QCheckBox>(2041)->isChecked());
    QVERIFY(again.controlAs<QCheckBox>(2042)->isChecked());
}

// Expands to a main() that creates the application object and runs every slot of
// OptionsDialogTest.
QTEST_MAIN(OptionsDialogTest)
#include "tst_options_dialog.moc"
