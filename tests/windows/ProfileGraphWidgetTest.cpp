// The graph's widget: it sits where the window's design has it and shows the last scene.

#include <gtest/gtest.h>

#include "settings/NightSetbackGraphicDyn.h"
#include "windows/ProfileGraphWidget.h"

namespace {

TEST(GraphPaint, WidgetSitsInPlaceAndShowsTheLastScene) {
    TNSBGDyn g{100, 370, 500, 500};
    QWidget window;
    window.resize(1000, 700);
    ProfileGraphWidget widget(&window);
    EXPECT_EQ(widget.geometry(), QRect(370, 100, 580, 500));

    g.PaintProfile(0, 0, 0, 0, 254, 127, 63, 64, QStringLiteral("English"));
    widget.setScene(g.scene());
    EXPECT_EQ(widget.geometry(), QRect(370, 100, 580, 500));
    QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 75), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(200, 268), QColor(Qt::white));

    // A taller graph resizes the widget; a new scene replaces the old picture.
    TNSBGDyn tall(100, 370, 500, 600);
    tall.PaintProfile(0, 0, 0, 0, 254, 127, 63, 4, QStringLiteral("English"));
    widget.setScene(tall.scene());
    EXPECT_EQ(widget.geometry(), QRect(370, 100, 580, 600));
    shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(300, 318), QColor(Qt::red)) << "reduced level of a 600-high graph";
    EXPECT_EQ(shot.pixelColor(200, 75), QColor(Qt::red));
}

}  // namespace
