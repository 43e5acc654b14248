/*
 * Picks text colours by measured contrast and builds one fixed light palette. Both text pickers
 * compare their two candidates through ContrastRatio, which reduces each colour to a relative
 * luminance; the palette consists of constants and takes nothing from the desktop.
 */
#include "windows/Theme.h"

#include <cmath>

namespace {

// Undoes the sRGB curve of a channel in 0 to 1: the weights in Luminance hold for linear light
// only.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The larger luminance goes on top, so the order of the arguments does not matter; 0.05 keeps
    // black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor& background) {
    return ContrastRatio(background, Qt::black) >= ContrastRatio(background, Qt::white)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

QPalette LightWindowPalette() {
    // Fusion's light colours, named one by one: Fusion's own standard palette turns dark with a
    // dark desktop theme.
    const QColor button(239, 239, 239), disabled(190, 190, 190);
    QPalette p(Qt::black, button, Qt::white, QColor(159, 159, 159), QColor(184, 184, 184),
               Qt::black, Qt::white, Qt::white, Qt::white);
    p.setColor(QPalette::Midlight, QColor(202, 202, 202));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 255));
    p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    // setColor without a group writes every group, so the disabled colours must come after the
    // general ones.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Base, button);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    return p;
}

// On white the dark red reaches about 7.4 and the light one 2.5; on black it is about 2.9 against
// 8.3.
QColor WarningTextOn(const QColor& background) {
    const QColor dark(176, 0, 0), light(255, 123, 114);
    return ContrastRatio(dark, background) >= ContrastRatio(light, background) ? dark : light;
}
