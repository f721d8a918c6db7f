#pragma once
// Helpers of the window's tests: a recorder that answers the message boxes and the folder chooser
// without real modal loops, a command driver that the test controls, and file helpers.
#include <QString>

class QWidget;
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/command_drivers.h"
#include "ui/message_box.h"

namespace kalvira::uitest {

struct BoxRecord {
    QString caption, text;
    MessageIcon icon;
    MessageButtons buttons;
};

// Installs itself as the box hook (and the folder chooser hook) for its lifetime; records every box
// and answers it with `answer` (by default OK, or No for a Yes/No question).
class BoxRecorder {
  public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<BoxRecord> boxes;
    std::function<MessageAnswer(const BoxRecord&)> answer;
    // The folder the chooser returns (empty: nothing chosen) and the titles it was opened with.
    QString folder;
    std::vector<QString> folderTitles;

    // The boxes with a given caption.
    std::vector<BoxRecord> withCaption(const QString& caption) const;
};

// A driver under the test's control: it records what it was given, then polls ("Stop operation ?")
// once per millisecond until released (Done) or stopped (Cancelled, progress "Cancelled").
class GateDriver {
  public:
    CommandDriver driver();
    void release();

    std::atomic<int> calls{0};
    std::atomic<int> polls{0};
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> gateOpen{false};
    // What the last call received and what it gives back.
    GenerationParameters seen;
    AdditionalOptions seenOptions;
    std::string seenLastSequenceName;
    std::function<void(GenerationParameters&, std::string&)> onDone;
    std::mutex mutex;
};

// Stands in for the desktop's opener and for other programs looked up on PATH: a folder put first
// on PATH (or alone on it, so that the real programs are not found) with small shell scripts. The
// previous PATH comes back when it goes away.
class FakePrograms {
  public:
    // alone: PATH holds only this folder, so that no real program of a name is found (the scripts
    // name their shell by its full path).
    explicit FakePrograms(bool alone = false);
    ~FakePrograms();
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;
    // A program that appends its arguments as one line to `name`.log and exits with `exitCode`.
    void add(const std::string& name, int exitCode = 0);
    // The lines the program wrote (its calls).
    std::vector<std::string> calls(const std::string& name) const;
    std::string folder() const { return folder_; }

  private:
    std::string folder_;
    std::string oldPath_;
};

// The zombie children of this process (ended but not waited for).
int zombieChildren();

// Points QSettings (the window's remembered values) at a temporary folder and organisation for
// the rest of the test program, so that tests never read or write the user's settings. Call it in
// initTestCase(), before any window is made.
void isolateSettings();
// Forgets every remembered value (call it in init(), so that each test starts from the defaults).
void clearSettings();

// The layout check of a dialog: every control inside the window, no two controls overlapping (group
// boxes are frames around others), every text fitting its control. Fails the current test otherwise.
void checkNothingClippedOrOverlapping(QWidget* dialog);

// Every regular file below `folder`, by path relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& folder);
std::string readBytes(const std::string& path);

}  // namespace kalvira::uitest
