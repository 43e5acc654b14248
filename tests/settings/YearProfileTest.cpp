// The profile over a year of real nights: sun times, clock times with daylight saving, polar
// day and night, the levels of the shared profile model, the figures and the suggested midnight.

#include <gtest/gtest.h>
#include <libnova/rise_set.h>
#include <libnova/solar.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "settings/YearPlace.h"
#include "settings/YearProfile.h"

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

const YearPlace kLondon{"London", 51.5072, -0.1276, "Europe/London"};
const YearPlace kSydney{"Sydney", -33.8688, 151.2093, "Australia/Sydney"};
const YearPlace kReykjavik{"Reykjavik", 64.1466, -21.9426, "Atlantic/Reykjavik"};
const YearPlace kKiritimati{"Kiritimati", 1.8721, -157.4278, "Pacific/Kiritimati"};
const YearPlace kBerlin{"Berlin", 52.5167, 13.3833, "Europe/Berlin"};
const YearPlace kTromso{"Tromso", 69.6492, 18.9553, "Europe/Oslo"};

TECGSettings Timer(int a, int b, int c, int d, int pon = 254, int red1 = 127, int red2 = 63) {
    return TECGSettings{0, pon, red1, red2, a, b, c, d, fwTimer};
}

ProfileModel Model(const TECGSettings& s) {
    return ProfileModel::FromSettings(s, QStringLiteral("English"));
}

YearProfile Year(const YearPlace& place, int year = 2024, const TECGSettings& s = Timer(0, 0, 0, 0),
                 int averageNights = 0) {
    YearOptions o;
    o.place = place;
    o.year = year;
    o.averageNights = averageNights;
    return YearProfile(o, Model(s));
}

const YearNight& Night(const YearProfile& y, QDate date) {
    const int i = int(QDate(y.options().year, 1, 1).daysTo(date));
    return y.nights().at(size_t(i));
}

QDateTime Local(const YearProfile& y, qint64 t) {
    return QDateTime::fromMSecsSinceEpoch(t, y.timeZone());
}

// The clock time of t as a date and time in the place's zone, for messages.
QString Text(const YearProfile& y, qint64 t) {
    return Local(y, t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
}

}  // namespace

// Reference: NOAA's Solar Calculator (gml.noaa.gov/grad/solcalc) and its published equations
// (the "General Solar Position" spreadsheet after Meeus), evaluated at each event for the civil
// date of the evening (dusk) and the next morning (dawn), sun at -0.833 degrees, rounded to the
// minute as the calculator shows them. The solstice values for London, Sydney and Reykjavik are
// the familiar almanac figures (London 04:43 / 21:21 in June, 08:04 / 15:53 in December).
TEST(YearProfileSun, DuskAndDawnMatchPublishedTablesWithinAMinute) {
    struct Case {
        YearPlace place;
        QDate evening;
        const char* dusk;  // local clock, yyyy-MM-dd HH:mm
        const char* dawn;
    };
    const Case cases[] = {
        // northern
        {kLondon, {2024, 6, 21}, "2024-06-21 21:22", "2024-06-22 04:43"},
        {kLondon, {2024, 12, 21}, "2024-12-21 15:54", "2024-12-22 08:04"},
        // southern: winter in June, daylight saving in December
        {kSydney, {2024, 6, 21}, "2024-06-21 16:54", "2024-06-22 07:00"},
        {kSydney, {2024, 12, 21}, "2024-12-21 20:06", "2024-12-22 05:41"},
        // high latitude: the June sunset falls after midnight, the December day is four hours
        {kReykjavik, {2024, 6, 21}, "2024-06-22 00:04", "2024-06-22 02:56"},
        {kReykjavik, {2024, 12, 21}, "2024-12-21 15:30", "2024-12-22 11:23"},
        // beside the date line: clock 14 hours ahead of UTC, the sun ten and a half behind
        {kKiritimati, {2024, 1, 16}, "2024-01-16 18:40", "2024-01-17 06:39"},
        {kKiritimati, {2024, 7, 16}, "2024-07-16 18:42", "2024-07-17 06:29"},
    };
    for (const Case& c : cases) {
        const YearProfile y = Year(c.place, c.evening.year());
        const YearNight& n = Night(y, c.evening);
        SCOPED_TRACE(c.place.name.toStdString() + " " + c.evening.toString().toStdString());
        ASSERT_EQ(n.kind, NightKind::Normal);
        ASSERT_TRUE(n.hasDusk && n.hasDawn);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        QDateTime expectedDusk = QDateTime::fromString(QLatin1String(c.dusk), format);
        expectedDusk.setTimeZone(y.timeZone());
        QDateTime expectedDawn = QDateTime::fromString(QLatin1String(c.dawn), format);
        expectedDawn.setTimeZone(y.timeZone());
        EXPECT_LE(std::abs(n.on - expectedDusk.toMSecsSinceEpoch()), kMinute)
            << Text(y, n.on).toStdString();
        EXPECT_LE(std::abs(n.off - expectedDawn.toMSecsSinceEpoch()), kMinute)
            << Text(y, n.off).toStdString();
    }
}

// The sun's place is interpolated from a table for speed: it gives the times libnova gives with
// the sun's place of each moment, to seconds, for places from the equator to the polar circle.
TEST(YearProfileSun, InterpolatedSunGivesTheFullComputationsTimes) {
    for (const YearPlace& place : {kBerlin, kSydney, kReykjavik, kKiritimati}) {
        const YearProfile y = Year(place, 2025);
        for (size_t i = 0; i < y.nights().size(); i += 9) {
            const YearNight& n = y.nights()[i];
            if (n.kind != NightKind::Normal) continue;
            ln_lnlat_posn observer{place.longitude, place.latitude};
            ln_rst_time rst;
            const double jd = 2440587.5 + double(n.on - 2 * kHour) / 86400000.0;
            ASSERT_EQ(
                ln_get_body_rst_horizon(jd, &observer, SunPlaceOfDate, kSunsetElevation, &rst), 0);
            const qint64 set = qint64(std::llround((rst.set - 2440587.5) * 86400000.0));
            const qint64 rise = qint64(std::llround((rst.rise - 2440587.5) * 86400000.0));
            EXPECT_LE(std::abs(set - n.on), 5000) << place.name.toStdString() << " " << i;
            EXPECT_LE(std::abs(rise - n.off), 5000) << place.name.toStdString() << " " << i;
        }
    }
}

// Civil twilight switches later in the evening and earlier in the morning than sunset/sunrise.
TEST(YearProfileSun, CivilTwilightLengthensNoNightAndShortensEach) {
    YearOptions o;
    o.place = kBerlin;
    o.year = 2024;
    const YearProfile sunset(o, Model(Timer(0, 0, 0, 0)));
    o.sunElevation = kCivilTwilightElevation;
    const YearProfile civil(o, Model(Timer(0, 0, 0, 0)));
    for (size_t i = 0; i < sunset.nights().size(); i += 30) {
        const YearNight& a = sunset.nights()[i];
        const YearNight& b = civil.nights()[i];
        EXPECT_GT(b.on - a.on, 30 * kMinute);
        EXPECT_GT(a.off - b.off, 30 * kMinute);
    }
}

TEST(YearProfileClock, DaylightSavingChangeNightsCountRealHoursAndShowTheNewClock) {
    const YearProfile y = Year(kBerlin);
    // Spring: 18:38 CET to 06:42 CEST is 11 h 04 min, not the 12 h the clock faces suggest.
    const YearNight& spring = Night(y, {2024, 3, 30});
    // Within a minute of the published minute, on the zone's clock.
    auto clockMinutes = [&y](qint64 t) {
        return Local(y, t).time().msecsSinceStartOfDay() / double(kMinute);
    };
    EXPECT_NEAR(clockMinutes(spring.on), 18 * 60 + 38, 1.0);
    EXPECT_NEAR(clockMinutes(spring.off), 6 * 60 + 42, 1.0);
    EXPECT_NEAR(spring.hoursOn, 11.07, 0.03);
    // Autumn: 17:47 CEST to 06:54 CET is 14 h 07 min.
    const YearNight& autumn = Night(y, {2024, 10, 26});
    EXPECT_NEAR(clockMinutes(autumn.on), 17 * 60 + 47, 1.0);
    EXPECT_NEAR(clockMinutes(autumn.off), 6 * 60 + 54, 1.0);
    EXPECT_NEAR(autumn.hoursOn, 14.12, 0.03);

    // The picture's clock follows the zone on both sides of the change: the dawn sits at the clock
    // time the zone shows, and clock times outside the spring gap map to instants and back.
    for (const YearNight* n : {&spring, &autumn}) {
        const QDateTime dawn = Local(y, n->off);
        const double dawnAfterNoon =
            720 + dawn.time().hour() * 60 + dawn.time().minute() + dawn.time().second() / 60.0;
        EXPECT_NEAR(y.clockOf(*n, n->off), dawnAfterNoon, 0.02);
        for (double m : {60.0, 400.0, 1000.0, 1100.0, 1300.0})
            EXPECT_NEAR(y.clockOf(*n, y.instantOfClock(*n, m)), m, 1e-6) << m;
    }
    // 05:00 on the clock after the spring change is 03:00 UTC.
    const qint64 five = y.instantOfClock(spring, 17 * 60);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(five, QTimeZone::utc()).time(), QTime(3, 0));
    // Nights either side of a change keep their length to minutes; only the clock jumps.
    EXPECT_NEAR(Night(y, {2024, 3, 29}).hoursOn - spring.hoursOn, 0.06, 0.04);
}

TEST(YearProfileCalendar, LeapYearHasItsExtraNight) {
    const YearProfile leap = Year(kBerlin, 2024);
    const YearProfile common = Year(kBerlin, 2023);
    EXPECT_EQ(leap.nights().size(), 366u);
    EXPECT_EQ(common.nights().size(), 365u);
    EXPECT_EQ(leap.month(2).nights, 29);
    EXPECT_EQ(common.month(2).nights, 28);
    EXPECT_EQ(Night(leap, {2024, 2, 29}).date, QDate(2024, 2, 29));
    EXPECT_EQ(leap.nights().back().date, QDate(2024, 12, 31));
    EXPECT_GT(leap.year().hoursOn - common.year().hoursOn, 10.0);  // one more winter night
}

TEST(YearProfilePolar, PolarDayAndNightAreOrdinaryNights) {
    const TECGSettings profile = Timer(24, 48, 12, 12);
    const YearProfile y = Year(kTromso, 2024, profile);
    const YearNight& winter = Night(y, {2024, 12, 21});
    EXPECT_EQ(winter.kind, NightKind::PolarNight);
    EXPECT_FALSE(winter.hasDusk || winter.hasDawn);
    EXPECT_FALSE(winter.ecgMidnight.has_value());
    // From the sun's highest point to the next: around the solstice a solar day is 24 h 30 s.
    EXPECT_NEAR(winter.hoursOn, 24.0 + 30.5 / 3600, 1.0 / 3600);
    EXPECT_EQ(winter.hoursAt[StagePowerOn], winter.hoursOn);  // no switch-off to learn from
    EXPECT_EQ(y.levelAtClock(winter, 1.0), 254);              // on at 12:01 on the clock

    const YearNight& summer = Night(y, {2024, 6, 21});
    EXPECT_EQ(summer.kind, NightKind::PolarDay);
    EXPECT_EQ(summer.hoursOn, 0.0);
    EXPECT_EQ(y.levelAtClock(summer, 720), -1);

    // About two months of midnight sun and seven weeks of polar night in the calendar year.
    EXPECT_GE(y.polarDays(), 55);
    EXPECT_LE(y.polarDays(), 70);
    EXPECT_GE(y.polarNights(), 40);
    EXPECT_LE(y.polarNights(), 56);

    // No nonsense anywhere: each night ends after it begins and before the next one begins (near
    // the polar night the sun sets before noon on the clock), and each month's hours stay within
    // its days.
    const auto& nights = y.nights();
    for (size_t i = 0; i < nights.size(); ++i) {
        const YearNight& n = nights[i];
        const std::string date = n.date.toString(Qt::ISODate).toStdString();
        EXPECT_LE(n.on, n.off) << date;
        EXPECT_LE(n.off - n.on, 24 * kHour + 5 * kMinute) << date;
        if (i + 1 < nights.size() && n.kind == NightKind::Normal) {
            EXPECT_LT(n.off, nights[i + 1].on == nights[i + 1].columnStart ? nights[i + 1].off
                                                                           : nights[i + 1].on)
                << date;
        }
    }
    for (int m = 1; m <= 12; ++m) EXPECT_LE(y.month(m).hoursOn, 24.0 * y.month(m).nights + 1);
    const QByteArray csv = y.csv();
    EXPECT_TRUE(csv.contains("2024-12-21,,,24.01,24.01,0.00,0.00,,polar night\r\n")) << csv.data();
    EXPECT_TRUE(csv.contains("2024-06-21,,,0.00,0.00,0.00,0.00,,polar day\r\n"));
}

// The zone's name comes from the INI: a path of its own below the zone folder is never opened
// (a FIFO reached by "../" blocked the program for ever), and such a name counts as UTC.
TEST(YearProfileClock, AZoneNameOutsideTheSystemsListIsNeverOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("zone"));
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
#endif
    // (Windows has no FIFO: there the path below the zone folder names a file that is not there.)
    for (const QByteArray& name : {"../../../.." + fifo, QByteArray("Europe/../../../etc/passwd"),
                                   QByteArray("Europe/Nowhere")}) {
        SCOPED_TRACE(name.toStdString());
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> valid = done->get_future();
        // On a thread of its own: an open() that blocks must not hang the test run.
        std::thread([done, name] {
            done->set_value(Year(YearPlace{"x", 69.6, 18.9, name}).timeZoneValid());
        }).detach();
        ASSERT_EQ(valid.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(valid.get());
    }
    EXPECT_TRUE(Year(kTromso).timeZoneValid());
}

namespace {

// A second computation of the sun, of our own: the low-precision solar position of NOAA's
// published solar calculator equations (after Meeus), with no code shared with libnova. The
// altitude of the sun's centre in degrees, geometric.
double IndependentAltitude(qint64 ms, double latitude, double longitude) {
    constexpr double kDeg = M_PI / 180.0;
    const double jd = 2440587.5 + double(ms) / 86400000.0;
    const double jc = (jd - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + jc * (36000.76983 + jc * 0.0003032), 360.0);
    const double m = 357.52911 + jc * (35999.05029 - 0.0001537 * jc);
    const double c = std::sin(m * kDeg) * (1.914602 - jc * (0.004817 + 0.000014 * jc)) +
                     std::sin(2 * m * kDeg) * (0.019993 - 0.000101 * jc) +
                     std::sin(3 * m * kDeg) * 0.000289;
    const double omega = 125.04 - 1934.136 * jc;
    const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(omega * kDeg);
    const double eps0 =
        23.0 + (26.0 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60.0) / 60.0;
    const double eps = eps0 + 0.00256 * std::cos(omega * kDeg);
    const double decl = std::asin(std::sin(eps * kDeg) * std::sin(lambda * kDeg));
    const double ra =
        std::atan2(std::cos(eps * kDeg) * std::sin(lambda * kDeg), std::cos(lambda * kDeg)) / kDeg;
    const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * jc * jc -
                        jc * jc * jc / 38710000.0;
    const double hourAngle = (gmst + longitude - ra) * kDeg;
    return std::asin(std::sin(latitude * kDeg) * std::sin(decl) +
                     std::cos(latitude * kDeg) * std::cos(decl) * std::cos(hourAngle)) /
           kDeg;
}

const YearPlace kPolarPlaces[] = {
    kTromso,
    {"Longyearbyen", 78.2232, 15.6267, "Arctic/Longyearbyen"},
    {"Murmansk", 68.9585, 33.0827, "Europe/Moscow"},
    {"Utqiagvik", 71.2906, -156.7886, "America/Anchorage"},
    {"McMurdo", -77.8419, 166.6863, "Antarctica/McMurdo"},
};

}  // namespace

// Where the polar night begins and ends the nights still take turns with the days: no instant is
// in two nights, none where the sun is down is in none, and none where it is up is in one,
// checked against the second computation of the sun every 10 minutes of twelve years.
TEST(YearProfilePolar, TheNightsCoverTheYearOnceAtThePolarCircleAndBeyond) {
    for (const YearPlace& place : kPolarPlaces) {
        for (int year = 2024; year <= 2035; ++year) {
            SCOPED_TRACE(place.name.toStdString() + " " + std::to_string(year));
            const YearProfile y = Year(place, year);
            const auto& nights = y.nights();
            for (size_t i = 0; i + 1 < nights.size(); ++i)
                ASSERT_LE(nights[i].off, nights[i + 1].on)
                    << "nights overlap: " << nights[i].date.toString(Qt::ISODate).toStdString();
            int wrong = 0;
            size_t at = 0;
            for (qint64 t = nights.front().on; t < nights.back().columnStart; t += 10 * kMinute) {
                while (at + 1 < nights.size() && nights[at].off <= t && nights[at + 1].on <= t)
                    ++at;
                int holding = 0;
                for (size_t j = at > 0 ? at - 1 : 0; j <= std::min(at + 1, nights.size() - 1); ++j)
                    holding += t >= nights[j].on && t < nights[j].off;
                const double below =
                    kSunsetElevation - IndependentAltitude(t, place.latitude, place.longitude);
                // Within a tenth of a degree of the switching elevation the two computations may
                // fairly differ.
                if (std::abs(below) < 0.1) continue;
                if (holding != (below > 0 ? 1 : 0) && ++wrong <= 3)
                    ADD_FAILURE() << Text(y, t).toStdString() << ": in " << holding
                                  << " nights, sun " << (below > 0 ? "down" : "up");
            }
            EXPECT_EQ(wrong, 0);
            // The picture shows the same: each column's clock times are lit where the sun is
            // down, whichever night an instant of the column belongs to.
            if (year != 2026) continue;
            int wrongCells = 0;
            for (const YearNight& n : nights) {
                for (double m = 5; m < 1440; m += 10) {
                    const qint64 t = y.instantOfClock(n, m);
                    const double below =
                        kSunsetElevation - IndependentAltitude(t, place.latitude, place.longitude);
                    if (std::abs(below) < 0.1) continue;
                    if ((y.levelAtClock(n, m) >= 0) != (below > 0) && ++wrongCells <= 3)
                        ADD_FAILURE() << "picture " << Text(y, t).toStdString() << ": "
                                      << (below > 0 ? "dark but off" : "light but on");
                }
            }
            EXPECT_EQ(wrongCells, 0);
        }
    }
}

// Each dusk and dawn, the first sunrise after the polar night among them, lies within 2 minutes
// of where the second computation puts it, wherever the sun crosses at a usual angle (at least
// 0.3 degrees an hour: a grazing sun makes minutes of a hundredth of a degree).
TEST(YearProfilePolar, DuskAndDawnAtThePolarEdgesMatchASecondComputation) {
    // The night that ends the polar night of 2026/27 in Tromso has its dawn, though no dusk.
    const YearProfile tromso = Year(kTromso, 2027);
    const YearNight& last = Night(tromso, {2027, 1, 14});
    EXPECT_EQ(last.kind, NightKind::PolarNight);
    EXPECT_FALSE(last.hasDusk);
    ASSERT_TRUE(last.hasDawn);
    EXPECT_EQ(Local(tromso, last.off).date(), QDate(2027, 1, 15));
    EXPECT_NEAR(Local(tromso, last.off).time().msecsSinceStartOfDay() / double(kMinute),
                11 * 60 + 35, 3);

    int compared = 0;
    for (const YearPlace& place : kPolarPlaces) {
        for (int year : {2026, 2027, 2030}) {
            const YearProfile y = Year(place, year);
            for (const YearNight& n : y.nights()) {
                for (const bool dusk : {true, false}) {
                    if (!(dusk ? n.hasDusk : n.hasDawn)) continue;
                    const qint64 t = dusk ? n.on : n.off;
                    auto below = [&](qint64 at) {
                        return kSunsetElevation -
                               IndependentAltitude(at, place.latitude, place.longitude);
                    };
                    const double before = below(t - 2 * kMinute), after = below(t + 2 * kMinute);
                    if (std::abs(after - before) < 0.3 * 4 / 60.0) continue;
                    ++compared;
                    EXPECT_LT(before * after, 0)
                        << place.name.toStdString() << (dusk ? " dusk " : " dawn ")
                        << Text(y, t).toStdString()
                        << ": the second computation puts the crossing more than 2 minutes away";
                }
            }
        }
    }
    EXPECT_GT(compared, 3000);
}

TEST(YearProfileLevels, ReductionLongerThanTheNightStartsReducedAndFillsIt) {
    // 8 h 30 min on each side of midnight at level 100, in a seven-hour June night.
    const YearProfile y = Year(kLondon, 2024, Timer(102, 102, 0, 0, 254, 100, 63));
    const YearNight& n = Night(y, {2024, 6, 21});
    EXPECT_TRUE(n.cutAtDusk);
    EXPECT_TRUE(n.cutAtDawn);
    EXPECT_NEAR(n.hoursAt[StageReduction1], n.hoursOn, 1e-9);
    EXPECT_EQ(n.hoursAt[StagePowerOn], 0.0);
    EXPECT_EQ(y.levelAt(n, n.on), 100);  // comes on reduced
    EXPECT_EQ(y.levelAt(n, n.off - 1), 100);
    EXPECT_EQ(y.levelAt(n, n.on - 1), -1);
    EXPECT_EQ(y.levelAt(n, n.off), -1);
}

// One night from 16:00 to 08:00 with its midnight at 00:00: reduction 1 (level 127) from 22:00 to
// 04:00, reduction 2 (level 63) from 23:00 to 01:00. By hand: 10 h at 254, 4 h at 127, 2 h at 63.
// Linear: (10 + 4 * 127/254 + 2 * 63/254) / 16 = 0.78100; 100 W give 1.2496 kWh instead of 1.6.
// DALI logarithmic: 127 is 10^(3*126/253-3) = 3.120 %, 63 is 0.543 %:
// (10 + 4 * 0.03120 + 2 * 0.00543) / 16 = 0.63348.
TEST(YearProfileEnergy, OneNightAgainstTheHandComputedFigures) {
    const qint64 midnight =
        QDateTime(QDate(2024, 1, 10), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const qint64 on = midnight - 8 * kHour, off = midnight + 8 * kHour;
    const ProfileModel model = Model(Timer(24, 48, 12, 12));

    const NightHours linear = CountNight(model, on, off, midnight, DimmingCurve::Linear);
    EXPECT_NEAR(linear.hoursAt[StagePowerOn], 10.0, 1e-9);
    EXPECT_NEAR(linear.hoursAt[StageReduction1], 4.0, 1e-9);
    EXPECT_NEAR(linear.hoursAt[StageReduction2], 2.0, 1e-9);
    EXPECT_NEAR(linear.fullLevelHours / 16.0, 0.78100, 5e-6);
    EXPECT_NEAR(linear.fullLevelHours * 100.0 / 1000.0, 1.2496, 5e-5);
    EXPECT_FALSE(linear.cutAtDusk || linear.cutAtDawn);

    const NightHours log = CountNight(model, on, off, midnight, DimmingCurve::Logarithmic);
    EXPECT_NEAR(log.fullLevelHours / 16.0, 0.63348, 5e-5);

    // The ECG's midnight unknown: the power-on level all night.
    const NightHours unknown = CountNight(model, on, off, std::nullopt, DimmingCurve::Linear);
    EXPECT_NEAR(unknown.hoursAt[StagePowerOn], 16.0, 1e-9);
    EXPECT_NEAR(unknown.fullLevelHours, 16.0, 1e-9);
}

TEST(YearProfileEnergy, DimmingCurvesMeetAtTheEndsOfTheScale) {
    for (DimmingCurve c : {DimmingCurve::Linear, DimmingCurve::Logarithmic}) {
        EXPECT_EQ(PowerFraction(0, c), 0.0);
        EXPECT_NEAR(PowerFraction(254, c), 1.0, 1e-12);
        EXPECT_NEAR(PowerFraction(255, c), 1.0, 1e-12);
    }
    EXPECT_NEAR(PowerFraction(1, DimmingCurve::Logarithmic), 0.001, 1e-12);
    EXPECT_NEAR(PowerFraction(170, DimmingCurve::Logarithmic), 0.1, 0.001);  // 10 % at 170
}

TEST(YearProfileMidnight, SuggestionOnTheZonesMeridianWithoutDaylightSavingIsMidnight) {
    // The equation of time averages out over the year; the middle of the night is solar midnight.
    for (const YearPlace& place :
         {YearPlace{"", 5.6, 0.0, "Africa/Abidjan"}, YearPlace{"", 35.0, 135.0, "Asia/Tokyo"},
          YearPlace{"", -30.0, 30.0, "Africa/Johannesburg"}}) {
        const auto m = Year(place).suggestedMidnightMinutes();
        ASSERT_TRUE(m.has_value());
        EXPECT_LT(std::abs(*m), 3.0) << place.timeZone.toStdString() << " " << *m;
    }
    // Berlin lies 1.6 degrees west of its zone's meridian (6.5 minutes later), and 210 of the
    // year's 366 nights begin in summer time (an hour later on the clock): about 00:41.
    const auto berlin = Year(kBerlin).suggestedMidnightMinutes();
    ASSERT_TRUE(berlin.has_value());
    EXPECT_NEAR(*berlin, 6.5 + 60.0 * 210 / 366, 3.0);
    EXPECT_EQ(ClockTextOfMinutes(*berlin), "00:41");
}

TEST(YearProfileMidnight, LearningEcgLagsBehindTheChangingNights) {
    const YearProfile itself = Year(kBerlin, 2024, Timer(24, 24, 0, 0));
    const YearProfile learned = Year(kBerlin, 2024, Timer(24, 24, 0, 0), 7);
    // In spring the nights before were longer: the learned midnight comes late; in autumn early.
    const YearNight& spring = Night(learned, {2024, 3, 10});
    const YearNight& autumn = Night(learned, {2024, 10, 10});
    EXPECT_GT(*spring.ecgMidnight - *Night(itself, {2024, 3, 10}).ecgMidnight, 5 * kMinute);
    EXPECT_LT(*autumn.ecgMidnight - *Night(itself, {2024, 10, 10}).ecgMidnight, -5 * kMinute);
    // 1 January learns from the nights of December before it.
    EXPECT_TRUE(Night(learned, {2024, 1, 1}).ecgMidnight.has_value());
    // The night itself: midnight halfway between switching on and off.
    const YearNight& n = Night(itself, {2024, 3, 10});
    EXPECT_EQ(*n.ecgMidnight, n.on + (n.off - n.on) / 2);
}

TEST(YearProfileLevels, SignalModesBurnAtPowerOnLevelAndSayTheControlLineDecides) {
    TECGSettings s = Timer(24, 24, 0, 0);
    s.Feature_Word = fwSignalOff;
    const YearProfile y = Year(kBerlin, 2024, s);
    const YearNight& n = Night(y, {2024, 1, 15});
    EXPECT_FALSE(y.model().predictable());
    EXPECT_NEAR(n.hoursAt[StagePowerOn], n.hoursOn, 1e-9);
    EXPECT_EQ(y.levelAt(n, n.on + (n.off - n.on) / 2), 254);
    EXPECT_TRUE(y.csv().contains("reduction follows the control line"));
}

TEST(YearProfileLevels, ProfileChangeRecountsTheSameNights) {
    YearProfile y = Year(kBerlin, 2024, Timer(0, 0, 0, 0));
    const qint64 dusk = Night(y, {2024, 12, 1}).on;
    EXPECT_NEAR(y.year().relativeEnergy(), 1.0, 1e-12);
    y.setModel(Model(Timer(36, 36, 0, 0, 254, 127)));
    EXPECT_EQ(Night(y, {2024, 12, 1}).on, dusk);
    // Six hours a night at half power over every night of the year.
    EXPECT_NEAR(y.year().hoursAt[StageReduction1], 6.0 * 366, 1e-6);
    EXPECT_NEAR(y.year().fullLevelHours, y.year().hoursOn - 3.0 * 366, 1e-6);
}

TEST(YearProfileCsv, OneLinePerNightWithLocalTimes) {
    const YearProfile y = Year(kLondon, 2024, Timer(24, 48, 12, 12));
    const QByteArray csv = y.csv();
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 368);  // header, 366 nights, the empty rest after the last CR LF
    EXPECT_EQ(lines[0],
              "date,dusk,dawn,hours_on,hours_power_on,hours_reduction_1,"
              "hours_reduction_2,ecg_midnight,note\r");
    const YearNight& n = Night(y, {2024, 12, 21});
    const QByteArray expected =
        QByteArrayLiteral("2024-12-21,15:54,08:04,") + QByteArray::number(n.hoursOn, 'f', 2) + ',' +
        QByteArray::number(n.hoursOn - 6.0, 'f', 2) + ",4.00,2.00," +
        ClockTextOfMinutes(Local(y, *n.ecgMidnight).time().msecsSinceStartOfDay() / 60000.0)
            .toLatin1() +
        ",\r";
    EXPECT_EQ(lines[356], expected);
    // In June reduction 1 would end four hours after a midnight near 01:00, after the dawn.
    EXPECT_TRUE(lines[173].startsWith("2024-06-21,21:22,"));
    EXPECT_TRUE(lines[173].endsWith(",reduction cut off by dawn\r")) << lines[173].data();
}

TEST(YearPlaces, TimeZoneTableGivesPlacesWithCoordinates) {
    QTemporaryDir dir;
    QFile tab(dir.filePath("zone.tab"));
    ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
    tab.write(
        "# comment\nDE\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
        "NZ\t-3652+17446\tPacific/Auckland\tmost of New Zealand\n"
        "XX\tgarbage\tNowhere/Town\n"
        "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n");
    tab.close();
    const std::vector<YearPlace> places = TimeZonePlaces(dir.path());
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].name, "Auckland");
    EXPECT_NEAR(places[0].latitude, -(36 + 52 / 60.0), 1e-9);
    EXPECT_NEAR(places[0].longitude, 174 + 46 / 60.0, 1e-9);
    EXPECT_EQ(places[1].name, "Berlin");
    EXPECT_EQ(places[2].name, "New York");
    EXPECT_NEAR(places[2].latitude, 40 + 42 / 60.0 + 51 / 3600.0, 1e-9);
    EXPECT_NEAR(places[2].longitude, -(74 + 0 / 60.0 + 23 / 3600.0), 1e-9);
    EXPECT_EQ(places[2].timeZone, "America/New_York");
    // The system's own table, where there is one, lists the common zones.
    if (QFile::exists("/usr/share/zoneinfo/zone.tab")) {
        const auto system = TimeZonePlaces();
        EXPECT_GT(system.size(), 300u);
        EXPECT_TRUE(std::any_of(system.begin(), system.end(), [](const YearPlace& p) {
            return p.timeZone == "Pacific/Kiritimati";
        }));
    }
}
