#pragma once
// A profile over the real nights of one year at one place: when the luminaire switches on and
// off (the sun at a chosen elevation, from libnova), where the ECG puts its midnight, the level
// at every moment (ProfileModel, the graph's rules), the hours and energy per night, month and
// year, the virtual midnight that suits the place, and the per-night table as CSV.
//
// Instants are milliseconds since 1970 in UTC; clock times are the place's time zone's, daylight
// saving included. Qt Core only; no widgets.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTimeZone>
#include <array>
#include <optional>
#include <vector>

#include "settings/ProfileModel.h"

struct YearPlace {
    QString name;          // what the user chose; empty for typed coordinates
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    QByteArray timeZone;   // IANA name, e.g. "Europe/Berlin"
    bool operator==(const YearPlace&) const = default;
};

// Sun elevations of the switching: sunset/sunrise as almanacs give them (refraction and the sun's
// radius), and civil twilight.
inline constexpr double kSunsetElevation = -0.833;
inline constexpr double kCivilTwilightElevation = -6.0;

enum class DimmingCurve {
    Linear,       // power follows the level in proportion, as the graph draws it
    Logarithmic,  // the DALI standard's curve: level 1 is 0.1 %, level 254 is 100 %
};

struct ln_equ_posn;
// The sun's place (right ascension, declination in degrees) for the equinox of the date jd (a
// Julian day), from libnova: the place that the rise and set computation needs.
void SunPlaceOfDate(double jd, ln_equ_posn* out);

// The share of full power (level 254) at a level.
double PowerFraction(int level, DimmingCurve curve);

// Whether the system's list of zones holds this name (looked up, no file opened for it).
bool YearTimeZoneKnown(const QByteArray& id);

struct YearOptions {
    YearPlace place;
    int year = 2024;
    double sunElevation = kSunsetElevation;
    // 0: the ECG's midnight is the middle of the night itself; 1..7: the ECG takes the night's
    // length from the average of that many nights before it, as such ECGs learn it.
    int averageNights = 0;
    DimmingCurve curve = DimmingCurve::Linear;
    double watts = 0;  // luminaire power at full level; 0: no kWh figures
};

enum class NightKind {
    Normal,      // dusk and dawn
    PolarDay,    // the sun stays above the switching elevation: the luminaire stays off
    PolarNight,  // the dusk or the dawn (or both) is missing: the luminaire stays on till the
                 // edge of the night (the sun's highest point of the day)
};

struct YearNight {
    QDate date;  // the local date of the evening
    NightKind kind = NightKind::Normal;
    bool hasDusk = false, hasDawn = false;
    // The column of the picture: local 12:00 of date to 12:00 of the next day.
    qint64 columnStart = 0, columnEnd = 0;
    // When the luminaire is on: dusk and dawn, or where there is none the night's edges, the
    // sun's highest point of the date and of the next day (near noon, not at 12:00 on the
    // clock). Consecutive nights never overlap: on of the next night >= off of this one.
    qint64 on = 0, off = 0;
    // The ECG's midnight; none when the ECG cannot know it (no switching to learn from).
    std::optional<qint64> ecgMidnight;
    double hoursOn = 0;
    std::array<double, 3> hoursAt{};  // per ProfileStage
    double fullLevelHours = 0;        // hours weighted by the power fraction of their level
    bool cutAtDusk = false;           // a reduction starts before the luminaire comes on
    bool cutAtDawn = false;           // a reduction would end after it goes off
    // Clock offset from UTC at the column's start, and where it changes within the column.
    int offsetStart = 0, offsetEnd = 0;  // seconds
    qint64 offsetChange = 0;             // instant of the change; columnEnd when none
};

// What one night gives: the hours at each stage, the hours weighted by power, and whether a
// reduction is cut off. on/off are the switching instants, midnight the ECG's (none: unknown, the
// power-on level all night).
struct NightHours {
    std::array<double, 3> hoursAt{};
    double fullLevelHours = 0;
    bool cutAtDusk = false, cutAtDawn = false;
};
NightHours CountNight(const ProfileModel& model, qint64 on, qint64 off,
                      std::optional<qint64> midnight, DimmingCurve curve);

struct YearFigures {
    double hoursOn = 0;
    std::array<double, 3> hoursAt{};
    double fullLevelHours = 0;
    int nights = 0;
    // Energy relative to full level all night (0..1); 0 when the luminaire never burns.
    double relativeEnergy() const { return hoursOn > 0 ? fullLevelHours / hoursOn : 0; }
};

class YearProfile {
  public:
    // Computes the nights of options.year; the profile's levels follow model. An unknown time
    // zone is taken as UTC (timeZoneValid() tells).
    YearProfile(const YearOptions& options, const ProfileModel& model);

    // Another profile over the same nights: only the levels are counted again (fast).
    void setModel(const ProfileModel& model);

    const YearOptions& options() const { return options_; }
    const ProfileModel& model() const { return model_; }
    const QTimeZone& timeZone() const { return zone_; }
    bool timeZoneValid() const { return zoneValid_; }
    const std::vector<YearNight>& nights() const { return nights_; }
    int polarDays() const;
    int polarNights() const;

    // Figures of a month (1..12) and of the year; kWh = fullLevelHours * watts / 1000.
    YearFigures month(int m) const;
    YearFigures year() const;

    // The level the ECG gives at an instant of a night; -1 while the luminaire is off.
    int levelAt(const YearNight& night, qint64 instant) const;
    // The same at a clock time, minutes after 12:00 of the night's date (0..1440).
    // The instant may belong to the neighbouring night: the one that holds it gives the level.
    int levelAtClock(const YearNight& night, double minutesAfterNoon) const;
    // The instant of a clock time of a night's column, and back.
    qint64 instantOfClock(const YearNight& night, double minutesAfterNoon) const;
    double clockOf(const YearNight& night, qint64 instant) const;
    // Levels of every night in rows of equal clock time from 12:00 to 12:00 (row centres); -1 is
    // off. Row-major: rows x nights.
    std::vector<int16_t> levelGrid(int rows) const;

    // The annual average of the middle of the night in local clock time (daylight saving
    // included), minutes after 00:00 (negative: before it); none without any dusk and dawn.
    std::optional<double> suggestedMidnightMinutes() const;

    // The per-night table: one line per night, CR LF, comma-separated, a header line first.
    QByteArray csv() const;

  private:
    // The night whose on..off holds the instant: night itself or a neighbour; night when none.
    const YearNight& nightContaining(const YearNight& night, qint64 instant) const;
    void computeSun();
    void computeLevels();

    YearOptions options_;
    ProfileModel model_;
    QTimeZone zone_;
    bool zoneValid_ = true;
    std::vector<YearNight> nights_;  // the year's nights
    std::vector<YearNight> lead_;    // the nights before 1 January the ECG learns from
    std::vector<YearNight> trail_;   // 1 January after: the last column's last minutes
};

// Clock time text "HH:mm" of minutes after 00:00, to the nearest minute (any sign; wrapped into
// the day).
QString ClockTextOfMinutes(double minutes);
