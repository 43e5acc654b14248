#include "settings/YearProfile.h"

#include <libnova/julian_day.h>
#include <libnova/precession.h>
#include <libnova/rise_set.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr double kJdUnixEpoch = 2440587.5;
// Nights before 1 January that an averaging ECG learns from.
constexpr int kLeadNights = 7;

double JdOf(qint64 ms) {
    return kJdUnixEpoch + double(ms) / double(kDay);
}

double Hours(qint64 ms) {
    return double(ms) / double(kHour);
}

}  // namespace

void SunPlaceOfDate(double jd, ln_equ_posn* out) {
    // libnova's solar coordinates are referred to the equinox of J2000, but its rise and set
    // use the sidereal time of the date: unprecessed, sunset in 2024 comes out 1.5 minutes early.
    ln_equ_posn j2000;
    ln_get_solar_equ_coords(jd, &j2000);
    ln_get_equ_prec(&j2000, jd, out);
}

namespace {

// The sun's apparent place over a year. libnova's full theory costs about a third of a
// millisecond per call, too much for every night of every place; the place of the sun does not
// depend on the observer, so it is taken every 4 days once per year and interpolated (cubic:
// far below a second of rise or set time).
struct SunTable {
    double jd0 = 0;
    static constexpr double kStep = 4.0;
    std::vector<double> ra, dec;  // ra continued past 360 so that it never jumps

    void coords(double jd, ln_equ_posn* out) const {
        const double x = (jd - jd0) / kStep;
        const int n = int(ra.size());
        int i = std::clamp(int(std::floor(x)), 1, n - 3);
        const double t = x - i;  // nodes at i-1, i, i+1, i+2 = -1, 0, 1, 2
        const double w0 = -t * (t - 1) * (t - 2) / 6;
        const double w1 = (t + 1) * (t - 1) * (t - 2) / 2;
        const double w2 = -(t + 1) * t * (t - 2) / 2;
        const double w3 = (t + 1) * t * (t - 1) / 6;
        out->ra = std::fmod(w0 * ra[i - 1] + w1 * ra[i] + w2 * ra[i + 1] + w3 * ra[i + 2], 360.0);
        out->dec = w0 * dec[i - 1] + w1 * dec[i] + w2 * dec[i + 1] + w3 * dec[i + 2];
    }
};

std::shared_ptr<const SunTable> SunTableFor(int year) {
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const SunTable>> cache;
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(year); it != cache.end()) return it->second;
    auto table = std::make_shared<SunTable>();
    ln_date from{year - 1, 11, 20, 0, 0, 0.0};
    ln_date to{year + 1, 2, 10, 0, 0, 0.0};
    table->jd0 = ln_get_julian_day(&from);
    const double last = ln_get_julian_day(&to);
    double previous = 0;
    for (double jd = table->jd0; jd <= last; jd += SunTable::kStep) {
        ln_equ_posn p;
        SunPlaceOfDate(jd, &p);
        double ra = p.ra;
        if (!table->ra.empty())
            while (ra < previous) ra += 360.0;
        previous = ra;
        table->ra.push_back(ra);
        table->dec.push_back(p.dec);
    }
    if (cache.size() > 16) cache.clear();
    cache.emplace(year, table);
    return table;
}

// libnova asks for the sun's place through a plain function.
thread_local const SunTable* tSun = nullptr;
void SunCoords(double jd, ln_equ_posn* out) {
    tSun->coords(jd, out);
}

// The zone's offsets over an interval: the offset at its start and each change after it.
struct Offsets {
    std::vector<std::pair<qint64, int>> changes;  // (from instant, offset seconds), sorted

    Offsets(const QTimeZone& zone, qint64 from, qint64 to) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc());
        changes.push_back({from, zone.offsetFromUtc(start)});
        const auto list =
            zone.transitions(start, QDateTime::fromMSecsSinceEpoch(to, QTimeZone::utc()));
        for (const QTimeZone::OffsetData& d : list)
            changes.push_back({d.atUtc.toMSecsSinceEpoch(), d.offsetFromUtc});
    }
    int at(qint64 instant) const {
        int offset = changes.front().second;
        for (const auto& [from, o] : changes) {
            if (from > instant) break;
            offset = o;
        }
        return offset;
    }
    // The next change after instant, or `none`.
    qint64 nextAfter(qint64 instant, qint64 none) const {
        for (const auto& c : changes)
            if (c.first > instant) return c.first;
        return none;
    }
    // The instant of a wall-clock time given as if it were UTC (noon never falls into a gap).
    qint64 fromWall(qint64 wall) const {
        const qint64 guess = wall - qint64(at(wall)) * 1000;
        return wall - qint64(at(guess)) * 1000;
    }
};

qint64 WallMs(const QDate& date, int hour) {
    return QDateTime(date, QTime(hour, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

}  // namespace

double PowerFraction(int level, DimmingCurve curve) {
    level = std::clamp(level, 0, kMaxLevel);
    if (level == 0) return 0.0;
    if (curve == DimmingCurve::Linear) return level / double(kMaxLevel);
    // 0.1 % at level 1 to 100 % at full level, three decades in the steps between.
    return std::pow(10.0, 3.0 * (level - 1) / (kMaxLevel - 1) - 3.0);
}

QString ClockTextOfMinutes(double minutes) {
    qint64 m = std::llround(minutes);
    m = ((m % 1440) + 1440) % 1440;
    return QStringLiteral("%1:%2")
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

bool YearTimeZoneKnown(const QByteArray& id) {
    static const QList<QByteArray> known = QTimeZone::availableTimeZoneIds();
    return id == "UTC" || known.contains(id);
}

YearProfile::YearProfile(const YearOptions& options, const ProfileModel& model)
    : options_(options), model_(model), zone_(QTimeZone::utc()) {
    // The name comes from the INI: only a zone the system's list holds is opened, never a path
    // of its own below the zone folder ("../", a FIFO there would block for ever).
    if (YearTimeZoneKnown(options.place.timeZone)) zone_ = QTimeZone(options.place.timeZone);
    if (!zone_.isValid() || zone_.id() != options.place.timeZone) {
        zoneValid_ = false;
        zone_ = QTimeZone::utc();
    }
    computeSun();
    computeLevels();
}

void YearProfile::setModel(const ProfileModel& model) {
    model_ = model;
    computeLevels();
}

void YearProfile::computeSun() {
    const std::shared_ptr<const SunTable> table = SunTableFor(options_.year);
    tSun = table.get();
    const QDate first = QDate(options_.year, 1, 1).addDays(-kLeadNights);
    const QDate last = QDate(options_.year, 12, 31);
    const Offsets offsets(zone_, WallMs(first, 0) - 2 * kDay, WallMs(last, 0) + 3 * kDay);
    ln_lnlat_posn observer{options_.place.longitude, options_.place.latitude};
    const double elevation = options_.sunElevation;

    // The sun's altitude of its centre at an instant.
    auto altitude = [&observer](qint64 t) {
        ln_equ_posn sun;
        SunCoords(JdOf(t), &sun);
        ln_hrz_posn h;
        ln_get_hrz_from_equ(&sun, &observer, JdOf(t), &h);
        return h.alt;
    };
    // The highest (or lowest) point of the sun within [lo, hi], where it has one: golden section.
    auto extremum = [&altitude](qint64 lo, qint64 hi, bool highest) {
        constexpr double kGolden = 0.6180339887498949;
        auto better = [&](qint64 a, qint64 b) {
            return highest ? altitude(a) > altitude(b) : altitude(a) < altitude(b);
        };
        qint64 x1 = hi - qint64(kGolden * double(hi - lo));
        qint64 x2 = lo + qint64(kGolden * double(hi - lo));
        while (hi - lo > 1000) {
            if (better(x1, x2)) {
                hi = x2;
                x2 = x1;
                x1 = hi - qint64(kGolden * double(hi - lo));
            } else {
                lo = x1;
                x1 = x2;
                x2 = lo + qint64(kGolden * double(hi - lo));
            }
        }
        return lo + (hi - lo) / 2;
    };
    // Where the sun crosses the switching elevation between a and b, the sun on one side at a
    // and on the other at b: bisection to the second.
    auto crossing = [&altitude, elevation](qint64 a, qint64 b) {
        const bool aboveAtA = altitude(a) >= elevation;
        while (b - a > 1000) {
            const qint64 mid = a + (b - a) / 2;
            ((altitude(mid) >= elevation) == aboveAtA ? a : b) = mid;
        }
        return a + (b - a) / 2;
    };
    // The sun's highest point of each day: near mean solar noon, which lies within 12 hours of
    // the clock's noon whatever the zone's offset from the sun.
    std::vector<qint64> splits;
    for (QDate d = first; d <= last.addDays(2); d = d.addDays(1)) {
        const qint64 clockNoon = offsets.fromWall(WallMs(d, 12));
        qint64 solarNoon =
            WallMs(d, 0) + qint64(std::llround((12.0 - observer.lng / 15.0) * kHour));
        while (solarNoon - clockNoon > 12 * kHour) solarNoon -= kDay;
        while (clockNoon - solarNoon > 12 * kHour) solarNoon += kDay;
        splits.push_back(extremum(solarNoon - 2 * kHour, solarNoon + 2 * kHour, true));
    }
    size_t dayIndex = 0;

    nights_.clear();
    lead_.clear();
    trail_.clear();
    nights_.reserve(366);
    for (QDate d = first; d <= last.addDays(1); d = d.addDays(1)) {
        YearNight n;
        n.date = d;
        n.columnStart = offsets.fromWall(WallMs(d, 12));
        n.columnEnd = offsets.fromWall(WallMs(d.addDays(1), 12));
        n.offsetStart = offsets.at(n.columnStart);
        n.offsetChange = offsets.nextAfter(n.columnStart, n.columnEnd);
        n.offsetChange = std::min(n.offsetChange, n.columnEnd);
        n.offsetEnd = offsets.at(n.columnEnd - 1);

        // The night of this date lies between the sun's highest point of this day and that of
        // the next: consecutive nights share their edge, so every instant is in one night or one
        // day, also where the polar night begins or ends and the last day is short.
        const qint64 from = splits[dayIndex], to = splits[dayIndex + 1];
        const double highFrom = altitude(from), highTo = altitude(to);
        // Between two highest points the sun goes down to its lowest and up again.
        const qint64 lowest = extremum(from + 6 * kHour, to - 6 * kHour, false);
        if (altitude(lowest) >= elevation) {
            n.kind = NightKind::PolarDay;
        } else {
            n.hasDusk = highFrom >= elevation;
            n.hasDawn = highTo >= elevation;
            n.on = n.hasDusk ? crossing(from, lowest) : from;
            n.off = n.hasDawn ? crossing(lowest, to) : to;
            n.kind = n.hasDusk && n.hasDawn ? NightKind::Normal : NightKind::PolarNight;
        }
        ++dayIndex;
        if (n.kind == NightKind::PolarDay) n.on = n.off = n.columnStart;
        (d.year() < options_.year   ? lead_
         : d.year() > options_.year ? trail_
                                    : nights_)
            .push_back(n);
    }
    tSun = nullptr;
}

void YearProfile::computeLevels() {
    // The ECG learns the night's length from the nights it has seen switch on and off.
    std::vector<YearNight*> all;
    all.reserve(lead_.size() + nights_.size() + trail_.size());
    for (YearNight& n : lead_) all.push_back(&n);
    for (YearNight& n : nights_) all.push_back(&n);
    for (YearNight& n : trail_) all.push_back(&n);
    const int average = std::clamp(options_.averageNights, 0, 7);
    for (size_t i = 0; i < all.size(); ++i) {
        YearNight& n = *all[i];
        n.ecgMidnight.reset();
        if (!n.hasDusk) {
            // Never switched on this evening: nothing to count from.
        } else if (average == 0) {
            if (n.hasDawn) n.ecgMidnight = n.on + (n.off - n.on) / 2;
        } else {
            qint64 sum = 0;
            int count = 0;
            for (size_t j = i; j-- > 0 && i - j <= size_t(average);) {
                if (all[j]->kind != NightKind::Normal) continue;
                sum += all[j]->off - all[j]->on;
                ++count;
            }
            if (count > 0) n.ecgMidnight = n.on + sum / count / 2;
        }
        n.hoursOn = Hours(n.off - n.on);
        const NightHours h = CountNight(model_, n.on, n.off, n.ecgMidnight, options_.curve);
        n.hoursAt = h.hoursAt;
        n.fullLevelHours = h.fullLevelHours;
        n.cutAtDusk = h.cutAtDusk;
        n.cutAtDawn = h.cutAtDawn;
    }
}

NightHours CountNight(const ProfileModel& model, qint64 on, qint64 off,
                      std::optional<qint64> midnight, DimmingCurve curve) {
    NightHours h;
    const auto& changes = model.changes();
    if (!model.predictable() || !midnight || changes.empty()) {
        h.hoursAt[StagePowerOn] = Hours(off - on);
    } else {
        auto at = [m = *midnight](const LevelChange& c) {
            return m + qint64(c.step) * 5 * kMinute;
        };
        h.cutAtDusk = at(changes.front()) < on;
        h.cutAtDawn = at(changes.back()) > off;
        qint64 from = on;
        int stage = StagePowerOn;
        for (const LevelChange& c : changes) {
            const qint64 to = std::clamp(at(c), on, off);
            if (to > from) h.hoursAt[stage] += Hours(to - from);
            from = std::max(from, to);
            stage = c.stage;
        }
        if (off > from) h.hoursAt[stage] += Hours(off - from);
    }
    const int levels[3] = {model.pon(), model.red1(), model.red2()};
    for (int s = 0; s < 3; ++s) h.fullLevelHours += h.hoursAt[s] * PowerFraction(levels[s], curve);
    return h;
}

int YearProfile::polarDays() const {
    return int(std::count_if(nights_.begin(), nights_.end(),
                             [](const YearNight& n) { return n.kind == NightKind::PolarDay; }));
}

int YearProfile::polarNights() const {
    return int(std::count_if(nights_.begin(), nights_.end(),
                             [](const YearNight& n) { return n.kind == NightKind::PolarNight; }));
}

YearFigures YearProfile::month(int m) const {
    YearFigures f;
    for (const YearNight& n : nights_) {
        if (m != 0 && n.date.month() != m) continue;
        f.hoursOn += n.hoursOn;
        for (int s = 0; s < 3; ++s) f.hoursAt[s] += n.hoursAt[s];
        f.fullLevelHours += n.fullLevelHours;
        ++f.nights;
    }
    return f;
}

YearFigures YearProfile::year() const {
    return month(0);
}

int YearProfile::levelAt(const YearNight& n, qint64 instant) const {
    if (instant < n.on || instant >= n.off) return -1;
    if (!model_.predictable() || !n.ecgMidnight) return model_.pon();
    return model_.levelAt(double(instant - *n.ecgMidnight) / double(kMinute));
}

qint64 YearProfile::instantOfClock(const YearNight& n, double minutesAfterNoon) const {
    const qint64 wall = n.columnStart + qint64(n.offsetStart) * 1000 +
                        qint64(std::llround(minutesAfterNoon * double(kMinute)));
    // Clock times before the change are read with the offset before it.
    if (wall < n.offsetChange + qint64(n.offsetStart) * 1000)
        return wall - qint64(n.offsetStart) * 1000;
    return wall - qint64(n.offsetEnd) * 1000;
}

double YearProfile::clockOf(const YearNight& n, qint64 instant) const {
    const int offset = instant < n.offsetChange ? n.offsetStart : n.offsetEnd;
    const qint64 wall = instant + qint64(offset) * 1000;
    return double(wall - (n.columnStart + qint64(n.offsetStart) * 1000)) / double(kMinute);
}

int YearProfile::levelAtClock(const YearNight& n, double minutesAfterNoon) const {
    const qint64 instant = instantOfClock(n, minutesAfterNoon);
    return levelAt(nightContaining(n, instant), instant);
}

const YearNight& YearProfile::nightContaining(const YearNight& n, qint64 instant) const {
    if (instant >= n.on && instant < n.off) return n;
    // A night begins at the sun's highest point, not at the clock's noon: an instant of this
    // column may belong to the night before or after.
    auto index = [&n](const std::vector<YearNight>& v) -> std::optional<size_t> {
        if (v.empty() || &n < v.data() || &n >= v.data() + v.size()) return std::nullopt;
        return size_t(&n - v.data());
    };
    const YearNight* before = nullptr;
    const YearNight* after = nullptr;
    if (const auto i = index(nights_)) {
        before = *i > 0 ? &nights_[*i - 1] : (lead_.empty() ? nullptr : &lead_.back());
        after = *i + 1 < nights_.size() ? &nights_[*i + 1]
                                        : (trail_.empty() ? nullptr : &trail_.front());
    } else if (const auto j = index(lead_)) {
        before = *j > 0 ? &lead_[*j - 1] : nullptr;
        after = *j + 1 < lead_.size() ? &lead_[*j + 1] : (nights_.empty() ? nullptr : &nights_[0]);
    }
    for (const YearNight* other : {before, after})
        if (other && instant >= other->on && instant < other->off) return *other;
    return n;
}

std::vector<int16_t> YearProfile::levelGrid(int rows) const {
    const int cols = int(nights_.size());
    std::vector<int16_t> grid(size_t(rows) * size_t(cols));
    for (int c = 0; c < cols; ++c) {
        const YearNight& n = nights_[size_t(c)];
        for (int r = 0; r < rows; ++r)
            grid[size_t(r) * size_t(cols) + size_t(c)] =
                int16_t(levelAtClock(n, (r + 0.5) * 1440.0 / rows));
    }
    return grid;
}

std::optional<double> YearProfile::suggestedMidnightMinutes() const {
    double sum = 0;
    int count = 0;
    for (const YearNight& n : nights_) {
        if (n.kind != NightKind::Normal) continue;
        // Clock minutes after 12:00 of the evening, so 00:00 is 720.
        sum += clockOf(n, n.on + (n.off - n.on) / 2) - 720.0;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

QByteArray YearProfile::csv() const {
    QByteArray out =
        "date,dusk,dawn,hours_on,hours_power_on,hours_reduction_1,hours_reduction_2,"
        "ecg_midnight,note\r\n";
    auto hours = [](double h) { return QByteArray::number(h, 'f', 2); };
    auto clock = [this](const YearNight& n, qint64 t) {
        return ClockTextOfMinutes(clockOf(n, t) + 720.0).toLatin1();
    };
    for (const YearNight& n : nights_) {
        QByteArrayList notes;
        if (n.kind == NightKind::PolarDay) notes << "polar day";
        if (n.kind == NightKind::PolarNight) notes << "polar night";
        if (n.cutAtDusk) notes << "reduction cut off by dusk";
        if (n.cutAtDawn) notes << "reduction cut off by dawn";
        if (!model_.predictable()) notes << "reduction follows the control line";
        out += n.date.toString(Qt::ISODate).toLatin1();
        out += ',' + (n.hasDusk ? clock(n, n.on) : QByteArray());
        out += ',' + (n.hasDawn ? clock(n, n.off) : QByteArray());
        out += ',' + hours(n.hoursOn);
        for (double h : n.hoursAt) out += ',' + hours(h);
        out += ',' + (n.ecgMidnight ? clock(n, *n.ecgMidnight) : QByteArray());
        out += ',' + notes.join("; ");
        out += "\r\n";
    }
    return out;
}
