#pragma once

#include <QPixmap>
#include <QProxyStyle>

// A PNG file of the program's resources, read as such: Qt otherwise loads every image-format
// plug-in at start-up to ask whether one of them claims the file.
QPixmap ResourcePng(const char* resource);

// The platform's style, with the menu bar's overflow arrow and Fusion's group box frame read as
// the PNG files they are: left to the style, Qt loads every image-format plug-in at start-up to
// ask whether one of them claims them.
class ProgramStyle final : public QProxyStyle {
  public:
    ProgramStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;

  private:
    bool fusion() const;
    QPixmap groupBoxFrame_;
};
