#include "windows/KravixTool_StatusForm.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>

#include "settings/DesignFont.h"
#include "windows/AccessibleControls.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"

TForm_Status::TForm_Status(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
    // The worker's keyboard stays in the main window while this one comes and goes.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // No title bar shows it; a screen reader names the window by it.
    setWindowTitle(QStringLiteral("Kravix Tool"));
    SetAccessibleRole(this, QAccessible::Window);
    setFont(DesignFont(QStringLiteral("Tahoma"), 8));
    // The colour is painted by the window itself, so the labels stay transparent on it.
    setAutoFillBackground(true);
    resize(348, 100);

    // The role first: a screen reader that is listening asks for the label at its first text.
    Label_Status = new QLabel(this);
    // Spoken by a screen reader when it appears, wherever the keyboard is.
    SetAccessibleRole(Label_Status, QAccessible::Notification);
    Label_Status->setText(QStringLiteral("nix"));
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
    // Each pass of a run shows its status again: only a new verdict is spoken.
    const bool news = !isActive_ || Status != Label_Status->text();
    Label_Status->setText(Status);
    Label_Status->adjustSize();
    setWindowTitle(Status);
    resize(Label_Status->width() + 100, 100);
    SetColor(WColor);
    if (!isActive_) {
        centreOverMainWindow();
        // Where the platform activates a shown window whatever it is told, the keyboard goes
        // back to the window that had it.
        const QPointer<QWidget> keyboard = QApplication::activeWindow();
        show();
        if (keyboard && keyboard != this) keyboard->activateWindow();
        isActive_ = true;
    }
    if (news) Announce(Label_Status);
}

void TForm_Status::ShowAction(const QString& Aeggdschn) {
    Label_Action->setText(Aeggdschn);
    Label_Action->adjustSize();
}

void TForm_Status::Announce(QLabel* label) {
    // Spoken where the worker's focus is not: a notification with the new words appears anew,
    // as a screen reader speaks a notification when it is shown.
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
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
    const bool hadKeyboard = isActiveWindow();
    hide();
    if (hadKeyboard && mainWindow_ && mainWindow_->isVisible()) mainWindow_->activateWindow();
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
