#include "main/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QUrl>

QString ToQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

QWidget* QtDialogs::owner() const {
    return onTop_ && onTop_->isVisible() ? onTop_.data() : parent_;
}

int QtDialogs::execModal(QDialog& dialog) const {
    if (dialog.parentWidget() == onTop_.data() && onTop_) {
        // Owned by the on-top window, the dialog is stacked above it; the hint keeps it there
        // where a window manager puts on-top windows in a layer of their own.
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        // Once shown: the keyboard goes to the dialog, not to the window under it.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.raise();
            dialog.activateWindow();
        });
    }
    return dialog.exec();
}

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kravix Tool"), text, QMessageBox::Ok,
                    owner());
    execModal(box);
}

QString QtDialogs::runFileDialog(const FileDialogRequest& request, bool save) const {
    QFileDialog dialog(owner(), request.title, request.directory, ToQtFilter(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::askSaveFileName(const FileDialogRequest& request) {
    return runFileDialog(request, true);
}

QString QtDialogs::askOpenFileName(const FileDialogRequest& request) {
    return runFileDialog(request, false);
}

void QtDialogs::openWithDesktop(const QString& fileOrUrl) {
    const QUrl url =
        QFileInfo(fileOrUrl).isAbsolute() ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    QDesktopServices::openUrl(url);
}
