#pragma once
// The About box: the program icon, the name and version, and OK.
#include <QDialog>

namespace kalvira {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kalvira
