/*
 * Puts the measurements that are known into one line of text in the chosen language.
 */
#include "util/ProductionPace.h"

#include <QLocale>
#include <QStringList>

QString ProductionPaceText(const ProductionPace& pace, const UiLanguage& language) {
    // A point whatever the system's locale, as every number the program shows.
    const QLocale c = QLocale::c();
    // Collected first and joined at the end, so the comma stands only between two parts, whichever
    // of them is missing.
    QStringList parts;
    if (pace.perMinute)
        parts << language.pick("%1 luminaires per minute", "%1 Leuchten pro Minute")
                     .arg(c.toString(*pace.perMinute, 'f', 1));
    if (pace.meanDelaySeconds)
        parts << language
                     .pick("connection to write %1 s on average",
                           "Anschließen bis Schreiben im Mittel %1 s")
                     .arg(c.toString(*pace.meanDelaySeconds, 'f', 2));
    return parts.join(QStringLiteral(", "));
}
