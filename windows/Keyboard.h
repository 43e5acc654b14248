#pragma once
// The keyboard in the program's windows.

#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

// A window opened over the main window: Escape closes it, as a dialog's does, and when it goes
// the keyboard goes back to the window it was opened over (a window system need not give it back;
// none does without a window manager).
class SecondaryWindowKeys final : public QObject {
  public:
    static void install(QWidget* window) { new SecondaryWindowKeys(window); }

  private:
    explicit SecondaryWindowKeys(QWidget* window) : QObject(window) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Close && window->isActiveWindow() && window->parentWidget()) {
            // Once this one has gone.
            QWidget* owner = window->parentWidget()->window();
            QTimer::singleShot(0, owner, [owner] {
                if (owner->isVisible() && !QApplication::activeWindow()) owner->activateWindow();
            });
        }
        return false;
    }
};

// Runs a modal dialog; the window the keyboard was in gets it back when the dialog closes, and
// with it the control that had it. A window system need not give it back (none does without a
// window manager), and the on-top status window that owns a production box takes no keyboard.
inline int ExecReturningKeyboard(QDialog& dialog) {
    const QPointer<QWidget> before = QApplication::activeWindow();
    const int answer = dialog.exec();
    if (before && before->isVisible() && !QApplication::activeModalWidget())
        before->activateWindow();
    return answer;
}

// Keeps the keyboard on the control the user pressed while the operation it started runs.
// Disabling the focused control makes Qt move the focus on to the next one, so a worker's next
// Space would press that one ("read parameter" after "write parameter"). Here the focus waits on
// the window instead, where keys do nothing, and comes back to the control when it is enabled
// again; a message box in between returns the focus to where it waits.

class FocusReturn {
  public:
    // park: a widget of the same window that takes no keys (the client area).
    explicit FocusReturn(QWidget* park) : park_(park) {}

    // Use instead of setEnabled for the controls an operation disables while it runs.
    void setEnabled(QWidget* control, bool enabled) {
        if (!enabled && control->isEnabled() && control->window()->focusWidget() == control) {
            waiting_ = control;
            if (park_) park_->setFocus(Qt::OtherFocusReason);
        }
        control->setEnabled(enabled);
        if (!enabled || control != waiting_) return;
        waiting_ = nullptr;
        returnTo(control);
    }

    // The operation that control started has ended (a production run ends after its stop button
    // was pressed and disabled): the keyboard goes back to it, unless the user has moved it to
    // another control meanwhile.
    void returnTo(QWidget* control) {
        if (!control || !control->isEnabled() || !control->isVisible()) return;
        const QWidget* now = control->window()->focusWidget();
        if (!now || now == park_ || !now->isEnabled()) control->setFocus(Qt::OtherFocusReason);
    }

  private:
    QPointer<QWidget> park_;
    QPointer<QWidget> waiting_;
};
