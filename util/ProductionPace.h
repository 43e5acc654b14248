#pragma once
// The pace of a production run as a line engineer reads it: how many luminaires a minute, and how
// long a luminaire waited from being connected until its write began. The operations measure it,
// the History window and the command line show it in these words.

#include <QString>
#include <optional>

#include "util/UiLanguage.h"

struct ProductionPace {
    // Luminaires whose write was started.
    int luminaires = 0;
    // From the first write's start to the last's; none with fewer than two.
    std::optional<double> perMinute;
    // The moment of connection lies between the last moment the luminaire is known not to have
    // been there (a poll that found no ECG, or the end of the work with the one before it) and
    // the poll that found it: counted from half-way between them. None when every luminaire was
    // already there at the run's first poll.
    std::optional<double> meanDelaySeconds;
};

// "6.7 luminaires per minute, connection to write 0.4 s on average"; the parts not known are
// left out, and an empty text when neither is.
QString ProductionPaceText(const ProductionPace& pace, const UiLanguage& language);
