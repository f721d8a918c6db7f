#pragma once
// The About box: the program icon, the name and version, the licence, a link to the user guide,
// and OK.
#include <QDialog>
#include <QString>

namespace kalvira {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The user guide of this build (docs/user-guide.md of the sources it was built from).
QString userGuidePath();
// The licence line of the About box.
QString licenceText();

}  // namespace kalvira
