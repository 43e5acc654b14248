#pragma once
// The longest time the GUI thread went without serving its events, measured by a timer that
// wants to run every few milliseconds: a thread busy elsewhere (a blocking call) shows as a gap.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class GuiGap {
  public:
    GuiGap() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.restart());
            ++ticks_;
        });
    }
    void start() {
        longest_ = 0;
        ticks_ = 0;
        since_.start();
        timer_.start();
    }
    // Ends the measurement; the time since the last tick counts too.
    void stop() {
        if (!timer_.isActive()) return;
        timer_.stop();
        longest_ = std::max(longest_, since_.elapsed());
    }
    qint64 longestMs() const { return longest_; }
    int ticks() const { return ticks_; }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};
