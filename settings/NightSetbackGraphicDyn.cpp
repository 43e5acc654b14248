#include "settings/NightSetbackGraphicDyn.h"

#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "settings/DesignFont.h"

namespace {

// Point size of the graph's own font; labels are lifted by it above their line.
constexpr int F = 8;
constexpr int kTextPointSize = 8;
constexpr int kMessagePointSize = 15;
// Steps of 5 minutes on each side of midnight that the time axis spans.
constexpr int kMaxSteps = ProfileModel::kMaxSteps;
// Nominal artwork sizes, so the layout stays right even if a picture failed to load.
constexpr QSize kSunSize(61, 56);
constexpr QSize kMoonSize(87, 62);

const QColor kBlack(Qt::black);
const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);

QImage LoadArtwork(const char* name) {
    // Either format may be shipped; the name is what matters. Read as the format its name says:
    // left to guess, Qt loads every image-format plug-in at start-up to ask whether one claims it.
    for (const char* format : {"bmp", "png"}) {
        QImageReader reader(
            QStringLiteral(":/images/%1.%2").arg(QLatin1String(name), QLatin1String(format)),
            format);
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return {};
}

QSize SizeOr(const QImage& image, QSize fallback) {
    return image.isNull() ? fallback : image.size();
}

}  // namespace

const QImage& SunImage() {
    static const QImage image = LoadArtwork("Sonnenbild");
    return image;
}

const QImage& MoonImage() {
    static const QImage image = LoadArtwork("Mondbild");
    return image;
}

TNSBGDyn::TNSBGDyn(int ATop, int ALeft, int AWidth, int AHeight) : top_(ATop), left_(ALeft) {
    scene_.width = std::max(AWidth, kMinWidth);
    scene_.height = std::max(AHeight, kMinHeight);
    // A fresh surface: white with the 1-pixel frame of the default pen.
    scene_.items.push_back(SceneClear{QRect(0, 0, scene_.width, scene_.height), 1});
    moonSize_ = SizeOr(MoonImage(), kMoonSize);
    sunSize_ = SizeOr(SunImage(), kSunSize);
}

std::optional<QString> TNSBGDyn::PaintProfile(int8_t TimeA, int8_t TimeB, int8_t TimeC,
                                              int8_t TimeD, uint8_t Pon, uint8_t Red1, uint8_t Red2,
                                              uint16_t Features, const UiLanguage& ALanguage) {
    Language = ALanguage;
    const ProfileModel model = ProfileModel::FromGraphArguments(TimeA, TimeB, TimeC, TimeD, Pon,
                                                                Red1, Red2, Features, ALanguage);
    switch (model.mode()) {
        case ProfileMode::Timer:
            PaintTimer(model);
            break;
        case ProfileMode::SignalOff:
        case ProfileMode::SignalOn:
            PaintSignal(model);
            break;
        case ProfileMode::Constant:
        case ProfileMode::Sdi:
            PaintConstant(model);
            break;
        case ProfileMode::None:
            return ProfileModel::NoModeMessage(ALanguage);
    }
    if (!model.message().isEmpty()) DrawMessage(model.message());
    return std::nullopt;
}

// --- paint steps -------------------------------------------------------------------------------

void TNSBGDyn::Clear() {
    // Everything drawn before is covered, so the list starts over.
    scene_.items.clear();
    scene_.items.reserve(64);
    scene_.items.push_back(SceneClear{QRect(0, 0, scene_.width, scene_.height), 2});
}

void TNSBGDyn::PaintTimer(const ProfileModel& model) {
    Clear();
    DrawAxes();
    SetLevelScale(model.topLevel());
    DrawPowerOnLevel(model.pon());
    if (model.reduction1Present()) DrawReduction1(model.red1(), model.timeA(), model.timeB(), true);
    if (model.reduction2Present()) DrawReduction2(model.red2(), model.timeC(), model.timeD());
    DrawCurve(model);
    DrawSunAndMoon();
}

void TNSBGDyn::PaintSignal(const ProfileModel& model) {
    // The signal decides when, not the times: the model shows a reduction of 3 h 30 min on each
    // side.
    Clear();
    DrawAxes();
    SetLevelScale(model.topLevel());
    DrawPowerOnLevel(model.pon());
    DrawReduction1(model.red1(), model.timeA(), model.timeB(), false);
    DrawCurve(model);
    DrawControlSignal(model.mode() == ProfileMode::SignalOff);
    DrawSunAndMoon();
}

void TNSBGDyn::PaintConstant(const ProfileModel& model) {
    Clear();
    DrawAxes();
    SetLevelScale(model.topLevel());
    DrawPowerOnLevel(model.pon());
    DrawCurve(model);
    DrawSunAndMoon();
}

// --- drawing steps -----------------------------------------------------------------------------

void TNSBGDyn::DrawAxes() {
    const int W = scene_.width, H = scene_.height;
    Line(40, H - 40, 40, 65, kBlack, 2, Qt::SolidLine);
    Line(45, 70, 40, 65, kBlack, 2, Qt::SolidLine);
    Line(35, 70, 40, 65, kBlack, 2, Qt::SolidLine);
    Line(40, H - 40, W - 40, H - 40, kBlack, 2, Qt::SolidLine);
    Line(W - 45, H - 35, W - 40, H - 40, kBlack, 2, Qt::SolidLine);
    Line(W - 45, H - 45, W - 40, H - 40, kBlack, 2, Qt::SolidLine);
}

void TNSBGDyn::DrawPowerOnLevel(int Pon) {
    const int W = scene_.width, H = scene_.height;
    PonY = LevelY(Pon);
    Mark(PonY);
    Text(50, int(PonY) - F, Language.pick("Power On", "\"Ein\" Wert"));
    Text(10, int(PonY) - F, QString::number(Pon));

    tonX = 110;
    Line(tonX, 70, tonX, H - 35, kBlack, 1, Qt::DotLine);
    Text(int(tonX) - 5, H - 35, Language.pick("ON", "Ein"));

    toffX = uint32_t(W - 50);
    Line(toffX, 70, toffX, H - 35, kBlack, 1, Qt::DotLine);
    Text(int(toffX) - 5, H - 35, Language.pick("OFF", "Aus"));

    const uint32_t span = toffX - tonX;
    TimeIncrement = float(static_cast<long double>(span) / (2 * kMaxSteps));
    tmidX = 110 + span / 2;
    Line(tmidX, 35, tmidX, H - 35, kBlack, 1, Qt::DotLine);

    Line(tonX, PonY, toffX, PonY, kBlack, 1, Qt::SolidLine);
    Arrowheads(tonX, toffX, PonY);
}

void TNSBGDyn::DrawReduction1(int Level, int TimeBefore, int TimeAfter, bool ShowDuration) {
    DrawReductionBand({"Red. 1", "tred1", "tup1", scene_.height - 35}, Level, TimeBefore, TimeAfter,
                      ShowDuration, Red1Y, tred1downX, tred1upX);
}

void TNSBGDyn::DrawReduction2(int Level, int TimeBefore, int TimeAfter) {
    // Its time labels sit one row lower so they do not collide with those of reduction 1.
    DrawReductionBand({"Red. 2", "tred2", "tup2", scene_.height - 20}, Level, TimeBefore, TimeAfter,
                      true, Red2Y, tred2downX, tred2upX);
}

void TNSBGDyn::DrawReductionBand(const ReductionLabels& labels, int Level, int TimeBefore,
                                 int TimeAfter, bool ShowDuration, uint32_t& y, uint32_t& downX,
                                 uint32_t& upX) {
    const int H = scene_.height;
    y = LevelY(Level);
    Mark(y);
    Text(50, int(y) - F, QString::fromLatin1(labels.level));
    Text(10, int(y) - F, QString::number(Level));

    downX = BeforeMidnightX(TimeBefore);
    Line(downX, 70, downX, H - 35, kBlack, 1, Qt::DotLine);
    Text(int(downX) - 5, labels.timeY, QString::fromLatin1(labels.down));
    upX = AfterMidnightX(TimeAfter);
    Line(upX, 70, upX, H - 35, kBlack, 1, Qt::DotLine);
    Text(int(upX) - 5, labels.timeY, QString::fromLatin1(labels.up));

    Line(downX, y, upX, y, kBlack, 1, Qt::SolidLine);
    Arrowheads(downX, upX, y);
    if (ShowDuration) Text(tmidX + 3, y + 3, DurationText(TimeBefore, TimeAfter));
}

void TNSBGDyn::DrawControlSignal(bool ReductionAtSignalOff) {
    const int H = scene_.height;
    const int low = H - 40, high = H - 50;
    const int on = tonX, off = toffX, down = tred1downX, up = tred1upX;
    ScenePolyline trace{{}, kBlue, 2, Qt::SolidLine};
    if (ReductionAtSignalOff) {
        trace.points = {{on, low}, {on, high}, {down, high}, {down, low},
                        {up, low}, {up, high}, {off, high},  {off, low}};
    } else {
        trace.points = {{on, low}, {down, low}, {down, high}, {up, high}, {up, low}, {off, low}};
    }
    scene_.items.push_back(std::move(trace));
    Text(on + 10, H - 60 - F, Language.pick("LSt course", "LSt Verlauf"), kBlue);
}

void TNSBGDyn::DrawMessage(const QString& m) {
    scene_.items.push_back(
        SceneText{QPoint(40, scene_.height / 2), m, kRed, kMessagePointSize, true});
}

QString TNSBGDyn::DurationText(int TimeBefore, int TimeAfter) {
    const int minutes = 5 * (TimeBefore + TimeAfter);
    return QStringLiteral("%1h%2min").arg(minutes / 60).arg(minutes % 60);
}

// --- geometry and primitives -------------------------------------------------------------------

void TNSBGDyn::SetLevelScale(int TopLevel) {
    if (TopLevel == 0) TopLevel = 1;
    LevelIncrement = float(static_cast<long double>(scene_.height - 115) / TopLevel);
}

uint32_t TNSBGDyn::LevelY(int Level) const {
    // The product is taken in single precision before the floor, as the scale is stored.
    const float scaled = float(double(Level) * double(LevelIncrement));
    return uint32_t(scene_.height - 40 - int(std::floor(scaled)));
}

uint32_t TNSBGDyn::BeforeMidnightX(int Steps) const {
    return tmidX - uint32_t(std::floor(double(Steps) * double(TimeIncrement)));
}

uint32_t TNSBGDyn::AfterMidnightX(int Steps) const {
    return tmidX + uint32_t(std::floor(double(Steps) * double(TimeIncrement)));
}

void TNSBGDyn::DrawCurve(const ProfileModel& model) {
    // Each change of the level is a vertical step at its time, from the level before it.
    ScenePolyline curve{{}, kRed, 2, Qt::SolidLine};
    curve.points.reserve(2 * int(model.changes().size()) + 2);
    curve.points << QPoint(tonX, PonY);
    int level = model.pon();
    for (const LevelChange& c : model.changes()) {
        const int x = int(c.step < 0 ? BeforeMidnightX(-c.step) : AfterMidnightX(c.step));
        curve.points << QPoint(x, LevelY(level)) << QPoint(x, LevelY(c.level));
        level = c.level;
    }
    curve.points << QPoint(toffX, PonY);
    scene_.items.push_back(std::move(curve));
}

void TNSBGDyn::DrawSunAndMoon() {
    const int W = scene_.width;
    scene_.items.push_back(SceneImage{SceneImageKind::Sun, QRect(QPoint(5, 5), sunSize_)});
    scene_.items.push_back(
        SceneImage{SceneImageKind::Sun, QRect(QPoint(W - 5 - sunSize_.width(), 5), sunSize_)});
    // Both halves use the same integer half width, so an odd-width moon is squeezed by a pixel.
    const int half = moonSize_.width() / 2;
    scene_.items.push_back(
        SceneImage{SceneImageKind::Moon,
                   QRect(QPoint(int(tmidX) - half, 5), QSize(2 * half, moonSize_.height()))});
}

void TNSBGDyn::Line(int x1, int y1, int x2, int y2, const QColor& color, int width,
                    Qt::PenStyle style) {
    scene_.items.push_back(SceneLine{QPoint(x1, y1), QPoint(x2, y2), color, width, style});
}

void TNSBGDyn::Mark(int y) {
    Line(35, y, 45, y, kBlack, 2, Qt::SolidLine);
}

void TNSBGDyn::Arrowheads(int x1, int x2, int y) {
    scene_.items.push_back(ScenePolyline{
        {QPoint(x1 + 5, y - 5), QPoint(x1, y), QPoint(x1 + 5, y + 5)}, kBlack, 1, Qt::SolidLine});
    scene_.items.push_back(ScenePolyline{
        {QPoint(x2 - 5, y - 5), QPoint(x2, y), QPoint(x2 - 5, y + 5)}, kBlack, 1, Qt::SolidLine});
}

void TNSBGDyn::Text(int x, int y, const QString& text, const QColor& color) {
    scene_.items.push_back(SceneText{QPoint(x, y), text, color, kTextPointSize, false});
}

// --- painter -----------------------------------------------------------------------------------

namespace {

struct ScenePainter {
    QPainter& p;
    // A graph uses two or three text styles; keep their fonts and ascents at hand.
    struct FontEntry {
        int pointSize;
        bool bold;
        QFont font;
        int ascent;
    };
    std::vector<FontEntry> fonts;

    const FontEntry& fontFor(int pointSize, bool bold) {
        for (const auto& e : fonts)
            if (e.pointSize == pointSize && e.bold == bold) return e;
        // The window's Arial (or its metric twin): the system's default face can be wide enough
        // to push the longer warnings past the right edge.
        QFont font(DesignFace(QStringLiteral("Arial")));
        font.setPointSize(pointSize);
        font.setBold(bold);
        const int ascent = QFontMetrics(font, p.device()).ascent();
        fonts.push_back(FontEntry{pointSize, bold, font, ascent});
        return fonts.back();
    }

    static QPen penOf(const QColor& color, int width, Qt::PenStyle style) {
        return QPen(color, width, style, Qt::SquareCap, Qt::MiterJoin);
    }

    void operator()(const SceneClear& c) {
        // Each pixel is filled once: the frame's four strips, then the inside.
        const QRect& r = c.rect;
        const int fw = std::min({c.frameWidth, r.width() / 2, r.height() / 2});
        p.fillRect(QRect(r.left(), r.top(), r.width(), fw), Qt::black);
        p.fillRect(QRect(r.left(), r.bottom() - fw + 1, r.width(), fw), Qt::black);
        p.fillRect(QRect(r.left(), r.top() + fw, fw, r.height() - 2 * fw), Qt::black);
        p.fillRect(QRect(r.right() - fw + 1, r.top() + fw, fw, r.height() - 2 * fw), Qt::black);
        p.fillRect(r.adjusted(fw, fw, -fw, -fw), Qt::white);
    }
    void operator()(const SceneLine& l) {
        p.setPen(penOf(l.color, l.width, l.style));
        p.drawLine(l.from, l.to);
    }
    void operator()(const ScenePolyline& l) {
        p.setPen(penOf(l.color, l.width, l.style));
        p.drawPolyline(l.points.constData(), int(l.points.size()));
    }
    void operator()(const SceneText& t) {
        const FontEntry& e = fontFor(t.pointSize, t.bold);
        p.setFont(e.font);
        p.setPen(t.color);
        p.drawText(QPoint(t.topLeft.x(), t.topLeft.y() + e.ascent), t.text);
    }
    void operator()(const SceneImage& i) {
        const QImage& image = i.kind == SceneImageKind::Sun ? SunImage() : MoonImage();
        if (image.isNull()) return;
        // Opaque copy, white background included.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(i.target, image);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
};

}  // namespace

void PaintProfileScene(QPainter& painter, const ProfileScene& scene) {
    painter.save();
    // A technical chart: crisp, unsmoothed lines land on the pixels the geometry names.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    ScenePainter visitor{painter, {}};
    visitor.fonts.reserve(4);
    for (const SceneItem& item : scene.items) std::visit(visitor, item);
    painter.restore();
}
