#pragma once
// The whole-year window's picture: one column per night of a year, painted from YearProfile's
// level grid, with the colour legend below the month names.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

#include "settings/YearProfile.h"
#include "util/UiLanguage.h"

class QFontMetrics;
class QPainter;

// The picture: one column per night, painted from the profile's level grid.
class YearHeatMap final : public QWidget {
  public:
    explicit YearHeatMap(QWidget* parent);
    void setProfile(const YearProfile* profile, double tmidTime, const UiLanguage& language);
    // The night shown in the text beside the picture: the one under the mouse, else the one
    // clicked last; -1 for none.
    std::function<void(int night)> onNightHovered = [](int) {};
    std::function<void(int night)> onNightClicked = [](int) {};

    // Where a night's clock time (minutes after 12:00) lies, and back; for tests and the hover.
    QPoint pointFor(int night, double minutesAfterNoon) const;
    int nightAt(int x) const;
    QRect plotRect() const;
    // The colour of a level (-1: luminaire off).
    static QColor levelColor(int level);

    QSize sizeHint() const override { return {820, 420}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    struct LegendEntry {
        int width;
        std::function<void(QPainter&, const QRect&)> paint;
    };
    void rebuildImage();
    std::vector<LegendEntry> legendEntries(const QFontMetrics& fm) const;
    static int placeLegend(const std::vector<LegendEntry>& entries, int width,
                           std::vector<QPoint>* places);
    int marginBottom() const;
    void paintLegend(QPainter& painter, const QRect& area) const;
    const YearProfile* profile_ = nullptr;
    double tmid_ = 1.0;
    UiLanguage language_;
    QImage image_;  // nights x rows, one pixel per night and 5 minutes
};
