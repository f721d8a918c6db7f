#pragma once
// The main window: a menu bar (File, Run, Help), every parameter of the commands, the six command
// buttons with Stop, the folder chooser, the additional options, Defaults, Help and Close, the
// progress and statistics lines with a progress bar, the links to the results, and the run log,
// which takes the space the window is given beyond what the parameters need. A command runs on a
// worker thread; the busy flag keeps a second one from starting while the window stays live. The
// values and the window's place are remembered between runs (QSettings of the application's
// organisation and name).
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_meter.h"
#include "ui/command_drivers.h"
#include "ui/command_files.h"
#include "ui/control_ids.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QSettings;
class QTimer;

namespace kalvira {

class CPrinOptionsDlg;
class QtReporter;

class CKalviraDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CKalviraDlg(QWidget* parent = nullptr);
    ~CKalviraDlg() override;

    // The control with a given number (kRotationRadio, kTemplateField, kStartButton, kStopButton,
    // ...); nullptr for an unknown number.
    QWidget* control(int id) const { return controls_.value(id, nullptr); }
    template <typename T>
    T* controlAs(int id) const {
        return qobject_cast<T*>(control(id));
    }

    const GenerationParameters& parameters() const { return params_; }
    // The values the controls show now, read without any message: an integer field that is refused
    // keeps the value of the last command.
    GenerationParameters shownParameters() const;
    const AdditionalOptions& additionalOptions() const { return options_; }
    const std::string& lastSequenceName() const { return lastSequenceName_; }
    bool isBusy() const { return busy_ != 0; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* userGuideAction() const { return userGuideAction_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // The menu bar's action of a command (Run menu) and Stop, Quit.
    QAction* commandAction(KalviraCommand command) const {
        return commandActions_[static_cast<int>(command)];
    }
    QAction* stopAction() const { return stopAction_; }
    QAction* quitAction() const { return quitAction_; }
    QPlainTextEdit* runLog() const { return runLog_; }
    // The options dialog while "Additional options" shows it.
    CPrinOptionsDlg* optionsDialog() const { return optionsDlg_; }

    // Replaces the driver of a command (an empty driver makes the command unavailable).
    void setDriver(KalviraCommand command, CommandDriver driver);
    // Replaces what "Create PDF" runs after "Create Latex" (the PDF of the document it wrote).
    void setPdfDriver(CommandDriver driver) { pdfDriver_ = std::move(driver); }

    // Exchange between the controls and the values. toValues checks every number field against the
    // command line's range; at the first that is refused it names the field in a message, gives it
    // the focus and returns false, and no value is taken.
    bool exchangeToValues();
    void exchangeToControls();

    // The initial values of every parameter, of the template and of the additional options.
    void restoreDefaults();
    // "Defaults": asks first (No is the default answer), then restores them.
    void askRestoreDefaults();
    // The remembered values: written at every command, when the options are taken and when the
    // window closes; read when the window opens.
    void saveSettings() const;

  signals:
    // A command's driver has returned and its results are shown (KalviraCommand, CommandStatus).
    void commandFinished(int command, int status);

  public slots:
    void runCommand(kalvira::KalviraCommand command);
    // "Stop": the same question and effect as the Pause key.
    void stopCommand();
    void browseDirectory();
    void openAdditionalOptions();
    void showAbout();
    // "Close", the close box and Quit. (Escape is Stop.)
    void reject() override;
    // Adds a line to the run log.
    void log(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void createMenus();
    void fitToScreen();
    void setToolTips();
    void setTabOrder();
    void loadSettings();
    void finishCommand(KalviraCommand command, CommandStatus status, const GenerationParameters& p,
                       const std::string& lastSequenceName);
    void setRunning(bool running);
    void updateOutputFolder();
    void updateProgressBar();
    void showResults(const GenerationParameters& p);
    bool confirmOverwrite(const GenerationParameters& p);
    QLineEdit* lineEdit(int id) const;
    // The values in the controls without any message; false when a field is refused (then `field`
    // is its number and `message` the refusal). With keepRefused, a refused integer field leaves its
    // value in p as it was and the reading goes on.
    bool readControls(GenerationParameters& p, int& field, QString& message, bool keepRefused = false) const;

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
    QAction* userGuideAction_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::array<QAction*, kKalviraCommandCount> commandActions_{};
    QAction* stopAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QPlainTextEdit* runLog_ = nullptr;
    CommandDriver pdfDriver_;

    // The running command: its clock, how far it has come, the changed files.
    QTimer* progressTimer_ = nullptr;
    QElapsedTimer runClock_;
    ProgressMeter meter_;
    FolderSnapshot snapshot_;
    std::string resultFolder_, resultDocument_, resultPictures_;

    std::atomic<bool> pauseLatch_{false};
    std::unique_ptr<QtReporter> reporter_;
    std::thread worker_;
};

// The initial template: the current directory cut after its last "/" (one "/" appended when it has
// none), for example "/home/ana/run" gives "/home/ana/".
std::string initialTemplate(const std::string& currentDirectory);

}  // namespace kalvira
