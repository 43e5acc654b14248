#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ports/Ports.h"

class QDialog;

// Qt's message boxes, file dialogs and desktop services.
class QtDialogs final : public IDialogs {
  public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    // The always-on-top window (the production status window). While it is shown, every box and
    // dialog opens above it and takes the keyboard; otherwise it would open hidden beneath it.
    void setOnTopWindow(QWidget* window) { onTop_ = window; }
    void showMessage(const QString& text) override;
    QString askSaveFileName(const FileDialogRequest& request) override;
    QString askOpenFileName(const FileDialogRequest& request) override;
    void openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) override;
    // No one is there to answer any more (a logout, a terminate signal): the open box is answered
    // as its default button would be, a file dialog is cancelled, and none is shown from now on,
    // so the operation under way runs its closing steps.
    void answerForAbsentUser();

  private:
    QWidget* owner() const;
    int execModal(QDialog& dialog);
    QString runFileDialog(const FileDialogRequest& request, bool save);

    QWidget* parent_;
    QPointer<QWidget> onTop_;
    std::vector<QPointer<QDialog>> open_;
    bool absentUser_ = false;
};

// "xml files|*.xml" (the program's filter notation) as Qt writes it: "xml files (*.xml)".
QString ToQtFilter(const QString& filter);
