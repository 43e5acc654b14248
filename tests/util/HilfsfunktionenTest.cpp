/*
 * Checks the helpers for padding, rounding, battery text and date parts, then the second counter
 * and the clock that really waits. Tests on simulated time install a local FakeClock through
 * HF_SetClock, move it by hand and take it out before it goes out of scope. The QtClock tests wait
 * in real time and run an event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include "tests/support/PortFakes.h"
#include "util/Hilfsfunktionen.h"

TEST(Hilfsfunktionen, IntToStrZeroPadsOnlyShortTexts) {
    EXPECT_EQ(HF_IntToStrZero(7, 2), "07");
    EXPECT_EQ(HF_IntToStrZero(2016, 4), "2016");
    // The width is a minimum: 123 is wider than 2 and keeps all its digits.
    EXPECT_EQ(HF_IntToStrZero(123, 2), "123");
    EXPECT_EQ(HF_IntToStrZero(5, 0), "5");
}

TEST(Hilfsfunktionen, RoundingGoesHalfUp) {
    EXPECT_EQ(HF_RoundHalfUp(2.5L), 3);
    EXPECT_EQ(HF_RoundHalfUp(2.4999L), 2);
    EXPECT_EQ(HF_RoundHalfUp(3704.0L), 3704);
    EXPECT_NEAR(double(HF_RoundTo(3, 3.7046L)), 3.705, 1e-12);
    EXPECT_NEAR(double(HF_RoundTo(3, 3.7044L)), 3.704, 1e-12);
    // 12.5 thousandths go up to 13; rounding half to even would give 0.012.
    EXPECT_NEAR(double(HF_RoundTo(3, 0.0125L)), 0.013, 1e-12);
    EXPECT_NEAR(double(HF_RoundTo(3, 3.704L)), 3.704, 1e-12);
}

TEST(Hilfsfunktionen, BatteryTextHasTwoDecimalsRoundedHalfUpWithAPoint) {
    struct Case {
        qint64 mv;
        const char* text;
    };
    // 3125 mV is a tie at 3.125 V and goes up to 3.13; 4399 mV carries to 4.40 and keeps its last
    // zero.
    const Case cases[] = {{3704, "U_Bat=3.70V"}, {3125, "U_Bat=3.13V"}, {12, "U_Bat=0.01V"},
                          {7200, "U_Bat=7.20V"}, {4399, "U_Bat=4.40V"}, {0, "U_Bat=0.00V"}};
    for (const Case& c : cases) EXPECT_EQ(HF_BatteryText(c.mv), c.text) << c.mv;
}

TEST(Hilfsfunktionen, DateAndTimePartsComeFromTheClock) {
    FakeClock clock;
    HF_SetClock(&clock);
    clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(7, 9, 0)));
    EXPECT_EQ(HF_DayStr(), "04");
    EXPECT_EQ(HF_MonthStr(), "03");
    EXPECT_EQ(HF_YearStr(), "2026");
    EXPECT_EQ(HF_HourStr(), "07");
    EXPECT_EQ(HF_MinuteStr(), "09");
    HF_SetClock(nullptr);
}

TEST(HF_TTiming, CountsTicksOnlyWhileRunningAndRestartsFromZero) {
    FakeClock clock;
    HF_SetClock(&clock);
    {
        // The inner block destroys timing while the fake clock is still installed and alive.
        HF_TTiming timing;
        EXPECT_FALSE(timing.IsRunning());
        clock.delay(5000);
        EXPECT_EQ(timing.GetSecondCounter(), 0);

        timing.Start();
        // Whole seconds count: 3500 ms give 3.
        clock.delay(3500);
        EXPECT_TRUE(timing.IsRunning());
        EXPECT_EQ(timing.GetSecondCounter(), 3);

        timing.ResetSecondCounter();
        EXPECT_TRUE(timing.IsRunning());
        clock.delay(2000);
        EXPECT_EQ(timing.GetSecondCounter(), 2);

        timing.Stop();
        clock.delay(10000);
        EXPECT_EQ(timing.GetSecondCounter(), 2);  // stopped: still readable, no longer counting

        timing.Start();
        EXPECT_EQ(timing.GetSecondCounter(), 0);
        clock.delay(1000);
        EXPECT_EQ(timing.GetSecondCounter(), 1);
    }
    HF_SetClock(nullptr);
}

TEST(QtClock, DelayKeepsEventsFlowingAndZeroReturnsAtOnce) {
    QtClock clock;
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    clock.delay(0);
    EXPECT_FALSE(fired);
    clock.delay(60);
    EXPECT_TRUE(fired);  // the timer's event was handled during the wait
    EXPECT_GE(elapsed.elapsed(), 55);
}

TEST(QtClock, AWaitIsNeverShorterThanAsked) {
    // Qt lets an ordinary timer fire up to 5 % early so that it wakes up with others on a whole
    // second of the system's clock; a wait of 2 s due to end just after one shows it.
    constexpr qint64 kWait = 2000;
    // A wait ending 70 to 90 ms past a full second could be pulled back to that second, as 5 % of
    // 2000 ms allows 100 ms.
    const auto endPastASecond = [] {
        return (QDeadlineTimer::current().deadline() + kWait) % 1000;
    };
    while (endPastASecond() < 70 || endPastASecond() > 90) {
    }
    QElapsedTimer elapsed;
    elapsed.start();
    HF_Delay(quint32(kWait));
    EXPECT_GE(elapsed.elapsed(), kWait);
    EXPECT_LT(elapsed.elapsed(), kWait + 1000);
}

TEST(QtClock, QuitDuringDelayEndsTheWaitAtOnceAndStillEndsTheMainLoop) {
    QtClock clock;
    QElapsedTimer elapsed;
    // Runs once exec() has started, so the delay is nested in the main loop and the quit arrives
    // 20 ms into it.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        elapsed.start();
        clock.delay(5000);
        EXPECT_LT(elapsed.elapsed(), 2000);
    });
    // If the quit had been swallowed by the nested wait, exec() would not return.
    QTimer guard;
    // Ends a stuck loop after 8 s with code 99, so the test fails instead of hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(8000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
