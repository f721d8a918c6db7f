/*
 * Builds the About box as a grid. The icon spans the first three rows of column 0. Column 1 holds
 * the version, the wrapping licence line and a rich-text link to the user guide, above a
 * right-aligned OK button that accepts the dialog. userGuidePath picks the guide from paths fixed
 * at build time.
 */
#include "ui/about_dlg.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "ui/program_icon.h"

#ifndef KALVIRA_USER_GUIDE
#define KALVIRA_USER_GUIDE "docs/user-guide.md"
#endif

namespace kalvira {

// The guide of the source tree the program was built from, or else the installed one.
QString userGuidePath() {
    const QString built = QString::fromUtf8(KALVIRA_USER_GUIDE);
#ifdef KALVIRA_INSTALLED_USER_GUIDE
    // The installed path wins only when it was given at build time and the source tree's copy is
    // absent. A relative path is judged against the working directory. Otherwise the built path is
    // returned even when it is missing.
    if (!QFileInfo::exists(built)) return QString::fromUtf8(KALVIRA_INSTALLED_USER_GUIDE);
#endif
    return built;
}

QString licenceText() {
    // The licence of the sources is the file LICENSE beside them (installed with the programs).
    return QStringLiteral(
        "Licence: MIT, Copyright (c) 2026 The Kalvira authors (the file LICENSE). "
        "The window uses Qt 6 under the GNU LGPL version 3.");
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Kalvira"));
    setWindowIcon(kalviraIcon());
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(kalviraIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Kalvira, Version 1.0"), this);
    text->setObjectName(QStringLiteral("version"));
    grid->addWidget(text, 0, 1);
    auto* licence = new QLabel(licenceText(), this);
    licence->setObjectName(QStringLiteral("licence"));
    licence->setWordWrap(true);
    grid->addWidget(licence, 1, 1);
    const QString guide = userGuidePath();
    // The href is the path as a fully encoded file URL, while the visible text is the HTML-escaped
    // path, so characters such as & or < show as typed.
    auto* link =
        new QLabel(QStringLiteral("User guide: <a href=\"%1\">%2</a>")
                       .arg(QUrl::fromLocalFile(guide).toString(QUrl::FullyEncoded), guide.toHtmlEscaped()),
                   this);
    link->setObjectName(QStringLiteral("userGuide"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);  // opened with the desktop's default application
    link->setWordWrap(true);
    grid->addWidget(link, 2, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("c1"));
    ok->setDefault(true);
    grid->addWidget(ok, 3, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Set to about 50 average characters, so the wrapping licence line is not squeezed into a
    // narrow column.
    licence->setMinimumWidth(licence->fontMetrics().averageCharWidth() * 50);
}

}  // namespace kalvira
