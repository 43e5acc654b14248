#pragma once
// Windows on screens smaller than their design, or at 150 % and 200 %: a window never reaches
// beyond its screen's available area (the desktop without its panels); what does not fit is
// scrolled, never cut off.

#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QWidget;

// The frame a window manager puts around the window: measured once the window has one, else a
// title bar and borders as large as the common desktops draw them.
QMargins WindowFrameMargins(const QWidget* window);

// The largest outer size (frame excluded) with which `window` fits the available area of its
// screen.
QSize AvailableWindowSize(const QWidget* window);

// `frame` moved (not resized) so that as much of it as can lies within `available`: the title
// bar first, so that the window can always be grabbed and moved.
QRect KeptWithin(const QRect& frame, const QRect& available);

// Moves `window` so that its frame lies within its screen's available area (centred on that
// area when `centre`).
void PlaceOnScreen(QWidget* window, bool centre);

// Each time `window` (a resizable one) is shown: made no larger than the available area and
// moved within it. A size the user chose that fits is kept.
void FitOnShow(QWidget* window);

// A scroll area that shows `content` at its own size where there is room and scrolls it where
// there is none. Without frame or margin, so that at design size the content sits exactly where
// it would without the area.
QScrollArea* ScrollingHolder(QWidget* content, QWidget* parent, bool resizable);
