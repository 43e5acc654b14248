// The profile graph's geometry: what TNSBGDyn puts into the scene for each mode and record.

#include <gtest/gtest.h>

#include <QStringList>
#include <optional>

#include "settings/NightSetbackGraphicDyn.h"

namespace {

// Checks the graph without painting it: PaintProfile fills g's scene with lines, polylines, texts
// and images, and the tests compare those items and the public coordinates with exact numbers. The
// helpers below pick items out of the scene by type, colour or text, while describe flattens a
// whole scene into strings so that two drawings can be compared in one step. The GraphScene
// fixture holds one TNSBGDyn per test, and its paint method repaints that object, so results must
// be read before the next paint call replaces them.
const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);
const QColor kBlack(Qt::black);

using Points = QVector<QPoint>;

QString pointsText(const Points& pts) {
    QStringList parts;
    for (const QPoint& p : pts) parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

// A readable line per item: compares whole scenes and shows what differs when a test fails.
QStringList describe(const ProfileScene& scene) {
    // Entry 0 is the size line, so the first scene item is entry 1 and the last drawn item is
    // last(). An item of a type without a branch below would leave no line and so go unnoticed in
    // comparisons.
    QStringList out;
    out << QStringLiteral("size %1x%2").arg(scene.width).arg(scene.height);
    for (const SceneItem& item : scene.items) {
        if (const auto* c = std::get_if<SceneClear>(&item)) {
            out << QStringLiteral("clear %1,%2 %3x%4 frame %5")
                       .arg(c->rect.x())
                       .arg(c->rect.y())
                       .arg(c->rect.width())
                       .arg(c->rect.height())
                       .arg(c->frameWidth);
        } else if (const auto* l = std::get_if<SceneLine>(&item)) {
            // The arg call with two strings fills %1 and %2 in one pass; each later arg takes the
            // lowest marker still left. Reordering the chain would put width and style into each
            // other's places.
            out << QStringLiteral("line %1 %2 w%3 s%4")
                       .arg(pointsText({l->from, l->to}), l->color.name())
                       .arg(l->width)
                       .arg(int(l->style));
        } else if (const auto* p = std::get_if<ScenePolyline>(&item)) {
            out << QStringLiteral("polyline %1 %2 w%3 s%4")
                       .arg(pointsText(p->points), p->color.name())
                       .arg(p->width)
                       .arg(int(p->style));
        } else if (const auto* t = std::get_if<SceneText>(&item)) {
            // Position, colour, size and weight are all part of the line, so two scenes that
            // differ in just one of them compare as unequal.
            out << QStringLiteral("text '%1' at %2 %3 %4pt%5")
                       .arg(t->text, pointsText({t->topLeft}), t->color.name())
                       .arg(t->pointSize)
                       .arg(t->bold ? QStringLiteral(" bold") : QString());
        } else if (const auto* i = std::get_if<SceneImage>(&item)) {
            out << QStringLiteral("image %1 %2,%3 %4x%5")
                       .arg(i->kind == SceneImageKind::Sun ? "sun" : "moon")
                       .arg(i->target.x())
                       .arg(i->target.y())
                       .arg(i->target.width())
                       .arg(i->target.height());
        }
    }
    return out;
}

// Returns copies in drawing order, which lets tests index them and keep them after the scene has
// been repainted.
template <typename T>
std::vector<T> itemsOf(const ProfileScene& scene) {
    std::vector<T> out;
    for (const SceneItem& item : scene.items)
        if (const auto* x = std::get_if<T>(&item)) out.push_back(*x);
    return out;
}

// Expects a text at most once. A duplicate is reported as a failure without stopping, and the
// later item is returned.
std::optional<SceneText> findText(const ProfileScene& scene, const QString& text) {
    std::optional<SceneText> found;
    for (const SceneText& t : itemsOf<SceneText>(scene)) {
        if (t.text != text) continue;
        if (found) ADD_FAILURE() << "text drawn twice: " << text.toStdString();
        found = t;
    }
    return found;
}

std::vector<ScenePolyline> polylinesIn(const ProfileScene& scene, const QColor& color) {
    std::vector<ScenePolyline> out;
    for (const ScenePolyline& p : itemsOf<ScenePolyline>(scene))
        if (p.color == color) out.push_back(p);
    return out;
}

// The red profile curve; every drawing has exactly one.
ScenePolyline curveOf(const ProfileScene& scene) {
    // Reports a wrong number of curves without stopping. With none, an empty polyline is returned,
    // so the caller's point comparison fails instead of reading past an empty vector.
    const auto curves = polylinesIn(scene, kRed);
    EXPECT_EQ(curves.size(), 1u);
    return curves.empty() ? ScenePolyline{} : curves.front();
}

// Matches the end points in the order they were drawn, so a line with from and to swapped does not
// count. Colour is not a parameter: only black lines are found.
bool hasLine(const ProfileScene& scene, QPoint from, QPoint to, int width, Qt::PenStyle style) {
    for (const SceneLine& l : itemsOf<SceneLine>(scene))
        if (l.from == from && l.to == to && l.width == width && l.style == style &&
            l.color == kBlack)
            return true;
    return false;
}

// Texts like "3h25min": the duration labels of the reductions.
QStringList durationTexts(const ProfileScene& scene) {
    QStringList out;
    for (const SceneText& t : itemsOf<SceneText>(scene))
        if (t.text.endsWith(QLatin1String("min"))) out << t.text;
    return out;
}

// The red 15-point message texts.
std::vector<SceneText> messagesOf(const ProfileScene& scene) {
    std::vector<SceneText> out;
    for (const SceneText& t : itemsOf<SceneText>(scene))
        if (t.color == kRed) out.push_back(t);
    return out;
}

// The ASSERT leaves only this helper, and the calling test goes on. It also fixes the ordinary
// label style, 8 points and not bold, so the large messages cannot be checked with it.
void expectText(const ProfileScene& scene, const QString& text, QPoint topLeft,
                const QColor& color = kBlack) {
    const auto t = findText(scene, text);
    ASSERT_TRUE(t.has_value()) << "missing text " << text.toStdString();
    EXPECT_EQ(t->topLeft, topLeft) << text.toStdString();
    EXPECT_EQ(t->color, color) << text.toStdString();
    EXPECT_EQ(t->pointSize, 8) << text.toStdString();
    EXPECT_FALSE(t->bold) << text.toStdString();
}

// Defaults give the start-up record: no reduction times and features 64, the constant mode. The
// order of the fields matters, because the tests fill them by position and may leave out the
// trailing ones.
struct Profile {
    int a = 0, b = 0, c = 0, d = 0;
    int pon = 254, red1 = 127, red2 = 63;
    int features = 64;
};

class GraphScene : public ::testing::Test {
  protected:
    // What start-up creates: 500 x 500 asked, 580 x 500 given.
    TNSBGDyn g{100, 370, 500, 500};

    // Narrows the plain ints to the record's field types, so the tables can be written without
    // casts. Times must fit into int8_t, which is why 127 is the largest one used.
    std::optional<QString> paint(const Profile& p,
                                 const QString& language = QStringLiteral("English")) {
        return g.PaintProfile(int8_t(p.a), int8_t(p.b), int8_t(p.c), int8_t(p.d), uint8_t(p.pon),
                              uint8_t(p.red1), uint8_t(p.red2), uint16_t(p.features), language);
    }
    const ProfileScene& scene() const { return g.scene(); }
};

TEST(GraphConstruction, RaisesTheSizeToTheMinimumAndStartsWhite) {
    struct Case {
        int w, h, wantW, wantH;
    };
    // Width and height are raised separately: 579 x 399 is one short on both and becomes 580 x
    // 400, while 800 x 613 passes unchanged.
    for (const Case& c : {Case{500, 500, 580, 500}, Case{100, 100, 580, 400},
                          Case{579, 399, 580, 400}, Case{800, 613, 800, 613}}) {
        TNSBGDyn g(100, 370, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(g.Width(), c.wantW);
        EXPECT_EQ(g.Height(), c.wantH);
        EXPECT_EQ(g.Top(), 100);
        EXPECT_EQ(g.Left(), 370);
        EXPECT_EQ(g.Language, QStringLiteral("English"));
        // Before the first profile the scene holds a single clear with a frame of 1. A drawn
        // profile starts with a clear whose frame is 2, so the two states can be told apart.
        EXPECT_EQ(
            describe(g.scene()),
            QStringList({QStringLiteral("size %1x%2").arg(c.wantW).arg(c.wantH),
                         QStringLiteral("clear 0,0 %1x%2 frame 1").arg(c.wantW).arg(c.wantH)}));
    }
}

TEST_F(GraphScene, StartupProfileIsAFlatLineAtTheTop) {
    EXPECT_EQ(paint(Profile{}), std::nullopt);

    // The night runs from x 110 to 50 pixels before the right edge: 580 - 50 = 530. Midnight is
    // the middle, (110 + 530) / 2 = 320.
    EXPECT_EQ(g.tonX, 110u);
    EXPECT_EQ(g.toffX, 530u);
    EXPECT_EQ(g.tmidX, 320u);
    EXPECT_EQ(g.PonY, 75u);
    // Pixels per time step: the 420 pixels of the night divided by 204 steps, 102 on each side of
    // midnight.
    EXPECT_NEAR(g.TimeIncrement, 2.0588, 1e-4);

    const ScenePolyline curve = curveOf(scene());
    EXPECT_EQ(curve.points, (Points{{110, 75}, {530, 75}}));
    EXPECT_EQ(curve.width, 2);
    EXPECT_EQ(curve.style, Qt::SolidLine);

    // Level labels start 8 pixels above the level they name, here 75 - 8 = 67.
    expectText(scene(), "Power On", {50, 67});
    expectText(scene(), "254", {10, 67});
    // Time labels start 5 pixels left of their guide line and 5 below the time axis at y 460.
    expectText(scene(), "ON", {105, 465});
    expectText(scene(), "OFF", {525, 465});
    EXPECT_TRUE(hasLine(scene(), {35, 75}, {45, 75}, 2, Qt::SolidLine)) << "power-on mark";
    EXPECT_TRUE(hasLine(scene(), {110, 70}, {110, 465}, 1, Qt::DotLine)) << "ON guide line";
    EXPECT_TRUE(hasLine(scene(), {530, 70}, {530, 465}, 1, Qt::DotLine)) << "OFF guide line";
    EXPECT_TRUE(hasLine(scene(), {320, 35}, {320, 465}, 1, Qt::DotLine)) << "midnight line";
    EXPECT_TRUE(hasLine(scene(), {40, 460}, {40, 65}, 2, Qt::SolidLine)) << "level axis";
    EXPECT_TRUE(hasLine(scene(), {40, 460}, {540, 460}, 2, Qt::SolidLine)) << "time axis";

    const auto images = itemsOf<SceneImage>(scene());
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].kind, SceneImageKind::Sun);
    EXPECT_EQ(images[0].target, QRect(5, 5, 61, 56));
    EXPECT_EQ(images[1].kind, SceneImageKind::Sun);
    EXPECT_EQ(images[1].target, QRect(514, 5, 61, 56));
    EXPECT_EQ(images[2].kind, SceneImageKind::Moon);
    EXPECT_EQ(images[2].target, QRect(277, 5, 86, 62));
    // 277 + 86 / 2 = 320, so the moon is centred on the midnight line.
    EXPECT_EQ(images[2].target.left() + images[2].target.width() / 2, 320);

    // Reduction off: nothing of the reductions, no message, and the picture starts with a clear.
    EXPECT_FALSE(findText(scene(), "Red. 1"));
    EXPECT_TRUE(durationTexts(scene()).isEmpty());
    EXPECT_TRUE(messagesOf(scene()).empty());
    EXPECT_EQ(describe(scene()).value(1), QStringLiteral("clear 0,0 580x500 frame 2"));
}

TEST_F(GraphScene, TimerProfileWithBothReductions) {
    EXPECT_EQ(paint({60, 42, 30, 30, 254, 127, 63, 65}), std::nullopt);

    EXPECT_EQ(g.PonY, 75u);
    // Levels are measured upwards from the axis at y 460 over 385 pixels and cut to whole pixels.
    // 127 of 254 gives 192.5, so 460 - 192 = 268; 63 gives 95.5, so 460 - 95 = 365.
    EXPECT_EQ(g.Red1Y, 268u);
    EXPECT_EQ(g.Red2Y, 365u);
    // 60 steps at 2.0588 pixels are 123.5, cut to 123. The time before midnight is subtracted from
    // 320, and the time after it is added.
    EXPECT_EQ(g.tred1downX, 320u - 123u);
    EXPECT_EQ(g.tred1upX, 320u + 86u);
    EXPECT_EQ(g.tred2downX, 320u - 61u);
    EXPECT_EQ(g.tred2upX, 320u + 61u);

    // Each step of the curve is two points with the same x, which makes the edges vertical. The
    // curve goes down through reduction 1 into reduction 2 and back the same way.
    EXPECT_EQ(curveOf(scene()).points, (Points{{110, 75},
                                               {197, 75},
                                               {197, 268},
                                               {259, 268},
                                               {259, 365},
                                               {381, 365},
                                               {381, 268},
                                               {406, 268},
                                               {406, 75},
                                               {530, 75}}));

    expectText(scene(), "Red. 1", {50, 260});
    expectText(scene(), "127", {10, 260});
    expectText(scene(), "Red. 2", {50, 357});
    expectText(scene(), "63", {10, 357});
    expectText(scene(), "tred1", {192, 465});
    expectText(scene(), "tup1", {401, 465});
    // Reduction 2's time labels sit 15 pixels lower than those of reduction 1, at 480 instead of
    // 465.
    expectText(scene(), "tred2", {254, 480});
    expectText(scene(), "tup2", {376, 480});
    // (60 + 42) steps of 5 minutes are 510 minutes, or 8h30min. The label stands 3 pixels right of
    // midnight and 3 below its level.
    expectText(scene(), "8h30min", {323, 271});
    expectText(scene(), "5h0min", {323, 368});
    EXPECT_TRUE(hasLine(scene(), {35, 268}, {45, 268}, 2, Qt::SolidLine)) << "red 1 mark";
    EXPECT_TRUE(hasLine(scene(), {197, 268}, {406, 268}, 1, Qt::SolidLine)) << "red 1 span";
    EXPECT_TRUE(hasLine(scene(), {259, 70}, {259, 465}, 1, Qt::DotLine)) << "tred2 line";
    EXPECT_TRUE(messagesOf(scene()).empty());
    EXPECT_TRUE(polylinesIn(scene(), kBlue).empty()) << "no control line in timer mode";
}

TEST_F(GraphScene, ReductionsAreDrawnOnlyWhenTheirTimesAreNotBothZero) {
    struct Case {
        Profile p;
        Points curve;
        QStringList durations;
    };
    // One non-zero side is enough to draw a reduction. With 30 and 0 the curve returns to the
    // power-on level on the midnight line itself, and the duration is 30 x 5 = 150 minutes. In the
    // last case both reductions start at 320, so the point (320,268) appears twice; it is kept
    // rather than merged.
    const Case cases[] = {
        {{0, 0, 0, 0, 254, 127, 63, 1}, {{110, 75}, {530, 75}}, {}},
        {{30, 30, 0, 0, 254, 127, 63, 1},
         {{110, 75}, {259, 75}, {259, 268}, {381, 268}, {381, 75}, {530, 75}},
         {"5h0min"}},
        {{30, 0, 0, 0, 254, 127, 63, 1},
         {{110, 75}, {259, 75}, {259, 268}, {320, 268}, {320, 75}, {530, 75}},
         {"2h30min"}},
        {{0, 30, 0, 30, 254, 127, 63, 1},
         {{110, 75},
          {320, 75},
          {320, 268},
          {320, 268},
          {320, 365},
          {381, 365},
          {381, 268},
          {381, 268},
          {381, 75},
          {530, 75}},
         {"2h30min", "2h30min"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "times " << c.p.a << "/" << c.p.b << "/" << c.p.c << "/" << c.p.d);
        EXPECT_EQ(paint(c.p), std::nullopt);
        // Compared as text, so a failure prints readable coordinates.
        EXPECT_EQ(pointsText(curveOf(scene()).points), pointsText(c.curve));
        EXPECT_EQ(durationTexts(scene()), c.durations);
        // The level label of a reduction follows the same condition as its part of the curve.
        EXPECT_EQ(findText(scene(), "Red. 1").has_value(), c.p.a != 0 || c.p.b != 0);
        EXPECT_EQ(findText(scene(), "Red. 2").has_value(), c.p.c != 0 || c.p.d != 0);
    }
}

TEST_F(GraphScene, StepsBecomePixelsFromMidnight) {
    struct Case {
        int steps, pixels;
    };
    // The product is cut, not rounded: 42 x 2.0588 = 86.5 gives 86, and 30 steps give 61.8 and so
    // 61.
    for (const Case& c : {Case{1, 2}, Case{30, 61}, Case{42, 86}, Case{60, 123}, Case{102, 210}}) {
        SCOPED_TRACE(c.steps);
        paint({c.steps, c.steps, 0, 0, 254, 127, 63, 1});
        // The coordinates are unsigned, so they are converted before subtracting to keep a wrong
        // order from wrapping round to a huge number.
        EXPECT_EQ(int(g.tmidX) - int(g.tred1downX), c.pixels);
        EXPECT_EQ(int(g.tred1upX) - int(g.tmidX), c.pixels);
    }
    // The longest reduction spans the whole night.
    paint({102, 102, 0, 0, 254, 127, 63, 1});
    // 102 steps are exactly 210 pixels, so the edges must meet 110 and 530 with no pixel lost to
    // cutting.
    EXPECT_EQ(g.tred1downX, g.tonX);
    EXPECT_EQ(g.tred1upX, g.toffX);
}

TEST_F(GraphScene, DurationIsHoursAndMinutesOfBothSides) {
    struct Case {
        int before, after;
        const char* text;
    };
    // Both sides are added before the conversion: 20 + 21 = 41 steps, 41 x 5 = 205 minutes,
    // 3h25min. Minutes have no leading zero, as 0h5min shows.
    for (const Case& c : {Case{102, 102, "17h0min"}, Case{42, 42, "7h0min"},
                          Case{20, 21, "3h25min"}, Case{1, 0, "0h5min"}, Case{0, 12, "1h0min"}}) {
        SCOPED_TRACE(c.text);
        paint({c.before, c.after, 0, 0, 254, 127, 63, 1});
        expectText(scene(), c.text, {323, int(g.Red1Y) + 3});
        // Reduction 2 labels its own duration the same way.
        paint({c.before, c.after, c.before, c.after, 254, 127, 63, 1});
        EXPECT_EQ(durationTexts(scene()), QStringList({c.text, c.text}));
    }
}

TEST_F(GraphScene, LevelsScaleToTheLargestLevelTheModeShows) {
    struct Case {
        Profile p;
        uint32_t ponY, red1Y;
    };
    // With 255 as the largest level, 127 gives 191.7 pixels, cut to 191, and lands at 269. With
    // 254 it gives 192 and lands at 268. That one pixel shows in the fourth row that the 255 of
    // reduction 2 was left out of the scale.
    const Case cases[] = {
        // Timer mode: the largest of all three sits at the top.
        {{10, 10, 0, 0, 127, 255, 0, 1}, 269, 75},
        {{10, 10, 0, 0, 255, 127, 63, 1}, 75, 269},
        {{10, 10, 5, 5, 127, 127, 255, 1}, 269, 269},
        // Signal modes ignore reduction 2; reduction off ignores both reductions.
        {{0, 0, 0, 0, 254, 127, 255, 4}, 75, 268},
        {{0, 0, 0, 0, 127, 254, 255, 2}, 268, 75},
        {{0, 0, 0, 0, 127, 255, 255, 0}, 75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "features " << c.p.features << " pon " << c.p.pon);
        // Cleared before each drawing, so that the 0 expected in the last row proves the constant
        // mode does not write Red1Y.
        g.Red1Y = 0;
        paint(c.p);
        EXPECT_EQ(g.PonY, c.ponY);
        EXPECT_EQ(g.Red1Y, c.red1Y);
    }
}

TEST_F(GraphScene, AllLevelsZeroPutEveryMarkOnTheTimeAxis) {
    paint({10, 10, 5, 5, 0, 0, 0, 1});
    // With no level above 0 the scale is the full 385 pixels per unit, as if the largest level
    // were 1, which avoids a division by zero. Each level is then 0 x 385 above the axis, at y
    // 460.
    EXPECT_EQ(g.LevelIncrement, 385.0f);
    EXPECT_EQ(g.PonY, 460u);
    EXPECT_EQ(g.Red1Y, 460u);
    EXPECT_EQ(g.Red2Y, 460u);
    expectText(scene(), "Power On", {50, 452});
    for (const ScenePolyline& curve : polylinesIn(scene(), kRed))
        for (const QPoint& p : curve.points) EXPECT_EQ(p.y(), 460);
}

TEST_F(GraphScene, LargerSurfaceKeepsTheTopAndMovesTheRightEnd) {
    // What depends on the size moves with it: switch-off is at 800 - 50 = 750, the axis at 613 -
    // 40 = 573 and the right sun at 800 - 66 = 734. The left end at 110 and the top level at 75
    // stay, so midnight becomes (110 + 750) / 2 = 430.
    TNSBGDyn big(0, 0, 800, 613);
    big.PaintProfile(0, 0, 0, 0, 254, 0, 0, 0, QStringLiteral("English"));
    EXPECT_EQ(big.PonY, 75u);
    EXPECT_EQ(big.toffX, 750u);
    EXPECT_EQ(big.tmidX, 430u);
    expectText(big.scene(), "OFF", {745, 578});
    EXPECT_TRUE(hasLine(big.scene(), {40, 573}, {760, 573}, 2, Qt::SolidLine));
    const auto images = itemsOf<SceneImage>(big.scene());
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].target, QRect(734, 5, 61, 56));
    EXPECT_EQ(images[2].target.left() + images[2].target.width() / 2, 430);
}

TEST_F(GraphScene, SignalModesDrawTheReductionAroundMidnightWithTheControlLine) {
    struct Case {
        int features;
        Points trace;
    };
    // The trace is low at y 460, on the time axis, and high at y 450. Both traces begin and end
    // low, which is why the first needs an extra edge at switch-on and another at switch-off.
    const Case cases[] = {
        // Reduction at 0 V: the line is high while the luminaire is at the power-on level.
        {4,
         {{110, 460},
          {110, 450},
          {234, 450},
          {234, 460},
          {406, 460},
          {406, 450},
          {530, 450},
          {530, 460}}},
        // Reduction at 230 V: high only during the reduction.
        {2, {{110, 460}, {234, 460}, {234, 450}, {406, 450}, {406, 460}, {530, 460}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        // The record's times play no part.
        EXPECT_EQ(paint({100, 3, -7, 90, 254, 127, 63, c.features}), std::nullopt);
        // The reduction is fixed at 86 pixels on each side of midnight, the same distance as 42
        // steps in timer mode.
        EXPECT_EQ(g.tred1downX, 320u - 86u);
        EXPECT_EQ(g.tred1upX, 320u + 86u);
        EXPECT_EQ(curveOf(scene()).points,
                  (Points{{110, 75}, {234, 75}, {234, 268}, {406, 268}, {406, 75}, {530, 75}}));
        const auto traces = polylinesIn(scene(), kBlue);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(pointsText(traces.front().points), pointsText(c.trace));
        EXPECT_EQ(traces.front().width, 2);
        expectText(scene(), "LSt course", {120, 432}, kBlue);
        expectText(scene(), "Red. 1", {50, 260});
        EXPECT_FALSE(findText(scene(), "Red. 2"));
        EXPECT_TRUE(durationTexts(scene()).isEmpty());
        EXPECT_TRUE(messagesOf(scene()).empty()) << "times are not checked outside timer mode";
    }
}

TEST_F(GraphScene, TimerChecksCorrectTheDrawnTimesAndTheLastFailureNamesTheMessage) {
    const QString cLongerThanA =
        QStringLiteral("Time A red 2 must not be longer than Time A red 1!");
    struct Case {
        Profile p;
        QStringList durations;  // what was drawn, after the corrections
        QString message;        // empty: no message
    };
    // Each failing check corrects its time before later ones look at it. In the third row A
    // becomes 0 first, so C = 3 is now longer than A and is cut to 0 as well; the message names
    // that later failure. In the last row C and D both exceed 0, and D's message remains. A
    // negative time becomes 0, and an A or B above 102 becomes 102.
    const Case cases[] = {
        {{10, 10, 5, 5}, {"1h40min", "0h50min"}, ""},
        {{10, 0, 20, 0}, {"0h50min", "0h50min"}, cLongerThanA},
        {{-5, 10, 3, 2}, {"0h50min", "0h10min"}, cLongerThanA},
        {{-5, 10, 0, 2}, {"0h50min", "0h10min"}, "Time A red 1 is negative!"},
        {{10, -1, 0, 0}, {"0h50min"}, "Time B red 1 is negative!"},
        {{10, 10, -1, 2}, {"1h40min", "0h10min"}, "Time A red 2 is negative!"},
        {{10, 10, 2, -1}, {"1h40min", "0h10min"}, "Time B red 2 is negative!"},
        {{-3, 10, 0, -2}, {"0h50min"}, "Time B red 2 is negative!"},
        {{103, 0, 0, 0}, {"8h30min"}, "Time A red 1 is too long!"},
        {{127, 110, 0, 0}, {"17h0min"}, "Time B red 1 is too long!"},
        {{10, 40, 0, 50},
         {"4h10min", "3h20min"},
         "Time B red 2 must not be longer than Time B red 1!"},
        // A long reduction 2 is bounded by the corrected reduction 1, not by 102 on its own.
        {{120, 0, 110, 0}, {"8h30min", "8h30min"}, cLongerThanA},
        {{0, 0, 5, 5}, {}, "Time B red 2 must not be longer than Time B red 1!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "times " << c.p.a << "/" << c.p.b << "/" << c.p.c << "/" << c.p.d);
        Profile p = c.p;
        // The rows leave the features at their default of 64, which would skip the checks, so
        // timer mode is switched on here.
        p.features = 1;
        EXPECT_EQ(paint(p), std::nullopt);
        // The durations come from the corrected times. For 10/40/0/50, D is cut to 40, giving 50 x
        // 5 = 250 minutes and 40 x 5 = 200 minutes.
        EXPECT_EQ(durationTexts(scene()), c.durations);
        const auto messages = messagesOf(scene());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].topLeft, QPoint(40, 250));
        EXPECT_EQ(messages[0].pointSize, 15);
        EXPECT_TRUE(messages[0].bold);
        // Written over the finished picture.
        EXPECT_EQ(describe(scene()).last(),
                  QStringLiteral("text '%1' at (40,250) #ff0000 15pt bold").arg(c.message));
    }
}

TEST_F(GraphScene, CorrectedTimesAreDrawnAtTheirClampedPlaces) {
    // Time A 10, time C 20: reduction 2 starts where reduction 1 does.
    paint({10, 10, 20, 5, 254, 127, 63, 1});
    EXPECT_EQ(g.tred2downX, g.tred1downX);
    // 10 steps are 20.6 pixels, cut to 20. Without the correction, 20 steps would put reduction 2
    // at 41 pixels, outside reduction 1.
    EXPECT_EQ(g.tred1downX, 320u - 20u);
    // A negative time draws as 0, on the midnight line.
    paint({-5, 10, 0, 0, 254, 127, 63, 1});
    EXPECT_EQ(g.tred1downX, 320u);
    // Over-long times are held to the ends of the night.
    paint({127, 103, 0, 0, 254, 127, 63, 1});
    EXPECT_EQ(g.tred1downX, 110u);
    EXPECT_EQ(g.tred1upX, 530u);
}

TEST_F(GraphScene, FeatureWordPicksTheModeByItsLowByte) {
    struct Case {
        int features;
        int drawnAs;  // the feature word whose drawing it must equal
    };
    // Reference drawings: 1 timer, 2 signal on, 4 signal off, 0 constant.
    const Case cases[] = {
        {64, 0},     {8, 0},      {72, 0}, {65, 1}, {3, 1},      {15, 1},
        {0xFF01, 1}, {6, 4},      {68, 4}, {14, 4}, {66, 2},     {10, 2},
        {0x0100, 0}, {0x0140, 0}, {24, 0}, {88, 0}, {0x1008, 0},
    };
    // Valid times and three different levels, so no check interferes and a wrong mode shows up in
    // the curve and labels.
    const Profile base{30, 20, 10, 5, 200, 100, 50, 0};
    // Repaints the shared graph but returns the description as its own list, so the reference
    // drawings survive the later calls.
    auto drawing = [&](int features) {
        Profile p = base;
        p.features = features;
        EXPECT_EQ(paint(p), std::nullopt) << "features " << features;
        return describe(scene());
    };
    // The modes really do differ, so equal drawings mean equal modes.
    const QStringList timer = drawing(1), signalOn = drawing(2), signalOff = drawing(4),
                      constant = drawing(0);
    EXPECT_NE(timer, constant);
    EXPECT_NE(signalOn, signalOff);
    EXPECT_NE(signalOn, constant);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        const QStringList& want = c.drawnAs == 1   ? timer
                                  : c.drawnAs == 2 ? signalOn
                                  : c.drawnAs == 4 ? signalOff
                                                   : constant;
        EXPECT_EQ(drawing(c.features), want);
    }
}

TEST_F(GraphScene, WithoutAModeNothingIsDrawnAndThePreviousPictureStays) {
    struct Case {
        int features;
        const char* language;
        const char* answer;
    };
    // The low bytes here are 16, 32, 80 and 128. None of them selects a mode, although 64 without
    // the 16 would be constant. In 0x1010 the high byte does not help either.
    const Case cases[] = {
        {16, "English", "No operation mode was defined!"},
        {80, "English", "No operation mode was defined!"},
        {32, "English", "No operation mode was defined!"},
        {0x80, "English", "No operation mode was defined!"},
        {0x1010, "English", "No operation mode was defined!"},
        {16, "Deutsch", "Kein Steuerungsmodus definiert!"},
        {80, "", "Kein Steuerungsmodus definiert!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.features << " " << c.language);
        // Repainted for each case so that there is a known picture to preserve, drawn in English
        // whatever language the case uses.
        ASSERT_EQ(paint({60, 42, 30, 30, 254, 127, 63, 1}), std::nullopt);
        const QStringList before = describe(scene());
        const uint32_t ponY = g.PonY, red1Y = g.Red1Y, tred1downX = g.tred1downX;

        // The record differs from the one before it: if it were used, tred1downX would move from
        // 197 to 320 and the label 254 would become 100.
        EXPECT_EQ(paint({0, 0, 0, 0, 100, 50, 20, c.features}, QString::fromUtf8(c.language)),
                  QString::fromUtf8(c.answer));
        EXPECT_EQ(describe(scene()), before);
        EXPECT_EQ(g.PonY, ponY);
        EXPECT_EQ(g.Red1Y, red1Y);
        EXPECT_EQ(g.tred1downX, tred1downX);
        // The language is the exception: it is taken over even though the drawing is refused, and
        // the answer is already given in it.
        EXPECT_EQ(g.Language, QString::fromUtf8(c.language));
    }
}

TEST_F(GraphScene, GermanTexts) {
    paint({0, 0, 0, 0, 254, 127, 63, 4}, QStringLiteral("Deutsch"));
    // The quotation marks belong to the label, so the search text must contain them too.
    expectText(scene(), "\"Ein\" Wert", {50, 67});
    expectText(scene(), "Ein", {105, 465});
    expectText(scene(), "Aus", {525, 465});
    expectText(scene(), "LSt Verlauf", {120, 432}, kBlue);
    expectText(scene(), "Red. 1", {50, 260});
    EXPECT_FALSE(findText(scene(), "Power On"));
    EXPECT_FALSE(findText(scene(), "LSt course"));

    struct Case {
        Profile p;
        const char* message;
    };
    // The limits are exceeded by exactly one step, 103 against 102 and 11 against 10, which also
    // fixes where each check begins to fail.
    const Case cases[] = {
        {{-1, 0, 0, 0, 254, 127, 63, 1}, "Zeit A red 1 ist negativ!"},
        {{0, -1, 0, 0, 254, 127, 63, 1}, "Zeit B red 1 ist negativ!"},
        {{10, 10, -1, 0, 254, 127, 63, 1}, "Zeit A red 2 ist negativ!"},
        {{10, 10, 0, -1, 254, 127, 63, 1}, "Zeit B red 2 ist negativ!"},
        {{103, 0, 0, 0, 254, 127, 63, 1}, "Zeit A red 1 ist zu lange!"},
        {{0, 103, 0, 0, 254, 127, 63, 1}, "Zeit B red 1 ist zu lange!"},
        {{10, 10, 11, 0, 254, 127, 63, 1}, "Zeit A red 2 darf nicht länger als Zeit A red 1 sein!"},
        {{10, 10, 0, 11, 254, 127, 63, 1}, "Zeit B red 2 darf nicht länger als Zeit B red 1 sein!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(paint(c.p, QStringLiteral("Deutsch")), std::nullopt);
        const auto messages = messagesOf(scene());
        ASSERT_EQ(messages.size(), 1u);
        // Two of the messages contain an umlaut, so the literals must be decoded as UTF-8 for the
        // comparison to hold.
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.message));
    }
}

TEST_F(GraphScene, OnlyExactlyEnglishSelectsEnglish) {
    // The comparison is exact: lower case, a trailing blank and an empty string all fall back to
    // German.
    for (const char* language : {"english", "English ", "", "Deutsch"}) {
        SCOPED_TRACE(language);
        paint(Profile{}, QString::fromUtf8(language));
        EXPECT_TRUE(findText(scene(), "\"Ein\" Wert"));
    }
    // Counter-check with the exact word, so the loop above cannot pass just because German is
    // drawn for each language.
    paint(Profile{}, QStringLiteral("English"));
    EXPECT_TRUE(findText(scene(), "Power On"));
}

}  // namespace
