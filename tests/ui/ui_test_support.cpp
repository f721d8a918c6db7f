/*
 * Supplies the helpers the window tests share. BoxRecorder installs hooks that record every
 * message box and folder-chooser call and answer them without a modal loop. GateDriver hands out a
 * command driver that copies its inputs and polls for cancel until the test opens its gate.
 * FakePrograms puts a temporary folder of shell scripts on PATH and restores the old PATH when
 * destroyed. The free functions isolate and clear QSettings, count zombie children through /proc,
 * check a dialog's layout and read files back.
 */
#include "ui/ui_test_support.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kalvira::uitest {

BoxRecorder::BoxRecorder() {
    // The lambda captures this, so the recorder must outlive every box shown while the hook is
    // installed. Unless the test sets answer, a Yes/No question gets No and any other box gets Ok,
    // so questions are declined by default.
    setMessageBoxHook([this](QWidget*, const QString& caption, const QString& text, MessageIcon icon,
                             MessageButtons buttons) {
        BoxRecord record{caption, text, icon, buttons};
        boxes.push_back(record);
        if (answer) return answer(record);
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    });
    // folder is read at call time, so a test may set it after construction, and each call appends
    // its title.
    setFolderChooserHook([this](QWidget*, const QString& title) {
        folderTitles.push_back(title);
        return folder;
    });
}

// Replaces both hooks with empty functions so that neither keeps calling into this destroyed
// recorder.
BoxRecorder::~BoxRecorder() {
    setMessageBoxHook({});
    setFolderChooserHook({});
}

std::vector<BoxRecord> BoxRecorder::withCaption(const QString& caption) const {
    std::vector<BoxRecord> out;
    for (const BoxRecord& b : boxes)
        if (b.caption == caption) out.push_back(b);
    return out;
}

// The returned driver copies its inputs under mutex, while counters and flags are atomics the test
// reads without the lock. It polls once per step with a 1 ms sleep until release() sets gateOpen
// or pollCancel answers true.
CommandDriver GateDriver::driver() {
    return
        [this](GenerationParameters& p, std::string& last, const AdditionalOptions& o, ProgressReporter& r) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen = p;
                seenOptions = o;
                seenLastSequenceName = last;
            }
            ++calls;
            started = true;
            r.setStatistics();
            CommandStatus status = CommandStatus::Done;
            // If gateOpen is already true when the driver runs, the loop body never executes,
            // polls stays 0 and the status is Done.
            for (int step = 0; !gateOpen; ++step) {
                r.setProgress("step " + std::to_string(step));
                ++polls;
                if (r.pollCancel("Stop operation ?")) {
                    r.setProgress("Cancelled");
                    status = CommandStatus::Cancelled;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (status == CommandStatus::Done) {
                // onDone runs only on Done and gets the caller's own p and last, so it can change
                // what the command hands back.
                if (onDone) onDone(p, last);
                r.setProgress("Done");
                r.setStatistics("finished");
            }
            // returned is set after the final progress and statistics calls, so a test that waits
            // on it sees them all.
            returned = true;
            return status;
        };
}

void GateDriver::release() { gateOpen = true; }

void isolateSettings() {
    // Static, so there is one folder for the whole test program, and the paths set below stay
    // valid until it exits.
    static QTemporaryDir folder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KalviraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("KalviraTests"));
    QVERIFY(folder.isValid());
    QVERIFY(QSettings().fileName().startsWith(folder.path()));
}

FakePrograms::FakePrograms(bool alone) {
    static int counter = 0;
    // pid plus a per-process counter gives each instance its own folder, e.g. "-1234-1" and then
    // "-1234-2".
    folder_ = QDir::tempPath().toStdString() + "/kalvira-fake-programs-" + std::to_string(::getpid()) + "-" +
              std::to_string(++counter);
    // Clears a folder that an earlier process with the same pid may have left behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // With alone, PATH is only the folder; otherwise the folder comes first, so its scripts shadow
    // real programs of the same name.
    const std::string newPath = alone ? folder_ : folder_ + ":" + oldPath_;
    ::setenv("PATH", newPath.c_str(), 1);
}

FakePrograms::~FakePrograms() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
}

void FakePrograms::add(const std::string& name, int exitCode) {
    const std::string file = folder_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\necho \"$*\" >> '" << file << ".log'\nexit " << exitCode << "\n";
    // owner_all gives the owner read, write and execute, which the shell needs to run the file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::vector<std::string> FakePrograms::calls(const std::string& name) const {
    std::vector<std::string> lines;
    // A program that was never run has no log, so the loop reads nothing and the result is empty.
    std::ifstream in(folder_ + "/" + name + ".log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int zombieChildren() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // pid (comm) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        // Counts only entries in state Z whose parent pid is this process; /proc entries without a
        // readable stat line are skipped above.
        if (state == "Z" && ppid == self) ++count;
    }
    return count;
}

void clearSettings() {
    QSettings s;
    s.clear();
    s.sync();
}

void checkNothingClippedOrOverlapping(QWidget* dialog) {
    // Activating the layout places the children before their geometry is read.
    if (dialog->layout() != nullptr) dialog->layout()->activate();
    // The main window holds its controls in a form that scrolls when the window is small.
    if (auto* form = dialog->findChild<QWidget*>(QStringLiteral("form"))) {
        form->adjustSize();
        dialog = form;
        if (dialog->layout() != nullptr) dialog->layout()->activate();
    }
    QList<QWidget*> controls;
    // Only visible direct children are checked, so controls nested inside group boxes are not
    // compared.
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden() &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)))
            controls.push_back(w);
    // More than ten controls guards against checking the wrong or an empty widget.
    QVERIFY(controls.size() > 10);
    auto name = [](QWidget* w) {
        return w->objectName().isEmpty() ? w->property("text").toString() : w->objectName();
    };
    // Child geometry is in the parent's coordinates, so the client rectangle starts at (0, 0).
    const QRect client(QPoint(0, 0), dialog->size());
    for (QWidget* w : controls) {
        QVERIFY2(client.contains(w->geometry()), qPrintable("outside the window: " + name(w)));
        auto* label = qobject_cast<QLabel*>(w);
        // The one-pixel allowance absorbs rounding in heightForWidth.
        if (label != nullptr && label->wordWrap()) {
            // A wrapping label needs the height of its lines at its width.
            QVERIFY2(label->heightForWidth(w->width()) <= w->height() + 1,
                     qPrintable("wrapped text clipped: " + name(w)));
        } else if (qobject_cast<QLineEdit*>(w) == nullptr && !w->property("mayElide").toBool()) {
            // A size hint wider than the control means its text is cut; line edits and widgets
            // with mayElide set skip both checks.
            QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable("text clipped: " + name(w)));
            QVERIFY2(w->fontMetrics().height() <= w->height(),
                     qPrintable("text clipped vertically: " + name(w)));
        }
        // Each pair is tested twice, once from each side, so one overlap reports two failures.
        for (QWidget* other : controls)
            if (other != w)
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable("overlap: " + name(w) + " / " + name(other)));
    }
}

std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> out;
    // The iterator throws if folder does not exist; keys are relative, e.g. "sub/a.txt" for
    // folder/sub/a.txt.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            out[std::filesystem::relative(entry.path(), folder).string()] = readBytes(entry.path().string());
    return out;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Copies the whole stream in binary; a file that cannot be opened yields an empty string.
    out << in.rdbuf();
    return out.str();
}

}  // namespace kalvira::uitest
