#include "windows/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QMargins WindowFrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins measured(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (!measured.isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return measured;
    // Unknown until the window manager has framed the window (never, without one): as large as
    // Windows 10/11 and GNOME draw it, so that a window placed before then is not cut off.
    return QMargins(8, 32, 8, 8);
}

QSize AvailableWindowSize(const QWidget* window) {
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins m = WindowFrameMargins(window);
    return available.size().shrunkBy(m).expandedTo(QSize(1, 1));
}

QRect KeptWithin(const QRect& frame, const QRect& available) {
    QRect r = frame;
    if (r.right() > available.right()) r.moveRight(available.right());
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    // The top left corner last: where the window is larger than the area, its title bar stays.
    if (r.left() < available.left()) r.moveLeft(available.left());
    if (r.top() < available.top()) r.moveTop(available.top());
    return r;
}

void PlaceOnScreen(QWidget* window, bool centre) {
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) return;
    // pos() is the frame's corner on a top-level window; the size is the inner one.
    QRect frame(window->pos(), window->size().grownBy(WindowFrameMargins(window)));
    if (centre) frame.moveCenter(available.center());
    frame = KeptWithin(frame, available);
    window->move(frame.topLeft());
}

QScrollArea* ScrollingHolder(QWidget* content, QWidget* parent, bool resizable) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setContentsMargins(0, 0, 0, 0);
    area->setWidgetResizable(resizable);
    area->setWidget(content);
    // The content's own background shows through: nothing changes at design size.
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    // No Tab stop of its own (an empty, nameless one between the controls): Tab goes from
    // control to control, and the area scrolls the one that gets the keyboard into view.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

namespace {

class FitWhenShown final : public QObject {
  public:
    explicit FitWhenShown(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->resize(window_->size().boundedTo(AvailableWindowSize(window_)));
            PlaceOnScreen(window_, false);
        }
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

void FitOnShow(QWidget* window) {
    new FitWhenShown(window);
}
