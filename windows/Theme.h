#pragma once
// Colours that stay readable whatever the desktop's theme: a window that paints its own light
// background brings its own text colours with it, and text on a coloured area is black or white,
// whichever reads better on it.

#include <QColor>
#include <QPalette>

// Contrast of two colours as WCAG 2 counts it: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// Black or white: the one with the higher contrast on `background`.
QColor ReadableTextOn(const QColor& background);

// A complete light palette (Fusion's light colours) with a white window background: backgrounds
// and texts together, so that a dark desktop theme changes neither.
QPalette LightWindowPalette();

// The red of a warning text that reads on `background`: dark red on a light window, a light red
// on a dark one.
QColor WarningTextOn(const QColor& background);
