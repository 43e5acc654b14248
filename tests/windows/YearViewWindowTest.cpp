// The whole-year window, offscreen: what it paints where, the place list, the exported files.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "settings/YearPlace.h"
#include "windows/AccessibleControls.h"
#include "windows/ExportDialogs.h"
#include "windows/YearViewWindow.h"

namespace {

// Answers every file question with one path and records what the window said.
struct ExportAnswers final : IExportDialogs {
    QString path;
    QStringList asked, messages;
    void askExportFileName(const QString& title, const QString& proposed, const QString&,
                           const std::function<void(const QString&)>& chosen) override {
        asked << title + QLatin1Char('|') + proposed;
        chosen(path);
    }
    void askYesNo(const QString&, const std::function<void(bool)>& answered) override {
        answered(true);
    }
    void showMessage(const QString& text) override { messages << text; }
};

const TECGSettings kTimer{0, 254, 127, 63, 24, 48, 12, 12, fwTimer};

int NightIndex(const TYearViewWindow& w, QDate date) {
    return int(QDate(date.year(), 1, 1).daysTo(date));
}

// Minutes after 12:00 of a clock time of the evening (hour >= 12) or the next morning.
double AfterNoon(int hour, int minute) {
    return (hour >= 12 ? hour - 12 : hour + 12) * 60 + minute;
}

QColor Pixel(const TYearViewWindow& w, QDate date, int hour, int minute) {
    const QImage image = w.heatMap()->grab().toImage();
    return image.pixelColor(w.heatMap()->pointFor(NightIndex(w, date), AfterNoon(hour, minute)));
}

// The export writes its file on a thread of its own and tells when it has ended.
void WaitForExport(const TYearViewWindow& w) {
    QElapsedTimer waited;
    waited.start();
    while (w.exporting() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w.exporting());
}

int ComboIndex(QComboBox* box, const QString& text) {
    return box->findText(text);
}

}  // namespace

TEST(YearViewWindow, PaintsTheLevelsOfAKnownNightAndFollowsAChangeOfPlace) {
    if (!QFile::exists("/usr/share/zoneinfo/zone.tab")) GTEST_SKIP() << "no tzdata table";
    ExportAnswers dialogs;
    TYearViewWindow w(nullptr, std::nullopt, QStringLiteral("English"), dialogs);
    w.SetYear(2024);
    w.SetProfile(kTimer, 1.0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Whole year");
    EXPECT_EQ(w.place().timeZone, "Europe/Berlin");  // nothing remembered: the default place

    // The user picks London from the time-zone table's places.
    YearPlace chosen;
    w.onPlaceChanged = [&](const YearPlace& p) { chosen = p; };
    const int london = ComboIndex(w.cb_Place, "London (Europe/London)");
    ASSERT_GT(london, 0);
    w.cb_Place->setCurrentIndex(london);
    EXPECT_EQ(chosen.timeZone, "Europe/London");
    EXPECT_NEAR(w.edt_Latitude->value(), 51 + 30.0 / 60 + 30.0 / 3600, 1e-3);  // +513030
    EXPECT_NEAR(w.edt_Longitude->value(), -(7.0 / 60 + 31.0 / 3600), 1e-3);    // -0000731

    // 21 December in London: on at 15:54, off at 08:04, midnight of the ECG near 23:59;
    // reduction 1 from about 21:59, reduction 2 from about 22:59 to 00:59.
    const QDate winter(2024, 12, 21);
    EXPECT_EQ(Pixel(w, winter, 13, 0), YearHeatMap::levelColor(-1));  // day: off
    EXPECT_EQ(Pixel(w, winter, 18, 0), YearHeatMap::levelColor(254));
    EXPECT_EQ(Pixel(w, winter, 22, 30), YearHeatMap::levelColor(127));
    EXPECT_EQ(Pixel(w, winter, 23, 20), YearHeatMap::levelColor(63));
    EXPECT_EQ(Pixel(w, winter, 2, 30), YearHeatMap::levelColor(127));
    EXPECT_EQ(Pixel(w, winter, 6, 30), YearHeatMap::levelColor(254));
    EXPECT_EQ(Pixel(w, winter, 9, 30), YearHeatMap::levelColor(-1));
    EXPECT_NE(YearHeatMap::levelColor(127), YearHeatMap::levelColor(63));

    // A change in the editor repaints: reduction 1 now at level 30.
    TECGSettings dimmer = kTimer;
    dimmer.Red_Level_1 = 30;
    w.SetProfile(dimmer, 1.0);
    EXPECT_EQ(Pixel(w, winter, 22, 30), YearHeatMap::levelColor(30));

    // Typed coordinates: Tromso, polar night on 21 December: on at noon at the power-on level.
    w.edt_Latitude->setValue(69.6492);
    w.edt_Longitude->setValue(18.9553);
    w.cb_TimeZone->setCurrentIndex(ComboIndex(w.cb_TimeZone, "Europe/Oslo"));
    EXPECT_EQ(w.cb_Place->currentIndex(), 0);  // no longer the listed place
    EXPECT_EQ(chosen.timeZone, "Europe/Oslo");
    EXPECT_NEAR(chosen.latitude, 69.6492, 1e-9);
    EXPECT_EQ(Pixel(w, winter, 12, 30), YearHeatMap::levelColor(254));
    EXPECT_EQ(Pixel(w, QDate(2024, 6, 21), 0, 30), YearHeatMap::levelColor(-1));  // polar day
    EXPECT_TRUE(w.lbl_Notes->text().contains("Polar night:")) << w.lbl_Notes->text().toStdString();
    EXPECT_TRUE(w.lbl_Notes->text().contains("Polar day:"));

    // Hovering a night tells its times.
    QTest::mouseMove(w.heatMap(), w.heatMap()->pointFor(NightIndex(w, winter), 600));
    EXPECT_TRUE(w.lbl_Night->text().contains("polar night")) << w.lbl_Night->text().toStdString();
}

TEST(YearViewWindow, FiguresSuggestionAndExports) {
    ExportAnswers dialogs;
    const YearPlace london{"London", 51.5072, -0.1276, "Europe/London"};
    TYearViewWindow w(nullptr, london, QStringLiteral("English"), dialogs);
    w.SetYear(2024);
    w.SetProfile(kTimer, 1.0);
    w.edt_Watts->setValue(100);

    // The year's row: hours and kWh as the profile counts them.
    const YearFigures year = w.profile()->year();
    EXPECT_EQ(w.tbl_Figures->item(12, 0)->text(), "366");
    EXPECT_EQ(w.tbl_Figures->item(12, 1)->text(), QString::number(year.hoursOn, 'f', 1));
    EXPECT_EQ(w.tbl_Figures->item(12, 6)->text(),
              QString::number(year.fullLevelHours * 100 / 1000, 'f', 1));
    EXPECT_TRUE(w.lbl_Notes->text().contains("linearly"));
    w.cb_Curve->setCurrentIndex(1);
    EXPECT_TRUE(w.lbl_Notes->text().contains("DALI logarithmic"));
    EXPECT_LT(w.profile()->year().fullLevelHours, year.fullLevelHours);

    // London lies on its zone's meridian; summer time moves the average by about 35 minutes.
    int hours = -1, minutes = -1;
    w.onSetVirtualMidnight = [&](int h, int m) {
        hours = h;
        minutes = m;
    };
    QTest::mouseClick(w.Button_SetMidnight, Qt::LeftButton);
    EXPECT_EQ(hours, 0);
    EXPECT_NEAR(minutes, 35, 3);
    EXPECT_TRUE(w.lbl_Suggestion->text().contains(QStringLiteral("00:%1").arg(minutes)));

    // Signal modes: the nights and burn hours, and the control line decides.
    TECGSettings signal = kTimer;
    signal.Feature_Word = fwSignalOn;
    w.SetProfile(signal, 1.0);
    EXPECT_TRUE(w.lbl_Notes->text().contains("follows the control line"));
    w.SetProfile(kTimer, 1.0);

    QTemporaryDir dir;
    dialogs.path = dir.filePath("year.csv");
    QTest::mouseClick(w.Button_ExportCsv, Qt::LeftButton);
    WaitForExport(w);
    QFile csv(dialogs.path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << dialogs.messages.join('\n').toStdString();
    const QByteArray bytes = csv.readAll();
    EXPECT_EQ(bytes, w.profile()->csv());
    EXPECT_TRUE(
        bytes.startsWith("date,dusk,dawn,hours_on,hours_power_on,hours_reduction_1,"
                         "hours_reduction_2,ecg_midnight,note\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n2024-12-21,15:54,08:04,"));
    EXPECT_EQ(bytes.count("\r\n"), 367);

    dialogs.path = dir.filePath("year.png");
    QTest::mouseClick(w.Button_ExportPng, Qt::LeftButton);
    WaitForExport(w);
    QImage png(dialogs.path);
    ASSERT_FALSE(png.isNull());
    // The heat map with its legend, under its caption.
    EXPECT_EQ(png.width(), w.heatMap()->width());
    EXPECT_GT(png.height(), w.heatMap()->height() + 20);
    EXPECT_EQ(png.copy(0, png.height() - w.heatMap()->height(), png.width(), w.heatMap()->height()),
              w.heatMap()->grab().toImage().convertToFormat(png.format()));
    EXPECT_TRUE(dialogs.asked.last().endsWith("KravixYear_2024.png"));

    // An export into a folder that does not exist is told, naming the file.
    dialogs.path = dir.filePath("missing/year.csv");
    w.ExportCsv();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "the failure is told when the write has ended";
    WaitForExport(w);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("year.csv could not be written"));

    w.SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(w.windowTitle(), "Ganzes Jahr");
    EXPECT_EQ(ShownText(w.Button_SetMidnight->text()),
              QString::fromUtf8("In den Editor übernehmen"));

    // A picture that cannot be made (a map of no size) is told; no empty file is left for it.
    w.SetLanguage(QStringLiteral("English"));
    w.heatMap()->setFixedSize(0, 0);
    dialogs.path = dir.filePath("empty.png");
    dialogs.messages.clear();
    w.ExportPng();
    EXPECT_FALSE(QFile::exists(dialogs.path));
    EXPECT_EQ(dialogs.messages,
              QStringList{"The picture could not be made as PNG: nothing was written."});
}

// Numbers and dates as the language writes them, in the table, the hovered night, the typed
// coordinates and the picture's caption; the CSV keeps its one machine-readable form.
TEST(YearViewWindow, NumbersAndDatesFollowTheLanguage) {
    ExportAnswers dialogs;
    TYearViewWindow w(nullptr, std::nullopt, QStringLiteral("Deutsch"), dialogs);
    w.SetYear(2024);
    w.SetProfile(kTimer, 1.0);
    w.edt_Watts->setValue(85.5);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QDate night(2024, 2, 4);
    struct Case {
        const char* language;
        const char* date;
        QChar point, foreign;
        const char* latitude;
    };
    for (const Case& k : {Case{"Deutsch", "04.02.2024: ", QChar(','), QChar('.'), "52,5000"},
                          Case{"English", "2024-02-04: ", QChar('.'), QChar(','), "52.5000"}}) {
        SCOPED_TRACE(k.language);
        w.SetLanguage(QString::fromLatin1(k.language));
        for (int c = 1; c < w.tbl_Figures->columnCount(); ++c) {
            const QString cell = w.tbl_Figures->item(12, c)->text();
            EXPECT_TRUE(cell.contains(k.point)) << cell.toStdString();
            EXPECT_FALSE(cell.contains(k.foreign)) << cell.toStdString();
        }
        QTest::mouseClick(w.heatMap(), Qt::LeftButton, {},
                          w.heatMap()->pointFor(NightIndex(w, night), 600));
        EXPECT_TRUE(w.lbl_Night->text().startsWith(QString::fromLatin1(k.date)))
            << w.lbl_Night->text().toStdString();
        EXPECT_EQ(w.edt_Latitude->text(), k.latitude);
        EXPECT_TRUE(w.pictureCaption().contains(QString::fromLatin1(k.latitude)))
            << w.pictureCaption().toStdString();
        EXPECT_TRUE(w.pictureCaption().contains("2024"));
        EXPECT_TRUE(w.pictureCaption().contains("Berlin"));
        EXPECT_TRUE(w.pictureCaption().contains(": 127 ")) << w.pictureCaption().toStdString();
        EXPECT_TRUE(w.profile()->csv().contains("\r\n2024-02-04,"));
    }
}

// The legend under the picture names every colour and line, also where the picture is narrow
// (its entries then take two rows), and the exported picture carries it.
TEST(YearViewWindow, TheLegendShowsEveryColourAndLineAtAnyWidth) {
    ExportAnswers dialogs;
    TYearViewWindow w(nullptr, std::nullopt, QStringLiteral("Deutsch"), dialogs);
    w.SetYear(2024);
    w.SetProfile(kTimer, 1.0);
    YearHeatMap map(nullptr);
    map.setProfile(w.profile(), 1.0, QStringLiteral("Deutsch"));
    const QColor keys[] = {YearHeatMap::levelColor(-1), YearHeatMap::levelColor(0),
                           YearHeatMap::levelColor(254), QColor(40, 40, 40), QColor(200, 0, 200)};
    for (const int width : {1000, 500}) {
        SCOPED_TRACE(width);
        map.resize(width, 420);
        const QImage picture = map.grab().toImage();
        // Below the month names: the legend alone.
        const int top = map.plotRect().bottom() + 20;
        ASSERT_LT(top, picture.height() - 10);
        for (const QColor& key : keys) {
            bool found = false;
            for (int y = top; y < picture.height() && !found; ++y)
                for (int x = 0; x < picture.width() && !found; ++x)
                    found = picture.pixelColor(x, y) == key;
            EXPECT_TRUE(found) << key.name().toStdString();
        }
    }
    const QImage exported = w.picture();
    const QImage shown = w.heatMap()->grab().toImage();
    EXPECT_EQ(exported.copy(0, exported.height() - shown.height(), shown.width(), shown.height()),
              shown.convertToFormat(exported.format()));
}
