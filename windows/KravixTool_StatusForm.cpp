#include "windows/KravixTool_StatusForm.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "settings/DesignFont.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"

TForm_Status::TForm_Status(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
    setFont(DesignFont(QStringLiteral("Tahoma"), 8));
    // The colour is painted by the window itself, so the labels stay transparent on it.
    setAutoFillBackground(true);
    resize(348, 100);

    Label_Status = new QLabel(QStringLiteral("nix"), this);
    QFont statusFont = DesignFont(QStringLiteral("Arial"), 16);
    statusFont.setBold(true);
    Label_Status->setFont(statusFont);
    Label_Status->move(48, 20);
    Label_Status->adjustSize();

    Label_Action = new QLabel(QStringLiteral("do a nix"), this);
    Label_Action->setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    Label_Action->move(48, 56);
    Label_Action->adjustSize();
}

void TForm_Status::ShowStatus(const QString& Status, const QColor& WColor) {
    Label_Status->setText(Status);
    Label_Status->adjustSize();
    resize(Label_Status->width() + 100, 100);
    SetColor(WColor);
    if (!isActive_) {
        centreOverMainWindow();
        show();
        isActive_ = true;
    }
}

void TForm_Status::ShowAction(const QString& Aeggdschn) {
    Label_Action->setText(Aeggdschn);
    Label_Action->adjustSize();
}

void TForm_Status::SetColor(const QColor& WColor) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WColor);
    // Black or white on the verdict's colour: a dark theme's light text is lost on yellow.
    pal.setColor(QPalette::WindowText, ReadableTextOn(WColor));
    setPalette(pal);
}

void TForm_Status::CloseStatus() {
    isActive_ = false;
    hide();
}

void TForm_Status::centreOverMainWindow() {
    QRect area;
    if (mainWindow_ && mainWindow_->isVisible())
        area = mainWindow_->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
    // Over a main window that reaches beyond a small screen: still wholly on the screen.
    PlaceOnScreen(this, false);
}
