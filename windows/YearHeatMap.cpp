/*
 * Draws a year as a grid of colours, with nights from left to right and the clock from noon at the
 * top to the next noon at the bottom. setProfile turns the profile's levels into a small cached
 * image, one pixel per night and time step; paintEvent stretches it over plotRect and lays curves,
 * axes, legend and polar captions on top. The legend's row count depends on the widget's width and
 * sets the bottom margin, so plotRect, and with it the mapping between pixels and nights, follows
 * from the legend's layout. Mouse events go through that same mapping to the two callbacks.
 */
#include "windows/YearHeatMap.h"

#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "windows/AccessibleControls.h"
#include "windows/Theme.h"

namespace {

constexpr int kRowsPerDay = 288;  // 5 minutes each
// The left margin holds the hour labels. There is no constant for the bottom one, as it grows with
// the legend's rows (see marginBottom).
constexpr int kMarginLeft = 42, kMarginRight = 10, kMarginTop = 8;
// The colour legend's rows below the month names.
constexpr int kLegendTop = 21, kLegendHeight = 16;

// Minutes after 12:00 of the virtual midnight tmid_time, a fraction of a day in (0.5, 1.5].
double VirtualMidnightAfterNoon(double tmid) {
    // 1.0 is midnight: (1.0 - 0.5) * 1440 = 720 minutes after noon, half way down the plot; 1.5
    // gives 1440, its lower edge.
    return (tmid - 0.5) * 1440.0;
}

}  // namespace

// ---- the picture ------------------------------------------------------------------------------

YearHeatMap::YearHeatMap(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events come only while a button is held, and hovering would report
    // nothing.
    setMouseTracking(true);
    setMinimumSize(500, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // widget itself, even when there is no profile.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAccessibleRole(this, QAccessible::Graphic);
}

QColor YearHeatMap::levelColor(int level) {
    if (level < 0) return QColor(236, 240, 244);  // off: daylight
    // From a deep blue at level 0 to a warm yellow at full level.
    const double t = std::clamp(level, 0, kMaxLevel) / double(kMaxLevel);
    return QColor(int(std::lround(20 + t * (255 - 20))), int(std::lround(24 + t * (208 - 24))),
                  int(std::lround(92 + t * (40 - 92))));
}

// Keeps the pointer, not a copy: the profile must stay alive until another one or null is set. The
// colours are computed only here, so a profile changed later needs another call, while the curves
// are read from it at each paint.
void YearHeatMap::setProfile(const YearProfile* profile, double tmidTime,
                             const UiLanguage& language) {
    profile_ = profile;
    tmid_ = tmidTime;
    language_ = language;
    rebuildImage();
    update();
}

void YearHeatMap::rebuildImage() {
    if (!profile_) {
        image_ = QImage();
        return;
    }
    const int cols = int(profile_->nights().size());
    const std::vector<int16_t> grid = profile_->levelGrid(kRowsPerDay);
    image_ = QImage(cols, kRowsPerDay, QImage::Format_RGB32);
    // One colour per possible grid value, shifted by one so that -1 (off) lands at index 0 and 255
    // at index 256. The grid must hold nothing outside -1 to 255, as the lookup below does not
    // check. It is read row by row: row r, night c is at r * cols + c.
    QRgb colors[257];
    for (int l = -1; l <= 255; ++l) colors[l + 1] = levelColor(l).rgb();
    for (int r = 0; r < kRowsPerDay; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(r));
        for (int c = 0; c < cols; ++c)
            line[c] = colors[grid[size_t(r) * size_t(cols) + size_t(c)] + 1];
    }
}

QRect YearHeatMap::plotRect() const {
    return rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -marginBottom());
}

// The half puts the point in the middle of the night's column. With a plot 768 wide and 365
// nights, night 182 lies 182.5 * 768 / 365 = 384 pixels from the left edge, and nightAt turns that
// back into 182. Without a profile 365 columns are assumed.
QPoint YearHeatMap::pointFor(int night, double minutesAfterNoon) const {
    const QRect p = plotRect();
    const int cols = profile_ ? int(profile_->nights().size()) : 365;
    return {p.left() + int((night + 0.5) * p.width() / cols),
            p.top() + int(minutesAfterNoon / 1440.0 * p.height())};
}

// Gives -1 without a profile and for an x in the side margins; the callbacks receive that -1 as
// "no night".
int YearHeatMap::nightAt(int x) const {
    if (!profile_) return -1;
    const QRect p = plotRect();
    const int cols = int(profile_->nights().size());
    if (x < p.left() || x > p.right()) return -1;
    return std::clamp(int(double(x - p.left()) * cols / p.width()), 0, cols - 1);
}

void YearHeatMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot = plotRect();
    // A profile without nights yields a null image, so this also keeps nights.front() and the
    // divisions by cols below from running on an empty year.
    if (!profile_ || image_.isNull()) return;
    const auto& nights = profile_->nights();
    const int cols = int(nights.size());
    // Unsmoothed: each night and each 5 minutes keep their own colour.
    p.drawImage(plot, image_);

    auto yOf = [&](double minutes) { return plot.top() + minutes / 1440.0 * plot.height(); };
    auto xOf = [&](int night) { return plot.left() + (night + 0.5) * plot.width() / cols; };

    // Dusk and dawn, and the ECG's midnight of each night.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen edge(QColor(40, 40, 40), 1.2);
    QPen midnight(QColor(220, 30, 30), 1.6);
    // Pass 0 draws dusk, 1 dawn, 2 the ECG's midnight; each is a path of its own with its own
    // gaps.
    for (int which = 0; which < 3; ++which) {
        QPainterPath path;
        // True while the previous night had a point; after a gap the curve starts anew instead of
        // bridging the missing nights.
        bool open = false;
        for (int i = 0; i < cols; ++i) {
            const YearNight& n = nights[size_t(i)];
            std::optional<qint64> t;
            if (which == 0 && n.hasDusk) t = n.on;
            if (which == 1 && n.hasDawn) t = n.off;
            if (which == 2) t = n.ecgMidnight;
            // A dusk or dawn beyond the night's column (a night's edges follow the sun, not the
            // clock's noon) is not drawn outside the plot.
            const double minutes = t ? profile_->clockOf(n, *t) : -1.0;
            if (!t || minutes < 0 || minutes > 1440) {
                open = false;
                continue;
            }
            const QPointF pt(xOf(i), yOf(minutes));
            // A jump of a third of the plot's height (8 hours) or more between neighbouring nights
            // also starts a new piece, so that no near-vertical stroke crosses the picture.
            if (open && std::abs(pt.y() - path.currentPosition().y()) < plot.height() / 3.0)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            open = true;
        }
        p.setPen(which == 2 ? midnight : edge);
        p.drawPath(path);
    }
    // The editor's virtual midnight: one clock time for the whole year.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Smoothing is off from here on, which keeps this line and the axis ticks sharp.
    const int vmY = int(yOf(VirtualMidnightAfterNoon(tmid_)));
    p.setPen(QPen(QColor(200, 0, 200), 2, Qt::DashLine));
    p.drawLine(plot.left(), vmY, plot.right(), vmY);

    // Axes: clock hours at the left, months below.
    QFont font = p.font();
    font.setPointSize(7);
    p.setFont(font);
    p.setPen(Qt::black);
    // The axis starts at noon, so h = 0 is labelled 12:00, h = 12 gives 24 % 24 = 00:00, and h =
    // 24 is 12:00 again.
    for (int h = 0; h <= 24; h += 2) {
        const int y = int(yOf(h * 60.0));
        p.drawLine(plot.left() - 4, y, plot.left(), y);
        p.drawText(QRect(0, y - 7, kMarginLeft - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1:00").arg((12 + h) % 24, 2, 10, QLatin1Char('0')));
    }
    const QDate first = nights.front().date;
    for (int m = 1; m <= 12; ++m) {
        // A day offset from the first night serves as column number, which holds for consecutive
        // nights starting on 1 January. In a common year 1 March is column 59, at 59 * 768 / 365 =
        // 124 pixels in a plot 768 wide.
        const int i = int(first.daysTo(QDate(first.year(), m, 1)));
        const int x = plot.left() + i * plot.width() / cols;
        p.setPen(QColor(255, 255, 255, 90));
        if (m > 1) p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(Qt::black);
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        p.drawText(QRect(x + 2, plot.bottom() + 3, plot.width() / 12, 16), Qt::AlignLeft,
                   QLocale(language_.isEnglish() ? QLocale::English : QLocale::German)
                       .monthName(m, QLocale::ShortFormat));
    }
    // drawRect with a thin pen covers one pixel more than the rectangle's size, hence the smaller
    // one.
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    paintLegend(p, QRect(plot.left(), plot.bottom() + kLegendTop, plot.width(),
                         height() - plot.bottom() - kLegendTop));

    // Stretches of polar day or night, said in words across them.
    font.setPointSize(9);
    font.setBold(true);
    p.setFont(font);
    // Walks over runs of equal kind: j ends one past the run that begins at i, and the next run
    // begins there.
    for (int i = 0; i < cols;) {
        const NightKind kind = nights[size_t(i)].kind;
        int j = i;
        while (j < cols && nights[size_t(j)].kind == kind) ++j;
        // One or two nights are too narrow a strip to caption.
        if (kind != NightKind::Normal && j - i >= 3) {
            const QRect span(int(xOf(i)), plot.top(), int(xOf(j - 1) - xOf(i)) + 1, plot.height());
            const QString text =
                kind == NightKind::PolarDay
                    ? language_.pick("polar day: no night", "Polartag: keine Nacht")
                    : language_.pick("polar night: on all day", "Polarnacht: ganztags an");
            p.save();
            // The origin moves to the middle of the stretch, so the turn by -90 degrees, made when
            // the words are wider than the stretch, leaves them centred and reading upwards.
            p.translate(span.center());
            if (span.width() < p.fontMetrics().horizontalAdvance(text)) p.rotate(-90);
            // Black or white, whichever reads on the colour behind the words.
            const QPoint behind = span.center();
            // Scales the widget position back to image pixels, the reverse of the stretching in
            // drawImage; the clamps keep rounding from leaving the image.
            const QColor under = image_.pixelColor(
                std::clamp(int(double(behind.x() - plot.left()) * cols / plot.width()), 0,
                           cols - 1),
                std::clamp(int(double(behind.y() - plot.top()) * kRowsPerDay / plot.height()), 0,
                           kRowsPerDay - 1));
            p.setPen(kind == NightKind::PolarDay ? QColor(90, 90, 90) : ReadableTextOn(under));
            p.drawText(QRect(-150, -10, 300, 20), Qt::AlignCenter, text);
            p.restore();
        }
        i = j;
    }
}

// The legend: which colour is which level, and what the lines are, each a swatch or a line and
// its words. The entries flow left to right and onto a second row where the picture is narrow.
namespace {
// In pixels: the width of a swatch or line sample, the gap between it and its words, the space
// between entries, and the length of the level scale.
constexpr int kSwatch = 18, kGap = 6, kSpacing = 18, kScaleWidth = 120;

// Used both for measuring in marginBottom and for painting in paintLegend; with different fonts
// the reserved rows and the painted ones could differ.
QFont LegendFont(QFont font) {
    font.setPointSize(7);
    font.setBold(false);
    return font;
}
}  // namespace

// Each entry pairs a width with a function that paints it into a given rectangle. The width must
// cover what the function draws, as placeLegend sees nothing else. The functions run after this
// method has returned, so they capture their strings, pens and metrics by value.
std::vector<YearHeatMap::LegendEntry> YearHeatMap::legendEntries(const QFontMetrics& fm) const {
    auto text = [&](const char* en, const char* de) { return language_.pick(en, de); };
    std::vector<LegendEntry> entries;
    const QString off = text("off (daylight)", "aus (Tag)");
    entries.push_back(
        {kSwatch + kGap + fm.horizontalAdvance(off), [off, fm](QPainter& p, const QRect& at) {
             const QRect box(at.left(), at.top() + 3, kSwatch, at.height() - 6);
             p.fillRect(box, levelColor(-1));
             p.setPen(QColor(120, 120, 120));
             p.drawRect(box.adjusted(0, 0, -1, -1));
             p.setPen(Qt::black);
             p.drawText(at.adjusted(kSwatch + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        off);
         }});
    // The level scale, 0 at the left and full level at the right.
    const QString level = text("level: 0", "Wert: 0"), high = QString::number(kMaxLevel);
    entries.push_back(
        {fm.horizontalAdvance(level) + 2 * kGap + kScaleWidth + fm.horizontalAdvance(high),
         [level, high, fm](QPainter& p, const QRect& at) {
             p.setPen(Qt::black);
             p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, level);
             const int x = at.left() + fm.horizontalAdvance(level) + kGap;
             // Dividing by kScaleWidth - 1 lets the last column, 119 * kMaxLevel / 119, reach
             // exactly the full level.
             for (int i = 0; i < kScaleWidth; ++i)
                 p.fillRect(x + i, at.top() + 3, 1, at.height() - 6,
                            levelColor(i * kMaxLevel / (kScaleWidth - 1)));
             p.drawText(at.adjusted(x + kScaleWidth + kGap - at.left(), 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, high);
         }});
    auto line = [&](const QPen& pen, const QString& words) {
        entries.push_back({kSwatch + kGap + fm.horizontalAdvance(words),
                           [pen, words](QPainter& p, const QRect& at) {
                               p.setPen(pen);
                               p.drawLine(at.left(), at.center().y(), at.left() + kSwatch,
                                          at.center().y());
                               p.setPen(Qt::black);
                               p.drawText(at.adjusted(kSwatch + kGap, 0, 0, 0),
                                          Qt::AlignLeft | Qt::AlignVCenter, words);
                           }});
    };
    // These pens repeat the ones in paintEvent; a change to a curve's colour or style has to be
    // made in both places.
    line(QPen(QColor(40, 40, 40), 1.2), text("dusk and dawn", "Dämmerung und Morgen"));
    line(QPen(QColor(220, 30, 30), 1.6), text("ECG midnight", "Mitternacht des EVG"));
    line(QPen(QColor(200, 0, 200), 2, Qt::DashLine),
         text("virtual midnight", "virtuelle Mitternacht"));
    return entries;
}

// Where each entry goes in a legend `width` wide, counted from its top left; the rows it takes.
int YearHeatMap::placeLegend(const std::vector<LegendEntry>& entries, int width,
                             std::vector<QPoint>* places) {
    int x = 0, row = 0;
    for (const LegendEntry& e : entries) {
        // In a width of 300, entries of 100 and 150 start at 0 and 118; the next would start at
        // 286, so one of 80 wraps to the second row. The test x > 0 gives an entry wider than the
        // legend a row of its own without leaving an empty one before it.
        if (x > 0 && x + e.width > width) {
            x = 0;
            ++row;
        }
        // marginBottom passes null, as it needs only the number of rows.
        if (places) places->push_back(QPoint(x, row * kLegendHeight));
        x += e.width + kSpacing;
    }
    return row + 1;
}

int YearHeatMap::marginBottom() const {
    const QFontMetrics fm(LegendFont(font()));
    // This width equals that of plotRect, which paintEvent hands to paintLegend, so both wrap the
    // entries alike. It is taken from the widget and not from plotRect, which itself calls this
    // method. Two rows give 21 + 2 * 16 + 4 = 57 pixels.
    const int rows = placeLegend(legendEntries(fm), width() - kMarginLeft - kMarginRight, nullptr);
    return kLegendTop + rows * kLegendHeight + 4;
}

void YearHeatMap::paintLegend(QPainter& p, const QRect& area) const {
    p.save();
    p.setFont(LegendFont(p.font()));
    const std::vector<LegendEntry> entries = legendEntries(QFontMetrics(p.font()));
    std::vector<QPoint> places;
    placeLegend(entries, area.width(), &places);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].paint(
            p, QRect(area.topLeft() + places[i], QSize(entries[i].width + 1, kLegendHeight)));
    p.restore();
}

void YearHeatMap::mouseMoveEvent(QMouseEvent* event) {
    // Only x counts: the pointer over the month names or the legend still reports the night above
    // it.
    onNightHovered(nightAt(int(event->position().x())));
}

void YearHeatMap::mousePressEvent(QMouseEvent* event) {
    // Reacts to every mouse button, and a press beside the plot reports -1.
    onNightClicked(nightAt(int(event->position().x())));
}
