#pragma once
// The results viewer: the invariants of the file chosen by "Create Latex" (all, irreducible or
// independent) in a list with label, weight, degree and number of terms; the selected one's
// formula with sub- and superscripts and its graph picture (the SVG of "Draw graphs", drawn from the
// graph record read with the invariant); a search by label or moment; "Copy as LaTeX" and "Copy as
// code" (a Python, C or JSON program of the selected invariant, as `kalvira export` writes them).
// The files are read with the eliminations' reader; a damaged record is listed with its message
// and the others are shown.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "evaluation/export.h"
#include "output/results.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSvgRenderer;
class QTableWidget;
class QTextBrowser;

namespace kalvira {

class CKalviraDlg;

// Shows an SVG picture scaled to its widget, keeping its proportions.
class SvgView : public QWidget {
    Q_OBJECT
  public:
    explicit SvgView(QWidget* parent = nullptr);
    ~SvgView() override;
    // Loads an SVG text; an empty text shows nothing. False when the text is not a valid picture.
    bool setSvg(const QByteArray& svg);
    bool hasPicture() const;
    QSize sizeHint() const override { return {260, 260}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<QSvgRenderer> renderer_;
};

class CResultsViewer : public QDialog {
    Q_OBJECT

  public:
    // Reads the files that the values point to (p.latexSource chooses the set). The drawing options
    // are those of the pictures.
    CResultsViewer(const GenerationParameters& p, const std::string& lastSequenceName,
                   const AdditionalOptions& options, QWidget* parent = nullptr);
    ~CResultsViewer() override;

    const ResultList& results() const { return list_; }
    const ResultFiles& files() const { return files_; }
    QTableWidget* table() const { return table_; }
    QLineEdit* searchField() const { return search_; }
    QTextBrowser* formulaView() const { return formula_; }
    SvgView* pictureView() const { return picture_; }
    QLabel* messageLine() const { return messages_; }
    QPushButton* copyLatexButton() const { return copyLatex_; }
    QPushButton* copyCodeButton() const { return copyCode_; }

    // The LaTeX of the selected invariant (its equations, one per line); empty when none or damaged.
    QString selectedLatex() const;
    // The SVG of an entry's graph as "Draw graphs" draws it with the viewer's options; empty when
    // the entry has no graph.
    QByteArray graphSvg(const ResultEntry& e) const;
    // The selected invariant as `kalvira export` writes a set of one; empty when none or damaged.
    QString selectedCode(ExportFormat format) const;

  public slots:
    void applySearch(const QString& text);
    void copyAsLatex();
    void copyAsCode(ExportFormat format);

  private:
    void fillTable();
    void showEntry(int row);
    const ResultEntry* selectedEntry() const;  // null when none is shown or it is damaged

    GenerationParameters params_;
    AdditionalOptions options_;
    ResultFiles files_;
    ResultList list_;
    QTableWidget* table_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTextBrowser* formula_ = nullptr;
    SvgView* picture_ = nullptr;
    QLabel* messages_ = nullptr;
    QPushButton* copyLatex_ = nullptr;
    QPushButton* copyCode_ = nullptr;
};

// The "Results" button (control 1050) of the main window: enabled while the sequence has any
// invariant file to show (checked every second and after each command); opens the viewer on the
// set chosen under "Create Latex" when it exists, otherwise on the most reduced one there is.
void attachResultsButton(CKalviraDlg* dlg);

}  // namespace kalvira
