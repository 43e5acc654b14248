#pragma once
// The longest time the GUI thread went without running a 5 ms timer: how long a user (and a
// production run on the same thread) would have waited.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class GuiGaps {
  public:
    GuiGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start(5);
    }
    // The longest gap in milliseconds since start().
    qint64 stop() {
        timer_.stop();
        return std::max(longest_, clock_.elapsed() - last_);
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};
