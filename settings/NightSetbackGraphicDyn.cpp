// Placeholder until this unit is written.
#include "settings/NightSetbackGraphicDyn.h"
#include <QPainter>
TNSBGDyn::TNSBGDyn(int ATop, int ALeft, int AWidth, int AHeight) : top_(ATop), left_(ALeft) {
    scene_.width = std::max(AWidth, kMinWidth);
    scene_.height = std::max(AHeight, kMinHeight);
}
QString TNSBGDyn::PaintProfile(int8_t, int8_t, int8_t, int8_t, uint8_t, uint8_t, uint8_t, uint16_t, const QString& ALanguage) { Language = ALanguage; return QStringLiteral("success"); }
const QImage& SunImage() { static QImage i; return i; }
const QImage& MoonImage() { static QImage i; return i; }
void PaintProfileScene(QPainter&, const ProfileScene&) {}
