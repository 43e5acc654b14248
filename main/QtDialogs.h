#pragma once
#include <QWidget>

#include "main/MainPorts.h"

// Qt's message boxes, file dialogs and desktop services.
class QtDialogs final : public IDialogs {
  public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void showMessage(const QString& text) override;
    QString askSaveFileName(const FileDialogRequest& request) override;
    QString askOpenFileName(const FileDialogRequest& request) override;
    void openWithDesktop(const QString& fileOrUrl) override;

  private:
    QWidget* parent_;
};

// "xml files|*.xml" (the program's filter notation) as Qt writes it: "xml files (*.xml)".
QString ToQtFilter(const QString& filter);
