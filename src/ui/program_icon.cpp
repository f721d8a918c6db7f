/*
 * Draws the program icon in code at 16, 32 and 48 pixels and puts the three pixmaps in one QIcon,
 * so no image file is needed. Every size is painted from the same 32-unit drawing, scaled.
 */
#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace kalvira {

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 32 lets the drawing use 32-unit coordinates: at 16 pixels one unit is half
    // a pixel.
    painter.scale(size / 32.0, size / 32.0);
    painter.setBrush(QColor(255, 255, 240));
    painter.setPen(QPen(QColor(60, 60, 60), 1.0));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    const QPointF a(8, 24), b(24, 24), c(16, 8);
    painter.setPen(QPen(QColor(0, 0, 0), 2.2));
    painter.drawLine(a, b);
    painter.setPen(QPen(QColor(255, 0, 255), 2.2));
    painter.drawLine(b, c);
    painter.setPen(QPen(QColor(0, 170, 0), 2.2));
    painter.drawLine(c, a);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 120));
    for (const QPointF& p : {a, b, c}) painter.drawEllipse(p, 3.2, 3.2);
    return pixmap;
}

}  // namespace

QIcon kalviraIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace kalvira
