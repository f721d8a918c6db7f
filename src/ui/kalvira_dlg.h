#pragma once
// The main window: every parameter of the commands, the six command buttons, the folder chooser,
// the additional options and Close, and the progress and statistics lines. A command runs on a worker
// thread; the busy flag keeps a second one from starting while the window stays live.
#include <QDialog>
#include <QHash>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "ui/command_drivers.h"

class QAction;
class QButtonGroup;
class QLineEdit;

namespace kalvira {

class CPrinOptionsDlg;
class QtReporter;

class CKalviraDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CKalviraDlg(QWidget* parent = nullptr);
    ~CKalviraDlg() override;

    // The control with a given number (1002 "Rotation", 1011 the template field, 1 "Start new
    // sequence", ...); nullptr for an unknown number.
    QWidget* control(int id) const { return controls_.value(id, nullptr); }
    template <typename T>
    T* controlAs(int id) const {
        return qobject_cast<T*>(control(id));
    }

    const GenerationParameters& parameters() const { return params_; }
    const AdditionalOptions& additionalOptions() const { return options_; }
    const std::string& lastSequenceName() const { return lastSequenceName_; }
    bool isBusy() const { return busy_ != 0; }
    QAction* aboutAction() const { return aboutAction_; }
    // The options dialog while "Additional options" shows it.
    CPrinOptionsDlg* optionsDialog() const { return optionsDlg_; }

    // Replaces the driver of a command (an empty driver makes the command unavailable).
    void setDriver(KalviraCommand command, CommandDriver driver);

    // Exchange between the controls and the values. toValues stops at the first integer field that does
    // not hold an integer ("Enter an integer."), so that field and the later ones keep their values;
    // it returns false then.
    bool exchangeToValues();
    void exchangeToControls();

  signals:
    // A command's driver has returned and its results are shown (KalviraCommand, CommandStatus).
    void commandFinished(int command, int status);

  public slots:
    void runCommand(kalvira::KalviraCommand command);
    void browseDirectory();
    void openAdditionalOptions();
    void showAbout();
    // "Close", the close box and Escape.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void finishCommand(KalviraCommand command, CommandStatus status, const GenerationParameters& p,
                       const std::string& lastSequenceName);
    QLineEdit* lineEdit(int id) const;

    GenerationParameters params_;
    AdditionalOptions options_;
    std::string lastSequenceName_;
    int busy_ = 0;
    bool closeAfterCommand_ = false;
    CPrinOptionsDlg* optionsDlg_ = nullptr;
    std::array<CommandDriver, kKalviraCommandCount> drivers_;

    QHash<int, QWidget*> controls_;
    QButtonGroup* transformationGroup_ = nullptr;
    QButtonGroup* dimensionalityGroup_ = nullptr;
    QButtonGroup* independentGroup_ = nullptr;
    QButtonGroup* lowerRanksGroup_ = nullptr;
    QButtonGroup* homogeneityGroup_ = nullptr;
    QButtonGroup* nonCompleteGroup_ = nullptr;
    QButtonGroup* dependentGroup_ = nullptr;
    QButtonGroup* latexGroup_ = nullptr;
    QAction* aboutAction_ = nullptr;

    std::atomic<bool> pauseLatch_{false};
    std::unique_ptr<QtReporter> reporter_;
    std::thread worker_;
};

// The initial template: the current directory cut after its last "/" (one "/" appended when it has
// none), for example "/home/ana/run" gives "/home/ana/".
std::string initialTemplate(const std::string& currentDirectory);

}  // namespace kalvira
