#pragma once
// The borderless, always-on-top status window of the production mode: a big status text on a
// coloured background and an action line below it.

#include <QLabel>
#include <QWidget>

#include "ports/Ports.h"

class TForm_Status final : public QWidget, public IStatusWindow {
  public:
    // mainWindow: the window it is centred over when shown.
    explicit TForm_Status(QWidget* mainWindow);
    // Shows the window (once, centred) or, while shown, only changes text, size and colour.
    void ShowStatus(const QString& Status, const QColor& WColor) override;
    // Changes the action line only; never shows the window.
    void ShowAction(const QString& Aeggdschn) override;
    void SetColor(const QColor& WColor) override;
    void CloseStatus() override;
    bool IsActive() const override { return isActive_; }

    QLabel* Label_Status = nullptr;
    QLabel* Label_Action = nullptr;

  private:
    void centreOverMainWindow();
    static void Announce(QLabel* label);

    QWidget* mainWindow_;
    bool isActive_ = false;
};
