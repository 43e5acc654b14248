#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ports/Ports.h"
#include "windows/HistoryWindow.h"

class QDialog;
class QFileDialog;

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
    void chooseSaveFileName(const FileDialogRequest& request,
                            const std::function<void(const QString&)>& chosen) override;
    void chooseOpenFileName(const FileDialogRequest& request,
                            const std::function<void(const QString&)>& chosen) override;
    void tell(const QString& text) override;
    void openWithDesktop(const QString& fileOrUrl, const std::function<void()>& failed) override;
    // The dialogs of a window of their own (History, whole year), opened over it without a nested
    // event loop; answered like every other by answerForAbsentUser.
    void chooseFileOver(QWidget* window, const FileDialogRequest& request,
                        const std::function<void(const QString&)>& chosen);
    void askYesNoOver(QWidget* window, const QString& question,
                      const std::function<void(bool)>& answered);
    void tellOver(QWidget* window, const QString& text);
    // No one is there to answer any more (a logout, a terminate signal): the open box is answered
    // as its default button would be, a file dialog is cancelled, and none is shown from now on,
    // so the operation under way runs its closing steps.
    void answerForAbsentUser();

  private:
    QWidget* owner() const;
    int execModal(QDialog& dialog);
    QString runFileDialog(const FileDialogRequest& request, bool save);
    // Opens the dialog window-modal and returns; done gets its result once it is closed, and the
    // dialog is deleted then.
    void openWindowModal(QDialog* dialog, const std::function<void(int result)>& done);
    void chooseFile(QWidget* parent, const FileDialogRequest& request, bool save,
                    const std::function<void(const QString&)>& chosen);

    QWidget* parent_;
    QPointer<QWidget> onTop_;
    std::vector<QPointer<QDialog>> open_;
    bool absentUser_ = false;
};

// The History and whole-year windows' questions, through the program's one dialogs port: opened
// over that window, never in a nested event loop, so a production run's cycle goes on meanwhile.
class QtExportDialogs final : public IExportDialogs {
  public:
    QtExportDialogs(QtDialogs& dialogs, QWidget* window) : dialogs_(dialogs), window_(window) {}
    void setWindow(QWidget* window) { window_ = window; }
    void askExportFileName(const QString& title, const QString& proposedPath, const QString& filter,
                           const std::function<void(const QString&)>& chosen) override;
    void askYesNo(const QString& question, const std::function<void(bool)>& answered) override;
    void showMessage(const QString& text) override;

  private:
    QtDialogs& dialogs_;
    QPointer<QWidget> window_;
};

// "xml files|*.xml" (the program's filter notation) as Qt writes it: "xml files (*.xml)".
QString ToQtFilter(const QString& filter);
