#include "util/Hilfsfunktionen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <cmath>

namespace {

class QtIntervalTimer final : public IIntervalTimer {
  public:
    QtIntervalTimer(int intervalMs, std::function<void()> onTick) {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(onTick)] { cb(); });
    }
    void setEnabled(bool enabled) override {
        if (enabled)
            timer_.start();
        else
            timer_.stop();
    }
    bool isEnabled() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

IClock* g_clock = nullptr;

}  // namespace

QDateTime QtClock::now() const {
    return QDateTime::currentDateTime();
}

void QtClock::delay(quint32 ms) {
    if (ms == 0 || waitsEnded_) return;
    // A nested event loop sleeps until the next event instead of spinning a core. A quit request
    // ends every running loop, this one included, and still ends the main loop afterwards.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default timer may fire up to 5 % early; a wait is never shorter than asked.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    loops_.push_back(&loop);
    for (;;) {
        const qint64 left = qint64(ms) - elapsed.elapsed();
        if (left <= 0 || waitsEnded_) break;
        timer.start(std::chrono::milliseconds(left));
        loop.exec();
        if (timer.isActive()) break;  // the loop was ended by a quit request, not by the timer
    }
    loops_.pop_back();
}

void QtClock::endWaits(bool end) {
    waitsEnded_ = end;
    if (end)
        for (QEventLoop* loop : loops_) loop->quit();
}

void QtClock::processEvents() {
    QCoreApplication::processEvents();
}

std::unique_ptr<IIntervalTimer> QtClock::createTimer(int intervalMs, std::function<void()> onTick) {
    return std::make_unique<QtIntervalTimer>(intervalMs, std::move(onTick));
}

IClock& HF_Clock() {
    static QtClock defaultClock;
    return g_clock ? *g_clock : defaultClock;
}

void HF_SetClock(IClock* clock) {
    g_clock = clock;
}

void HF_Delay(quint32 ms) {
    HF_Clock().delay(ms);
}

quint16 HF_Day() {
    return quint16(HF_Clock().now().date().day());
}
quint16 HF_Month() {
    return quint16(HF_Clock().now().date().month());
}
quint16 HF_Year() {
    return quint16(HF_Clock().now().date().year());
}
quint16 HF_Hour() {
    return quint16(HF_Clock().now().time().hour());
}
quint16 HF_Minute() {
    return quint16(HF_Clock().now().time().minute());
}
QString HF_DayStr() {
    return HF_IntToStrZero(HF_Day(), 2);
}
QString HF_MonthStr() {
    return HF_IntToStrZero(HF_Month(), 2);
}
QString HF_YearStr() {
    return HF_IntToStrZero(HF_Year(), 4);
}
QString HF_HourStr() {
    return HF_IntToStrZero(HF_Hour(), 2);
}
QString HF_MinuteStr() {
    return HF_IntToStrZero(HF_Minute(), 2);
}

QString HF_IntToStrZero(qint32 value, quint8 width) {
    QString text = QString::number(value);
    if (text.size() < width) text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

qint64 HF_RoundHalfUp(long double x) {
    const long double lower = std::floor(x);
    return qint64(x - lower >= 0.5L ? std::ceil(x) : lower);
}

long double HF_RoundTo(int n, long double x) {
    const long double p = std::pow(10.0L, n);
    return (long double)HF_RoundHalfUp(x * p) / p;
}

QString HF_VoltsText(qint64 millivolts) {
    const float volts = float(HF_RoundTo(3, (long double)millivolts / 1000.0L));
    // The shown value is first cut to 10 significant digits, then rounded half up to two
    // decimals, so 3.125 V reads 3.13 and the float 3.70499992 reads 3.70.
    const double tenDigits = QString::number(double(volts), 'g', 10).toDouble();
    const double hundredths = std::floor(tenDigits * 100.0 + 0.5);
    return QString::number(hundredths / 100.0, 'f', 2);
}

QString HF_BatteryText(qint64 millivolts) {
    return QStringLiteral("U_Bat=") + HF_VoltsText(millivolts) + QStringLiteral("V");
}

QString HF_ShortDateStr(const QDateTime& t) {
    return QLocale::system().toString(t.date(), QLocale::ShortFormat);
}

QString HF_LongTimeStr(const QDateTime& t) {
    // Qt's long time format carries the time zone; the program's time stamps never did.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(t.time(), format.trimmed());
}

HF_TTiming::HF_TTiming() : Timer1(HF_Clock().createTimer(1000, [this] { TimerTick(); })) {}

HF_TTiming::~HF_TTiming() = default;

void HF_TTiming::Start() {
    SecondCounter = 0;
    Timer1->setEnabled(true);
}

void HF_TTiming::Stop() {
    Timer1->setEnabled(false);
}

bool HF_TTiming::IsRunning() const {
    return Timer1->isEnabled();
}
