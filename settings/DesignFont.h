#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The faces the windows were laid out in (Tahoma, Arial, Verdana, Courier New) are missing on
// most Linux systems. Naming a missing face sends Qt through its font search for every new
// font (a fontconfig substitution and sort, about 1.4 million instructions each), twice when a
// substitute is configured: once for the missing face, once for the substitute's fallbacks.
// DesignFace names the installed face instead: the design's face where it is installed, else
// the first installed one of its metric-compatible or closest free stand-ins, decided once per
// face. The same glyphs are drawn either way.
QString DesignFace(const QString& family);

// A font of the design's face (DesignFace) at the given point size (-1: the default size).
QFont DesignFont(const QString& family, int pointSize = -1);

// The stand-ins DesignFace tries, in order, for a design face that is not installed (empty for
// a face without any).
QStringList DesignFaceStandIns(const QString& family);
