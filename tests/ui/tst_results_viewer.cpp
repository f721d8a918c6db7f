// The results viewer on generated files of every family (scalar, tensor-valued, 3D, mixed), its
// search, "Copy as LaTeX", damaged records, the SVG pictures (they parse, and show the EPS
// bounding box) and the "Results" button of the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QXmlStreamReader>
#include <QtTest>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "ui/kalvira_dlg.h"
#include "ui/results_viewer.h"
#include "ui/ui_test_support.h"

using namespace kalvira;

namespace {

// A ProgressReporter that shows nothing. It keeps the last statistics text for Generated to parse
// and stores each message as "caption: text", which svgPicturesShowTheEpsBox prints when drawing
// fails. It answers every message with Ok.
class SilentReporter : public ProgressReporter {
  public:
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string& text) override { statistics = text; }
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon,
                              MessageButtons) override {
        messages.push_back(caption + ": " + text);
        return MessageAnswer::Ok;
    }
    std::string statistics;
    std::vector<std::string> messages;

  protected:
    // Returning false means the reporter never asks to stop, so a generation started from a test
    // always runs to its end.
    bool askCancel(const std::string&) override { return false; }
};

// One kind of sequence to generate. contra and resultContra become the input and result
// contravariant ranks, edges the edge count, and minOrder the minimum moment order.
struct Family {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int contra, resultContra, edges, minOrder;
};

// The tests that loop over these generate each family afresh into its own temporary folder, so no
// test sees another's files.
const Family kFamilies[] = {
    {"scalar, rotation 2D", Transformation::Rotation, Dimensionality::Dim2D, 0, 0, 3, 2},
    {"tensor-valued, vector field with vector result", Transformation::Rotation, Dimensionality::Dim2D, 1, 1,
     3, 2},
    {"3D, affine scalar (edges of three nodes)", Transformation::Affine, Dimensionality::Dim3D, 0, 0, 2, 2},
    {"mixed, A:2D B:3D vector field", Transformation::Rotation, Dimensionality::Dim2D3D, 1, 0, 3, 1},
};

// A generated sequence with all its invariants (latexSource 0).
struct Generated {
    QTemporaryDir dir;
    GenerationParameters p;
    std::string last;
    int invariants = 0;
    // The template is the temporary folder with a trailing slash, so the generated files go under
    // it. invariants stays 0 unless startnewsequence returns Done and the statistics match the
    // pattern. sscanf skips three unsigned counts and reads the fourth. For example, "120 graphs,
    // 5 zeros, 3 identical, 7 written" gives 7. The tests then require invariants > 0.
    explicit Generated(const Family& f) {
        p.nameTemplate = dir.path().toStdString() + "/";
        p.transformation = static_cast<Transformation>(f.transformation);
        p.dimensionality = static_cast<Dimensionality>(f.dimensionality);
        p.inputContravariantRank = f.contra;
        p.resultContravariantRank = f.resultContra;
        p.edgeCount = f.edges;
        p.minimumMomentOrder = f.minOrder;
        p.latexSource = LatexSource::All;
        forceIndependentForMixed(p);
        SilentReporter r;
        if (startnewsequence(p, last, AdditionalOptions(), r) == CommandStatus::Done)
            std::sscanf(r.statistics.c_str(), "%*u graphs, %*u zeros, %*u identical, %d written",
                        &invariants);
    }
};

// The %%BoundingBox of an EPS file.
QRectF epsBox(const QString& file) {
    // Each failure returns a default QRectF: the file does not open, the marker is absent, or
    // fewer than four values follow. The caller then fails on isValid. at + 15 skips the 15
    // characters of "%%BoundingBox: ". The rest of that line, within 60 characters, is split on
    // single spaces. "0 0 200 150" gives corners (0,0) and (200,150).
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const int at = static_cast<int>(text.indexOf(QStringLiteral("%%BoundingBox: ")));
    if (at < 0) return {};
    const QStringList v = text.mid(at + 15, 60).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    if (v.size() < 4) return {};
    return QRectF(QPointF(v[0].toDouble(), v[1].toDouble()), QPointF(v[2].toDouble(), v[3].toDouble()));
}

// An SVG text parses as XML and Qt SVG takes it; its view box, turned to y upward in a picture
// of height V, equals the EPS box within a point.
void checkSvg(const QByteArray& svg, const QRectF& eps, int verticalSize) {
    // Reading to the end is needed because QXmlStreamReader reports an error only once it has
    // reached the faulty part.
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    const QRectF v = renderer.viewBoxF();
    // x edges compare directly. y is flipped because SVG y grows downward and EPS y upward. With V
    // = 500 and a view box from y 100 to 300, the EPS box must run from 200 to 400.
    QVERIFY(qAbs(v.left() - eps.left()) <= 1.0);
    QVERIFY(qAbs(v.right() - eps.right()) <= 1.0);
    QVERIFY(qAbs((verticalSize - v.bottom()) - eps.top()) <= 1.0);
    QVERIFY(qAbs((verticalSize - v.top()) - eps.bottom()) <= 1.0);
}

// The search is checked through hidden rows: filtering leaves rowCount unchanged, so only rows
// that are not hidden are counted.
int visibleRows(const QTableWidget* t) {
    int n = 0;
    for (int row = 0; row < t->rowCount(); ++row) n += t->isRowHidden(row) ? 0 : 1;
    return n;
}

}  // namespace

// QtTest runs each private slot below as a separate test function.
class TestResultsViewer : public QObject {
    Q_OBJECT

  private slots:
    void opensOnEveryFamily();
    void svgPicturesShowTheEpsBox();
    void searchAndCopy();
    void damagedRecordIsShownWithItsMessage();
    void missingFileSaysSo();
    void tooLongPathSaysSoLikeTheCommands();
    void resultsButtonFollowsTheFilesOfTheSequence();
};

// For every family, the table has one row per written invariant and no message. The loop then
// selects each row in turn. It checks that column 0 holds the 1-based number and column 2 the
// entry's factor count. It also checks that a picture and subscripted formula HTML are shown.
void TestResultsViewer::opensOnEveryFamily() {
    for (const Family& f : kFamilies) {
        Generated g(f);
        QVERIFY2(g.invariants > 0, f.name);
        CResultsViewer viewer(g.p, g.last, AdditionalOptions{});
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.table()->rowCount(), g.invariants);
        QVERIFY2(viewer.messageLine()->isHidden(), qPrintable(viewer.messageLine()->text()));
        for (int row = 0; row < viewer.table()->rowCount(); ++row) {
            viewer.table()->selectRow(row);
            // Row n is checked against entries[n], so this relies on the table listing the entries
            // in the order the viewer read them.
            const ResultEntry& e = viewer.results().entries[static_cast<std::size_t>(row)];
            QVERIFY(!e.damaged);
            QCOMPARE(viewer.table()->item(row, 0)->data(Qt::DisplayRole).toInt(), row + 1);
            QCOMPARE(viewer.table()->item(row, 2)->data(Qt::DisplayRole).toInt(), e.inv.factors);
            const QString html = viewer.formulaView()->toHtml();
            QVERIFY2(html.contains(QStringLiteral("vertical-align:sub")), f.name);
            // One displayed equation per component.
            const int equations = static_cast<int>(latexequations(e, g.p).size());
            QCOMPARE(equations, e.components);
            QVERIFY2(viewer.pictureView()->hasPicture(), f.name);
            QVERIFY(viewer.copyLatexButton()->isEnabled());
        }
    }
}

// Three variants: border on; border off; border off with node descriptions. Each draws both EPS
// and SVG. drawgraphs gets copies of the parameters and template, so g stays unchanged for the
// viewer and for the next variant.
void TestResultsViewer::svgPicturesShowTheEpsBox() {
    struct Variant {
        int border, describe;
    };
    for (const Family& f : kFamilies) {
        Generated g(f);
        for (const Variant v : {Variant{1, 0}, Variant{0, 0}, Variant{0, 1}}) {
            AdditionalOptions o;
            o.includeBorder = v.border;
            o.describeNodes = v.describe;
            o.pictureFormats = PictureEps | PictureSvg;
            SilentReporter r;
            GenerationParameters p = g.p;
            std::string last = g.last;
            const CommandStatus drawn = drawgraphs(p, last, o, r);
            QVERIFY2(drawn == CommandStatus::Done, r.messages.empty() ? f.name : r.messages[0].c_str());
            CResultsViewer viewer(g.p, g.last, o);
            QCOMPARE(static_cast<int>(viewer.results().entries.size()), g.invariants);
            for (int n = 1; n <= g.invariants; ++n) {
                // The pictures are named graph_all followed by the 1-based invariant number, under
                // the template that drawgraphs left in p.
                const QString base =
                    QString::fromStdString(p.nameTemplate) + QStringLiteral("/graph_all%1").arg(n);
                const QRectF eps = epsBox(base + QStringLiteral(".eps"));
                QVERIFY(eps.isValid());
                QFile file(base + QStringLiteral(".svg"));
                QVERIFY(file.open(QIODevice::ReadOnly));
                checkSvg(file.readAll(), eps, o.verticalSize);
                // The viewer draws the same picture from the graph it read with the invariant.
                checkSvg(viewer.graphSvg(viewer.results().entries[static_cast<std::size_t>(n - 1)]), eps,
                         o.verticalSize);
            }
        }
    }
}

// Uses the scalar family, which must give at least three invariants. Typing "2" leaves only the
// second row visible, selects it and shows Φ2. Copy as LaTeX then puts the first equation of that
// entry on the clipboard.
void TestResultsViewer::searchAndCopy() {
    Generated g(kFamilies[0]);
    CResultsViewer viewer(g.p, g.last, AdditionalOptions{});
    const int rows = viewer.table()->rowCount();
    QVERIFY(rows >= 3);
    QTest::keyClicks(viewer.searchField(), QStringLiteral("2"));
    QCOMPARE(visibleRows(viewer.table()), 1);
    QCOMPARE(viewer.table()->currentRow(), 1);
    QVERIFY(viewer.formulaView()->toPlainText().contains(QStringLiteral("Φ2")));
    viewer.copyLatexButton()->click();
    const ResultEntry& second = viewer.results().entries[1];
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(latexequations(second, g.p)[0]));
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("\\Phi_{2}=")));

    // Copy as code: the selected invariant alone, as the export writes it; the JSON names its label,
    // and its terms are those of the record (fillers left out).
    QVERIFY(viewer.copyCodeButton()->isEnabled());
    // The menu holds three actions; index 2 is JSON and index 0 is Python. The JSON must list only
    // the selected invariant, with label 2. Its term count must equal shownTerms, and it must name
    // the viewer's invariant file.
    QCOMPARE(viewer.copyCodeButton()->menu()->actions().size(), 3);
    viewer.copyCodeButton()->menu()->actions().at(2)->trigger();  // JSON
    const QJsonDocument json = QJsonDocument::fromJson(QApplication::clipboard()->text().toUtf8());
    QVERIFY(json.isObject());
    const QJsonArray outputs = json.object().value(QStringLiteral("invariants")).toArray();
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(outputs[0].toObject().value(QStringLiteral("label")).toInt(), 2);
    QCOMPARE(outputs[0].toObject().value(QStringLiteral("terms")).toArray().size(), second.shownTerms);
    QCOMPARE(json.object().value(QStringLiteral("file")).toString(),
             QString::fromStdString(viewer.files().invariantFile));
    viewer.copyCodeButton()->menu()->actions().at(0)->trigger();  // Python
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("def invariants(m, mass=1.0")));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("I2")));

    // A moment: exactly the invariants that hold it.
    viewer.searchField()->setText(QStringLiteral("m_{20}"));
    // setText alone re-runs the filter. The expected count is the number of entries whose moments
    // hold "20", so "m_{20}" must match exactly those entries.
    int holding = 0;
    for (const ResultEntry& e : viewer.results().entries) holding += e.moments.count("20") ? 1 : 0;
    QVERIFY(holding > 0);
    QCOMPARE(visibleRows(viewer.table()), holding);
    // With no row matching, nothing is selected: both copy buttons turn off and both selected
    // texts are empty.
    viewer.searchField()->setText(QStringLiteral("m99"));
    QCOMPARE(visibleRows(viewer.table()), 0);
    QVERIFY(!viewer.copyLatexButton()->isEnabled());
    QVERIFY(!viewer.copyCodeButton()->isEnabled());
    QVERIFY(viewer.selectedLatex().isEmpty());
    QVERIFY(viewer.selectedCode(ExportFormat::Python).isEmpty());
    viewer.searchField()->clear();
    QCOMPARE(visibleRows(viewer.table()), rows);
}

// An invariant file and a graph file are written by hand, each with three records. The second
// invariant record has "x" where a number belongs. makefilenames gives the names for two edges,
// and the output folder must exist before write opens files in it.
void TestResultsViewer::damagedRecordIsShownWithItsMessage() {
    QTemporaryDir dir;
    GenerationParameters p;
    p.nameTemplate = dir.path().toStdString() + "/";
    p.edgeCount = 2;
    p.latexSource = LatexSource::All;
    std::string last;
    FileNames names;
    std::string scratch;
    QVERIFY(makefilenames(p.nameTemplate, scratch, p, p.edgeCount, names));
    QVERIFY(QDir().mkpath(QString::fromStdString(names.outputFolder)));
    // A failed QVERIFY here leaves only the lambda, but Qt still records the failure for the test.
    auto write = [](const std::string& path, const char* text) {
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(names.nameTemplate + ".txt",
          "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n"
          "\n2 2 2 \n1 4 0 0 4 \n-4 3 1 x 3 \n"
          "\n2 2 2 \n1 2 0 0 2 \n-1 1 1 1 1 \n");
    write(names.nameTemplate + "g.txt", "\n 1  1 \n 2  2 \n\n 1  1 \n 2  3 \n\n 1  2 \n 2  1 \n");
    CResultsViewer viewer(p, last, AdditionalOptions{});
    viewer.show();
    // The damaged record keeps its row, marked "damaged" with a tooltip naming its number. The
    // message line counts it as 1 of 3.
    QCOMPARE(viewer.table()->rowCount(), 3);
    QVERIFY(viewer.messageLine()->isVisibleTo(&viewer));
    QVERIFY(viewer.messageLine()->text().contains(QStringLiteral("1 of 3 records cannot be shown")));
    QCOMPARE(viewer.table()->item(1, 1)->text(), QStringLiteral("damaged"));
    QVERIFY(viewer.table()->item(1, 1)->toolTip().contains(QStringLiteral("The invariant n. 2")));
    // Selecting the damaged row shows a message, no picture and no LaTeX copy. Row 2 still shows
    // normally, so one bad record does not stop those after it.
    viewer.table()->selectRow(1);
    QVERIFY(viewer.formulaView()->toPlainText().contains(QStringLiteral("Invariant n. 2 cannot be shown.")));
    QVERIFY(!viewer.pictureView()->hasPicture());
    QVERIFY(!viewer.copyLatexButton()->isEnabled());
    viewer.table()->selectRow(2);
    QVERIFY(viewer.formulaView()->toPlainText().contains(QStringLiteral("Φ3 = m20m02 - m11")));
    QVERIFY(viewer.pictureView()->hasPicture());
}

// The temporary folder is empty, so the invariant file is missing. The viewer shows no rows, and
// both the message line and the formula view say why.
void TestResultsViewer::missingFileSaysSo() {
    QTemporaryDir dir;
    GenerationParameters p;
    p.nameTemplate = dir.path().toStdString() + "/";
    CResultsViewer viewer(p, std::string(), AdditionalOptions{});
    QCOMPARE(viewer.table()->rowCount(), 0);
    QVERIFY(viewer.messageLine()->text().contains(QStringLiteral("cannot be open")));
    QVERIFY(viewer.formulaView()->toPlainText().contains(QStringLiteral("The file cannot be read.")));
}

void TestResultsViewer::tooLongPathSaysSoLikeTheCommands() {
    GenerationParameters p;
    // A 300-character folder name makes the derived names too long. The viewer must show exactly
    // the text that longnametext gives.
    p.nameTemplate = "/tmp/" + std::string(300, 'x') + "/";
    CResultsViewer viewer(p, std::string(), AdditionalOptions{});
    QCOMPARE(viewer.table()->rowCount(), 0);
    // The commands' own words for a template whose names would be too long.
    QCOMPARE(viewer.messageLine()->text().toStdString(), longnametext(p.nameTemplate));
}

// The folder goes in field 1011 and "2" in field 1010, then 1017 is checked. No file exists yet,
// so Results turns off. QTRY_VERIFY polls until its condition holds or its timeout ends.
void TestResultsViewer::resultsButtonFollowsTheFilesOfTheSequence() {
    uitest::BoxRecorder boxes;
    QTemporaryDir dir;
    CKalviraDlg dlg;
    dlg.show();
    auto* results = dlg.controlAs<QPushButton>(1050);
    QVERIFY(results);
    QCOMPARE(results->text().remove(QLatin1Char('&')), QStringLiteral("Results"));
    dlg.controlAs<QLineEdit>(1011)->setText(dir.path() + QStringLiteral("/"));
    dlg.controlAs<QLineEdit>(1010)->setText(QStringLiteral("2"));
    dlg.controlAs<QAbstractButton>(1017)->setChecked(true);  // "with all"
    QTRY_VERIFY(!results->isEnabled());
    // The file appears (as if another program wrote it): the button follows within a second.
    const std::string t = dir.path().toStdString() + "/rotinv/rotinv2";
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/rotinv")));
    {
        QFile f(QString::fromStdString(t + ".txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\n2 2 2 \n1 2 0 0 2 \n-1 1 1 1 1 \n");
    }
    QTRY_VERIFY(results->isEnabled());
    // "with independent" names another file, which does not exist: the button stays on, and the
    // viewer shows the set there is.
    dlg.controlAs<QAbstractButton>(1019)->setChecked(true);
    // The wait is longer than the second within which the button follows the files, so a change to
    // off would show by now.
    QTest::qWait(1200);
    QVERIFY(results->isEnabled());
    results->click();
    // The viewer is a child of the window and opens the existing set t + ".txt", with its one
    // record, although "with independent" is chosen.
    auto* viewer = dlg.findChild<CResultsViewer*>();
    QVERIFY(viewer);
    QCOMPARE(viewer->table()->rowCount(), 1);
    QCOMPARE(QString::fromStdString(viewer->files().invariantFile), QString::fromStdString(t + ".txt"));
    viewer->close();
}

// QTEST_MAIN makes the QApplication and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestResultsViewer)
#include "tst_results_viewer.moc"
