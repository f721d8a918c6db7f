#pragma once
// Placement of controls given in dialog units, and the text <-> number exchange of the dialogs'
// fields.
#include <QRect>
#include <QString>
#include <vector>

#include "core/field_ranges.h"

class QWidget;

namespace kalvira {

// Collects the controls of one dialog with their rectangles in dialog units and places them with one
// scale factor (pixels per dialog unit) for both axes. The factor starts from the font like the
// platform's dialog units (a quarter of the average character width, an eighth of the line height)
// and grows until every control's text fits its rectangle, so relative placement is kept exactly and
// nothing is clipped whatever the font.
class DialogLayout {
  public:
    void add(QWidget* widget, int x, int y, int width, int height);
    // Places every control and fixes the dialog's size (width x height dialog units).
    void apply(QWidget* dialog, int width, int height);
    double factor() const { return factor_; }

  private:
    struct Item {
        QWidget* widget;
        QRect units;
    };
    std::vector<Item> items_;
    double factor_ = 1.0;
};

// The dialog framework's integer field: optional blanks or tabs, an optional sign, decimal digits,
// optional blanks or tabs. Values outside int are refused.
bool parseIntegerField(const QString& text, int& value);
// A number field: optional blanks or tabs, a decimal or exponent number as "%lf" reads it, optional
// blanks or tabs. Infinite or not-a-number values are refused.
bool parseNumberField(const QString& text, double& value);
// Integers in decimal, doubles with up to 15 significant digits (like "%.15g"), independent of the
// user's locale.
QString formatIntegerField(int value);
QString formatNumberField(double value);

// What to type, for a refusal: "enter an integer from 0 to 64.", "enter an integer of 0 or more.",
// "enter an integer.".
QString integerRequest(const IntegerRange& range);
// The refusal message of a field: its name, then what to type, for example "The number of edges:
// enter an integer from 0 to 64.".
QString integerRefusal(const QString& field, const IntegerRange& range);
// The refusal of a tolerance: a finite number of 0 or more.
QString toleranceRefusal(const QString& field);

}  // namespace kalvira
