#pragma once
// The borderless, always-on-top status window of the production mode.

#include <QLabel>
#include <QWidget>

#include "main/MainPorts.h"

class TForm_Status final : public QWidget, public IStatusWindow {
public:
    // mainWindow: the window it is centred over when shown.
    explicit TForm_Status(QWidget* mainWindow);
    void ShowStatus(const QString& Status, const QColor& WColor) override;
    void ShowAction(const QString& Aeggdschn) override;
    void SetColor(const QColor& WColor) override;
    void CloseStatus() override;
    bool IsActive() const override { return isActive_; }

    QLabel* Label_Status = nullptr;
    QLabel* Label_Action = nullptr;

private:
    QWidget* mainWindow_;
    bool isActive_ = false;
};
