#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialog_layout.h"
#include "ui/program_icon.h"

namespace kalvira {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Kalvira"));
    setWindowIcon(kalviraIcon());
    DialogLayout layout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kalviraIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout.add(icon, 14, 14, 21, 20);
    auto* text = new QLabel(QStringLiteral("Kalvira, Version 1.0"), this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout.add(text, 42, 14, 114, 8);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("c1"));
    ok->setDefault(true);
    layout.add(ok, 113, 41, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout.apply(this, 170, 62);
}

}  // namespace kalvira
