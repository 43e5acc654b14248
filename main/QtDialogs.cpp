#include "main/QtDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "windows/Keyboard.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>
#endif

QString ToQtFilter(const QString& filter) {
    if (!filter.contains(QLatin1Char('|'))) return filter;  // already Qt's "CSV files (*.csv)"
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

QWidget* QtDialogs::owner() const {
    return onTop_ && onTop_->isVisible() ? onTop_.data() : parent_;
}

namespace {

// Owned by the on-top window, a dialog is stacked above it; the hint keeps it there where a
// window manager puts on-top windows in a layer of their own. Once shown, the keyboard goes to
// the dialog, not to the window under it.
void KeepAbove(QDialog& dialog) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
}

QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request, bool save) {
    auto* dialog =
        new QFileDialog(parent, request.title, request.directory, ToQtFilter(request.filter));
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !request.confirmOverwrite) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
    return dialog;
}

QString ChosenFile(int result, const QFileDialog& dialog) {
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QMessageBox* MakeMessageBox(QWidget* parent, const QString& text) {
    return new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Kravix Tool"), text,
                           QMessageBox::Ok, parent);
}

}  // namespace

int QtDialogs::execModal(QDialog& dialog) {
    if (dialog.parentWidget() == onTop_.data() && onTop_) KeepAbove(dialog);
    if (absentUser_) return QDialog::Rejected;
    open_.emplace_back(&dialog);
    const int answer = ExecReturningKeyboard(dialog);
    std::erase(open_, QPointer<QDialog>(&dialog));
    return answer;
}

void QtDialogs::openWindowModal(QDialog* dialog, const std::function<void(int)>& done) {
    if (dialog->parentWidget() && dialog->parentWidget() == onTop_.data()) KeepAbove(*dialog);
    if (absentUser_) {
        const std::unique_ptr<QDialog> unshown(dialog);
        done(QDialog::Rejected);
        return;
    }
    open_.emplace_back(dialog);
    // The window the keyboard was in gets it back, as after a modal box.
    QPointer<QWidget> before = QApplication::activeWindow();
    if (!before && dialog->parentWidget()) before = dialog->parentWidget()->window();
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, done, before](int result) {
        std::erase(open_, QPointer<QDialog>(dialog));
        dialog->deleteLater();
        done(result);
        if (before)
            QTimer::singleShot(0, before, [before] {
                if (before && before->isVisible() && !QApplication::activeModalWidget())
                    before->activateWindow();
            });
    });
    dialog->open();
}

void QtDialogs::answerForAbsentUser() {
    absentUser_ = true;
    // Answering a dialog may close it and run what waited for it: the list changes meanwhile.
    const std::vector<QPointer<QDialog>> open = open_;
    for (const QPointer<QDialog>& dialog : open) {
        if (!dialog) continue;
        auto* box = qobject_cast<QMessageBox*>(dialog.data());
        if (box && box->defaultButton())
            box->defaultButton()->click();
        else if (box && !box->buttons().isEmpty())
            box->buttons().constFirst()->click();
        else
            dialog->reject();
    }
}

void QtDialogs::showMessage(const QString& text) {
    const std::unique_ptr<QMessageBox> box(MakeMessageBox(owner(), text));
    execModal(*box);
}

void QtDialogs::tell(const QString& text) {
    tellOver(owner(), text);
}

void QtDialogs::tellOver(QWidget* window, const QString& text) {
    openWindowModal(MakeMessageBox(window, text), [](int) {});
}

void QtDialogs::askYesNoOver(QWidget* window, const QString& question,
                             const std::function<void(bool)>& answered) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kravix Tool"), question,
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setDefaultButton(QMessageBox::No);
    openWindowModal(box, [answered](int result) { answered(result == QMessageBox::Yes); });
}

QString QtDialogs::runFileDialog(const FileDialogRequest& request, bool save) {
    const std::unique_ptr<QFileDialog> dialog(MakeFileDialog(owner(), request, save));
    return ChosenFile(execModal(*dialog), *dialog);
}

void QtDialogs::chooseFile(QWidget* parent, const FileDialogRequest& request, bool save,
                           const std::function<void(const QString&)>& chosen) {
    QFileDialog* dialog = MakeFileDialog(parent, request, save);
    openWindowModal(dialog, [dialog, chosen](int result) { chosen(ChosenFile(result, *dialog)); });
}

QString QtDialogs::askSaveFileName(const FileDialogRequest& request) {
    return runFileDialog(request, true);
}

QString QtDialogs::askOpenFileName(const FileDialogRequest& request) {
    return runFileDialog(request, false);
}

void QtDialogs::chooseSaveFileName(const FileDialogRequest& request,
                                   const std::function<void(const QString&)>& chosen) {
    chooseFile(owner(), request, true, chosen);
}

void QtDialogs::chooseOpenFileName(const FileDialogRequest& request,
                                   const std::function<void(const QString&)>& chosen) {
    chooseFile(owner(), request, false, chosen);
}

void QtDialogs::chooseFileOver(QWidget* window, const FileDialogRequest& request,
                               const std::function<void(const QString&)>& chosen) {
    chooseFile(window, request, true, chosen);
}

void QtExportDialogs::askExportFileName(const QString& title, const QString& proposedPath,
                                        const QString& filter,
                                        const std::function<void(const QString&)>& chosen) {
    FileDialogRequest request;
    request.title = title;
    request.directory = QFileInfo(proposedPath).absolutePath();
    request.fileName = QFileInfo(proposedPath).fileName();
    request.filter = filter;
    // A name typed without one gets the proposed file's suffix (.csv, .png). The window itself
    // asks about an existing file.
    request.defaultSuffix = QFileInfo(proposedPath).suffix();
    dialogs_.chooseFileOver(window_, request, chosen);
}

void QtExportDialogs::askYesNo(const QString& question, const std::function<void(bool)>& answered) {
    dialogs_.askYesNoOver(window_, question, answered);
}

void QtExportDialogs::showMessage(const QString& text) {
    dialogs_.tellOver(window_, text);
}

void QtDialogs::openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) {
    const bool file = QFileInfo(fileOrUrl).isAbsolute();
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt hands a file to xdg-open and forgets it, so a desktop without a program for the file
    // stays silent. Running xdg-open ourselves gives its exit status: 0 once a program took the
    // file, 3 or 4 when none could. It may also wait for the viewer to end: never block on it.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (file && !xdgOpen.isEmpty()) {
        auto* process = new QProcess;  // no parent: a viewer outliving the program is not killed
        process->setProgram(xdgOpen);
        process->setArguments({fileOrUrl});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(process, &QProcess::finished, parent_,
                         [process, failed](int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             if ((status != QProcess::NormalExit || code != 0) && failed) failed();
                         });
        QObject::connect(process, &QProcess::errorOccurred, parent_,
                         [process, failed](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart) return;
                             process->deleteLater();
                             if (failed) failed();
                         });
        process->start();
        return;
    }
#endif
#ifdef Q_OS_WIN
    // The shell's default verb, the program's window the parent. The shell's own error boxes are
    // left out: a missing guide or no program for PDF files is told by the program's message, as
    // elsewhere, and only once.
    const QString target = file ? QDir::toNativeSeparators(fileOrUrl) : fileOrUrl;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = parent_ ? reinterpret_cast<HWND>(owner()->window()->winId()) : nullptr;
    info.lpFile = reinterpret_cast<const wchar_t*>(target.utf16());
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info) && failed) failed();
#else
    const QUrl url = file ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    if (!QDesktopServices::openUrl(url) && failed) failed();
#endif
}
