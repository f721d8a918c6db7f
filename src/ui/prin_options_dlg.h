#pragma once
// The additional-options dialog: the LaTeX page, the dependence test and the graph drawings. It edits a
// copy of the record; the caller takes values() only when the dialog ends with OK.
#include <QDialog>
#include <QHash>

#include "core/additional_options.h"
#include "ui/control_ids.h"

class QAction;
class QButtonGroup;

namespace kalvira {

class CPrinOptionsDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CPrinOptionsDlg(const AdditionalOptions& options, QWidget* parent = nullptr);

    // The control with a given number (kCharactersInLineField, kDerivativesReadRadio, ...).
    QWidget* control(int id) const { return controls_.value(id, nullptr); }
    template <typename T>
    T* controlAs(int id) const {
        return qobject_cast<T*>(control(id));
    }
    const AdditionalOptions& values() const { return values_; }
    QAction* aboutAction() const { return aboutAction_; }

    // Reads every control into the values; at a text that is not a number, or a number outside the
    // command line's range, it names the field and what to type ("Horizontal size: enter an integer
    // from 1 to 100000."), puts the focus there and returns false.
    bool exchangeToValues();

  public slots:
    // OK: ends the dialog only when every field holds a number.
    void accept() override;

  private:
    void createControls();
    void exchangeToControls();

    AdditionalOptions values_;
    QHash<int, QWidget*> controls_;
    QButtonGroup* derivativesGroup_ = nullptr;
    QAction* aboutAction_ = nullptr;
};

}  // namespace kalvira
