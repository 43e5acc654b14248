#pragma once
// What the whole-year view says in words, in the program's language: one night's times and
// levels, the notes on what the picture and figures rest on, the suggested virtual midnight, the
// caption of the picture, the figures' cells and the year for a screen reader. Numbers and dates
// as the language writes them: German with a decimal comma and dd.MM.yyyy, English with a point
// and ISO dates (the CSV export keeps its own fixed form). No widgets: the window only shows them.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/YearProfile.h"
#include "util/UiLanguage.h"

QLocale YearLocale(const UiLanguage& language);

// The night at index of the profile; the hint to point at one when there is none (no profile,
// or an index outside the year).
QString YearNightText(const YearProfile* profile, int index, const UiLanguage& language);
QString YearNotesText(const YearProfile& profile, const UiLanguage& language);
// The year's suggested virtual midnight in minutes, none where the place has no night.
QString YearSuggestionText(const std::optional<double>& suggestion, const UiLanguage& language);
// Where, when and which profile (none: not yet counted), in two lines.
QString YearCaption(const YearPlace& place, int year, const ProfileModel* model,
                    const UiLanguage& language);
// Nights, hours on, hours at each stage, energy, kWh (a dash without burn hours or watts).
QStringList YearFigureCells(const YearFigures& figures, double watts, const UiLanguage& language);
// The picture for a screen reader: the caption, the year's figures, then the notes.
QString YearInWords(const QString& caption, const YearFigures& year, const QString& notes,
                    const UiLanguage& language);
