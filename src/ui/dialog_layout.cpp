/*
 * Places a dialog's controls from rectangles in dialog units with one pixel-per-unit factor, and
 * converts field text to and from numbers. apply must run after every add: each call recomputes
 * the factor from the font and the size hints, then sets every geometry and the dialog's fixed
 * size. The parsers share trimmedField and numberBody, take only blanks and tabs as padding, and
 * leave value unchanged when they refuse.
 */
#include "ui/dialog_layout.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kalvira {

void DialogLayout::add(QWidget* widget, int x, int y, int width, int height) {
    items_.push_back({widget, QRect(x, y, width, height)});
}

void DialogLayout::apply(QWidget* dialog, int width, int height) {
    const QFontMetrics fm(dialog->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double averageWidth = fm.horizontalAdvance(letters) / 52.0;
    // An average width of 7 px and a line of 16 px give max(1.75, 2.0) = 2.0.
    factor_ = std::max(averageWidth / 4.0, fm.height() / 8.0);

    // Grow the factor until the text of every label, button, radio button and check box fits.
    for (const Item& item : items_) {
        QWidget* w = item.widget;
        int needWidth = 0;
        int needHeight = 0;
        // A label needs its whole size hint. A button needs its hint's width but only one text
        // line of height. A line edit needs a line plus 6 px of height and no width. Other widgets
        // never grow the factor.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QSize s = label->sizeHint();
            needWidth = s.width();
            needHeight = s.height();
        } else if (qobject_cast<QAbstractButton*>(w) != nullptr) {
            needWidth = w->sizeHint().width();
            needHeight = w->fontMetrics().height();
        } else if (qobject_cast<QLineEdit*>(w) != nullptr) {
            needHeight = w->fontMetrics().height() + 6;
        }
        // A label 130 px wide in a 60-unit rectangle raises a factor of 2.0 to about 2.17.
        // Rectangles of zero width or height are skipped.
        if (item.units.width() > 0) factor_ = std::max(factor_, needWidth / double(item.units.width()));
        if (item.units.height() > 0) factor_ = std::max(factor_, needHeight / double(item.units.height()));
    }

    auto px = [this](int units) { return static_cast<int>(std::lround(units * factor_)); };
    for (const Item& item : items_) {
        const QRect& u = item.units;
        // Edges are scaled, not sizes, so that touching controls stay touching.
        item.widget->setGeometry(px(u.left()), px(u.top()), px(u.left() + u.width()) - px(u.left()),
                                 px(u.top() + u.height()) - px(u.top()));
    }
    dialog->setFixedSize(px(width), px(height));
}

namespace {

std::string trimmedField(const QString& text) {
    std::string s = text.toStdString();
    std::size_t begin = 0;
    while (begin < s.size() && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    std::size_t end = s.size();
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

// The field without its blanks and without a leading '+', which the number readers below do not take.
bool numberBody(const QString& text, std::string& body) {
    body = trimmedField(text);
    // "+5" becomes "5", while "+-5" and "++5" are refused. A leading '-' stays, for from_chars to
    // read.
    if (!body.empty() && body[0] == '+') {
        body.erase(0, 1);
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) return false;
    }
    return !body.empty();
}

}  // namespace

bool parseIntegerField(const QString& text, int& value) {
    std::string s;
    if (!numberBody(text, s)) return false;
    int v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v, 10);
    // A value outside int gives result_out_of_range, and trailing characters leave ptr short of
    // last, so both are refused.
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

bool parseNumberField(const QString& text, double& value) {
    std::string s;
    if (!numberBody(text, s)) return false;
    double v = 0.0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars reads "inf" and "nan", so isfinite refuses them here.
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

QString formatIntegerField(int value) { return QString::number(value); }

QString formatNumberField(double value) {
    char buffer[64];
    // 1e20 gives "1e+20" and 0.1 gives "0.1"; the output does not depend on the locale.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer, static_cast<int>(ptr - buffer));
}

QString integerRequest(const IntegerRange& range) {
    // INT_MIN and INT_MAX mean no bound on that side, so a range of 1 to INT_MAX gives "enter an
    // integer of 1 or more."
    if (range.low == INT_MIN && range.high == INT_MAX) return QStringLiteral("enter an integer.");
    if (range.high == INT_MAX) return QStringLiteral("enter an integer of %1 or more.").arg(range.low);
    if (range.low == INT_MIN) return QStringLiteral("enter an integer of %1 or less.").arg(range.high);
    return QStringLiteral("enter an integer from %1 to %2.").arg(range.low).arg(range.high);
}

QString integerRefusal(const QString& field, const IntegerRange& range) {
    return field + QStringLiteral(": ") + integerRequest(range);
}

QString toleranceRefusal(const QString& field) {
    return field + QStringLiteral(": enter a number of 0 or more (0: computed).");
}

}  // namespace kalvira
