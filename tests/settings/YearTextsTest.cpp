// What the whole-year view says in words: a night's clock times and stage hours, the polar
// nights, the notes' counts, the caption's hemispheres and profile, the figures' cells, in both
// languages.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <cmath>

#include "settings/YearProfile.h"
#include "settings/YearTexts.h"

namespace {

const YearPlace kBerlin{"Berlin", 52.5167, 13.3833, "Europe/Berlin"};
const YearPlace kTromso{"Tromso", 69.6492, 18.9553, "Europe/Oslo"};
const YearPlace kLondon{"London", 51.5072, -0.1276, "Europe/London"};

TECGSettings Timer(int a, int b, int c, int d, int pon = 254, int red1 = 127, int red2 = 63) {
    return TECGSettings{0, pon, red1, red2, a, b, c, d, fwTimer};
}

YearProfile Year(const YearPlace& place, const TECGSettings& s) {
    YearOptions o;
    o.place = place;
    o.year = 2024;
    return YearProfile(o, ProfileModel::FromSettings(s, UiLanguage::english()));
}

int IndexOf(const YearProfile& y, QDate date) {
    return int(QDate(y.options().year, 1, 1).daysTo(date));
}

// The clock time the place's own clock shows at t, to the nearest minute: read from the zone,
// not from the profile's clock arithmetic.
QString Clock(const YearProfile& y, qint64 t) {
    const QTime time = QDateTime::fromMSecsSinceEpoch(t, y.timeZone()).time();
    const int minutes = int(std::lround(time.msecsSinceStartOfDay() / 60000.0)) % 1440;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool HaveZones() {
    return QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"));
}

}  // namespace

// A winter night in Berlin with both reductions: the clock times the zone gives, and each
// stage's hours beside its own level, in English and German.
TEST(YearTexts, ANightSaysItsClockTimesAndEachStagesHoursAtItsLevel) {
    if (!HaveZones()) GTEST_SKIP() << "no tzdata";
    const YearProfile y = Year(kBerlin, Timer(24, 48, 12, 12, 230, 127, 63));
    const int index = IndexOf(y, {2024, 1, 15});
    const YearNight& n = y.nights()[size_t(index)];
    ASSERT_TRUE(n.hasDusk && n.hasDawn && n.ecgMidnight);
    // Sanity of the fixture: a January evening and morning, not a shifted day.
    ASSERT_TRUE(Clock(y, n.on).startsWith("16:")) << Clock(y, n.on).toStdString();
    ASSERT_TRUE(Clock(y, n.off).startsWith("08:")) << Clock(y, n.off).toStdString();

    struct Case {
        UiLanguage language;
        const char* format;  // date, on, off, hours on, midnight, pon h, red1 h, red2 h
    };
    const Case cases[] = {
        {UiLanguage::english(),
         "%1: on %2, off %3 (%4 h on); ECG midnight %5; power-on level 230: %6 h, reduction 1 "
         "(127): %7 h, reduction 2 (63): %8 h"},
        {UiLanguage::german(),
         "%1: an %2, aus %3 (%4 h an); Mitternacht des EVG %5; Einschaltwert 230: %6 h, "
         "Reduzierung 1 (127): %7 h, Reduzierung 2 (63): %8 h"},
    };
    for (const Case& c : cases) {
        const bool en = c.language.isEnglish();
        auto hours = [&](double h) {
            return QString::number(h, 'f', 1).replace('.', en ? '.' : ',');
        };
        const QString expected = QString::fromUtf8(c.format).arg(
            en ? "2024-01-15" : "15.01.2024", Clock(y, n.on), Clock(y, n.off), hours(n.hoursOn),
            Clock(y, *n.ecgMidnight), hours(n.hoursAt[StagePowerOn]),
            hours(n.hoursAt[StageReduction1]), hours(n.hoursAt[StageReduction2]));
        EXPECT_EQ(YearNightText(&y, index, c.language), expected)
            << c.language.name().toStdString();
    }
    // The three stages are different figures, so a stage shown with another's hours is seen.
    EXPECT_NE(n.hoursAt[StagePowerOn], n.hoursAt[StageReduction1]);
    EXPECT_NE(n.hoursAt[StageReduction1], n.hoursAt[StageReduction2]);
}

// Beyond the polar circle: the polar day, the polar night, and the nights at its edges that have
// only a dusk or only a dawn.
TEST(YearTexts, PolarNightsSayWhichEdgeIsMissing) {
    if (!HaveZones()) GTEST_SKIP() << "no tzdata";
    const YearProfile y = Year(kTromso, Timer(24, 48, 12, 12));
    EXPECT_EQ(YearNightText(&y, IndexOf(y, {2024, 6, 21}), UiLanguage::english()),
              "2024-06-21: polar day, no night: the luminaire stays off.");
    const QString winter = YearNightText(&y, IndexOf(y, {2024, 12, 21}), UiLanguage::german());
    EXPECT_TRUE(
        winter.startsWith("21.12.2024: ganztags an (Polarnacht) (24,0 h an); das EVG "
                          "findet keine Mitternacht"))
        << winter.toStdString();

    int duskOnly = -1, dawnOnly = -1;
    for (size_t i = 0; i < y.nights().size(); ++i) {
        const YearNight& n = y.nights()[i];
        if (n.hasDusk && !n.hasDawn && duskOnly < 0) duskOnly = int(i);
        if (n.hasDawn && !n.hasDusk && dawnOnly < 0) dawnOnly = int(i);
    }
    ASSERT_GE(duskOnly, 0);
    ASSERT_GE(dawnOnly, 0);
    const YearNight& before = y.nights()[size_t(duskOnly)];
    EXPECT_TRUE(
        YearNightText(&y, duskOnly, UiLanguage::english())
            .contains(QStringLiteral(": on %1, no dawn (polar night) (").arg(Clock(y, before.on))));
    const YearNight& after = y.nights()[size_t(dawnOnly)];
    EXPECT_TRUE(
        YearNightText(&y, dawnOnly, UiLanguage::english())
            .contains(
                QStringLiteral(": on since the polar night, off %1 (").arg(Clock(y, after.off))));

    const QString notes = YearNotesText(y, UiLanguage::english());
    EXPECT_TRUE(notes.contains(QStringLiteral("Polar day: %1 days").arg(y.polarDays())));
    EXPECT_TRUE(notes.contains(QStringLiteral("Polar night: %1 days").arg(y.polarNights())));
}

// No night to show: the hint, never a night of another index.
TEST(YearTexts, NoNightChosenGivesTheHint) {
    const YearProfile y = Year(YearPlace{"", 0.0, 0.0, "UTC"}, Timer(0, 0, 0, 0));
    const QString hint = "Point at a night for its times and levels; click to keep it.";
    EXPECT_EQ(YearNightText(nullptr, 0, UiLanguage::english()), hint);
    EXPECT_EQ(YearNightText(&y, -1, UiLanguage::english()), hint);
    EXPECT_EQ(YearNightText(&y, int(y.nights().size()), UiLanguage::english()), hint);
    EXPECT_EQ(YearNightText(&y, -1, UiLanguage::german()),
              "Auf eine Nacht zeigen für ihre Zeiten und Werte; Klick hält sie.");
    EXPECT_TRUE(YearNightText(&y, 0, UiLanguage::english()).startsWith("2024-01-01: on "));
}

// A reduction that starts 7 h before the midnight, longer than the short summer nights' first
// half: those nights say they come on reduced (and are not cut at dawn), and the notes count
// exactly the nights that are cut.
TEST(YearTexts, CutNightsAreToldAndCounted) {
    if (!HaveZones()) GTEST_SKIP() << "no tzdata";
    const YearProfile y = Year(kLondon, Timer(84, 12, 0, 0, 254, 100, 63));
    EXPECT_TRUE(YearNightText(&y, IndexOf(y, {2024, 6, 21}), UiLanguage::english())
                    .endsWith(" h. Cut off by dusk: comes on reduced"));
    int cut = 0, all = 0;
    for (const YearNight& n : y.nights()) {
        cut += n.cutAtDusk || n.cutAtDawn;
        ++all;
    }
    ASSERT_GT(cut, 0);
    ASSERT_LT(cut, all);  // the winter nights are long enough: the count is not just the year's
    EXPECT_TRUE(YearNotesText(y, UiLanguage::english())
                    .contains(QStringLiteral("On %1 nights a reduction is cut off").arg(cut)));
    EXPECT_TRUE(YearNotesText(y, UiLanguage::german())
                    .contains(QStringLiteral("In %1 Nächten wird eine Reduzierung").arg(cut)));
}

// The caption's hemispheres (German writes O for east), its decimal comma, and the timer's
// reduction windows in hours and minutes around the midnight (steps of 5 minutes).
TEST(YearTexts, CaptionNamesHemispheresAndTheReductionWindows) {
    const ProfileModel timer =
        ProfileModel::FromSettings(Timer(24, 30, 6, 3), UiLanguage::english());
    struct Case {
        YearPlace place;
        UiLanguage language;
        const char* expected;
    };
    const Case cases[] = {
        {{"", -33.8688, 151.2093, "Australia/Sydney"},
         UiLanguage::english(),
         "33.8688° S, 151.2093° E (Australia/Sydney) · 2024\nProfile: Reduction by timer, "
         "power-on level 254; reduction 1: 127 at −2:00 … +2:30 h around the ECG midnight; "
         "reduction 2: 63 at −0:30 … +0:15 h"},
        {{"Lima", -12.05, -77.05, "America/Lima"},
         UiLanguage::german(),
         "Lima (America/Lima), 12,0500° S, 77,0500° W · 2024\nProfil: Reduzierung durch int. "
         "Timer, Einschaltwert 254; Reduzierung 1: 127 bei −2:00 … +2:30 h um die Mitternacht "
         "des EVG; Reduzierung 2: 63 bei −0:30 … +0:15 h"},
        {{"", 52.5, 13.4, "Europe/Berlin"},
         UiLanguage::german(),
         "52,5000° N, 13,4000° O (Europe/Berlin) · 2024\nProfil: Reduzierung durch int. Timer, "
         "Einschaltwert 254; Reduzierung 1: 127 bei −2:00 … +2:30 h um die Mitternacht des EVG; "
         "Reduzierung 2: 63 bei −0:30 … +0:15 h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YearCaption(c.place, 2024, &timer, c.language), QString::fromUtf8(c.expected));
    // Before anything is counted the caption still says where and when.
    EXPECT_EQ(YearCaption(cases[0].place, 2025, nullptr, UiLanguage::english()),
              QString::fromUtf8("33.8688° S, 151.2093° E (Australia/Sydney) · 2025\nProfile: "));
}

// The figures' cells: a dash where there is nothing to divide by or no power given, the kWh
// from the full-level hours, decimal comma in German.
TEST(YearTexts, FigureCellsDashWhatCannotBeCounted) {
    YearFigures f;
    f.nights = 31;
    f.hoursOn = 400.26;
    f.hoursAt = {300.0, 80.0, 20.26};
    f.fullLevelHours = 340.0;
    EXPECT_EQ(YearFigureCells(f, 120.0, UiLanguage::german()),
              QStringList({"31", "400,3", "300,0", "80,0", "20,3", "84,9 %", "40,8"}));
    EXPECT_EQ(YearFigureCells(f, 0.0, UiLanguage::english()),
              QStringList({"31", "400.3", "300.0", "80.0", "20.3", "84.9 %", "–"}));
    EXPECT_EQ(YearFigureCells(YearFigures{}, 120.0, UiLanguage::english()),
              QStringList({"0", "0.0", "0.0", "0.0", "0.0", "–", "0.0"}));
}
