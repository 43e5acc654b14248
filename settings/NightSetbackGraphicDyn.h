#pragma once
// The night-setback profile graph. TNSBGDyn computes what to draw for a profile (by the rules of
// ProfileModel) as a list of drawing items (a ProfileScene) that tests can check;
// PaintProfileScene draws such a list with QPainter. No widgets here.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "settings/ProfileModel.h"
#include "util/UiLanguage.h"

class QPainter;

struct SceneLine {
    QPoint from, to;
    QColor color;
    int width = 1;
    Qt::PenStyle style = Qt::SolidLine;
};

struct ScenePolyline {
    QVector<QPoint> points;
    QColor color;
    int width = 1;
    Qt::PenStyle style = Qt::SolidLine;
};

// A text placed by its top-left corner.
struct SceneText {
    QPoint topLeft;
    QString text;
    QColor color = Qt::black;
    int pointSize = 8;
    bool bold = false;
};

enum class SceneImageKind { Sun, Moon };

struct SceneImage {
    SceneImageKind kind;
    QRect target;
};

// Clears the surface: white fill with a black frame of the given width.
struct SceneClear {
    QRect rect;
    int frameWidth = 2;
};

using SceneItem = std::variant<SceneClear, SceneLine, ScenePolyline, SceneText, SceneImage>;

struct ProfileScene {
    int width = 0;
    int height = 0;
    std::vector<SceneItem> items;
    // What the picture shows, in words, for a screen reader; clock times need the virtual
    // midnight, which the editor adds.
    QString description;
    QString name;
};

class TNSBGDyn {
  public:
    static constexpr int kMinWidth = 580;
    static constexpr int kMinHeight = 400;

    // The requested size is raised to the minimum of 580 x 400.
    TNSBGDyn(int ATop, int ALeft, int AWidth, int AHeight);

    // Checks a timer profile and computes the picture. Answers the message to show when the
    // feature word names no mode; such a call draws nothing and leaves the previous scene.
    std::optional<QString> PaintProfile(int8_t TimeA, int8_t TimeB, int8_t TimeC, int8_t TimeD,
                                        uint8_t Pon, uint8_t Red1, uint8_t Red2, uint16_t Features,
                                        const UiLanguage& ALanguage);
    void SetLanguage(const UiLanguage& ALanguage) { Language = ALanguage; }

    const ProfileScene& scene() const { return scene_; }
    int Top() const { return top_; }
    int Left() const { return left_; }
    int Width() const { return scene_.width; }
    int Height() const { return scene_.height; }

    // Geometry of the last drawing, for tests and the painter.
    float TimeIncrement = 0;
    float LevelIncrement = 0;
    uint32_t tonX = 0, toffX = 0, tmidX = 0;
    uint32_t tred1downX = 0, tred1upX = 0, tred2downX = 0, tred2upX = 0;
    uint32_t PonY = 0, Red1Y = 0, Red2Y = 0;
    UiLanguage Language;

  private:
    void Clear();
    void PaintTimer(const ProfileModel& model);
    void PaintSignal(const ProfileModel& model);
    void PaintConstant(const ProfileModel& model);
    void DrawAxes();
    void DrawPowerOnLevel(int Pon);
    void DrawReduction1(int Level, int TimeBefore, int TimeAfter, bool ShowDuration);
    void DrawReduction2(int Level, int TimeBefore, int TimeAfter);
    struct ReductionLabels {
        const char* level;
        const char* down;
        const char* up;
        int timeY;
    };
    void DrawReductionBand(const ReductionLabels& labels, int Level, int TimeBefore, int TimeAfter,
                           bool ShowDuration, uint32_t& y, uint32_t& downX, uint32_t& upX);
    void DrawControlSignal(bool ReductionAtSignalOff);
    void DrawMessage(const QString& m);
    static QString DurationText(int TimeBefore, int TimeAfter);

    void SetLevelScale(int TopLevel);
    uint32_t LevelY(int Level) const;
    uint32_t BeforeMidnightX(int Steps) const;
    uint32_t AfterMidnightX(int Steps) const;
    void DrawCurve(const ProfileModel& model);
    void DrawSunAndMoon();
    void Line(int x1, int y1, int x2, int y2, const QColor& color, int width, Qt::PenStyle style);
    void Mark(int y);
    void Arrowheads(int x1, int x2, int y);
    void Text(int x, int y, const QString& text, const QColor& color = Qt::black);

    ProfileScene scene_;
    int top_ = 0;
    int left_ = 0;
    QSize sunSize_;
    QSize moonSize_;
};

// The sun (61 x 56) and moon (87 x 62) pictures from the program's resources.
const QImage& SunImage();
const QImage& MoonImage();

// Draws a scene with QPainter onto a surface of the scene's size.
void PaintProfileScene(QPainter& painter, const ProfileScene& scene);
