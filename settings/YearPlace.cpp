/*
 * Turns the coordinates and zone names of the time-zone tables into a sorted list of places, and
 * keeps one chosen place in an ini section. Table lines go through ParseIso6709, which splits the
 * pair and has each half read as degrees, minutes and seconds; ini values are plain decimal
 * degrees and take a separate check. Bad input never yields a partial place: a table line is
 * skipped, a remembered place comes back as none. Nothing is kept between calls.
 */
#include "settings/YearPlace.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "util/IniFile.h"

namespace {

// One signed angle of ISO 6709: sign, degreeDigits digits of degrees, then minutes and maybe
// seconds.
std::optional<double> ParseAngle(const QString& text, int degreeDigits) {
    // The length alone tells whether seconds are present: 5 or 7 characters for a latitude, 6 or 8
    // for a longitude.
    if (text.size() != 1 + degreeDigits + 2 && text.size() != 1 + degreeDigits + 4)
        return std::nullopt;
    const QChar sign = text[0];
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-')) return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = true;
    const int deg = text.mid(1, degreeDigits).toInt(&ok1);
    const int min = text.mid(1 + degreeDigits, 2).toInt(&ok2);
    const int sec =
        text.size() > 1 + degreeDigits + 2 ? text.mid(3 + degreeDigits, 2).toInt(&ok3) : 0;
    if (!ok1 || !ok2 || !ok3 || min >= 60 || sec >= 60) return std::nullopt;
    // The sign is applied to the finished sum, so "-0030" gives -0.5, although its degrees are
    // zero.
    const double value = deg + min / 60.0 + sec / 3600.0;
    return sign == QLatin1Char('-') ? -value : value;
}

std::optional<double> Coordinate(const std::optional<QString>& text, double limit) {
    if (!text) return std::nullopt;
    bool ok = false;
    const double v = text->toDouble(&ok);
    // The finite test is needed because NaN passes both range comparisons.
    if (!ok || !std::isfinite(v) || v < -limit || v > limit) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::pair<double, double>> ParseIso6709(const QString& text) {
    // The longitude begins at the second sign.
    int split = -1;
    // Starts at 1 to step over the latitude's own sign: "+5230+01322" splits at 5, giving 52.5 and
    // about 13.367.
    for (int i = 1; i < text.size(); ++i)
        if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
            split = i;
            break;
        }
    if (split < 0) return std::nullopt;
    const auto lat = ParseAngle(text.left(split), 2);
    const auto lon = ParseAngle(text.mid(split), 3);
    // ParseAngle limits only minutes and seconds, so "+9030" gets through it as 90.5 and is
    // refused here.
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return std::make_pair(*lat, *lon);
}

std::vector<YearPlace> TimeZonePlaces(const QString& zoneinfoDir) {
    std::vector<YearPlace> places;
    QHash<QString, int> seen;
    // zone.tab names a city in each country; zone1970.tab adds the zones it alone lists.
    for (const char* name : {"zone.tab", "zone1970.tab"}) {
        QFile file(QDir(zoneinfoDir).filePath(QString::fromLatin1(name)));
        // A table that cannot be opened is passed over, so either one alone still gives places.
        if (!file.open(QIODevice::ReadOnly)) continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            // The first line with a usable coordinate wins for each zone, so zone.tab takes
            // precedence.
            if (fields.size() < 3 || seen.contains(fields[2])) continue;
            const auto coords = ParseIso6709(fields[1]);
            if (!coords) continue;
            YearPlace p;
            p.timeZone = fields[2].toLatin1();
            // "America/New_York" becomes "New York".
            p.name =
                fields[2].section(QLatin1Char('/'), -1).replace(QLatin1Char('_'), QLatin1Char(' '));
            p.latitude = coords->first;
            p.longitude = coords->second;
            seen.insert(fields[2], int(places.size()));
            places.push_back(p);
        }
    }
    std::sort(places.begin(), places.end(), [](const YearPlace& a, const YearPlace& b) {
        const int c = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        // Equal names are ordered by zone, since std::sort alone would leave their order open.
        return c != 0 ? c < 0 : a.timeZone < b.timeZone;
    });
    return places;
}

YearPlace DefaultYearPlace() {
    // The maker's home: Berlin as the time-zone table places it.
    return YearPlace{QStringLiteral("Berlin"), 52.5, 13.0 + 22.0 / 60.0,
                     QByteArrayLiteral("Europe/Berlin")};
}

std::optional<YearPlace> ReadYearPlace(const IniFile& ini, const QString& section) {
    const auto lat = Coordinate(ini.value(section, QString::fromLatin1(kIniYearLatitude)), 90);
    const auto lon = Coordinate(ini.value(section, QString::fromLatin1(kIniYearLongitude)), 180);
    const auto zone = ini.value(section, QString::fromLatin1(kIniYearTimeZone));
    // The name may be missing and is then empty, as for typed coordinates. The zone is only
    // checked for being non-empty; YearProfile falls back to UTC if it is unknown.
    if (!lat || !lon || !zone || zone->isEmpty()) return std::nullopt;
    return YearPlace{ini.value(section, QString::fromLatin1(kIniYearPlace)).value_or(QString()),
                     *lat, *lon, zone->toLatin1()};
}

void WriteYearPlace(IniFile& ini, const QString& section, const YearPlace& place) {
    ini.setValue(section, QString::fromLatin1(kIniYearPlace), place.name);
    // Four decimals round 13 + 22/60 to 13.3667, so a place read back may differ slightly from the
    // one written.
    ini.setValue(section, QString::fromLatin1(kIniYearLatitude),
                 QString::number(place.latitude, 'f', 4));
    ini.setValue(section, QString::fromLatin1(kIniYearLongitude),
                 QString::number(place.longitude, 'f', 4));
    ini.setValue(section, QString::fromLatin1(kIniYearTimeZone),
                 QString::fromLatin1(place.timeZone));
}
