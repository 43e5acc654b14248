#pragma once
// Places for the whole-year view: the principal cities of the system's time-zone table (tzdata's
// zone.tab and zone1970.tab, each with its coordinates and zone), and the place remembered in
// Kravix_Tool.ini.

#include <QString>
#include <optional>
#include <vector>

#include "settings/YearProfile.h"

class IniFile;

// The places of the time-zone tables in zoneinfoDir, sorted by name; empty where there are none
// (a system without tzdata: the user types coordinates).
std::vector<YearPlace> TimeZonePlaces(
    const QString& zoneinfoDir = QStringLiteral("/usr/share/zoneinfo"));

// An ISO 6709 coordinate pair as the tables write it: ±DDMM±DDDMM or ±DDMMSS±DDDMMSS.
std::optional<std::pair<double, double>> ParseIso6709(const QString& text);

// Where the view starts without a remembered place.
YearPlace DefaultYearPlace();

// The configuration keys of the remembered place in [General].
inline constexpr const char* kIniYearPlace = "YearPlace";
inline constexpr const char* kIniYearLatitude = "YearLatitude";
inline constexpr const char* kIniYearLongitude = "YearLongitude";
inline constexpr const char* kIniYearTimeZone = "YearTimeZone";

// The remembered place; none when a key is missing or a number is not a valid coordinate.
std::optional<YearPlace> ReadYearPlace(const IniFile& ini, const QString& section);
// Sets the four keys; a key that already holds the value keeps its line as it was.
void WriteYearPlace(IniFile& ini, const QString& section, const YearPlace& place);
