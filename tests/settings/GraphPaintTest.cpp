// The graph's painter: the scene really ends up as pixels.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <functional>

#include "settings/NightSetbackGraphicDyn.h"

namespace {

// The image has exactly the scene's size, so drawing beyond the edge is clipped here unseen; the
// bounds test at the end paints onto a larger canvas for that reason. RGB32 has no transparency,
// so pixels can be compared exactly.
QImage render(const ProfileScene& scene) {
    QImage image(scene.width, scene.height, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // anything the painter leaves out shows up
    QPainter painter(&image);
    PaintProfileScene(painter, scene);
    // Painting ends before the image is returned, so no painter is still active on it when it is
    // handed over.
    painter.end();
    return image;
}

// The limit on blue keeps out white and magenta (blue 255 in both), the limit on green keeps out
// pure red (green 0).
bool isYellowish(QColor c) {
    return c.red() > 200 && c.green() > 150 && c.blue() < 120;
}

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the <= in
// both loops: QRect(x, 70, 1, 11) covers rows 70 to 80. The area must lie within the image.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y))) ++n;
    return n;
}

TEST(GraphArtwork, SunAndMoonAreOpaquePicturesOfTheirSize) {
    ASSERT_FALSE(SunImage().isNull());
    ASSERT_FALSE(MoonImage().isNull());
    EXPECT_EQ(SunImage().size(), QSize(61, 56));
    EXPECT_EQ(MoonImage().size(), QSize(87, 62));
    // Without transparency, copying a picture replaces everything beneath it; the pixel by pixel
    // comparison of the suns below depends on this.
    EXPECT_FALSE(SunImage().hasAlphaChannel());
    EXPECT_FALSE(MoonImage().hasAlphaChannel());
    // White background, yellow body.
    EXPECT_EQ(SunImage().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(MoonImage().pixelColor(86, 61), QColor(Qt::white));
    EXPECT_TRUE(isYellowish(SunImage().pixelColor(30, 40)));
    EXPECT_GT(countPixels(MoonImage(), MoonImage().rect(), isYellowish), 500);
}

class GraphPaint : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so no scene carries over from one test to the
    // next.
    TNSBGDyn g{100, 370, 500, 500};
};

TEST_F(GraphPaint, StartupProfileAsPixels) {
    ASSERT_EQ(g.PaintProfile(0, 0, 0, 0, 254, 127, 63, 64, QStringLiteral("English")),
              std::nullopt);
    const QImage image = render(g.scene());

    EXPECT_EQ(countPixels(image, image.rect(), [](QColor c) { return c == QColor(Qt::magenta); }),
              0)
        << "the clear covers the whole surface";
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << "frame";
    EXPECT_EQ(image.pixelColor(579, 499), QColor(Qt::black)) << "frame";
    EXPECT_EQ(image.pixelColor(300, 300), QColor(Qt::white)) << "empty area";

    // The profile curve: red, 2 pixels thick, along y 75 from switch-on to switch-off.
    for (int x : {112, 200, 319, 450, 528}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixelColor(x, 75), QColor(Qt::red));
        // A strip one pixel wide across the curve measures its thickness. Only exact red counts,
        // so a curve with blended edges would fail here.
        const int redRows =
            countPixels(image, QRect(x, 70, 1, 11), [](QColor c) { return c == QColor(Qt::red); });
        EXPECT_EQ(redRows, 2);
    }
    EXPECT_EQ(image.pixelColor(560, 75), QColor(Qt::white)) << "curve ends at switch-off";

    // Axes in black.
    EXPECT_EQ(image.pixelColor(40, 300), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(300, 460), QColor(Qt::black));

    // Both suns copied pixel for pixel, white background included.
    const QImage& sun = SunImage();
    for (QPoint origin : {QPoint(5, 5), QPoint(514, 5)}) {
        SCOPED_TRACE(origin.x());
        int differing = 0;
        for (int y = 0; y < sun.height(); ++y)
            for (int x = 0; x < sun.width(); ++x)
                if (image.pixel(origin.x() + x, origin.y() + y) != sun.pixel(x, y)) ++differing;
        // Differences are added up first, so a misplaced sun gives one failure instead of up to 61
        // * 56 = 3416.
        EXPECT_EQ(differing, 0);
    }

    // The moon covers the top of the midnight line, its yellow inside its rectangle.
    const QRect moon(277, 5, 86, 62);
    EXPECT_GT(countPixels(image, moon, isYellowish), 500);
    // This strip ends at x 269, between the left sun (last column 65) and the moon (from 277), so
    // yellow here means that a picture has moved.
    EXPECT_EQ(countPixels(image, QRect(200, 5, 70, 62), isYellowish), 0);

    // "Power On" is written to the right of the mark, above the curve.
    const auto dark = [](QColor c) { return c.lightness() < 128 && c != QColor(Qt::red); };
    // The rectangle ends at row 73, just above the curve. Pure red has about half the full
    // lightness, right at the limit of 128, so the test excludes it by name.
    EXPECT_GT(countPixels(image, QRect(50, 64, 60, 10), dark), 20);
    EXPECT_GT(countPixels(image, QRect(10, 64, 24, 10), dark), 10) << "the level number";
}

TEST_F(GraphPaint, TextsAreDrawnInArialFromTheirTopLeft) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    const QFontMetrics fm(font);
    // Without a usable font every string would measure the same.
    ASSERT_LT(fm.horizontalAdvance("iiii"), fm.horizontalAdvance("WWWW"));

    // The scene is built by hand, so PaintProfile's layout plays no part. The clear is needed: the
    // reddish test below ignores blue and would otherwise count render's magenta.
    ProfileScene scene{200, 100, {SceneClear{QRect(0, 0, 200, 100), 1}}, {}, {}};
    scene.items.push_back(SceneText{QPoint(20, 30), QStringLiteral("WWWW"), Qt::black, 8, false});
    scene.items.push_back(SceneText{QPoint(20, 60), QStringLiteral("Xx"), Qt::red, 15, true});
    const QImage image = render(scene);

    const auto black = [](QColor c) { return c.lightness() < 100; };
    const QRect ink(20, 30, fm.horizontalAdvance("WWWW"), fm.height());
    EXPECT_GT(countPixels(image, ink, black), 20);
    // Starting at 1 leaves out the outermost pixels, and row 28 is the last one checked. Text
    // placed by its baseline at y 30 instead of its top would leave ink here.
    EXPECT_EQ(countPixels(image, QRect(1, 1, 198, 28), black), 0) << "nothing above the top";
    const auto reddish = [](QColor c) { return c.red() > 180 && c.green() < 100; };
    EXPECT_GT(countPixels(image, QRect(20, 60, 60, 30), reddish), 30);
}

TEST_F(GraphPaint, WarningsAndControlLineShowInTheirColours) {
    // Signal at 0 V: the control line is high (y 450) before the reduction.
    g.PaintProfile(0, 0, 0, 0, 254, 127, 63, 4, QStringLiteral("English"));
    QImage image = render(g.scene());
    EXPECT_EQ(image.pixelColor(180, 450), QColor(Qt::blue));
    // The height fits a linear scale from the axis at y 460 up to 254 at y 75: level 127 lies
    // halfway, at 267.5.
    EXPECT_EQ(image.pixelColor(300, 268), QColor(Qt::red)) << "reduced part of the curve";

    // An inconsistent timer profile: the warning is large, bold and red in the middle left.
    g.PaintProfile(10, 10, 20, 0, 254, 127, 63, 1, QStringLiteral("English"));
    image = render(g.scene());
    // Limits instead of exact red let the blended edges of the letters count as well; the limit on
    // blue shuts out magenta.
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 100 && c.blue() < 100; };
    EXPECT_GT(countPixels(image, QRect(40, 250, 400, 25), red), 200);
}

TEST(GraphPaintBounds, EveryTextStaysInsideThePictureInBothLanguages) {
    struct Profile {
        const char* what;
        // Durations count in steps of five minutes: 102 is 8 h 30 min and still accepted, 110 is
        // too long. Both they and the negative values fit into int8_t.
        int8_t a, b, c, d;
        uint16_t features;
        bool warns;
    };
    // Each timer check's message, the longest durations, and the other modes' texts.
    const Profile profiles[] = {
        {"A negative", -5, 0, 0, 0, 1, true},         {"B negative", 0, -5, 0, 0, 1, true},
        {"C negative", 10, 10, -5, 0, 1, true},       {"D negative", 10, 10, 0, -5, 1, true},
        {"A too long", 110, 0, 0, 0, 1, true},        {"B too long", 0, 110, 0, 0, 1, true},
        {"C longer than A", 10, 10, 20, 0, 1, true},  {"D longer than B", 10, 10, 0, 20, 1, true},
        {"full night", 102, 102, 102, 102, 1, false}, {"signal 0 V", 0, 0, 0, 0, 4, false},
        {"signal 230 V", 0, 0, 0, 0, 2, false},       {"constant", 0, 0, 0, 0, 64, false},
    };
    for (const char* language : {"English", "Deutsch"}) {
        for (const Profile& p : profiles) {
            SCOPED_TRACE(std::string(language) + ", " + p.what);
            TNSBGDyn g(100, 370, 500, 500);
            // An inconsistent profile also returns nullopt: its warning is a text in the scene,
            // not a return value.
            ASSERT_EQ(g.PaintProfile(p.a, p.b, p.c, p.d, 254, 127, 63, p.features,
                                     QString::fromLatin1(language)),
                      std::nullopt);
            const ProfileScene& scene = g.scene();
            // Bold text is what identifies the warning. The type is checked first because std::get
            // throws if the item holds another type.
            const bool warns = std::any_of(scene.items.begin(), scene.items.end(), [](auto& i) {
                return std::holds_alternative<SceneText>(i) && std::get<SceneText>(i).bold;
            });
            // Without this check a profile that failed to warn would pass the bounds check without
            // its long message ever being drawn.
            ASSERT_EQ(warns, p.warns) << "the red warning of a timer check";

            // Painted onto a larger canvas, anything drawn past the picture's edge shows up
            // outside it, and anything drawn onto its edge breaks the frame.
            const QRect picture(0, 0, scene.width, scene.height);
            QImage canvas(scene.width + 300, scene.height + 100, QImage::Format_RGB32);
            canvas.fill(Qt::magenta);
            QPainter painter(&canvas);
            PaintProfileScene(painter, scene);
            painter.end();
            // What lies between this rectangle and the picture's edge is the frame, two pixels
            // wide on each side.
            const QRect inside = picture.adjusted(2, 2, -2, -2);
            // QColor::rgb() and pixel() on an RGB32 image both give full alpha, so the values can
            // be compared directly.
            const QRgb magenta = QColor(Qt::magenta).rgb(), black = QColor(Qt::black).rgb();
            int outside = 0, frameBroken = 0;
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x) {
                    const QRgb pixel = canvas.pixel(x, y);
                    // The order matters: only pixels within the picture reach the second test,
                    // which then picks out the frame. Pixels further inside count for neither.
                    if (!picture.contains(x, y))
                        outside += pixel != magenta ? 1 : 0;
                    else if (!inside.contains(x, y))
                        frameBroken += pixel != black ? 1 : 0;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(frameBroken, 0);
        }
    }
}

}  // namespace
