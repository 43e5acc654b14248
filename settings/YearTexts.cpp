/*
 * Puts a computed YearProfile and its figures into words, in English or German. A text is built
 * from a pattern chosen by language.pick, whose numbered placeholders are then filled with arg;
 * fractional numbers go through YearNumberText, so that the decimal sign follows the language. The
 * functions keep no state and count nothing about the levels themselves: hours, cuts and midnights
 * are read from the profile's nights. YearCaption and YearNotesText also supply the pieces that
 * YearInWords joins for a screen reader, so the line break in the caption and the full sentences
 * of the notes matter there too.
 */
#include "settings/YearTexts.h"

#include <cmath>

namespace {

// Fixed notation with exactly the given number of decimals, never an exponent: 1234.56 with one
// decimal gives 1234.6 in English and 1234,6 in German.
QString YearNumberText(const UiLanguage& language, double value, int decimals) {
    return YearLocale(language).toString(value, 'f', decimals);
}

// The pattern is fixed per language instead of taken from the locale, so 5 January 2024 is
// 2024-01-05 or 05.01.2024 whatever the system's settings.
QString YearDateText(const UiLanguage& language, const QDate& date) {
    return date.toString(language.isEnglish() ? QStringLiteral("yyyy-MM-dd")
                                              : QStringLiteral("dd.MM.yyyy"));
}

QString HoursText(const UiLanguage& language, double hours) {
    return YearNumberText(language, hours, 1);
}

}  // namespace

// The territory is set here and not taken from the system, so the same language gives the same
// digits on every machine. A language that is not English gets the German form.
QLocale YearLocale(const UiLanguage& language) {
    QLocale locale(language.isEnglish() ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                        : QLocale(QLocale::German, QLocale::Germany));
    // Without this, 4100.5 would be written 4,100.5 in English and 4.100,5 in German, where the
    // separator of one language is the decimal sign of the other.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Builds the text from left to right: date, switching times, hours on, the ECG's midnight, hours
// per stage, then the cuts. The parts are appended as they apply, so each brings its own leading
// punctuation.
QString YearNightText(const YearProfile* profile, int index, const UiLanguage& language) {
    // The null test has to come first, as the later tests read the profile. The index is signed so
    // that a caller can pass a negative one for no night; the size is cast to int to keep that
    // comparison signed.
    if (!profile || index < 0 || index >= int(profile->nights().size()))
        return language.pick("Point at a night for its times and levels; click to keep it.",
                             "Auf eine Nacht zeigen für ihre Zeiten und Werte; Klick hält sie.");
    auto hours = [&](double h) { return HoursText(language, h); };
    const YearNight& n = profile->nights()[size_t(index)];
    // clockOf counts minutes from 12:00 of the night's date, ClockTextOfMinutes from 00:00, hence
    // the 720. Dusk at 17:30 is 330, plus 720 is 1050, which reads 17:30. Dawn at 06:30 is 1110,
    // plus 720 is 1830, which is wrapped by 1440 to 390 and reads 06:30.
    auto clock = [&](qint64 t) { return ClockTextOfMinutes(profile->clockOf(n, t) + 720.0); };
    QString text = YearDateText(language, n.date) + QStringLiteral(": ");
    // The text ends here for such a night: with the luminaire off there are no switching times,
    // hours or cuts to tell.
    if (n.kind == NightKind::PolarDay) {
        text += language.pick("polar day, no night: the luminaire stays off.",
                              "Polartag, keine Nacht: die Leuchte bleibt aus.");
    } else {
        // A clock time is given only for a real dusk. Without one, on holds the edge of the night,
        // the sun's highest point, which is no switching and must not be shown as such.
        if (n.hasDusk)
            text += language.pick("on %1", "an %1").arg(clock(n.on));
        else if (n.hasDawn)
            text += language.pick("on since the polar night", "an seit der Polarnacht");
        else
            text += language.pick("on all day (polar night)", "ganztags an (Polarnacht)");
        // The same rule for off and the dawn. With neither dusk nor dawn nothing is added, because
        // the branch above has already said that the luminaire is on all day.
        if (n.hasDawn)
            text += language.pick(", off %1", ", aus %1").arg(clock(n.off));
        else if (n.hasDusk)
            text += language.pick(", no dawn (polar night)", ", kein Morgen (Polarnacht)");
        text += language.pick(" (%1 h on)", " (%1 h an)").arg(hours(n.hoursOn));
        // The optional is read only in the branch where it is set. It is empty when the ECG has no
        // switching to learn from, and this is said in words instead of leaving the midnight out.
        text += n.ecgMidnight ? language.pick("; ECG midnight %1", "; Mitternacht des EVG %1")
                                    .arg(clock(*n.ecgMidnight))
                              : language.pick("; the ECG finds no midnight",
                                              "; das EVG findet keine Mitternacht");
        const ProfileModel& m = profile->model();
        text += language.pick("; power-on level %1: %2 h", "; Einschaltwert %1: %2 h")
                    .arg(m.pon())
                    .arg(hours(n.hoursAt[StagePowerOn]));
        // The power-on hours above are given in every mode, the reductions in Timer mode alone.
        // There the profile decides whether a reduction is named, not its hours, so a reduction
        // that is present but falls outside the night still shows, with 0.0 h.
        if (m.mode() == ProfileMode::Timer) {
            if (m.reduction1Present())
                text += language.pick(", reduction 1 (%1): %2 h", ", Reduzierung 1 (%1): %2 h")
                            .arg(m.red1())
                            .arg(hours(n.hoursAt[StageReduction1]));
            if (m.reduction2Present())
                text += language.pick(", reduction 2 (%1): %2 h", ", Reduzierung 2 (%1): %2 h")
                            .arg(m.red2())
                            .arg(hours(n.hoursAt[StageReduction2]));
        }
        // Independent of the dawn test below: a long reduction in a short night can be cut at both
        // ends, and then both remarks follow.
        if (n.cutAtDusk)
            text += language.pick(". Cut off by dusk: comes on reduced",
                                  ". Von der Dämmerung abgeschnitten: "
                                  "geht reduziert an");
        if (n.cutAtDawn) text += language.pick(". Cut off by dawn", ". Vom Morgen abgeschnitten");
    }
    return text;
}

// Collects the notes in a fixed order: the mode, the midnight and the cuts, the energy rule, polar
// days and nights, the time zone, the dashed line. Those that do not apply to this profile are
// left out.
QString YearNotesText(const YearProfile& profile, const UiLanguage& language) {
    // What the picture and the figures rest on, in words.
    const ProfileModel& model = profile.model();
    // The entries are joined with a single space at the end, so each has to be a complete sentence
    // with its own full stop.
    QStringList notes;
    switch (model.mode()) {
        case ProfileMode::Timer:
            notes
                << language
                       .pick(
                           "Reduction by timer: levels %1 / %2 / %3 around the ECG's midnight (red "
                           "line).",
                           "Reduzierung durch Timer: Werte %1 / %2 / %3 um die Mitternacht des EVG "
                           "(rote Linie).")
                       .arg(model.pon())
                       .arg(model.red1())
                       .arg(model.red2());
            break;
        // Both signal modes share one note, since the direction of the signal changes nothing in
        // what is shown; YearCaption does tell them apart.
        case ProfileMode::SignalOff:
        case ProfileMode::SignalOn:
            notes << language.pick(
                "Reduction at a control signal: the reduction follows the control line, "
                "which this view cannot predict. Shown are the nights and burn hours at "
                "the power-on level.",
                "Reduzierung bei Steuersignal: die Reduzierung folgt der Steuerleitung, "
                "die diese Ansicht nicht vorhersehen kann. Gezeigt sind die Nächte und "
                "Brennstunden mit dem Einschaltwert.");
            break;
        case ProfileMode::Constant:
            notes << language.pick("Reduction off: the power-on level all night.",
                                   "Reduzierbetrieb aus: die ganze Nacht der Einschaltwert.");
            break;
        case ProfileMode::Sdi:
            notes << language.pick(
                "SDI: no reduction of the ECG's own; shown at the power-on level.",
                "SDI: keine eigene Reduzierung des EVG; gezeigt mit dem Einschaltwert.");
            break;
        case ProfileMode::None:
            notes << ProfileModel::NoModeMessage(language);
            break;
    }
    // The ECG's midnight moves the levels only when the timer places reductions around it, so the
    // notes on the midnight and on cut nights are kept to this mode.
    if (model.mode() == ProfileMode::Timer) {
        const int n = profile.options().averageNights;
        // With a learned length the midnight depends on the nights before and not on the coming
        // dawn: switch-on at 20:00 and an average of 10 h put it at 01:00, even if this night is
        // shorter.
        notes << (n == 0
                      ? language.pick("ECG midnight shown: the middle of each night itself.",
                                      "Gezeigte Mitternacht des EVG: die Mitte jeder Nacht selbst.")
                      : language
                            .pick(
                                "ECG midnight shown: switch-on plus half the average length of "
                                "the %1 nights before, as the ECG learns it.",
                                "Gezeigte Mitternacht des EVG: Einschalten plus die halbe mittlere "
                                "Länge der %1 Nächte davor, wie das EVG sie lernt.")
                            .arg(n));
        int cut = 0;
        // The logical or gives 0 or 1, so a night cut at both dusk and dawn counts once; the
        // number is one of nights, not of cuts.
        for (const YearNight& night : profile.nights()) cut += night.cutAtDusk || night.cutAtDawn;
        if (cut > 0)
            notes
                << language
                       .pick(
                           "On %1 nights a reduction is cut off by dusk or dawn (it starts before "
                           "the luminaire is on: the luminaire comes on reduced).",
                           "In %1 Nächten wird eine Reduzierung von Dämmerung oder Morgen "
                           "abgeschnitten (sie beginnt, bevor die Leuchte an ist: die Leuchte geht "
                           "reduziert an).")
                       .arg(cut);
    }
    // Given in every mode, because the choice of curve changes the energy figures greatly: level
    // 127 is half of full power on the linear rule, but about 3 % on the DALI curve.
    notes << (profile.options().curve == DimmingCurve::Linear
                  ? language.pick(
                        "Energy assumes light output and power follow the level linearly (as "
                        "the graph draws it); full level is 254.",
                        "Energie unter der Annahme, dass Licht und Leistung dem Wert linear "
                        "folgen (wie die Grafik); voll ist 254.")
                  : language.pick(
                        "Energy follows the DALI logarithmic dimming curve (level 1 = 0.1 %, 254 "
                        "= 100 %), power taken in proportion to the light output.",
                        "Energie nach der logarithmischen DALI-Dimmkurve (Wert 1 = 0,1 %, 254 = "
                        "100 %), Leistung proportional zum Licht."));
    // The count is declared in the condition, so zero skips the note and places without polar days
    // get no sentence about them.
    if (const int days = profile.polarDays())
        notes << language
                     .pick("Polar day: %1 days without a night, the luminaire stays off.",
                           "Polartag: %1 Tage ohne Nacht, die Leuchte bleibt aus.")
                     .arg(days);
    if (const int nights = profile.polarNights())
        notes
            << language
                   .pick(
                       "Polar night: %1 days without dawn, the luminaire stays on all day; without "
                       "a switch-off the ECG finds no midnight and gives its power-on level.",
                       "Polarnacht: %1 Tage ohne Morgen, die Leuchte bleibt ganztags an; ohne "
                       "Ausschalten findet das EVG keine Mitternacht und gibt den Einschaltwert.")
                   .arg(nights);
    // The profile then computes in UTC, while YearCaption prints the zone name just as it is
    // given. This note is what tells the reader that the clock times do not follow that name.
    if (!profile.timeZoneValid())
        notes << language.pick("Unknown time zone: clock times are UTC.",
                               "Unbekannte Zeitzone: Uhrzeiten in UTC.");
    notes << language.pick("Dashed line: the editor's virtual midnight.",
                           "Gestrichelte Linie: die virtuelle Mitternacht des Editors.");
    return notes.join(QLatin1Char(' '));
}

// The suggestion is rich text with b and br tags, so whatever shows it has to interpret them. The
// minutes count from 00:00 and may be negative: -20 reads 23:40, and 73.4 is rounded to 01:13.
QString YearSuggestionText(const std::optional<double>& suggestion, const UiLanguage& language) {
    if (!suggestion)
        return language.pick(
            "No night at this place in this year: no virtual midnight to suggest.",
            "Keine Nacht an diesem Ort in diesem Jahr: keine virtuelle Mitternacht.");
    return language
        .pick(
            "Suggested virtual midnight: <b>%1</b><br>the average over the year of the middle "
            "of the night in clock time. Daylight saving time puts the summer nights' middle an "
            "hour later on the clock; the average includes it.",
            "Vorgeschlagene virtuelle Mitternacht: <b>%1</b><br>das Jahresmittel der Nachtmitte "
            "in Uhrzeit. Die Sommerzeit legt die Mitte der Sommernächte eine Stunde später auf "
            "die Uhr; das Mittel enthält sie.")
        .arg(ClockTextOfMinutes(*suggestion));
}

// The first line holds place and year, the second the profile. A null model leaves the second line
// with its label and nothing after it.
QString YearCaption(const YearPlace& at, int year, const ProfileModel* model,
                    const UiLanguage& language) {
    const QString zone = QString::fromLatin1(at.timeZone);
    // The letter carries the sign, hence the absolute values: latitude -12.5 gives 12.5000° S.
    // Zero counts as north and east. East is O in German. Four decimals resolve about 11 m of
    // latitude.
    const QString coordinates =
        language.pick("%1° %2, %3° %4", "%1° %2, %3° %4")
            .arg(YearNumberText(language, std::abs(at.latitude), 4),
                 at.latitude < 0 ? language.pick("S", "S") : language.pick("N", "N"),
                 YearNumberText(language, std::abs(at.longitude), 4),
                 at.longitude < 0 ? language.pick("W", "W") : language.pick("E", "O"));
    // Typed coordinates have no name, so they take its place in front of the zone; otherwise they
    // follow at the end.
    const QString where = at.name.isEmpty()
                              ? QStringLiteral("%1 (%2)").arg(coordinates, zone)
                              : QStringLiteral("%1 (%2), %3").arg(at.name, zone, coordinates);
    QString profile;
    if (model) {
        const ProfileModel& m = *model;
        // Steps of 5 minutes before (A, C) and after (B, D) the ECG's midnight.
        auto around = [](int before, int after) {
            // Integer arithmetic from left to right: 27 steps are 135 minutes, 2 whole hours and a
            // rest of 15, so 2:15. The minutes are padded to two digits, so 13 steps read 1:05 and
            // not 1:5.
            auto hm = [](int steps) {
                return QStringLiteral("%1:%2")
                    .arg(steps * 5 / 60)
                    .arg(steps * 5 % 60, 2, 10, QLatin1Char('0'));
            };
            // Both counts are distances without a sign; the signs are put in here. 24 steps before
            // and 36 after give −2:00 … +3:00.
            return QStringLiteral("−%1 … +%2").arg(hm(before), hm(after));
        };
        switch (m.mode()) {
            case ProfileMode::Timer:
                profile = language
                              .pick("Reduction by timer, power-on level %1",
                                    "Reduzierung durch int. "
                                    "Timer, Einschaltwert %1")
                              .arg(m.pon());
                if (m.reduction1Present())
                    profile += language
                                   .pick("; reduction 1: %1 at %2 h around the ECG midnight",
                                         "; Reduzierung 1: %1 bei %2 h um die Mitternacht des EVG")
                                   .arg(m.red1())
                                   .arg(around(m.timeA(), m.timeB()));
                if (m.reduction2Present())
                    profile +=
                        language.pick("; reduction 2: %1 at %2 h", "; Reduzierung 2: %1 bei %2 h")
                            .arg(m.red2())
                            .arg(around(m.timeC(), m.timeD()));
                break;
            // The two signal modes have their own texts here, because the caption states which
            // signal the reduction is set for.
            case ProfileMode::SignalOff:
                profile = language
                              .pick("Reduction at Signal 0V, power-on level %1",
                                    "Reduzierung bei Signal 0V, Einschaltwert %1")
                              .arg(m.pon());
                break;
            case ProfileMode::SignalOn:
                profile = language
                              .pick("Reduction at Signal 230V, power-on level %1",
                                    "Reduzierung bei Signal 230V, Einschaltwert %1")
                              .arg(m.pon());
                break;
            case ProfileMode::Constant:
                profile = language
                              .pick("Reduction Off, power-on level %1",
                                    "Reduzierbetrieb aus, Einschaltwert %1")
                              .arg(m.pon());
                break;
            case ProfileMode::Sdi:
                profile =
                    language.pick("SDI, power-on level %1", "SDI, Einschaltwert %1").arg(m.pon());
                break;
            // The same message as in the notes; no power-on level is added to it.
            case ProfileMode::None:
                profile = ProfileModel::NoModeMessage(language);
                break;
        }
    }
    return language.pick("%1 · %2\nProfile: %3", "%1 · %2\nProfil: %3")
        .arg(where)
        .arg(year)
        .arg(profile);
}

// The order of the cells is fixed, and the columns of the table that takes them have to match it.
// With 4000 h on, 3000 full-level hours and 100 W the last two cells are 75.0 % and 300.0.
QStringList YearFigureCells(const YearFigures& f, double watts, const UiLanguage& language) {
    auto hours = [&](double h) { return HoursText(language, h); };
    // Without burn hours relativeEnergy() returns 0, which would read as a measured 0.0 %, so a
    // dash stands there. The kWh cell looks at the watts alone. The second percent sign of the
    // pattern has no digit after it, so arg leaves it in the text.
    return {
        QString::number(f.nights),
        hours(f.hoursOn),
        hours(f.hoursAt[StagePowerOn]),
        hours(f.hoursAt[StageReduction1]),
        hours(f.hoursAt[StageReduction2]),
        f.hoursOn > 0
            ? QStringLiteral("%1 %").arg(YearNumberText(language, 100.0 * f.relativeEnergy(), 1))
            : QStringLiteral("–"),
        watts > 0 ? YearNumberText(language, f.fullLevelHours * watts / 1000.0, 1)
                  : QStringLiteral("–"),
    };
}

QString YearInWords(const QString& caption, const YearFigures& f, const QString& notes,
                    const UiLanguage& language) {
    auto hours = [&](double h) { return HoursText(language, h); };
    // replace works in place, so it is given a copy of the caption; the line break becomes a full
    // stop that can be read aloud. The arg calls bind to the pattern after the plus only, so a
    // percent sign in the caption is left alone. The first arg fills %1, the second fills %2 to %5
    // in one pass.
    QString text = QString(caption).replace(QLatin1Char('\n'), QStringLiteral(". ")) +
                   language
                       .pick(
                           ". %1 nights, %2 h on; at the power-on level %3 h, reduction 1 %4 h, "
                           "reduction 2 %5 h",
                           ". %1 Nächte, %2 h an; mit Einschaltwert %3 h, Reduzierung 1 %4 h, "
                           "Reduzierung 2 %5 h")
                       .arg(f.nights)
                       .arg(hours(f.hoursOn), hours(f.hoursAt[StagePowerOn]),
                            hours(f.hoursAt[StageReduction1]), hours(f.hoursAt[StageReduction2]));
    // Left out without burn hours, where YearFigureCells puts its dash.
    if (f.hoursOn > 0)
        text += language.pick("; energy %1 % of full level", "; Energie %1 % von voll")
                    .arg(YearNumberText(language, 100.0 * f.relativeEnergy(), 1));
    return text + QStringLiteral(". ") + notes;
}
