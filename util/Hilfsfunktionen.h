#pragma once
// Small shared helpers: the message-pumping wait, date/time parts, half-up rounding and the
// one-second counter. Everything that needs time goes through IClock so tests can run hours of
// simulated time in milliseconds.

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "ports/Ports.h"

// The clock of the running program: Qt's event loop and the system time.
class QtClock final : public IClock {
  public:
    QDateTime now() const override;
    void delay(quint32 ms) override;
    void processEvents() override;
    std::unique_ptr<IIntervalTimer> createTimer(int intervalMs,
                                                std::function<void()> onTick) override;
    void endWaits(bool end) override;

  private:
    bool waitsEnded_ = false;
    // The loops of the waits under way, innermost last: ended at once by endWaits.
    std::vector<class QEventLoop*> loops_;
};

// The clock behind the HF_ functions. Defaults to a QtClock; tests install a fake one.
IClock& HF_Clock();
void HF_SetClock(IClock* clock);  // nullptr restores the default

void HF_Delay(quint32 ms);

quint16 HF_Day();
quint16 HF_Month();
quint16 HF_Year();
quint16 HF_Hour();
quint16 HF_Minute();
QString HF_DayStr();
QString HF_MonthStr();
QString HF_YearStr();
QString HF_HourStr();
QString HF_MinuteStr();
QString HF_IntToStrZero(qint32 value, quint8 width);
qint64 HF_RoundHalfUp(long double x);
long double HF_RoundTo(int n, long double x);

// "3.70" for 3704 mV: volts rounded half up to 3 decimals, held in single precision, shown with
// two decimals (halves of the last digit go up) and a point whatever the locale.
QString HF_VoltsText(qint64 millivolts);
// "U_Bat=3.70V"
QString HF_BatteryText(qint64 millivolts);

// Date and time as the user's locale shows them (short date, long time).
QString HF_ShortDateStr(const QDateTime& t);
QString HF_LongTimeStr(const QDateTime& t);

class HF_TTiming {
  public:
    HF_TTiming();
    ~HF_TTiming();
    HF_TTiming(const HF_TTiming&) = delete;
    HF_TTiming& operator=(const HF_TTiming&) = delete;

    void Start();
    void Stop();
    qint64 GetSecondCounter() const { return SecondCounter; }
    void ResetSecondCounter() { SecondCounter = 0; }
    bool IsRunning() const;

  private:
    void TimerTick() { ++SecondCounter; }

    std::unique_ptr<IIntervalTimer> Timer1;
    qint64 SecondCounter = 0;
};
