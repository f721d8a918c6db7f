/*
 * Opens a path with xdg-open in a child process owned by the application, and reports failures in
 * a warning box through refuse. The process object deletes itself once it finishes or fails to
 * start. The window is held through a QPointer, so a box shown after the window has gone gets a
 * null owner instead of a dangling one.
 */
#include "ui/desktop_open.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "ui/message_box.h"

namespace kalvira {

namespace {

void refuse(QWidget* owner, const QString& what, const QString& path, const QString& cause) {
    // Gives, for example, "The folder '<path>' cannot be opened: <cause>".
    showMessageBox(owner, QStringLiteral("Kalvira"),
                   QStringLiteral("%1 '%2' cannot be opened: %3").arg(what, path, cause),
                   MessageIcon::Warning, MessageButtons::Ok);
}

}  // namespace

void openWithDesktop(QWidget* owner, const QString& path, const QString& what) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        refuse(owner, what, path,
               QStringLiteral("no desktop program to open it was found (xdg-open is not installed)."));
        return;
    }
    // The process object lives until the opener has ended and been reaped; it belongs to the
    // application, so that closing the window does not end a program that is still starting.
    auto* process = new QProcess(qApp);
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const QPointer<QWidget> box(owner);
    QObject::connect(process, &QProcess::finished, process,
                     [process, box, what, path](int code, QProcess::ExitStatus status) {
                         // A crash or a non-zero exit is reported with xdg-open's standard error,
                         // which can still be read because only input and output go to the null
                         // device. Code 3 with nothing on standard error ends the message with
                         // "code 3)."
                         if (status != QProcess::NormalExit || code != 0) {
                             const QString reason =
                                 QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                             refuse(box, what, path,
                                    QStringLiteral("the desktop has no program for it (xdg-open ended with "
                                                   "code %1%2).")
                                        .arg(code)
                                        .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
                         }
                         process->deleteLater();
                     });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, box, what, path](QProcess::ProcessError e) {
            // Other errors are left to the finished handler. A process that fails to start emits
            // no finished signal, so it is deleted here too.
            if (e != QProcess::FailedToStart) return;
            refuse(box, what, path,
                   QStringLiteral("xdg-open could not be started (%1).").arg(process->errorString()));
            process->deleteLater();
        });
    process->start();
}

}  // namespace kalvira
