#pragma once
// Answers the program's modal boxes and dialogs one after another, as a user at the screen does:
// each step gets the modal widget that has come up, once it is shown and active, and acts on it.
// The action runs from the event loop of that widget, so a box it opens in turn (the overwrite
// question of a save dialog) is seen by the next step. A box the script has no step for, or a
// box that a key did not close, is closed by force and counted, so a test fails instead of
// hanging.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

class ModalScript final : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { check(); });
        poll_.start();
    }

    // Steps that ran; boxes that came without a step or stayed open after their step.
    int stepsRun() const { return int(next_); }
    // For a dialog opened without a nested event loop (the call that opens it returns at once):
    // waits until every step ran, no modal box is left open and a window has the keyboard again
    // (handed back through the event queue, as it is by the time a user presses the next key).
    bool waitUntilDone(int ms = 20000) {
        return QTest::qWaitFor(
            [this] {
                QWidget* modal = QApplication::activeModalWidget();
                return next_ >= steps_.size() && (!modal || !modal->isVisible()) &&
                       QApplication::activeWindow();
            },
            ms);
    }
    int unexpected = 0;

    // A key pressed where the keyboard is, as a user presses it without looking.
    static void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (target) QTest::keyClick(target, key);
    }

  private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == handled_ && event->type() == QEvent::Hide) handledGone_ = true;
        return false;
    }

    void check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            waited_ = 0;
            return;
        }
        const bool fresh = modal != handled_.data() || handledGone_ || handled_.isNull();
        if (!fresh) {
            // The step's key did not close it: the box would stay open in front of the user.
            if (++waited_ > 400) {
                waited_ = 0;
                ++unexpected;
                ADD_FAILURE() << "a modal box stayed open after step " << next_ << ": "
                              << modal->metaObject()->className();
                closeByForce(modal);
            }
            return;
        }
        // Give the window system its turn to activate it, but never wait for ever.
        if (!modal->isActiveWindow() && ++waited_ < 200) return;
        waited_ = 0;
        if (handled_) handled_->removeEventFilter(this);
        handled_ = modal;
        handledGone_ = false;
        modal->installEventFilter(this);
        if (next_ >= steps_.size()) {
            ++unexpected;
            ADD_FAILURE() << "a modal box came without a step: "
                          << modal->metaObject()->className();
            closeByForce(modal);
            return;
        }
        Step step = steps_[next_++];
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [step, target] {
            if (target) step(target);
        });
    }

    static void closeByForce(QWidget* modal) {
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [target] {
            if (auto* dialog = qobject_cast<QDialog*>(target.data())) dialog->reject();
        });
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer poll_;
    QPointer<QWidget> handled_;
    bool handledGone_ = false;
    int waited_ = 0;
};
