/*
 * Builds the results dialog and wires the main window's Results button. The constructor resolves
 * the result files from the parameters, reads them into list_, gathers damaged-record counts and
 * reader messages into a red line, fills a four-column table and selects the first row. The
 * table's current-cell signal drives showEntry, which writes the formula HTML and, through
 * graphSvg, rebuilds the entry's graph from its edge slots and lays it out as SVG for SvgView.
 * Each row stores its index into list_.entries under Qt::UserRole, and the display, copy and
 * search code all look entries up through that index. setToShow decides which set's file the
 * button enables and opens.
 */
#include "ui/results_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <type_traits>

#include "core/command_skeleton.h"
#include "core/silent_reporter.h"
#include "evaluation/invariant_values.h"
#include "output/graph_layout.h"
#include "output/screen_pictures.h"
#include "ui/dialog_layout.h"
#include "ui/kalvira_dlg.h"

namespace kalvira {

namespace {

// Escapes text for insertion into the formula view's HTML.
QString html(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// A table cell that sorts by number.
QTableWidgetItem* numberItem(int value) {
    auto* item = new QTableWidgetItem;
    // Storing an int rather than a string makes the cell compare numerically.
    item->setData(Qt::DisplayRole, value);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

SvgView::SvgView(QWidget* parent) : QWidget(parent), renderer_(std::make_unique<QSvgRenderer>()) {
    setMinimumSize(120, 120);
}

SvgView::~SvgView() = default;

bool SvgView::setSvg(const QByteArray& svg) {
    // An empty text is never given to the renderer and counts as a failed load.
    const bool ok = svg.isEmpty() ? false : renderer_->load(svg);
    // After a failure a fresh renderer backs the view, so an earlier picture does not stay on
    // screen.
    if (!ok) renderer_ = std::make_unique<QSvgRenderer>();
    update();
    return ok;
}

bool SvgView::hasPicture() const { return renderer_->isValid(); }

void SvgView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // With no valid picture only the white background is painted.
    if (!renderer_->isValid()) return;
    QSizeF size = renderer_->viewBoxF().size();
    if (size.isEmpty()) return;
    // Fits the view box into the widget less a 4-pixel margin on each side. For example, a 100×50
    // view box in a 208×208 widget scales to 200×100 and is drawn at (4, 54).
    size.scale(QSizeF(width() - 8, height() - 8), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, target);
}

CResultsViewer::CResultsViewer(const GenerationParameters& p, const std::string& lastSequenceName,
                               const AdditionalOptions& options, QWidget* parent)
    : QDialog(parent), params_(p), options_(options) {
    // The title names the set selected by p.latexSource, converted through its integer value.
    LatexSource source = LatexSource::Independent;
    choiceFromInt(toInt(p.latexSource), source);
    setWindowTitle(
        QStringLiteral("Kalvira results (%1 invariants)").arg(QString::fromUtf8(optionName(source).word)));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    auto* file = new QLabel(this);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messages_ = new QLabel(this);
    messages_->setWordWrap(true);
    messages_->setStyleSheet(QStringLiteral("color: #a00000"));
    messages_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search by label (3) or moment (m20)"));
    search_->setClearButtonEnabled(true);

    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("Weight"),
                                       QStringLiteral("Degree"), QStringLiteral("Terms")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);

    formula_ = new QTextBrowser(this);
    formula_->setOpenLinks(false);
    picture_ = new SvgView(this);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(formula_);
    right->addWidget(picture_);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 2);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(table_);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);

    copyLatex_ = new QPushButton(QStringLiteral("Copy as LaTeX"), this);
    copyCode_ = new QPushButton(QStringLiteral("Copy as code"), this);
    copyCode_->setToolTip(QStringLiteral(
        "Copies a program that computes the selected invariant from moments or from an array"));
    auto* codeMenu = new QMenu(copyCode_);
    // One menu action per export format, each calling copyAsCode with that format.
    for (const ExportFormat f : {ExportFormat::Python, ExportFormat::C, ExportFormat::Json})
        connect(codeMenu->addAction(QString::fromUtf8(optionName(f).label)), &QAction::triggered, this,
                [this, f] { copyAsCode(f); });
    copyCode_->setMenu(codeMenu);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyLatex_);
    buttons->addWidget(copyCode_);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(messages_);
    layout->addWidget(search_);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(900, 600);

    connect(search_, &QLineEdit::textChanged, this, &CResultsViewer::applySearch);
    connect(copyLatex_, &QPushButton::clicked, this, &CResultsViewer::copyAsLatex);
    connect(close, &QPushButton::clicked, this, &CResultsViewer::close);
    // Only the new row matters; the column and previous cell are ignored.
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showEntry(row); });

    QStringList lines;
    // When the files cannot be resolved, the long-name text becomes the message and nothing is
    // read, so the list stays empty.
    if (!resultfilesof(p, lastSequenceName, files_)) {
        lines << QString::fromStdString(longnametext(p.nameTemplate));
    } else {
        file->setText(QString::fromStdString(files_.invariantFile));
        list_ = readresults(p, files_);
    }
    int damaged = 0;
    for (const ResultEntry& e : list_.entries) damaged += e.damaged ? 1 : 0;
    // For example, with 2 damaged records out of 10 this reads "2 of 10 records cannot be shown".
    if (damaged > 0)
        lines << QStringLiteral(
                     "%1 of %2 records cannot be shown: they are damaged (select one for the reason). "
                     "The others are listed.")
                     .arg(damaged)
                     .arg(list_.entries.size());
    for (const std::string& m : list_.messages) lines << QString::fromStdString(m);
    messages_->setText(lines.join(QLatin1Char('\n')));
    // The red line is hidden when there is nothing to report.
    messages_->setVisible(!lines.isEmpty());
    fillTable();
    // Selecting a row emits currentCellChanged, which calls showEntry.
    if (table_->rowCount() > 0) table_->selectRow(0);
    // Covers an empty table, where no row can be selected and showEntry gets -1.
    showEntry(table_->currentRow());
}

CResultsViewer::~CResultsViewer() = default;

void CResultsViewer::fillTable() {
    // Row i holds entry i at first; the index is also stored under Qt::UserRole for lookups after
    // rows are hidden.
    table_->setRowCount(static_cast<int>(list_.entries.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ResultEntry& e = list_.entries[static_cast<std::size_t>(row)];
        QTableWidgetItem* label = numberItem(e.label);
        label->setData(Qt::UserRole, row);
        table_->setItem(row, 0, label);
        if (e.damaged) {
            auto* item = new QTableWidgetItem(QStringLiteral("damaged"));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setForeground(QColor(0xa0, 0, 0));
            item->setToolTip(QString::fromStdString(e.message));
            label->setToolTip(QString::fromStdString(e.message));
            table_->setItem(row, 1, item);
            // A damaged row has one red "damaged" cell spanning weight, degree and terms. Its
            // reason is shown as the tooltip of both that cell and the label.
            table_->setSpan(row, 1, 1, 3);
            continue;
        }
        table_->setItem(row, 1, numberItem(e.weight));
        table_->setItem(row, 2, numberItem(e.degree));
        table_->setItem(row, 3, numberItem(e.shownTerms));
    }
}

QByteArray CResultsViewer::graphSvg(const ResultEntry& e) const {
    // No picture for a damaged entry, one without a graph record, or one with no edges.
    if (e.damaged || !e.hasGraph || e.inv.edges <= 0) return {};
    const int width = edgeWidth(params_.transformation, params_.dimensionality);
    // The slots must number exactly width per edge; for example, width 3 with 4 edges needs 12
    // slots, and any other count gives no picture.
    if (e.inv.pg.size() != static_cast<std::size_t>(width) * e.inv.edges) return {};
    EdgeRows rows;
    // Regroups the edge-major slot list into one row per slot position: rows.node[s][edge] is
    // taken from pg[edge * width + s].
    rows.resize(e.inv.edges, width);
    for (int edge = 0; edge < e.inv.edges; ++edge)
        for (int s = 0; s < width; ++s) {
            const GraphSlot& slot = e.inv.pg[static_cast<std::size_t>(edge) * width + s];
            rows.node[s][static_cast<std::size_t>(edge)] = slot.node;
            rows.colour[s][static_cast<std::size_t>(edge)] = slot.colour;
        }
    int added = 0, centres = 0;
    // Three-slot edges are first split by splittriples, which sets centres for the layout; a
    // non-zero result gives no picture.
    if (width == 3 && splittriples(rows, added, centres) != 0) return {};
    // The layout's messages (a graph that cannot be laid out) are not shown: no picture then.
    SilentReporter reporter;
    PointList points;
    std::vector<Segment> segments;
    const DrawingOptions o = drawingOptions(options_);
    if (layoutgraph(reporter, e.label, rows, centres, nullptr, o, points, segments) != 0) return {};
    // For example, label 7 gives "graph", the picture suffix, then "7".
    const std::string title = "graph" + files_.pictureSuffix + std::to_string(e.label);
    return QByteArray::fromStdString(svgpicture(title, segments, points, o));
}

void CResultsViewer::showEntry(int row) {
    // A row of -1 or a row without a label cell shows a placeholder, and its wording depends on
    // whether the file was opened.
    QTableWidgetItem* item = row >= 0 ? table_->item(row, 0) : nullptr;
    if (!item) {
        formula_->setHtml(list_.opened ? QStringLiteral("<p>No invariant is selected.</p>")
                                       : QStringLiteral("<p>The file cannot be read.</p>"));
        picture_->setSvg({});
        copyLatex_->setEnabled(false);
        copyCode_->setEnabled(false);
        return;
    }
    // Looks the entry up through the stored index, not the row number.
    const ResultEntry& e = list_.entries[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    if (e.damaged) {
        formula_->setHtml(QStringLiteral("<p><b>Invariant n. %1 cannot be shown.</b></p><p>%2</p>")
                              .arg(e.label)
                              .arg(html(e.message)));
        picture_->setSvg({});
        copyLatex_->setEnabled(false);
        copyCode_->setEnabled(false);
        return;
    }
    QString text =
        QStringLiteral("<p style=\"color:#555\">n. %1: weight %2, degree %3, %4 terms%5</p>")
            .arg(e.label)
            .arg(e.weight)
            .arg(e.degree)
            .arg(e.shownTerms)
            .arg(e.components > 1 ? QStringLiteral(", %1 components").arg(e.components) : QString());
    for (const formats::Formula& f : resultformulas(e, params_))
        text += QStringLiteral("<p style=\"font-size:large\">") + QString::fromStdString(f.html()) +
                QStringLiteral("</p>");
    if (!e.hasGraph)
        text += QStringLiteral("<p style=\"color:#555\">No graph was read for this invariant.</p>");
    formula_->setHtml(text);
    // An empty SVG from graphSvg clears the picture.
    picture_->setSvg(graphSvg(e));
    copyLatex_->setEnabled(true);
    copyCode_->setEnabled(true);
}

const ResultEntry* CResultsViewer::selectedEntry() const {
    QTableWidgetItem* item = table_->currentRow() >= 0 ? table_->item(table_->currentRow(), 0) : nullptr;
    // A hidden current row counts as no selection, so nothing is copied for a row that the search
    // has filtered out.
    if (!item || table_->isRowHidden(table_->currentRow())) return nullptr;
    const ResultEntry& e = list_.entries[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    return e.damaged ? nullptr : &e;
}

QString CResultsViewer::selectedCode(ExportFormat format) const {
    const ResultEntry* e = selectedEntry();
    if (!e) return {};
    InvariantSet set;
    std::string text, error;
    // Wraps the entry into a set of one, keeping its own label; a failure here or in the export
    // gives an empty string.
    if (makeinvariantset({e->inv}, {e->label}, set, error) != 0) return {};
    set.file = files_.invariantFile;
    if (exportinvariants(set, format, text, error) != 0) return {};
    return QString::fromStdString(text);
}

void CResultsViewer::copyAsCode(ExportFormat format) {
    const QString code = selectedCode(format);
    // An empty result leaves the clipboard unchanged.
    if (!code.isEmpty()) QApplication::clipboard()->setText(code);
}

QString CResultsViewer::selectedLatex() const {
    const ResultEntry* selected = selectedEntry();
    if (!selected) return {};
    const ResultEntry& e = *selected;
    QStringList lines;
    for (const std::string& eq : latexequations(e, params_)) lines << QString::fromStdString(eq);
    return lines.join(QLatin1Char('\n'));
}

void CResultsViewer::applySearch(const QString& text) {
    const std::string search = text.toStdString();
    int firstShown = -1;
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Rows are matched through their stored entry index.
        const ResultEntry& e =
            list_.entries[static_cast<std::size_t>(table_->item(row, 0)->data(Qt::UserRole).toInt())];
        const bool shown = resultmatches(e, search);
        table_->setRowHidden(row, !shown);
        if (shown && firstShown < 0) firstShown = row;
    }
    const int current = table_->currentRow();
    // The selection moves only when there is none or the current row has just been hidden.
    if (current < 0 || table_->isRowHidden(current)) {
        if (firstShown >= 0) {
            // Selecting the first visible row calls showEntry through currentCellChanged.
            table_->selectRow(firstShown);
        } else {
            table_->setCurrentCell(-1, -1);
            // Set after clearing the current cell, so this message is the text left showing.
            formula_->setHtml(QStringLiteral("<p>No invariant matches the search.</p>"));
            picture_->setSvg({});
            copyLatex_->setEnabled(false);
            copyCode_->setEnabled(false);
        }
    }
}

void CResultsViewer::copyAsLatex() {
    const QString latex = selectedLatex();
    if (!latex.isEmpty()) QApplication::clipboard()->setText(latex);
}

namespace {

// The values with the set to show: the one chosen under "Create Latex" when its file exists,
// otherwise the most reduced one that exists; false when the sequence has no file to show.
bool setToShow(GenerationParameters& p, const std::string& lastSequenceName) {
    // The chosen set is tried first, then the others from most to least reduced. For example, with
    // All chosen but only the irreducible file present, Independent is missing and Irreducible is
    // returned.
    for (LatexSource source :
         {p.latexSource, LatexSource::Independent, LatexSource::Irreducible, LatexSource::All}) {
        GenerationParameters q = p;
        q.latexSource = source;
        ResultFiles files;
        // The error_code form keeps is_regular_file from throwing; an error counts as no file.
        std::error_code ec;
        if (resultfilesof(q, lastSequenceName, files) &&
            std::filesystem::is_regular_file(files.invariantFile, ec)) {
            // Only the source field changes in p.
            p = q;
            return true;
        }
    }
    return false;
}

}  // namespace

void attachResultsButton(CKalviraDlg* dlg) {
    auto* button = dlg->controlAs<QPushButton>(kResultsButton);
    if (!button) return;
    // Recomputed from the currently shown parameters on each call.
    auto update = [dlg, button] {
        GenerationParameters p = dlg->shownParameters();
        button->setEnabled(setToShow(p, dlg->lastSequenceName()));
    };
    QObject::connect(button, &QPushButton::clicked, dlg, [dlg] {
        GenerationParameters p = dlg->shownParameters();
        if (!setToShow(p, dlg->lastSequenceName())) return;
        // Parented to the dialog and deleted on close, so each click opens an independent viewer.
        auto* viewer = new CResultsViewer(p, dlg->lastSequenceName(), dlg->additionalOptions(), dlg);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
    });
    // The enabled state is rechecked after each command and every 1000 ms. The timer is owned by
    // the button.
    QObject::connect(dlg, &CKalviraDlg::commandFinished, button, update);
    auto* timer = new QTimer(button);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, button, update);
    timer->start();
    // Sets the initial state without waiting for the first tick.
    update();
}

}  // namespace kalvira
